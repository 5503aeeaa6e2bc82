// Cost of one 25-word Test frame on the user-interface thread, with the real panels and the V6
// module loaded and every feature on (the Features panel's "All"), both flag panels latched and
// blinking:
// - the per-frame display alone, from having the frame's words to the last control written
//   (one Display_Frame call), budget 2 ms (p99): first on the headless panel model, then with
//   the Qt view attached;
// - the whole frame as the user sees it: Display_Frame, then the ProcessDrawEvents and
//   ProcessSystemEvents that the polling loop calls after it, which paint every changed control
//   of every panel that "All" shows (main panel, graph, performance curves, air/fuel blocks, O2
//   sensor, knocks, flags A and B), budget 16 ms (p99: one frame of a 60 Hz screen).
// The view uses the offscreen platform unless QT_QPA_PLATFORM says otherwise.
//
// Usage: bench_frame_display [frames]   (default 600)
// ONLY=<digits> shows only those of the panels the user opens directly (0 main, 1 graph,
// 2 performance curves, 3 knocks, 4 air/fuel blocks, 5 O2 sensor, 6 flags A, 7 flags B), to
// see what each adds to the whole frame; the panels' own buttons still open curves and O2.
#include "app/air_fuel_blocks.h"
#include "app/features.h"
#include "app/flag_panels.h"
#include "app/frame_display.h"
#include "app/graph_panel.h"
#include "app/panel_set.h"
#include "app/program.h"
#include "app/zanth_aldl_monitor.h"
#include "bench/bench_line.h"
#include "link/ecm_loader.h"
#include "link/flag_notes.h"
#include "platform/ui/ui.h"
#include "platform/ui_qt/ui_qt.h"
#include "tools/o2_sensor_table.h"

#include "../tests/link/test_readout_texts_panels.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double DISPLAY_BUDGET_US = 2000.0;
constexpr double WHOLE_FRAME_BUDGET_US = 16000.0;

struct Figures {
    double median, p99, max;
};

Figures Summary(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<size_t>(q * static_cast<double>(us.size())))]; };
    return {at(0.5), at(0.99), us.back()};
}

void Print(const char* what, int frames, const Figures& f) {
    std::printf("%-46s %6d frames  median %7.1f us  p99 %7.1f us  max %8.1f us\n", what, frames, f.median, f.p99, f.max);
}

// Frames that move every word through its range, so every text and lamp branch is taken.
std::vector<std::array<uint16_t, ALDL_FRAME_WORDS>> Make_Frames(int count) {
    std::vector<std::array<uint16_t, ALDL_FRAME_WORDS>> frames(static_cast<size_t>(count));
    uint32_t seed = 12345;
    for (auto& f : frames) {
        f.fill(0);
        for (int w = 0; w < 25; ++w) {
            seed = seed * 1664525u + 1013904223u;
            f[static_cast<size_t>(w)] = static_cast<uint16_t>((seed >> 8) & 0xFF);
        }
    }
    return frames;
}

struct Run {
    std::vector<double> display_us, draw_us, whole_us, whole_cpu_us;
};

// This thread's CPU time in microseconds: beside the wall-clock figures, it shows how much of a
// slow frame was waiting (on other threads, or for a busy machine) rather than work.
double Thread_Cpu_Us() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Each frame as the polling loop takes it: the display, then (with `draw`) the drawing and the
// event pass that follow it.
Run Time_Frames(const std::vector<std::array<uint16_t, ALDL_FRAME_WORDS>>& frames, bool draw) {
    Run run;
    run.display_us.reserve(frames.size());
    int n = 0;
    for (const auto& f : frames) {
        const double cpu0 = draw ? Thread_Cpu_Us() : 0;
        auto t0 = Clock::now();
        Display_Frame(f.data(), 25, ++n);
        auto t1 = Clock::now();
        run.display_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        if (draw) {
            ProcessDrawEvents();
            ProcessSystemEvents();
            auto t2 = Clock::now();
            run.draw_us.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
            run.whole_us.push_back(std::chrono::duration<double, std::micro>(t2 - t0).count());
            run.whole_cpu_us.push_back(Thread_Cpu_Us() - cpu0);
            End_Flag_Blink_If_Due(); // as the polling loop's frame wait does
        }
    }
    return run;
}

// The graph as the program's start-up prepares it.
void Prepare_Graph() {
    const int graph = Graph_Panel_Handle;
    SetControlAttribute(graph, graph_controls::CHART, ATTR_GRAPH_1146, 0);
    SetControlAttribute(graph, graph_controls::CHART, ATTR_ENABLE_ZOOM_AND_PAN, 1);
    SetControlAttribute(graph, graph_controls::CHART, ATTR_PLOT_BGCOLOR, 0x101010);
    SetControlAttribute(graph, graph_controls::CHART, ATTR_BACKCOLOR, 0x000000);
}

