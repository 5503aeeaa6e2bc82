// Graph-only playback of a one-hour log of Test frames (the V6 module: 26 x 9 characters per
// frame at 160 characters a second, about 2,460 frames), with the real panels: the whole
// playback's time, the user-interface thread's responsiveness meanwhile (the longest gap
// between two event services), and the cost of plotting one frame (median and p99). The first
// run uses the headless panel model; the second attaches the Qt view (offscreen platform
// unless QT_QPA_PLATFORM says otherwise) and also times the first drawing of the whole chart.
//
// Then, headless, a log of the megabytes given (more than the graph holds: its plots stop at
// the limit): the peak resident memory the playback adds, the longest gap between event
// services, and the memory still held after the chart is cleared.
//
// A figure whose work did not happen (a log not written, a playback that plotted nothing, a
// view that did not start) gives an error row instead of a value, and the benchmark then exits
// with a failure status.
//
// Usage: bench_graph_playback [hours] [megabytes]   (default 1 and 256)
#include "app/graph_only_playback.h"
#include "app/graph_panel.h"
#include "app/graph_plot.h"
#include "app/panel_set.h"
#include "link/comms_thread.h"
#include "link/ecm_loader.h"
#include "link/flag_notes.h"
#include "platform/ui/ui.h"
#include "platform/ui_qt/graph_view.h"
#include "platform/ui_qt/ui_qt.h"
#include "tools/o2_sensor_table.h"

#include "../tests/link/test_readout_texts_panels.h"

#include "bench/bench_line.h"
#include "bench/bench_memory.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Frame = std::array<uint16_t, ALDL_FRAME_WORDS>;
constexpr int WORDS = 25;
constexpr double SECONDS_PER_FRAME = (WORDS + 1) * 9 / 160.0;

double Seconds_Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Frames whose words wander through their range like a drive's.
std::vector<Frame> Make_Frames(int count) {
    std::vector<Frame> frames(static_cast<size_t>(count));
    uint32_t seed = 2024;
    int value[WORDS] = {};
    for (auto& f : frames) {
        f.fill(0);
        for (int w = 0; w < WORDS; ++w) {
            seed = seed * 1664525u + 1013904223u;
            value[w] = std::clamp(value[w] + static_cast<int>((seed >> 24) % 9) - 4, 0, 255);
            f[static_cast<size_t>(w)] = static_cast<uint16_t>(value[w]);
        }
    }
    return frames;
}

std::string Log_Text(const std::vector<Frame>& frames) {
    std::string text = "0";
    text.reserve(frames.size() * (WORDS + 1) * 9 + 1);
    for (const Frame& f : frames) {
        text += "111111111";
        for (int w = 0; w < WORDS; ++w)
            for (int b = 8; b >= 0; --b) text += (f[static_cast<size_t>(w)] >> b) & 1 ? '1' : '0';
    }
    return text;
}

// A log of about `megabytes` of such frames, written a few thousand frames at a time; "" when
// it was written whole, else why not.
std::string Write_Log(const std::string& path, long megabytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return "the log cannot be created: " + std::string(std::strerror(errno));
    const auto frames = Make_Frames(4096);
    const std::string text = Log_Text(frames);
    bool whole = true;
    for (long written = 0; whole && written < (megabytes << 20); written += static_cast<long>(text.size()))
        whole = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0) whole = false;
    return whole ? "" : "the log cannot be written whole: " + std::string(std::strerror(errno));
}

// Whether any figure had no value.
bool Any_Error = false;

void Error_Row(const std::string& figure, const std::string& why) {
    std::printf("%s: FAILED: %s\n", figure.c_str(), why.c_str());
    Bench_Error("bench_graph_playback", figure.c_str(), why);
    Any_Error = true;
}

// A probe on the main panel's callback: every event service dispatches it and it posts itself
// again, so the gaps between its calls are the gaps between event services.
Clock::time_point last_service;
double longest_gap = 0.0;
int services = 0;
int Probe(int panel, int, void*, int, int) {
    const auto now = Clock::now();
    longest_gap = std::max(longest_gap, std::chrono::duration<double>(now - last_service).count());
    last_service = now;
    ++services;
    Ui_Post_Event(panel, 0, EVENT_COMMIT);
    return 0;
}

