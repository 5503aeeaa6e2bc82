// The process's resident memory, for the benchmarks' memory figures: now, at its peak, and a
// new peak started from the present.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// The process's resident memory now ("VmRSS:") or at its peak ("VmHWM:"), in MB; -1 unknown.
inline double Resident_MB(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
    return -1.0;
}

inline double Peak_Resident_MB() { return Resident_MB("VmHWM:"); }

// Starts a new peak at the present resident memory; false where the system cannot.
inline bool Reset_Peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}
