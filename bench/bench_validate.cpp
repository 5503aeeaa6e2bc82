// How long validating a long log takes: one hour of Test frames (about 2,600) and a log ten
// times longer, each with some damage (early syncs, set start bits, a cut end). First the
// checker alone on the text in memory, report only and with repairs; then whole runs of the
// Validate panel, which read the file, fill the report and save the repaired copy: headless,
// then with the Qt view attached (offscreen platform unless QT_QPA_PLATFORM says otherwise).
// The target is well under a second: each stage's slowest setting is held to 1 s for each log.
//
// Then what a run on the largest log it takes (256 MB) costs the program, headless: the growth
// of the process's peak resident memory while the Validate panel checks and repairs it (zeroing
// short frames, clearing start bits; a report held to its line limit), held to 16 MB whatever
// the log's size, and the longest a user's event waited meanwhile (a second thread posts one,
// waits until it is served, and posts the next), held to 300 ms: the check serves events every
// 50 ms, and the longest pause is the last flush of the repaired copy to the disk, which the
// disk decides (about 0.2 s here).
//
// Usage: bench_validate [frames of the long log, default 26000; the short log has a tenth]
//                       [megabytes of the log whose run is measured, default 256]
#include "app/panel_set.h"
#include "bench/bench_line.h"
#include "bench/bench_memory.h"
#include "platform/ui/ui.h"
#include "platform/ui_qt/ui_qt.h"
#include "tests/platform/test_utility_temp_dir.h"
#include "tools/validate.h"
#include "validate_test_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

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

// A damaged log of nearly `megabytes` (never more), written a megabyte at a time.
bool Write_Damaged_Log(const std::string& path, long megabytes) {
    const std::string piece = Damaged_Log_Text(1u << 20).substr(1); // whole blocks of frames
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fputc('0', f) != EOF;
    for (long written = 1; ok && written + static_cast<long>(piece.size()) <= (megabytes << 20);
         written += static_cast<long>(piece.size()))
        ok = std::fwrite(piece.data(), 1, piece.size(), f) == piece.size();
    return std::fclose(f) == 0 && ok;
}

constexpr double MEMORY_BUDGET_MB = 16.0;
constexpr double EVENT_WAIT_BUDGET_MS = 300.0;

// One run of the Validate panel on a large log: its peak memory growth and the longest wait of
// a user's event.
void Large_Log_Run(int panel, const Temp_Dir& dir, long megabytes) {
    const std::string log = dir / "large.txt";
    if (!Write_Damaged_Log(log, megabytes)) {
        std::printf("the %ld MB log could not be written\n", megabytes);
        return;
    }
    SetControlValue(panel, validate_panel::INPUT_PATH, log);
    SetControlValue(panel, validate_panel::OUTPUT_PATH, dir / "Fixed.txt");
    SetControlValue(panel, validate_panel::FIX_MODE, VALIDATE_FIX_ZERO);
    SetControlValue(panel, validate_panel::FIX_SYNC_BITS, 1);
    SetControlValue(panel, validate_panel::LIST_EVERY_FRAME, 0);
    if (!Reset_Peak()) std::printf("  (the peak cannot be reset here: the figure includes what came before)\n");

    std::atomic<bool> over{false};
    double longest_wait = 0;
    int events = 0;
    std::thread user([&] {
        while (!over) {
            auto posted = std::chrono::steady_clock::now();
            Ui_Post_Event(panel, validate_panel::INPUT_PATH, EVENT_VAL_CHANGED);
            while (!over && Ui_Pending_Event_Count() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (over) break;
            longest_wait = std::max(
                longest_wait, std::chrono::duration<double>(std::chrono::steady_clock::now() - posted).count());
            ++events;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const double before = Peak_Resident_MB();
    auto start = std::chrono::steady_clock::now();
    int result = Validate_Check_And_Fix_Log();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double growth = Peak_Resident_MB() - before;
    over = true;
    user.join();

    int lines = 0;
    GetTextBoxLineCount(panel, validate_panel::REPORT, &lines);
    // The line before "Done": "Saved", or what went wrong.
    std::string last;
    GetTextBoxLine(panel, validate_panel::REPORT, lines > 2 ? lines - 3 : 0, &last);
    std::printf("Validate panel, headless, on a %ld MB log (zero short frames, clear start bits):\n", megabytes);
    std::printf("  %.2f s, %d report lines, \"%s\"%s; peak resident memory +%.1f MB; %d events served, longest "
                "wait %.1f ms\n",
                seconds, lines, last.c_str(), result == 0 ? "" : "  FAILED", growth, events, longest_wait * 1e3);
    const std::string memory = "Validate run on a " + std::to_string(megabytes) + " MB log, repairing: peak memory growth";
    char budget[32];
    std::snprintf(budget, sizeof budget, "<= %.0f MB", MEMORY_BUDGET_MB);
    Bench_Line("bench_validate", memory.c_str(), Bench_Value(growth, 1, "MB"), budget,
               result == 0 && growth <= MEMORY_BUDGET_MB);
    const std::string wait = "Validate run on a " + std::to_string(megabytes) + " MB log: longest wait of an event";
    std::snprintf(budget, sizeof budget, "<= %.0f ms", EVENT_WAIT_BUDGET_MS);
    Bench_Line("bench_validate", wait.c_str(), Bench_Value(longest_wait * 1e3, 1, "ms"), budget,
               events > 0 && longest_wait * 1e3 <= EVENT_WAIT_BUDGET_MS);
    std::remove(log.c_str());
    std::remove((dir / "Fixed.txt").c_str());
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

    Large_Log_Run(panel, dir, std::max(1L, argc > 2 ? std::atol(argv[2]) : 256L));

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
