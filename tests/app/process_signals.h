// Whether a process has a handler of its own for a signal yet, from the kernel's "SigCgt"
// mask: a test that signals a program it just started waits for this, or a loaded machine
// may deliver the signal before the program is ready for it and end it outright.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

inline bool Process_Catches_Signal(pid_t pid, int sig) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    return false;
}
