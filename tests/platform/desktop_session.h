// A desktop for the tests that need a window manager: Xvfb with openbox managing its windows,
// a connection of the test's own to look at them (stacking, frames, positions, the focus), and
// the user's hands through xdotool (XTest): real clicks, drags, keys and typing.
#pragma once

#include "platform/ui_qt/ui_qt.h"
#include "tests/platform/child_process.h"
#include "tests/platform/xvfb_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace desktop_session {

using Clock = std::chrono::steady_clock;

// Runs a program on the display and waits for it; false when it cannot be run or fails. With
// `keep`, it is left running and its process id stored there.
inline bool Run_On(const std::string& display, std::vector<std::string> args, pid_t* keep = nullptr) {
    const pid_t pid = child_process::Spawn(std::move(args), {"DISPLAY=" + display});
    if (pid < 0) return false;
    if (keep) {
        *keep = pid;
        return true;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool On_Path(const char* program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// Set (to anything but "0") where the desktop tests must run, as on CI, whose machine
// scripts/deps equips: a tool that is missing then fails them too, instead of skipping them.
constexpr const char* MUST_RUN_VARIABLE = "ZAM_DESKTOP_TESTS_MUST_RUN";

inline bool Desktop_Tests_Must_Run() {
    const char* v = std::getenv(MUST_RUN_VARIABLE);
    return v && *v && std::string(v) != "0";
}

// Xvfb at `screen` (as "-screen 0" takes it) with openbox managing its windows.
class Desktop {
  public:
    explicit Desktop(const char* screen = "1440x900x24") : xvfb_(screen) {
        for (const char* tool : {"Xvfb", "openbox", "xdotool"})
            if (!On_Path(tool)) {
                why_not_ = std::string(tool) + " is not installed (scripts/deps installs it)";
                tool_missing_ = true;
                return;
            }
        if (xvfb_.Display_Name().empty()) {
            why_not_ = "Xvfb did not start";
            return;
        }
        x_ = XOpenDisplay(xvfb_.Display_Name().c_str());
        if (!x_ || !Run_On(xvfb_.Display_Name(), {"openbox", "--sm-disable"}, &openbox_)) {
            why_not_ = "openbox could not be started";
            return;
        }
        // The window manager announces itself on the root window before it serves its clients'
        // requests: the desktop is ready once it also tells a new window's frame, as a window
        // manager that has run for a while does at once (the view asks it before showing a panel).
        const auto deadline = Clock::now() + std::chrono::milliseconds(Desktop_Ready_Ms());
        while (!Window_Manager_Running() && Clock::now() < deadline)
            usleep(20000);
        const std::string within = " within " + std::to_string(Desktop_Ready_Ms()) + " ms";
        if (!Window_Manager_Running())
            why_not_ = "openbox did not take the display" + within;
        else if (!Window_Manager_Answers(deadline))
            why_not_ = "openbox did not answer a request for a window's frame" + within;
    }
    ~Desktop() {
        Stop_Child(openbox_, SIGTERM);
        if (x_) XCloseDisplay(x_);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Empty when the desktop runs; else why it does not.
    const std::string& Why_Not() const { return why_not_; }
    // Whether it does not run only because a tool it needs is not installed.
    bool Tool_Missing() const { return tool_missing_; }
    const std::string& Name() const { return xvfb_.Display_Name(); }

    // The managed windows, bottom to top.
    std::vector<unsigned long> Stacking() { return Root_Windows("_NET_CLIENT_LIST_STACKING"); }

    // left, right, top, bottom of the frame the window manager puts around a window.
    std::vector<long> Frame_Extents(unsigned long window) {
        std::vector<long> out(4, -1);
        XSync(x_, False);
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x_, window, XInternAtom(x_, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                               XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
            data && count == 4)
            for (int i = 0; i < 4; ++i)
                out[static_cast<size_t>(i)] = reinterpret_cast<long*>(data)[i];
        if (data) XFree(data);
        return out;
    }

    // Where the window's client area is on the screen.
    std::pair<int, int> Client_Position(unsigned long window) {
        int x = -1, y = -1;
        Window child;
        XSync(x_, False);
        XTranslateCoordinates(x_, window, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
        return {x, y};
    }

    // Whether the window is on the screen (mapped).
    bool Shown(unsigned long window) {
        XWindowAttributes a;
        XSync(x_, False);
        return XGetWindowAttributes(x_, window, &a) && a.map_state == IsViewable;
    }

    // The managed window whose title is `title` and that is on the screen; 0 when none.
    unsigned long Shown_Window_Titled(const std::string& title) {
        for (unsigned long w : Root_Windows("_NET_CLIENT_LIST")) {
            if (Shown(w) && Title(w) == title) return w;
        }
        return 0;
    }

    // The window that has the keyboard focus (a client window, or a window of one).
    unsigned long Focused_Window() {
        Window w = 0;
        int revert = 0;
        XSync(x_, False);
        XGetInputFocus(x_, &w, &revert);
        return w;
    }

    // A real click of the left button, as the user makes it (XTest, through xdotool). A move to
    // where the pointer already is sends no motion, and xdotool's wait for it would last until
    // it gives up: there it only clicks.
    bool Click(int x, int y) {
        if (Pointer() == std::make_pair(x, y)) return Xdotool({"click", "1"});
        return Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
    }

    // The left button pressed at one point, moved in steps to another and released there.
    bool Drag(int x0, int y0, int x1, int y1) {
        std::vector<std::string> args;
        if (Pointer() != std::make_pair(x0, y0))
            args = {"mousemove", "--sync", std::to_string(x0), std::to_string(y0)};
        args.insert(args.end(), {"mousedown", "1"});
        constexpr int STEPS = 8;
        for (int i = 1; i <= STEPS; ++i)
            args.insert(args.end(), {"mousemove", std::to_string(x0 + (x1 - x0) * i / STEPS),
                                     std::to_string(y0 + (y1 - y0) * i / STEPS), "sleep", "0.03"});
        args.insert(args.end(), {"mouseup", "1"});
        return Xdotool(args);
    }

    // Returns once the window manager has handled every click, drag and key sent before (it
    // answers a request sent after them); false when it does not within the desktop's bound.
    bool Settle() { return Window_Manager_Answers(Clock::now() + std::chrono::milliseconds(Desktop_Ready_Ms())); }

    // A window of another program (the test's own connection) shown and given the focus, as when
    // the user turns to another program; gone with Close_Other_Window.
    unsigned long Open_Other_Window() {
        const Window w = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 300, 200, 0, 0, 0xFFFFFF);
        XMapWindow(x_, w);
        XSync(x_, False);
        Xdotool({"windowactivate", "--sync", std::to_string(w)});
        return w;
    }
    void Close_Other_Window(unsigned long w) {
        XDestroyWindow(x_, w);
        XSync(x_, False);
    }

    // Keys as xdotool names them ("Escape", "Return"), to the window that has the focus.
    bool Key(const std::string& key) { return Xdotool({"key", key}); }
    bool Type(const std::string& text) { return Xdotool({"type", "--delay", "30", text}); }

  private:
    bool Xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        return Run_On(Name(), std::move(args));
    }

    std::pair<int, int> Pointer() {
        Window root, child;
        int x = -1, y = -1, wx, wy;
        unsigned mask;
        XQueryPointer(x_, DefaultRootWindow(x_), &root, &child, &x, &y, &wx, &wy, &mask);
        return {x, y};
    }

    std::string Title(unsigned long window) {
        std::string out;
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x_, window, XInternAtom(x_, "_NET_WM_NAME", False), 0, 1024, False,
                               XInternAtom(x_, "UTF8_STRING", False), &type, &format, &count, &after, &data) ==
                Success &&
            data)
            out.assign(reinterpret_cast<char*>(data), count);
        if (data) XFree(data);
        return out;
    }

    bool Window_Manager_Running() { return !Root_Windows("_NET_SUPPORTING_WM_CHECK").empty(); }

    // Asks the frame of a window never shown (_NET_REQUEST_FRAME_EXTENTS), again every 0.1 s,
    // until the window manager answers or the deadline passes. It handles its requests in order,
    // so once it answered, it has also handled every click and key sent to it before.
    bool Window_Manager_Answers(Clock::time_point deadline) {
        const Window w = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 100, 100, 0, 0, 0);
        bool told = false;
        while (!told && Clock::now() < deadline) {
            XEvent request{};
            request.xclient.type = ClientMessage;
            request.xclient.window = w;
            request.xclient.message_type = XInternAtom(x_, "_NET_REQUEST_FRAME_EXTENTS", False);
            request.xclient.format = 32;
            XSendEvent(x_, DefaultRootWindow(x_), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
            XFlush(x_);
            for (int j = 0; j < 10 && !told; ++j) {
                usleep(10000);
                told = Frame_Extents(w)[0] >= 0;
            }
        }
        XDestroyWindow(x_, w);
        XSync(x_, False);
        return told;
    }

    std::vector<unsigned long> Root_Windows(const char* property) {
        std::vector<unsigned long> out;
        XSync(x_, False);
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x_, DefaultRootWindow(x_), XInternAtom(x_, property, False), 0, 4096, False,
                               XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data)
            out.assign(reinterpret_cast<unsigned long*>(data),
                       reinterpret_cast<unsigned long*>(data) + count);
        if (data) XFree(data);
        return out;
    }

    Xvfb_Server xvfb_;
    Display* x_ = nullptr;
    pid_t openbox_ = -1;
    std::string why_not_;
    bool tool_missing_ = false;
};

