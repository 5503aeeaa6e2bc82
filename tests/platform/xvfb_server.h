// A real X server for the tests that need one: Xvfb on a display number it picks itself,
// stopped when it goes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

// How long a test's X server, and the window manager on it, may take to come up: 90 s, which a
// loaded machine (a CI run beside other builds) meets, or ZAM_DESKTOP_READY_MS. A desktop slower
// than that is a fault of the machine, told as such.
inline int Desktop_Ready_Ms() {
    const char* v = std::getenv("ZAM_DESKTOP_READY_MS");
    const int ms = v ? std::atoi(v) : 0;
    return ms > 0 ? ms : 90000;
}

// Ends a child with `sig` and waits for it; one still there after 5 s is killed, so a server
// or window manager stuck on its way out never holds up the test's end.
inline void Stop_Child(pid_t pid, int sig) {
    if (pid <= 0) return;
    kill(pid, sig);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) != 0) return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

class Xvfb_Server {
public:
    // `screen` as Xvfb's "-screen 0" takes it, e.g. "1280x1024x24".
    explicit Xvfb_Server(const char* screen) {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen,
                              "-nolisten", "tcp", "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // The server writes its display number once it takes connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (pid_ > 0 && poll(&p, 1, Desktop_Ready_Ms()) == 1) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb_Server() { Stop(SIGTERM); }
    Xvfb_Server(const Xvfb_Server&) = delete;
    Xvfb_Server& operator=(const Xvfb_Server&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& Display_Name() const { return display_; }

    // Ends the server with `sig` (SIGKILL: the display goes away at once) and waits for it.
    void Stop(int sig) {
        Stop_Child(pid_, sig);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};