// Plays the log at `path` graph-only; the longest gap between event services is in
// longest_gap. "" when the playback plotted frames and served events, else why not.
std::string Play(const char* what, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return "the log cannot be opened: " + std::string(std::strerror(errno));
    Stream_Abort = 0;
    services = 0;
    longest_gap = 0.0;
    Ui_Post_Event(Main_Panel_Handle, 0, EVENT_COMMIT);
    const auto t0 = Clock::now();
    last_service = t0;
    const int result = Fast_Playback_Graph(path.c_str(), f);
    const double total = Seconds_Since(t0);
    std::fclose(f);
    std::printf("%-34s %6d frames in %6.3f s; events serviced %d times, longest gap %6.1f ms\n", what,
                Graph_Frames_Plotted_Count(), total, services, longest_gap * 1000.0);
    if (result != 0) return "the graph-only playback failed (" + std::to_string(result) + ")";
    if (Graph_Frames_Plotted_Count() <= 0) return "the graph-only playback plotted no frame";
    if (services <= 0) return "no event was served during the playback";
    return "";
}

// The p99 of the last Plot_Costs, in microseconds.
double Last_Plot_P99_Us = 0.0;

// "" when the chart took every frame, else why not.
std::string Plot_Costs(const char* what, const std::vector<Frame>& frames) {
    Graph_Plot(GRAPH_PLOT_CLEAR, 0, 0, nullptr, nullptr);
    std::vector<double> us;
    us.reserve(frames.size());
    int n = 0, taken = 0;
    for (const Frame& f : frames) {
        const auto t0 = Clock::now();
        taken += Graph_Plot_Frame(f.data(), WORDS, ++n, false) == 0;
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    Last_Plot_P99_Us = us[us.size() * 99 / 100];
    std::printf("%-34s %6zu frames: median %6.1f us, p99 %6.1f us, max %7.1f us per frame\n", what, us.size(),
                us[us.size() / 2], Last_Plot_P99_Us, us.back());
    if (taken != n || Graph_Frames_Plotted_Count() != n)
        return "the chart took " + std::to_string(taken) + " of " + std::to_string(n) + " frames";
    return "";
}

} // namespace

// The memory a long log's graph-only playback takes, and gives back at a clear.
void Memory_Of_A_Long_Log(const std::filesystem::path& work, long megabytes) {
    // A full graph with the chart's bookkeeping and a cursor's index of points (docs/developing.md).
    constexpr double PEAK_BUDGET_MB = 512.0, KEPT_BUDGET_MB = 32.0, GAP_BUDGET_MS = 100.0;
    const std::string path = (work / "long.txt").string();
    const std::string log = "graph-only playback of a " + std::to_string(megabytes) + " MB log: ";
    const std::string what = "graph-only playback, " + std::to_string(megabytes) + " MB log";
    std::string failure = Write_Log(path, megabytes);
    Graph_Control(Graph_Panel_Handle, graph_controls::CLEAR, EVENT_COMMIT, nullptr, 1, 0);
    const double before = Resident_MB("VmRSS:");
    if (failure.empty() && !Reset_Peak()) std::printf("(the peak cannot be reset here: it includes what came before)\n");
    if (failure.empty()) failure = Play(what.c_str(), path);
    const double peak = Resident_MB("VmHWM:") - before;
    const double gap_ms = longest_gap * 1000.0;
    Graph_Control(Graph_Panel_Handle, graph_controls::CLEAR, EVENT_COMMIT, nullptr, 1, 0);
    const double kept = Resident_MB("VmRSS:") - before;
    std::filesystem::remove(path);
    if (failure.empty() && before < 0) failure = "the process's resident memory cannot be read here";
    if (!failure.empty()) {
        for (const char* figure : {"peak memory growth", "longest wait for events", "memory kept after Clear"})
            Error_Row(log + figure, failure);
        return;
    }
    std::printf("%-34s peak resident memory +%.1f MB, after Clear +%.1f MB\n", what.c_str(), peak, kept);
    Bench_Line("bench_graph_playback", (log + "peak memory growth").c_str(), Bench_Value(peak, 1, "MB"), "<= 512 MB",
               peak <= PEAK_BUDGET_MB);
    Bench_Line("bench_graph_playback", (log + "longest wait for events").c_str(), Bench_Value(gap_ms, 1, "ms"),
               "<= 100 ms", gap_ms <= GAP_BUDGET_MS);
    Bench_Line("bench_graph_playback", (log + "memory kept after Clear").c_str(), Bench_Value(kept, 1, "MB"),
               "<= 32 MB", kept <= KEPT_BUDGET_MB);
}

