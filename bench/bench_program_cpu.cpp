// How much of a core the whole program uses with the adapter simulator streaming at the car's
// pace (160 characters per second): first stopped, then monitoring (the frame wait polls every
// millisecond). The program runs here with its Qt view on the offscreen platform; the
// simulator runs as a process of its own, so its work is not counted. The budgets are at most
// 1 % of a core stopped and 3 % monitoring. The monitoring figure counts only when the run was
// monitoring all along and frames kept arriving: a refused Monitor, or a stream that stopped,
// gives an error row instead.
//
//   bench_program_cpu [seconds per phase, default 8]
#include "app/program.h"
#include "app/panel_set.h"
#include "app/run_control.h"
#include "link/comms_thread.h"
#include "bench/bench_line.h"
#include "bench/bench_program_support.h"
#include "platform/ui/ui.h"
#include "platform/ui_qt/ui_qt.h"
#include "platform/utility/utility.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr double STOPPED_BUDGET = 1.0, MONITORING_BUDGET = 3.0; // % of a core
constexpr int MAIN_MONITOR = 14, MAIN_STOP = 13;
// Longest a frame may take at 160 characters per second (a Test frame takes 1.36 s): a
// measurement with a longer gap between frames did not measure a monitoring program.
constexpr double LONGEST_FRAME_GAP_S = 3.0;

// The program has returned (a signal ended it early): the measuring thread stops waiting.
std::atomic<bool> Program_Ended{false};

double Cpu_Seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

struct Phase {
    double cpu_percent = -1; // share of one core; -1 when not measured (the program ended)
    std::string failure;      // why the phase did not measure what it names; empty when it did
    int frames = 0;           // frames that arrived meanwhile
};

// The share of one core used over `seconds` of waiting. With `monitoring`, the run must stay
// Monitoring and frames must keep coming (none more than LONGEST_FRAME_GAP_S apart).
Phase Measure(double seconds, bool monitoring) {
    Phase phase;
    double cpu = Cpu_Seconds(), wall = Timer();
    int frames = Frame_Counter, first_frames = frames;
    double last_frame = wall, longest_gap = 0;
    while (Timer() - wall < seconds && !Program_Ended) {
        Delay(0.1);
        if (!monitoring) continue;
        if (Current_Run_Mode != RUN_MODE_MONITORING) {
            phase.failure = "the run left Monitoring during the measurement";
            break;
        }
        if (Frame_Counter != frames) {
            frames = Frame_Counter;
            last_frame = Timer();
        }
        longest_gap = std::max(longest_gap, Timer() - last_frame);
    }
    if (Program_Ended) return phase;
    phase.cpu_percent = (Cpu_Seconds() - cpu) / (Timer() - wall) * 100.0;
    if (monitoring && phase.failure.empty()) {
        if (frames == first_frames) phase.failure = "no frame arrived while monitoring";
        else if (longest_gap > LONGEST_FRAME_GAP_S)
            phase.failure = "no frame for " + std::to_string(static_cast<int>(longest_gap)) + " s while monitoring";
    }
    phase.frames = frames - first_frames;
    return phase;
}

} // namespace

int main(int argc, char** argv) {
    double phase = argc > 1 ? std::atof(argv[1]) : 8.0;
    if (!(phase > 0.0)) phase = 8.0;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    fs::path work = fs::temp_directory_path() / ("bench_program_cpu_" + std::to_string(getpid()));
    fs::create_directories(work);
    fs::current_path(work);
    bench_program::Write_Setup_File();
    pid_t sim_pid = bench_program::Start_Simulator(work);
    Phase stopped, running;
    std::thread user([&] {
        if (!bench_program::Wait_For(
                [] {
                    return Program_Ended || (Main_Panel_Handle != 0 && Quit_Flag == 0 && About_Panel_Handle == 0);
                },
                60.0) ||
            Program_Ended) {
            Quit_Flag = 1;
            return;
        }
        // Identification and the mode exchange are over once Monitor can be pressed.
        if (!bench_program::Wait_For(
                [] {
                    int dimmed = 1;
                    GetControlAttribute(Main_Panel_Handle, MAIN_MONITOR, ATTR_DIMMED, &dimmed);
                    return Program_Ended || dimmed == 0;
                },
                60.0) ||
            Program_Ended) {
            Quit_Flag = 1;
            return;
        }
        Delay(1.0);
        stopped = Measure(phase, false);
        if (stopped.cpu_percent < 0) return;
        Ui_User_Press_Button(Main_Panel_Handle, MAIN_MONITOR);
        // Measured once the stream is under way: the run is Monitoring and a frame has come.
        if (!bench_program::Wait_For(
                [] { return Program_Ended || (Current_Run_Mode == RUN_MODE_MONITORING && Frame_Counter > 0); },
                10.0)) {
            running.cpu_percent = 0;
            running.failure = Current_Run_Mode == RUN_MODE_MONITORING ? "no frame arrived after Monitor"
                                                                      : "Monitor did not start a run";
        } else if (!Program_Ended) {
            Delay(1.0);
            running = Measure(phase, true);
        }
        Ui_User_Press_Button(Main_Panel_Handle, MAIN_STOP);
        Delay(1.0);
        Quit_Flag = 1;
    });
    Program_Options options;
    options.start_view = Ui_Qt_Start;
    options.stop_view = Ui_Qt_Stop;
    options.image_name = bench_program::Own_Image_Name_For_Bench();
    char name[] = "bench_program_cpu";
    char* args[] = {name, nullptr};
    Program_Main(1, args, options);
    Program_Ended = true;
    user.join();
    bench_program::Stop_Simulator(sim_pid);
    fs::current_path("/");
    fs::remove_all(work);
    std::printf("program CPU, simulator streaming at 160 characters per second, %.0f s per phase:\n", phase);
    if (stopped.cpu_percent < 0 || running.cpu_percent < 0) {
        std::printf("  the program did not reach monitoring: no figures\n");
        Bench_Error("bench_program_cpu", "program CPU", "the program did not reach monitoring");
        return 1;
    }
    const bool stopped_met = stopped.cpu_percent <= STOPPED_BUDGET;
    std::printf("  stopped:    %5.2f %% of a core (target at most 1 %%): %s\n", stopped.cpu_percent,
                stopped_met ? "met" : "NOT met");
    Bench_Line("bench_program_cpu", "program CPU, stopped", Bench_Value(stopped.cpu_percent, 2, "% of a core"),
               "<= 1 %", stopped_met);
    if (!running.failure.empty()) {
        std::printf("  monitoring: not measured: %s\n", running.failure.c_str());
        Bench_Error("bench_program_cpu", "program CPU, monitoring 160 chars/s", running.failure);
        return 1;
    }
    const bool running_met = running.cpu_percent <= MONITORING_BUDGET;
    std::printf("  monitoring: %5.2f %% of a core (target at most 3 %%): %s (%d frames)\n", running.cpu_percent,
                running_met ? "met" : "NOT met", running.frames);
    Bench_Line("bench_program_cpu", "program CPU, monitoring 160 chars/s",
               Bench_Value(running.cpu_percent, 2, "% of a core"), "<= 3 %", running_met);
    return 0;
}
