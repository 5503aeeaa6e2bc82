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

// A log of about `megabytes` of such frames, written a few thousand frames at a time.
void Write_Log(const std::string& path, long megabytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    const auto frames = Make_Frames(4096);
    const std::string text = Log_Text(frames);
    for (long written = 0; written < (megabytes << 20); written += static_cast<long>(text.size()))
        std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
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

// Plays the log at `path` graph-only; the longest gap between event services is in longest_gap.
void Play(const char* what, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return;
    Stream_Abort = 0;
    services = 0;
    longest_gap = 0.0;
    Ui_Post_Event(Main_Panel_Handle, 0, EVENT_COMMIT);
    const auto t0 = Clock::now();
    last_service = t0;
    Fast_Playback_Graph(path.c_str(), f);
    const double total = Seconds_Since(t0);
    std::fclose(f);
    std::printf("%-34s %6d frames in %6.3f s; events serviced %d times, longest gap %6.1f ms\n", what,
                Graph_Frames_Plotted_Count(), total, services, longest_gap * 1000.0);
}

// The p99 of the last Plot_Costs, in microseconds.
double Last_Plot_P99_Us = 0.0;

void Plot_Costs(const char* what, const std::vector<Frame>& frames) {
    Graph_Plot(GRAPH_PLOT_CLEAR, 0, 0, nullptr, nullptr);
    std::vector<double> us;
    us.reserve(frames.size());
    int n = 0;
    for (const Frame& f : frames) {
        const auto t0 = Clock::now();
        Graph_Plot_Frame(f.data(), WORDS, ++n, false);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    Last_Plot_P99_Us = us[us.size() * 99 / 100];
    std::printf("%-34s %6zu frames: median %6.1f us, p99 %6.1f us, max %7.1f us per frame\n", what, us.size(),
                us[us.size() / 2], Last_Plot_P99_Us, us.back());
}

} // namespace

// The memory a long log's graph-only playback takes, and gives back at a clear.
void Memory_Of_A_Long_Log(const std::filesystem::path& work, long megabytes) {
    // A full graph with the chart's bookkeeping and a cursor's index of points (docs/developing.md).
    constexpr double PEAK_BUDGET_MB = 512.0, KEPT_BUDGET_MB = 32.0, GAP_BUDGET_MS = 100.0;
    const std::string path = (work / "long.txt").string();
    Write_Log(path, megabytes);
    Graph_Control(Graph_Panel_Handle, graph_controls::CLEAR, EVENT_COMMIT, nullptr, 1, 0);
    const double before = Resident_MB("VmRSS:");
    if (!Reset_Peak()) std::printf("(the peak cannot be reset here: it includes what came before)\n");
    const std::string what = "graph-only playback, " + std::to_string(megabytes) + " MB log";
    Play(what.c_str(), path);
    const double peak = Resident_MB("VmHWM:") - before;
    const double gap_ms = longest_gap * 1000.0;
    Graph_Control(Graph_Panel_Handle, graph_controls::CLEAR, EVENT_COMMIT, nullptr, 1, 0);
    const double kept = Resident_MB("VmRSS:") - before;
    std::filesystem::remove(path);
    std::printf("%-34s peak resident memory +%.1f MB, after Clear +%.1f MB\n", what.c_str(), peak, kept);
    const std::string log = "graph-only playback of a " + std::to_string(megabytes) + " MB log: ";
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
    if (!Load_Display_Panels() || Load_ECM_DLL(1) != 0) return 1;
    O2Sensor_Init(1);
    Ui_Register_Panel_Callback("Zanth_ALDL_Monitor_Panel", Probe);
    Ui_Register_Control_Callback("Graph_Control", Graph_Control);

    const auto frames = Make_Frames(static_cast<int>(hours * 3600.0 / SECONDS_PER_FRAME));
    const std::string path = (work / "hour.txt").string();
    std::ofstream(path, std::ios::binary) << Log_Text(frames);
    std::printf("log: %.2f h of Test frames, %zu frames, %.1f MB\n", hours, frames.size(),
                static_cast<double>(std::filesystem::file_size(path)) / 1e6);

    Plot_Costs("Graph_Plot_Frame, headless model", frames);
    Play("graph-only playback, headless", path);
    Memory_Of_A_Long_Log(work, megabytes);

    int qt_argc = 1;
    Ui_Qt_Start(qt_argc, argv);
    DisplayPanel(Main_Panel_Handle);
    ProcessDrawEvents();
    Plot_Costs("Graph_Plot_Frame, Qt view attached", frames);
    // Plotting is part of each frame's display, whose budget is 2 ms.
    Bench_Line("bench_graph_playback", "Graph_Plot_Frame p99, Qt view", Bench_Value(Last_Plot_P99_Us, 1, "us"),
               "<= 2000 us", Last_Plot_P99_Us <= 2000.0);
    Play("graph-only playback, Qt view", path);
    // Redrawing the chart: the three traces the playback shows, then every trace.
    auto* chart = dynamic_cast<graph_view::Graph_Widget*>(Ui_Qt_Control_Widget(Graph_Panel_Handle, graph_controls::CHART));
    if (chart) {
        for (const char* traces : {"3 traces", "all 23 traces"}) {
            if (traces[0] == 'a') Graph_Control(Graph_Panel_Handle, graph_controls::SHOW_ALL, EVENT_COMMIT, nullptr, 0, 0);
            double best = 1e9;
            for (int i = 0; i < 5; ++i) {
                const auto t0 = Clock::now();
                chart->Redraw_All();
                best = std::min(best, Seconds_Since(t0));
            }
            std::printf("redrawing the whole chart, %-13s %6.1f ms (best of 5)\n", traces, best * 1000.0);
            // The graph's redraw budget, 20 ms, holds for any number of plots.
            std::string figure = std::string("redraw after the playback, ") + traces;
            Bench_Line("bench_graph_playback", figure.c_str(), Bench_Value(best * 1000.0, 1, "ms"), "<= 20 ms",
                       best * 1000.0 <= 20.0);
        }
    }

    Unload_ECM_DLL();
    Ui_Qt_Stop();
    std::filesystem::current_path(work.parent_path());
    std::filesystem::remove_all(work);
    return 0;
}
