// A desktop for the tests that need a window manager: Xvfb at a given size with openbox
// managing its windows, both stopped when it goes. Include it after Qt's and GoogleTest's
// headers: Xlib's macros (None, Status, Bool) break theirs.
#pragma once

#include "tests/platform/xvfb_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

// Whether `program` is on the PATH.
inline bool Program_On_Path(const char* program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// Starts a program with this environment, DISPLAY set to `display` when one is given, its output
// to /dev/null; its process id, or -1.
inline pid_t Start_Program(const std::vector<std::string>& args, const std::string& display = "") {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        if (display.empty() || std::string(*e).rfind("DISPLAY=", 0) != 0) env_text.emplace_back(*e);
    if (!display.empty()) env_text.push_back("DISPLAY=" + display);
    std::vector<char*> envp, argv;
    for (auto& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_text(args);
    for (auto& a : arg_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs a program to its end (see Start_Program); true when it exits with status 0.
inline bool Run_Program(const std::vector<std::string>& args, const std::string& display = "") {
    pid_t pid = Start_Program(args, display);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class Openbox_Desktop {
public:
    // `screen` as Xvfb's "-screen 0" takes it, e.g. "1024x768x24".
    explicit Openbox_Desktop(const char* screen) : xvfb_(screen) {
        for (const char* tool : {"Xvfb", "openbox", "xdotool"})
            if (!Program_On_Path(tool)) {
                why_not_ = std::string(tool) + " is not installed (scripts/deps installs it)";
                return;
            }
        if (xvfb_.Display_Name().empty()) {
            why_not_ = "Xvfb did not start";
            return;
        }
        openbox_ = Start_Program({"openbox", "--sm-disable"}, Name());
        if (openbox_ <= 0) {
            why_not_ = "openbox could not be started";
            return;
        }
        // The window manager announces itself on the root window.
        for (int i = 0; i < 500 && !Window_Manager_Running(); ++i)
            usleep(20000);
        if (!Window_Manager_Running()) why_not_ = "openbox did not take the display";
    }
    ~Openbox_Desktop() { Stop_Child(openbox_, SIGTERM); }
    Openbox_Desktop(const Openbox_Desktop&) = delete;
    Openbox_Desktop& operator=(const Openbox_Desktop&) = delete;

    // Empty once the desktop runs, else why it does not.
    const std::string& Why_Not() const { return why_not_; }
    // ":N".
    const std::string& Name() const { return xvfb_.Display_Name(); }

private:
    bool Window_Manager_Running() {
        Display* x = XOpenDisplay(Name().c_str());
        if (!x) return false;
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool running = XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False),
                                          0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                       data && count == 1;
        if (data) XFree(data);
        XCloseDisplay(x);
        return running;
    }

    Xvfb_Server xvfb_;
    pid_t openbox_ = -1;
    std::string why_not_;
};
