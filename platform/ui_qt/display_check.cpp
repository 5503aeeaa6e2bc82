/*
 * Decides, before Qt starts, whether any platform Qt would try can reach its display server. The
 * platform list comes from the -platform option, else QT_QPA_PLATFORM, else a session-based
 * default, and is split at semicolons and probed in order. X11 entries are probed by opening and
 * closing an Xlib connection with retries, Wayland entries by connecting a Unix stream socket, and
 * any other entry counts as reachable. The first success returns true; otherwise the first
 * failure's reason is handed back.
 */
#include "platform/ui_qt/display_check.h"

#include <X11/Xlib.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The value after "-name" or "--name" among the arguments, as Qt reads its own options.
std::string Option(int argc, char** argv, const char* name) {
    // A flag in the last argument has no value after it and is skipped; "--display" loses one dash
    // here, so a + 1 points at "display" either way.
    for (int i = 1; argv && i + 1 < argc; ++i) {
        const char* a = argv[i];
        if (!a || a[0] != '-') continue;
        if (a[1] == '-') ++a;
        if (std::strcmp(a + 1, name) == 0) return argv[i + 1] ? argv[i + 1] : "";
    }
    return "";
}

std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    // The `<=` lets the piece after the last ';' be taken; empty pieces are dropped, so "a;;b;"
    // gives {"a", "b"}.
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool Reach_X11(const std::string& display, std::string* reason) {
    if (display.empty()) {
        *reason = "no X display is named (DISPLAY is not set)";
        return false;
    }
    // A busy X server may turn a connection away for a moment (its listen queue full, or the
    // connection reset before the handshake); a display that is not there fails every try.
    constexpr int TRIES = 8;
    for (int attempt = 1; attempt <= TRIES; ++attempt) {
        if (Display* d = XOpenDisplay(display.c_str())) {
            XCloseDisplay(d);
            return true;
        }
        // No sleep after the final try, so a missing display fails after at most seven 0.25 s
        // waits, 1.75 s in all.
        if (attempt < TRIES) ::usleep(250000);
    }
    *reason = "cannot connect to the X display \"" + display + "\"";
    return false;
}

bool Reach_Wayland(std::string* reason) {
    std::string name = Env("WAYLAND_DISPLAY");
    if (name.empty()) name = "wayland-0";
    std::string path = name;
    // The name is never empty here; an absolute name is used as the socket path itself.
    if (path[0] != '/') {
        std::string runtime = Env("XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            *reason = "no Wayland display can be found (XDG_RUNTIME_DIR is not set)";
            return false;
        }
        path = runtime + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    bool reached = false;
    // A path too long for sun_path is never tried and is reported as unreachable; the copy
    // includes the terminating NUL.
    if (path.size() < sizeof address.sun_path) {
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            reached = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
        }
    }
    if (!reached) *reason = "cannot connect to the Wayland display \"" + path + "\"";
    return reached;
}

} // namespace

bool Qt_Display_Reachable(int argc, char** argv, std::string* reason) {
    std::string platforms = Option(argc, argv, "platform");
    if (platforms.empty()) platforms = Env("QT_QPA_PLATFORM");
    std::vector<std::string> names = Split(platforms);
    if (names.empty()) {
        names.push_back("xcb");
        // Wayland goes first, so the list becomes {"wayland", "xcb"}.
        if (Env("XDG_SESSION_TYPE") == "wayland" || !Env("WAYLAND_DISPLAY").empty())
            names.insert(names.begin(), "wayland");
    }
    std::string first_reason;
    for (const std::string& entry : names) {
        // Only the part before ':' picks the probe; "wayland-egl" is matched as a Wayland entry by
        // its prefix.
        std::string name = entry.substr(0, entry.find(':')); // "name:option=value"
        std::string why;
        bool reached;
        if (name == "xcb") {
            std::string display = Option(argc, argv, "display");
            reached = Reach_X11(display.empty() ? Env("DISPLAY") : display, &why);
        } else if (name.rfind("wayland", 0) == 0) {
            reached = Reach_Wayland(&why);
        } else {
            reached = true; // no display server to reach
        }
        if (reached) return true;
        if (first_reason.empty()) first_reason = why;
    }
    // The reason is written only when a pointer is given.
    if (reason) *reason = first_reason;
    return false;
}
