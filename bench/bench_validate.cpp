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
// Every figure comes from work that was done: a check that did not read the whole log, or a
// run that did not save its repairs, gives an error row for its figure instead of a value, and
// the benchmark then exits with a failure status.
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
#include <string>
#include <thread>
#include <vector>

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

// The best of a few runs, in seconds, or why a run's work did not happen: `work` returns ""
// when it did, else the reason, and the first reason ends the runs.
struct Timing {
    double best = 1e9;
    std::string failure;
};
Timing Best_Of(int runs, const std::function<std::string()>& work) {
    Timing timing;
    for (int i = 0; i < runs && timing.failure.empty(); ++i) {
        auto start = std::chrono::steady_clock::now();
        timing.failure = work();
        timing.best = std::min(timing.best,
                               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return timing;
}

// Whether any figure had no value.
bool Any_Error = false;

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

// The slowest setting's time of one stage on one log, as a BENCH line; an error row when a
// run's work did not happen.
void Budget_Line(const char* stage, int frames, const Timing& slowest) {
    const std::string figure = std::string(stage) + ", " + std::to_string(frames) + " frames, slowest setting";
    if (!slowest.failure.empty()) {
        std::printf("  FAILED: %s\n", slowest.failure.c_str());
        Bench_Error("bench_validate", figure.c_str(), slowest.failure);
        Any_Error = true;
        return;
    }
    Bench_Line("bench_validate", figure.c_str(), Bench_Value(slowest.best * 1e3, 1, "ms"), "<= 1000 ms",
               slowest.best <= BUDGET_S);
}

// The slowest of the settings' timings; the first failure when there was one.
Timing Slowest(const Timing& a, const Timing& b) {
    if (!a.failure.empty()) return a;
    if (!b.failure.empty()) return b;
    return a.best >= b.best ? a : b;
}

// Whether a setting repairs the damaged logs here (each has short frames and set start bits).
bool Repairs(const Setting& s) { return s.mode != VALIDATE_FIX_NONE || s.fix_sync_bits == 1; }

// The checker on the text in memory: "" when it read all `frames` frames and repaired what the
// setting asks, else why not.
std::string Check_Failure(const Log_Check_Result& r, int frames, const Setting& s) {
    if (r.frames_processed != frames)
        return "the checker took " + std::to_string(r.frames_processed) + " of " + std::to_string(frames) + " frames";
    if (Repairs(s) && !r.changed) return "the checker repaired nothing";
    return "";
}

// The report's lines, the empty last one left out.
std::vector<std::string> Report_Lines(int panel) {
    int count = 0;
    GetTextBoxLineCount(panel, validate_panel::REPORT, &count);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        std::string line;
        GetTextBoxLine(panel, validate_panel::REPORT, i, &line);
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// A run of the Validate panel: "" when it checked all `frames` frames (0: any number) and, when
// it repairs, saved the copy; else why not, from its result and its report.
std::string Run_Failure(int panel, int result, int frames, bool repairs) {
    const std::vector<std::string> lines = Report_Lines(panel);
    // The line before "Done": "Saved", or what went wrong.
    const std::string last = lines.size() >= 2 ? lines[lines.size() - 2] : lines.empty() ? "" : lines.back();
    const std::string processed_label = "Total Frames Processed = ";
    int processed = -1;
    for (const std::string& line : lines)
        if (size_t at = line.find(processed_label); at != std::string::npos)
            processed = std::atoi(line.c_str() + at + processed_label.size());
    if (result != 0) return "the Validate run failed: \"" + last + "\"";
    if (processed < 0) return "the Validate run checked nothing: \"" + last + "\"";
    if (frames > 0 && processed != frames)
        return "the Validate run checked " + std::to_string(processed) + " of " + std::to_string(frames) + " frames";
    if (repairs && last != "                                  Saved") return "the Validate run saved nothing: \"" + last + "\"";
    return "";
}

// Whole runs of the Validate panel with each setting; returns the slowest.
Timing Panel_Runs(int panel, const Temp_Dir& dir, const std::string& input, int frames, size_t bytes) {
    Timing slowest{0, ""};
    for (const Setting& s : SETTINGS) {
        SetControlValue(panel, validate_panel::INPUT_PATH, input);
        SetControlValue(panel, validate_panel::OUTPUT_PATH, dir / "Fixed.txt");
        SetControlValue(panel, validate_panel::FIX_MODE, s.mode);
        SetControlValue(panel, validate_panel::FIX_SYNC_BITS, s.fix_sync_bits);
        SetControlValue(panel, validate_panel::LIST_EVERY_FRAME, s.list);
        Timing t = Best_Of(5, [&] { return Run_Failure(panel, Validate_Check_And_Fix_Log(), frames, Repairs(s)); });
        if (t.failure.empty()) Print(s.name, frames, bytes, t.best);
        slowest = Slowest(slowest, t);
    }
    return slowest;
}

// A damaged log of nearly `megabytes` (never more), written a megabyte at a time.
bool Write_Damaged_Log(const std::string& path, long megabytes) {
    const std::string piece = Damaged_Log_Text(1u << 16).substr(1); // whole blocks of frames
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
    const std::string memory = "Validate run on a " + std::to_string(megabytes) + " MB log, repairing: peak memory growth";
    const std::string wait = "Validate run on a " + std::to_string(megabytes) + " MB log: longest wait of an event";
    auto no_figures = [&](const std::string& why) {
        std::printf("Validate panel, headless, on a %ld MB log: FAILED: %s\n", megabytes, why.c_str());
        Bench_Error("bench_validate", memory.c_str(), why);
        Bench_Error("bench_validate", wait.c_str(), why);
        Any_Error = true;
        std::remove(log.c_str());
        std::remove((dir / "Fixed.txt").c_str());
    };
    if (!Write_Damaged_Log(log, megabytes)) {
        no_figures("the " + std::to_string(megabytes) + " MB log could not be written");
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

    const std::string failure = Run_Failure(panel, result, 0, true);
    if (!failure.empty()) {
        no_figures(failure);
        return;
    }
    std::printf("Validate panel, headless, on a %ld MB log (zero short frames, clear start bits):\n", megabytes);
    std::printf("  %.2f s, %zu report lines, saved; peak resident memory +%.1f MB; %d events served, longest "
                "wait %.1f ms\n",
                seconds, Report_Lines(panel).size(), growth, events, longest_wait * 1e3);
    char budget[32];
    std::snprintf(budget, sizeof budget, "<= %.0f MB", MEMORY_BUDGET_MB);
    if (before < 0 || growth < 0) {
        Bench_Error("bench_validate", memory.c_str(), "the process's peak memory cannot be read here");
        Any_Error = true;
    } else {
        Bench_Line("bench_validate", memory.c_str(), Bench_Value(growth, 1, "MB"), budget, growth <= MEMORY_BUDGET_MB);
    }
    std::snprintf(budget, sizeof budget, "<= %.0f ms", EVENT_WAIT_BUDGET_MS);
    if (events == 0) {
        Bench_Error("bench_validate", wait.c_str(), "no event was served during the run");
        Any_Error = true;
    } else {
        Bench_Line("bench_validate", wait.c_str(), Bench_Value(longest_wait * 1e3, 1, "ms"), budget,
                   longest_wait * 1e3 <= EVENT_WAIT_BUDGET_MS);
    }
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
    if (panel <= 0 || dir.path().empty()) {
        const char* why = panel <= 0 ? "the Validate panel did not load" : "no temporary folder could be made";
        std::printf("%s\n", why);
        Bench_Error("bench_validate", "Validate", why);
        return 1;
    }

    const int long_log = std::max(100, argc > 1 ? std::atoi(argv[1]) : 26000);
    const int lengths[] = {long_log / 10, long_log};
    for (int frames : lengths) {
        std::string log = Damaged_Log(frames);
        std::printf("checker on the text in memory:\n");
        Timing slowest{0, ""};
        for (const Setting& s : SETTINGS) {
            Log_Check_Settings check{s.mode, s.fix_sync_bits, s.list};
            Log_Check_Result result;
            Timing t = Best_Of(5, [&] {
                Check_And_Fix_Log_Text(log, check, &result);
                return Check_Failure(result, frames, s);
            });
            if (t.failure.empty()) Print(s.name, frames, log.size(), t.best);
            slowest = Slowest(slowest, t);
        }
        Budget_Line("checker in memory", frames, slowest);
        std::printf("Validate panel, headless (file read, report filled, repaired copy saved):\n");
        Budget_Line("Validate panel, headless", frames,
                    Panel_Runs(panel, dir, dir.Write("drive.txt", log), frames, log.size()));
    }

    Large_Log_Run(panel, dir, std::max(1L, argc > 2 ? std::atol(argv[2]) : 256L));

    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qt_argc = 1;
    const bool viewed = Ui_Qt_Start(qt_argc, argv) == 1;
    if (viewed) {
        DisplayPanel(panel);
        ProcessDrawEvents();
    }
    for (int frames : lengths) {
        std::string log = Damaged_Log(frames);
        std::printf("Validate panel shown by the Qt view:\n");
        Budget_Line("Validate panel, Qt view", frames,
                    viewed ? Panel_Runs(panel, dir, dir.Write("drive.txt", log), frames, log.size())
                           : Timing{0, "the Qt view did not start: " + Ui_Last_Error_Detail()});
    }
    if (viewed) Ui_Qt_Stop();
    Ui_Reset_For_Tests();
    return Any_Error ? 1 : 0;
}
