// What the whole-program benchmarks share: a working folder's setup file, the adapter simulator
// as a process of its own on COM 9, and waits for the program's state.
#pragma once

#include "platform/utility/utility.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench_program {

// The setup file of a first start in the current folder: COM 9, the default module, no marks.
inline void Write_Setup_File() {
    std::ofstream("Zanth_ALDL_Monitor.cfg")
        << "          Comm Port : COM 9\n"
        << "     Interface Type : ALDL Adapter [Adafruit Trinket M0 or Arduino UNO R3] USB/Serial V1.6.3\n"
        << "      Display Units : Imperial\n"
        << " Display Resolution : 1440 x 900 Pixels W x H\n"
        << "  Resolution Change : Disable\n"
        << "  Enable File Marks : No\n"
        << " Playback Slew Skip :     10 Frames\n"
        << "   ECM Model Number : 1227170\n";
}

// Starts the simulator beside this program, publishing COM 9 in `work`; waits a second for it.
inline pid_t Start_Simulator(const std::filesystem::path& work) {
    std::string sim = Program_Dir() + "/aldl_adapter_sim";
    pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
        execl(sim.c_str(), "aldl_adapter_sim", "--com", "9", "--ports-dir", work.c_str(), nullptr);
        _exit(127);
    }
    Delay(1.0);
    return pid;
}

// The name the program under measurement counts its copies by: one of this process's own, so
// a copy of the program open elsewhere on this machine, or the same benchmark run meanwhile, is
// no second copy of it.
inline const char* Own_Image_Name_For_Bench() {
    static const std::string name = "bench_program_" + std::to_string(getpid());
    return name.c_str();
}

inline void Stop_Simulator(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

inline bool Wait_For(bool (*done)(), double seconds) {
    double end = Timer() + seconds;
    while (!done() && Timer() < end)
        Delay(0.05);
    return done();
}

} // namespace bench_program