// Whether a test can go on with `desktop`. Where the desktop does not run, the test is failed,
// saying why; it is skipped instead where only a tool is missing and the desktop tests need not
// run here (Desktop_Tests_Must_Run). A failed or skipped SetUp keeps the test's body from running.
inline bool Usable(const Desktop* desktop) {
    if (desktop && desktop->Why_Not().empty()) return true;
    const std::string why = desktop ? desktop->Why_Not() : "no desktop was made";
    if (desktop && desktop->Tool_Missing() && !Desktop_Tests_Must_Run())
        [&] { GTEST_SKIP() << why; }();
    else if (desktop && desktop->Tool_Missing())
        [&] { FAIL() << why << ", and the desktop tests must run here (" << MUST_RUN_VARIABLE << " is set)"; }();
    else
        [&] { FAIL() << "the desktop did not come up: " << why; }();
    return false;
}

// One desktop for a test program (gtest's environment: made before the first test, gone after
// the last). Qt's application, made once per process, stays connected to it; at the end the
// application goes first, since Qt ends a process whose display goes away.
class Desktop_Environment : public ::testing::Environment {
  public:
    void SetUp() override { desktop = new Desktop; }
    void TearDown() override {
        if (Ui_Qt_Running()) Ui_Qt_Stop();
        delete QCoreApplication::instance();
        delete desktop;
        desktop = nullptr;
    }
    // Qt's X11 platform on the desktop for the Qt application the test makes, whatever the
    // test runner chose; false when the desktop does not run (the test is then failed or
    // skipped, saying why: Usable).
    static bool Point_Qt_At_It() {
        if (!Usable(desktop)) return false;
        setenv("DISPLAY", desktop->Name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        return true;
    }
    static inline Desktop* desktop = nullptr;
};

} // namespace desktop_session

// Xlib's macros that name Qt's enumerators too (QEvent::KeyPress, Qt::FocusIn...).
#undef Bool
#undef Status
#undef None
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#undef Expose
#undef Always
#undef Unsorted