// Every feature on, and every panel whose controls they drive shown, as the user opens them:
// the main panel, the flag panels, knocks, air/fuel blocks and from it the O2 sensor panel,
// the graph and from it the performance curves. False when a panel is missing.
bool Show_All_Panels() {
    for (const Features_Table_Row* row = Features_Table; row->flag; ++row) *row->flag = 1;
    Zanth_ALDL_Monitor_Control(Air_Fuel_Blocks_Panel_Handle, block_controls::BLOCKS_O2_SENSOR, EVENT_COMMIT, nullptr, 0, 0);
    Graph_Control(Graph_Panel_Handle, graph_controls::PERFORMANCE_CURVES, EVENT_COMMIT, nullptr, 0, 0);
    const int panels[] = {Main_Panel_Handle,    Graph_Panel_Handle,           Performance_Curves_Panel_Handle,
                          Knocks_Panel_Handle,  Air_Fuel_Blocks_Panel_Handle, O2Sensor_Panel_Handle,
                          Flags_A_Panel_Handle, Flags_B_Panel_Handle};
    const char* only = std::getenv("ONLY");
    int k = 0;
    for (int panel : panels) {
        if (panel <= 0) return false;
        if (!only || std::string(only).find(char('0' + k)) != std::string::npos) DisplayPanel(panel);
        ++k;
    }
    ProcessDrawEvents();
    ProcessSystemEvents();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 600;
    if (count < 100) count = 100;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

    // The loader reads the flag notes from the working folder.
    const auto work = std::filesystem::temp_directory_path() / ("bench_frame_display_" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    std::filesystem::current_path(work);
    std::ofstream(work / FLAG_NOTES_FILE, std::ios::binary) << "FLAG: CLOSEDL\r\nSTART_TEXT:\r\nClosed loop.\r\nSTOP_TEXT:\r\n";
    Set_ECM_Module_Folder(std::string(ZAM_BINARY_DIR) + "/bin");

    Ui_Init();
    Register_Callbacks(); // the panels' buttons open the O2 sensor and performance curves panels
    if (!Load_Display_Panels() || Load_ECM_DLL(1) != 0) {
        Bench_Error("bench_frame_display", "Display_Frame", "the panels or the ECM module did not load");
        return 1;
    }
    O2Sensor_Init(1);
    Prepare_Graph();
    // The flag panels' heaviest setting: every LED seen set goes dark for a blink.
    Flags_A_Latch = Flags_B_Latch = 1;
    Flags_A_No_Blink = Flags_B_No_Blink = 0;
    const auto frames = Make_Frames(count);
    Time_Frames(frames, false); // warm-up

    const Figures headless = Summary(Time_Frames(frames, false).display_us);
    Print("Display_Frame, headless model", count, headless);

    int qt_argc = 1;
    if (Ui_Qt_Start(qt_argc, argv) != 1) {
        // The headless figure was measured; the others need the view.
        Bench_Line("bench_frame_display", "Display_Frame p99, headless", Bench_Value(headless.p99, 1, "us"),
                   "<= 2000 us", headless.p99 <= DISPLAY_BUDGET_US);
        const std::string why = "the Qt view did not start: " + Ui_Last_Error_Detail();
        Bench_Error("bench_frame_display", "Display_Frame p99, Qt view", why);
        Bench_Error("bench_frame_display", "whole frame", why);
        return 1;
    }
    if (!Show_All_Panels()) {
        Bench_Error("bench_frame_display", "whole frame", "a panel that \"All\" shows did not open");
        return 1;
    }
    Time_Frames(std::vector(frames.begin(), frames.begin() + std::min<size_t>(frames.size(), 50)), true); // warm-up
    const Run with_view = Time_Frames(frames, true);
    const Figures viewed = Summary(with_view.display_us);
    const Figures drawn = Summary(with_view.draw_us);
    const Figures whole = Summary(with_view.whole_us);
    std::printf("Qt view (%s), every panel \"All\" shows:\n", std::getenv("QT_QPA_PLATFORM"));
    Print("Display_Frame", count, viewed);
    Print("  then ProcessDrawEvents + ProcessSystemEvents", count, drawn);
    Print("whole frame", count, whole);
    Print("  its CPU time on this thread", count, Summary(with_view.whole_cpu_us));

    const bool display_ok = headless.p99 <= DISPLAY_BUDGET_US && viewed.p99 <= DISPLAY_BUDGET_US;
    const bool whole_ok = whole.p99 <= WHOLE_FRAME_BUDGET_US;
    std::printf("budget %.0f us per Display_Frame (p99): %s\n", DISPLAY_BUDGET_US, display_ok ? "met" : "NOT met");
    std::printf("budget %.0f us per whole frame (p99): %s\n", WHOLE_FRAME_BUDGET_US, whole_ok ? "met" : "NOT met");
    Bench_Line("bench_frame_display", "Display_Frame p99, headless", Bench_Value(headless.p99, 1, "us"), "<= 2000 us",
               headless.p99 <= DISPLAY_BUDGET_US);
    Bench_Line("bench_frame_display", "Display_Frame p99, Qt view", Bench_Value(viewed.p99, 1, "us"), "<= 2000 us",
               viewed.p99 <= DISPLAY_BUDGET_US);
    Bench_Line("bench_frame_display", "whole frame p99 (Display_Frame + paint of every panel \"All\" shows)",
               Bench_Value(whole.p99 / 1000.0, 2, "ms"), "<= 16 ms", whole_ok);

    Unload_ECM_DLL();
    Ui_Qt_Stop();
    std::filesystem::current_path(work.parent_path());
    std::filesystem::remove_all(work);
    return display_ok && whole_ok ? 0 : 2;
}
