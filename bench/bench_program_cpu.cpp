// How much of a core the whole program uses with the adapter simulator streaming at the car's
// pace (160 characters per second): first stopped, then monitoring (the frame wait polls every
// millisecond). The program runs here with its Qt view on the offscreen platform; the
// simulator runs as a process of its own, so its work is not counted. The budgets are at most
// 1 % of a core stopped and 3 % monitoring.
//
//   bench_program_cpu [seconds per phase, default 8]
#include "app/program.h"
#include "app/panel_set.h"
#include "app/run_control.h"
#include "bench/bench_line.h"
#include "bench/bench_program_support.h"
#include "platform/ui/ui.h"
#include "platform/ui_qt/ui_qt.h"
#include "platform/utility/utility.h"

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

// The program has returned (a signal ended it early): the measuring thread stops waiting.
std::atomic<bool> Program_Ended{false};

double Cpu_Seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// The share of one core used over `seconds` of waiting; -1 when the program ended meanwhile.
double Measure(double seconds) {
    double cpu = Cpu_Seconds(), wall = Timer();
    while (Timer() - wall < seconds && !Program_Ended) Delay(0.1);
    if (Program_Ended) return -1;
    return (Cpu_Seconds() - cpu) / (Timer() - wall) * 100.0;
}

} // namespace

int main(int argc, char** argv) {
    double phase = argc > 1 ? std::atof(argv[1]) : 8.0;
    if (!(phase > 0.0)) phase = 8.0;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    fs::path work = fs::temp_directory_path() / ("bench_program_cpu_" + std::to_string(getpid()));
    fs::create_directories(work);
    fs::current_path(work);
    bench_program::Use_Empty_Process_List(work);
    bench_program::Write_Setup_File();
    pid_t sim_pid = bench_program::Start_Simulator(work);
    double stopped = -1, running = -1;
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
        stopped = Measure(phase);
        if (stopped < 0) return;
        Ui_User_Press_Button(Main_Panel_Handle, MAIN_MONITOR);
        Delay(2.0);
        running = Measure(phase);
        if (running < 0) return;
        Ui_User_Press_Button(Main_Panel_Handle, MAIN_STOP);
        Delay(1.0);
        Quit_Flag = 1;
    });
    Program_Options options;
    options.start_view = Ui_Qt_Start;
    options.stop_view = Ui_Qt_Stop;
    char name[] = "bench_program_cpu";
    char* args[] = {name, nullptr};
    Program_Main(1, args, options);
    Program_Ended = true;
    user.join();
    bench_program::Stop_Simulator(sim_pid);
    fs::current_path("/");
    fs::remove_all(work);
    std::printf("program CPU, simulator streaming at 160 characters per second, %.0f s per phase:\n", phase);
    if (stopped < 0 || running < 0) {
        std::printf("  the program did not reach monitoring: no figures\n");
        return 1;
    }
    const bool stopped_met = stopped <= STOPPED_BUDGET, running_met = running <= MONITORING_BUDGET;
    std::printf("  stopped:    %5.2f %% of a core (target at most 1 %%): %s\n", stopped, stopped_met ? "met" : "NOT met");
    std::printf("  monitoring: %5.2f %% of a core (target at most 3 %%): %s\n", running, running_met ? "met" : "NOT met");
    Bench_Line("bench_program_cpu", "program CPU, stopped", Bench_Value(stopped, 2, "% of a core"), "<= 1 %",
               stopped_met);
    Bench_Line("bench_program_cpu", "program CPU, monitoring 160 chars/s", Bench_Value(running, 2, "% of a core"),
               "<= 3 %", running_met);
    return 0;
}
