// Runs a test of the calling test program in a process of its own, in a changed environment,
// for the tests of what a test program does where its surroundings differ (no display, a tool
// missing).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

// The tests `filter` selects, with `env_changes` applied to the environment (as env(1) takes
// them: "-u NAME" first, then "NAME=value"), disabled ones included: the exit status (128 + the signal for
// one that killed it) and everything written to stdout and stderr.
inline std::pair<int, std::string> Run_Own_Test(const std::string& env_changes, const std::string& filter) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "env " + env_changes + " '" + self + "' --gtest_filter='" + filter +
                                "' --gtest_also_run_disabled_tests 2>&1";
    std::string output;
    FILE* child = popen(command.c_str(), "r");
    if (!child) return {-1, "could not start " + command};
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, child))
        output.append(buffer, n);
    const int status = pclose(child);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), output};
}