int main(int argc, char** argv) {
    const double hours = argc > 1 ? std::max(0.01, std::atof(argv[1])) : 1.0;
    const long megabytes = argc > 2 ? std::max(1L, std::atol(argv[2])) : 256;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const auto work = std::filesystem::temp_directory_path() / ("bench_graph_playback_" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    std::filesystem::current_path(work);
    std::ofstream(work / FLAG_NOTES_FILE, std::ios::binary) << "FLAG: CLOSEDL\r\nSTART_TEXT:\r\nClosed loop.\r\nSTOP_TEXT:\r\n";
    Set_ECM_Module_Folder(std::string(ZAM_BINARY_DIR) + "/bin");

    Ui_Init();
    if (!Load_Display_Panels() || Load_ECM_DLL(1) != 0) {
        Error_Row("graph-only playback", "the panels or the ECM module did not load");
        return 1;
    }
    O2Sensor_Init(1);
    Ui_Register_Panel_Callback("Zanth_ALDL_Monitor_Panel", Probe);
    Ui_Register_Control_Callback("Graph_Control", Graph_Control);

    const auto frames = Make_Frames(static_cast<int>(hours * 3600.0 / SECONDS_PER_FRAME));
    const std::string path = (work / "hour.txt").string();
    std::ofstream(path, std::ios::binary) << Log_Text(frames);
    std::printf("log: %.2f h of Test frames, %zu frames, %.1f MB\n", hours, frames.size(),
                static_cast<double>(std::filesystem::file_size(path)) / 1e6);

    // Figures without a budget: a failure is printed, and fails the benchmark.
    std::string plotted = Plot_Costs("Graph_Plot_Frame, headless model", frames);
    std::string played = Play("graph-only playback, headless", path);
    for (const std::string& failure : {plotted, played}) {
        if (failure.empty()) continue;
        std::printf("  FAILED: %s\n", failure.c_str());
        Any_Error = true;
    }
    Memory_Of_A_Long_Log(work, megabytes);

    int qt_argc = 1;
    const bool viewed = Ui_Qt_Start(qt_argc, argv) == 1;
    const std::string no_view = "the Qt view did not start: " + Ui_Last_Error_Detail();
    if (viewed) {
        DisplayPanel(Main_Panel_Handle);
        ProcessDrawEvents();
        plotted = Plot_Costs("Graph_Plot_Frame, Qt view attached", frames);
    }
    // Plotting is part of each frame's display, whose budget is 2 ms.
    if (!viewed || !plotted.empty())
        Error_Row("Graph_Plot_Frame p99, Qt view", viewed ? plotted : no_view);
    else
        Bench_Line("bench_graph_playback", "Graph_Plot_Frame p99, Qt view", Bench_Value(Last_Plot_P99_Us, 1, "us"),
                   "<= 2000 us", Last_Plot_P99_Us <= 2000.0);
    played = viewed ? Play("graph-only playback, Qt view", path) : no_view;
    // Redrawing the chart: the three traces the playback shows, then every trace.
    auto* chart = viewed ? dynamic_cast<graph_view::Graph_Widget*>(
                               Ui_Qt_Control_Widget(Graph_Panel_Handle, graph_controls::CHART))
                         : nullptr;
    if (played.empty() && !chart) played = "the graph panel's chart has no widget";
    for (const char* traces : {"3 traces", "all 23 traces"}) {
        // The graph's redraw budget, 20 ms, holds for any number of plots.
        std::string figure = std::string("redraw after the playback, ") + traces;
        if (!played.empty()) {
            Error_Row(figure, played);
            continue;
        }
        if (traces[0] == 'a') Graph_Control(Graph_Panel_Handle, graph_controls::SHOW_ALL, EVENT_COMMIT, nullptr, 0, 0);
        double best = 1e9;
        for (int i = 0; i < 5; ++i) {
            const auto t0 = Clock::now();
            chart->Redraw_All();
            best = std::min(best, Seconds_Since(t0));
        }
        std::printf("redrawing the whole chart, %-13s %6.1f ms (best of 5)\n", traces, best * 1000.0);
        Bench_Line("bench_graph_playback", figure.c_str(), Bench_Value(best * 1000.0, 1, "ms"), "<= 20 ms",
                   best * 1000.0 <= 20.0);
    }

    Unload_ECM_DLL();
    if (viewed) Ui_Qt_Stop();
    std::filesystem::current_path(work.parent_path());
    std::filesystem::remove_all(work);
    return Any_Error ? 1 : 0;
}
