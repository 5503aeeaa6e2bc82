// A process list of a test's own, for tests that start real copies of the program: a folder
// that holds, for each copy the test starts, a link named after its process id to its
// /proc/<pid> folder. The copies read it in place of /proc (the environment variable
// ZAM_TEST_PROCESS_ROOT names it), so their second-copy check counts the test's own copies
// only, by the same rule as ever (executable name and owner), whatever else runs on the
// machine: a copy the user has open, or the copies of another test run in parallel.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace own_process_list {

inline constexpr const char* VARIABLE = "ZAM_TEST_PROCESS_ROOT";

// Makes an empty list in `folder`; returns what the copies' VARIABLE is to be set to.
inline std::string Make(const std::filesystem::path& folder) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

// Puts the calling process on the list in `folder`. For the child between fork and exec: it
// makes only async-signal-safe calls, and the process id stays the same through exec.
inline bool Join(const char* folder) {
    char digits[16];
    int n = 0;
    for (long pid = getpid(); pid > 0 && n < 15; pid /= 10) digits[n++] = static_cast<char>('0' + pid % 10);
    char target[32] = "/proc/", link[4096];
    size_t t = 6, l = 0;
    for (const char* c = folder; *c && l < sizeof link - 20; ++c) link[l++] = *c;
    link[l++] = '/';
    while (n > 0) {
        char d = digits[--n];
        target[t++] = d;
        link[l++] = d;
    }
    target[t] = '\0';
    link[l] = '\0';
    return symlink(target, link) == 0;
}

} // namespace own_process_list
