// Playback speed: the pacing of real-time characters and what it costs, then the whole program
// (Qt view on the offscreen platform, the simulator as a process of its own) playing a Test
// log at the car's pace and fast, and how soon a deck press takes effect.
//
//   bench_playback [characters for phase 1, default 600] [seconds per pacing in phase 2, default 4]
//                  [deck presses in phase 3, default 10]
//
// Phase 1 reads characters with Playback_Read_Character on a thread of its own, as the link
// thread does, and times the reads: each must come more than 0.0058 s after the one before; the
// error is the interval minus 0.0058 s. Its CPU is the thread's own clock.
// Phase 2 measures the link thread and the user-interface thread of the running program from
// /proc/self/task/<tid>/stat: real-time Forward, then Cue (fast pacing).
// Phase 3 presses Fast Forward and Rewind by turns while the program plays Forward at real-time
// pacing (a Test frame takes 1.36 s), each at a random point of a frame, and times each press
// (as the user's press reaches the program) to its effect: the frame counter jumping.
// A phase whose work did not happen (no character read, no frame played, no press timed) gives
// an error row for its figure instead of a value.
#include "app/deck.h"
#include "app/log_files.h"
#include "app/panel_set.h"
#include "app/program.h"
#include "app/run_control.h"
#include "app/setup_configuration.h"
#include "bench/bench_line.h"
#include "bench/bench_program_support.h"
#include "link/comms_thread.h"
#include "link/playback.h"
#include "platform/ui/ui.h"
#include "platform/ui_qt/ui_qt.h"
#include "platform/utility/utility.h"
#include "tests/app/test_playback_support.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double CHARACTER_S = 0.0058;

double Thread_Cpu_Seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// A Test log: "0", then frames of 25 words with a counter in word 2.
std::string Test_Log(int frames) {
    std::string s = "0";
    for (int k = 0; k < frames; ++k) {
        std::vector<int> words;
        for (int i = 0; i < 25; ++i) words.push_back(i == 2 ? k : i * 37 + 11);
        s += playback_test::Log_Record(words);
    }
    return s;
}

struct Pacing {
    double median_error_ms = 0, worst_error_ms = 0, cpu_percent = -1;
    int too_early = 0, count = 0;
    int failed_read = PLAYBACK_READ_OK; // what a read that gave no character gave
};

Pacing Measure_Pacing(const fs::path& log, int characters) {
    Pacing p;
    std::FILE* f = std::fopen(log.c_str(), "r");
    if (!f) return p;
    Log_File_Stream = f;
    Loop_Playback = 1;
    Deck_Fast_Step = 0;
    std::vector<double> reads;
    reads.reserve(static_cast<size_t>(characters) + 1);
    double cpu0 = 0, cpu1 = 0, wall0 = 0, wall1 = 0;
    std::thread reader([&] {
        char c = '0';
        cpu0 = Thread_Cpu_Seconds();
        wall0 = Timer();
        for (int i = 0; i <= characters; ++i) {
            reads.push_back(Timer()); // the read happens at once, the pacing after it
            if (int read = Playback_Read_Character(&c, false); read != PLAYBACK_READ_OK) {
                p.failed_read = read;
                break;
            }
        }
        cpu1 = Thread_Cpu_Seconds();
        wall1 = Timer();
    });
    reader.join();
    Log_File_Stream = nullptr;
    std::fclose(f);
    Loop_Playback = 0;
    std::vector<double> errors;
    if (p.failed_read != PLAYBACK_READ_OK) return p; // the reads stopped: no pacing was measured
    for (size_t i = 1; i < reads.size(); ++i) {
        double interval = reads[i] - reads[i - 1];
        if (interval <= CHARACTER_S) ++p.too_early;
        errors.push_back((interval - CHARACTER_S) * 1000.0);
    }
    if (errors.empty()) return p;
    std::sort(errors.begin(), errors.end());
    p.count = static_cast<int>(errors.size());
    p.median_error_ms = errors[errors.size() / 2];
    p.worst_error_ms = errors.back();
    p.cpu_percent = (cpu1 - cpu0) / (wall1 - wall0) * 100.0;
    return p;
}

