// How long validating a long log takes: one hour of Test frames (about 2,600) and a log ten
// times longer, each with some damage (early syncs, set start bits, a cut end). First the
// checker alone on the text in memory, report only and with repairs; then whole runs of the
// Validate panel, which read the file, fill the report and save the repaired copy: headless,
// then with the Qt view attached (offscreen platform unless QT_QPA_PLATFORM says otherwise).
// The target is well under a second: each stage's slowest setting is held to 1 s for each log.
//
// Usage: bench_validate [frames of the long log, default 26000; the short log has a tenth]
#include "app/panel_set.h"
#include "bench/bench_line.h"
#include "platform/ui/ui.h"
#include "platform/ui_qt/ui_qt.h"
#include "tests/platform/test_utility_temp_dir.h"
#include "tools/validate.h"
#include "validate_test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <functional>

using namespace validate_test;

namespace {

// "0" and `frames` Test frames; every 97th frame ends early, every 61st has a set start bit,
// and the last one is cut short.
std::string Damaged_Log(int frames) {
    std::string text = "0";
    for (int f = 1; f <= frames; ++f) {
        std::string frame = Frame(f, f % 97 == 0 ? 18 : 25);
        if (f % 61 == 0) frame[9 + 9 * 4] = '1';
        text += frame;
    }
    text.resize(text.size() - 120);
    return text;
}

// The best of a few runs, in seconds.
double Best_Of(int runs, const std::function<void()>& work) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void Print(const char* what, int frames, size_t bytes, double seconds) {
    double mb = static_cast<double>(bytes) / 1e6;
    std::printf("  %-46s %6i frames %6.2f MB: %8.2f ms, %7.2f ms per MB\n", what, frames, mb, seconds * 1e3,
                seconds * 1e3 / mb);
}

struct Setting {
    const char* name;
    int mode, fix_sync_bits, list;
};
const Setting SETTINGS[] = {
    {"report only", VALIDATE_FIX_NONE, 0, 0},
    {"copy prior frames, clear start bits, list all", VALIDATE_FIX_REPLACE_WITH_PRIOR, 1, 1},
    {"remove short frames", VALIDATE_FIX_REMOVE, 0, 0},
};

constexpr double BUDGET_S = 1.0;

// The slowest setting's time of one stage on one log, as a BENCH line.
void Budget_Line(const char* stage, int frames, double slowest) {
    const std::string figure = std::string(stage) + ", " + std::to_string(frames) + " frames, slowest setting";
    Bench_Line("bench_validate", figure.c_str(), Bench_Value(slowest * 1e3, 1, "ms"), "<= 1000 ms", slowest <= BUDGET_S);
}

// Whole runs of the Validate panel with each setting; returns the slowest.
double Panel_Runs(int panel, const Temp_Dir& dir, const std::string& input, int frames, size_t bytes) {
    double slowest = 0;
    for (const Setting& s : SETTINGS) {
        SetControlValue(panel, validate_panel::INPUT_PATH, input);
        SetControlValue(panel, validate_panel::OUTPUT_PATH, dir / "Fixed.txt");
        SetControlValue(panel, validate_panel::FIX_MODE, s.mode);
        SetControlValue(panel, validate_panel::FIX_SYNC_BITS, s.fix_sync_bits);
        SetControlValue(panel, validate_panel::LIST_EVERY_FRAME, s.list);
        double t = Best_Of(5, [] { Validate_Check_And_Fix_Log(); });
        Print(s.name, frames, bytes, t);
        slowest = std::max(slowest, t);
    }
    return slowest;
}

} // namespace

int main(int argc, char** argv) {
    std::printf("Log validation (best of 5; target well under a second for each log)\n");
    Temp_Dir dir;
    Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
    Ui_Init();
    Validate(0);
    int panel = Validate_Panel_Handle;
    if (panel <= 0) {
        std::printf("the Validate panel did not load\n");
        return 1;
    }

    const int long_log = std::max(100, argc > 1 ? std::atoi(argv[1]) : 26000);
    const int lengths[] = {long_log / 10, long_log};
    for (int frames : lengths) {
        std::string log = Damaged_Log(frames);
        std::printf("checker on the text in memory:\n");
        double slowest = 0;
        for (const Setting& s : SETTINGS) {
            Log_Check_Settings check{s.mode, s.fix_sync_bits, s.list};
            Log_Check_Result result;
            double t = Best_Of(5, [&] { Check_And_Fix_Log_Text(log, check, &result); });
            Print(s.name, frames, log.size(), t);
            slowest = std::max(slowest, t);
        }
        Budget_Line("checker in memory", frames, slowest);
        std::printf("Validate panel, headless (file read, report filled, repaired copy saved):\n");
        Budget_Line("Validate panel, headless", frames,
                    Panel_Runs(panel, dir, dir.Write("drive.txt", log), frames, log.size()));
    }

    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qt_argc = 1;
    Ui_Qt_Start(qt_argc, argv);
    DisplayPanel(panel);
    ProcessDrawEvents();
    for (int frames : lengths) {
        std::string log = Damaged_Log(frames);
        std::printf("Validate panel shown by the Qt view:\n");
        Budget_Line("Validate panel, Qt view", frames,
                    Panel_Runs(panel, dir, dir.Write("drive.txt", log), frames, log.size()));
    }
    Ui_Qt_Stop();
    Ui_Reset_For_Tests();
    return 0;
}
