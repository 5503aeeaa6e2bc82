// Cost of the per-frame display of a 25-word Test frame on the user-interface thread, from
// having the frame's words to the last control written (one Display_Frame call), with the real
// panels and the V6 module loaded and every feature on, both flag panels latched and blinking.
// The budget is 2 ms (p99). The first run uses the headless panel model; the second attaches
// the Qt view (offscreen platform unless QT_QPA_PLATFORM says otherwise) and shows the main
// panel, and also times the repaint that the polling loop asks for after each frame.
//
// Usage: bench_frame_display [frames]   (default 600)
#include "app/flag_panels.h"
#include "app/frame_display.h"
#include "app/panel_set.h"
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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double BUDGET_US = 2000.0;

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
    std::vector<double> display_us, draw_us;
};

Run Time_Frames(const std::vector<std::array<uint16_t, ALDL_FRAME_WORDS>>& frames, bool draw) {
    Run run;
    run.display_us.reserve(frames.size());
    int n = 0;
    for (const auto& f : frames) {
        auto t0 = Clock::now();
        Display_Frame(f.data(), 25, ++n);
        auto t1 = Clock::now();
        run.display_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        if (draw) {
            ProcessDrawEvents();
            ProcessSystemEvents();
            run.draw_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t1).count());
        }
    }
    return run;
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
    if (!Load_Display_Panels() || Load_ECM_DLL(1) != 0) return 1;
    O2Sensor_Init(1);
    // The flag panels' heaviest setting: every LED seen set goes dark for a blink.
    Flags_A_Latch = Flags_B_Latch = 1;
    Flags_A_No_Blink = Flags_B_No_Blink = 0;
    const auto frames = Make_Frames(count);
    Time_Frames(frames, false); // warm-up

    const Figures headless = Summary(Time_Frames(frames, false).display_us);
    Print("Display_Frame, headless model", count, headless);

    int qt_argc = 1;
    Ui_Qt_Start(qt_argc, argv);
    DisplayPanel(Main_Panel_Handle);
    ProcessDrawEvents();
    const Run with_view = Time_Frames(frames, true);
    const Figures viewed = Summary(with_view.display_us);
    Print("Display_Frame, Qt view attached", count, viewed);
    Print("  then ProcessDrawEvents + ProcessSystemEvents", count, Summary(with_view.draw_us));

    const bool ok = headless.p99 <= BUDGET_US && viewed.p99 <= BUDGET_US;
    std::printf("budget %.0f us per frame (p99): %s\n", BUDGET_US, ok ? "met" : "NOT met");
    Bench_Line("bench_frame_display", "Display_Frame p99, headless", Bench_Value(headless.p99, 1, "us"), "<= 2000 us",
               headless.p99 <= BUDGET_US);
    Bench_Line("bench_frame_display", "Display_Frame p99, Qt view", Bench_Value(viewed.p99, 1, "us"), "<= 2000 us",
               viewed.p99 <= BUDGET_US);

    Unload_ECM_DLL();
    Ui_Qt_Stop();
    std::filesystem::current_path(work.parent_path());
    std::filesystem::remove_all(work);
    return ok ? 0 : 2;
}