// CPU seconds of each thread of this process, by thread id.
std::map<long, double> Task_Cpu() {
    std::map<long, double> cpu;
    static const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    DIR* d = opendir("/proc/self/task");
    if (!d) return cpu;
    while (dirent* e = readdir(d)) {
        long tid = std::atol(e->d_name);
        if (tid <= 0) continue;
        std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // Fields after the name: state is field 3; utime and stime are fields 14 and 15.
        std::vector<std::string> fields;
        size_t at = close + 2;
        while (at < stat.size()) {
            size_t space = stat.find(' ', at);
            if (space == std::string::npos) space = stat.size();
            fields.push_back(stat.substr(at, space - at));
            at = space + 1;
        }
        if (fields.size() < 13) continue;
        cpu[tid] = (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / tick;
    }
    closedir(d);
    return cpu;
}

struct Thread_Load {
    double ui = -1, link = -1;
    int frames = 0;
};

// Over `seconds`: the user-interface thread's share of a core, and the busiest other thread's
// (the link thread) leaving out `skip` (this measuring thread).
Thread_Load Measure_Thread_Load(double seconds, long ui_tid, long skip) {
    std::map<long, double> before = Task_Cpu();
    int frames_before = Frame_Counter;
    double wall = Timer();
    Delay(seconds);
    std::map<long, double> after = Task_Cpu();
    double elapsed = Timer() - wall;
    Thread_Load p;
    p.frames = Frame_Counter - frames_before;
    for (const auto& [tid, cpu] : after) {
        if (tid == skip || !before.count(tid)) continue;
        double share = (cpu - before[tid]) / elapsed * 100.0;
        if (tid == ui_tid) p.ui = share;
        else p.link = std::max(p.link, share);
    }
    return p;
}

struct Presses {
    std::vector<double> latency_s; // press to effect, in press order
    int missed = 0;                // presses whose effect never came within the limit
};

// Waits (polling every 0.2 ms) until `effect` holds; the seconds since `start`, or -1 after 5 s.
double Time_To(double start, const std::function<bool()>& effect) {
    while (!effect()) {
        if (Timer() - start > 5.0) return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return Timer() - start;
}

// Fast Forward and Rewind by turns, each pressed at a random point of a frame played Forward at
// real-time pacing; between presses, Forward again. The effect of Fast Forward is the frame
// counter moved on by the slew step less one, of Rewind the counter moved back.
Presses Measure_Deck_Presses(int count) {
    constexpr int FAST_FORWARD = 9, REWIND = 3, FORWARD = 11;
    Presses p;
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> into_frame(0.05, 0.8); // a Test frame takes 1.36 s
    int skip = std::max(1, Playback_Slew_Skip.load());
    for (int i = 0; i < count && Current_Run_Mode == RUN_MODE_PLAYBACK; ++i) {
        Ui_User_Press_Button(Deck_Panel_Handle, FORWARD);
        bench_program::Wait_For([] { return Current_Deck_State == DECK_FORWARD && Deck_Fast_Step == 0; }, 5.0);
        Delay(into_frame(random));
        bool forward = i % 2 == 0;
        int before = Frame_Counter;
        double start = Timer();
        Ui_User_Press_Button(Deck_Panel_Handle, forward ? FAST_FORWARD : REWIND);
        double t = forward ? Time_To(start, [&] { return Frame_Counter >= before + skip - 1; })
                           : Time_To(start, [&] { return Frame_Counter < before; });
        if (t < 0) ++p.missed;
        else p.latency_s.push_back(t);
    }
    Ui_User_Press_Button(Deck_Panel_Handle, FORWARD);
    return p;
}

} // namespace

int main(int argc, char** argv) {
    int characters = argc > 1 ? std::atoi(argv[1]) : 600;
    double pacing_s = argc > 2 ? std::atof(argv[2]) : 4.0;
    int deck_presses = argc > 3 ? std::atoi(argv[3]) : 10;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    fs::path work = fs::temp_directory_path() / ("bench_playback_" + std::to_string(getpid()));
    fs::create_directories(work);
    fs::current_path(work);
    std::ofstream("drive.txt") << Test_Log(400);

    Pacing pacing = Measure_Pacing(work / "drive.txt", characters);

    bench_program::Write_Setup_File();
    pid_t sim_pid = bench_program::Start_Simulator(work);
    playback_test::One_File_Popups popups;
    popups.file = (work / "drive.txt").string();
    long ui_tid = getpid();
    Thread_Load real_time, fast;
    Presses presses;
    std::thread user([&] {
        long me = syscall(SYS_gettid);
        if (!bench_program::Wait_For(
                [] { return Main_Panel_Handle != 0 && Quit_Flag == 0 && About_Panel_Handle == 0; }, 60.0)) {
            std::fprintf(stderr, "the program did not start\n");
            Quit_Flag = 1;
            return;
        }
        // Identification and the mode exchange: the Playback button is offered once they end.
        if (!bench_program::Wait_For(
                [] {
                    int dimmed = 1;
                    GetControlAttribute(Main_Panel_Handle, 17, ATTR_DIMMED, &dimmed);
                    return dimmed == 0 && Adapter_Error_Panel_Handle == 0;
                },
                60.0)) {
            std::fprintf(stderr, "the Playback button was never offered\n");
            Quit_Flag = 1;
            return;
        }
        Delay(1.0);
        Ui_Set_Popup_Provider(&popups);
        Ui_User_Press_Button(Main_Panel_Handle, 17); // Playback: Forward at the car's pace
        if (!bench_program::Wait_For([] { return Current_Run_Mode == RUN_MODE_PLAYBACK; }, 10.0)) {
            std::string why;
            GetControlValue(Main_Panel_Handle, 3, &why);
            std::fprintf(stderr, "the playback did not start: %s\n", why.c_str());
            Quit_Flag = 1;
            return;
        }
        Delay(1.0);
        real_time = Measure_Thread_Load(pacing_s, ui_tid, me);
        Ui_User_Press_Button(Deck_Panel_Handle, 10); // Cue: fast pacing, the graph on
        Delay(0.5);
        fast = Measure_Thread_Load(pacing_s, ui_tid, me);
        // Last, as Fast Forward and Rewind switch the live graph off for the rest of the run.
        presses = Measure_Deck_Presses(deck_presses);
        Ui_User_Press_Button(Main_Panel_Handle, 13); // Stop
        Delay(0.5);
        Quit_Flag = 1;
    });
    Program_Options options;
    options.start_view = Ui_Qt_Start;
    options.stop_view = Ui_Qt_Stop;
    options.image_name = bench_program::Own_Image_Name_For_Bench();
    char name[] = "bench_playback";
    char* args[] = {name, nullptr};
    Program_Main(1, args, options);
    user.join();
    Ui_Set_Popup_Provider(nullptr);
    bench_program::Stop_Simulator(sim_pid);
    fs::current_path("/");
    fs::remove_all(work);

    std::vector<double> sorted = presses.latency_s;
    std::sort(sorted.begin(), sorted.end());
    double median_ms = sorted.empty() ? -1 : sorted[sorted.size() / 2] * 1000.0;
    double worst_ms = sorted.empty() ? -1 : sorted.back() * 1000.0;
    bool presses_met = !sorted.empty() && presses.missed == 0 && worst_ms <= 100.0;

    std::printf("real-time pacing, %d characters read as the link thread reads them:\n", pacing.count);
    std::printf("  error per character (interval - 5.8 ms): median %.3f ms, worst %.3f ms; %d too early\n",
                pacing.median_error_ms, pacing.worst_error_ms, pacing.too_early);
    std::printf("  a 25-word frame (234 characters): about %.3f s\n", 234 * (CHARACTER_S + pacing.median_error_ms / 1000));
    std::printf("  reading thread: %5.2f %% of a core (target at most 5 %%)\n", pacing.cpu_percent);
    std::printf("the program playing a Test log, %.0f s per pacing:\n", pacing_s);
    std::printf("  real time: link thread %5.2f %% (target at most 5 %%), user-interface thread %5.2f %%, %d frames\n",
                real_time.link, real_time.ui, real_time.frames);
    std::printf("  fast (Cue): link thread %5.2f %%, user-interface thread %5.2f %% (target under 10 %%), %d frames\n",
                fast.link, fast.ui, fast.frames);
    std::printf("deck presses at real-time pacing, %zu timed of %d (Fast Forward and Rewind by turns):\n",
                presses.latency_s.size(), deck_presses);
    std::printf("  press to effect: median %.1f ms, worst %.1f ms (target at most 100 ms)", median_ms, worst_ms);
    if (presses.missed) std::printf("; %d without effect within 5 s", presses.missed);
    std::printf("\n");

    bool all_done = true;
    auto figure = [&all_done](const char* name, const char* why_not, const std::string& value, const char* budget,
                              bool met) {
        if (why_not) {
            Bench_Error("bench_playback", name, why_not);
            all_done = false;
        } else {
            Bench_Line("bench_playback", name, value, budget, met);
        }
    };
    figure("pacing alone: reading thread CPU at real time",
           pacing.failed_read != PLAYBACK_READ_OK ? "a read of the log gave no character"
           : pacing.count == 0                    ? "no character was read"
                                                  : nullptr,
           Bench_Value(pacing.cpu_percent, 2, "%"), "<= 5 %", pacing.cpu_percent <= 5.0);
    figure("playback pacing: link thread CPU at real time",
           real_time.frames <= 0 || real_time.link < 0 ? "no frame was played at real time" : nullptr,
           Bench_Value(real_time.link, 2, "%"), "<= 5 %", real_time.link <= 5.0);
    figure("fast pacing: user-interface thread CPU", fast.frames <= 0 || fast.ui < 0 ? "no frame was played fast" : nullptr,
           Bench_Value(fast.ui, 2, "%"), "< 10 %", fast.ui < 10.0);
    figure("deck press to effect at real-time pacing (worst)", sorted.empty() ? "no deck press was timed" : nullptr,
           Bench_Value(worst_ms / 1000.0, 3, "s"), "<= 0.1 s", presses_met);
    return all_done ? 0 : 1;
}
