// A program started by a test as a process of its own: its arguments, this process's
// environment with some variables set otherwise, and its output to a file or thrown away.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace child_process {

// Starts `args` (the program looked up on PATH when its name has no '/') with this process's
// environment, where each "NAME=value" of `set` takes the place of that variable, and its
// standard output and error both written to `output` (made or emptied; "/dev/null" drops them).
// The child's process id, or -1 when it could not be started.
inline pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& set,
                   const std::string& output = "/dev/null") {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        const std::string variable = *e;
        bool replaced = false;
        for (const std::string& s : set)
            replaced = replaced || variable.compare(0, s.find('=') + 1, s, 0, s.find('=') + 1) == 0;
        if (!replaced) env_text.push_back(variable);
    }
    env_text.insert(env_text.end(), set.begin(), set.end());
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

} // namespace child_process
