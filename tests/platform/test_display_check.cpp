// Whether Qt can reach a display, asked before the QApplication is made: the platforms Qt
// would try (argument, environment, session), and a real socket for Wayland.
#include "platform/ui_qt/display_check.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The variables that decide which platform Qt tries and where its display is. SetUp saves those
// that are set, each case clears all of them before setting its own, and TearDown puts the saved
// ones back.
const char* const kVariables[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE",
                                  "XDG_RUNTIME_DIR"};

class Display_Check : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : kVariables)
            if (const char* value = std::getenv(v)) saved_[v] = value;
        // The folder name carries the process id, so two test programs running at once each get
        // their own folder for the socket.
        folder_ = fs::temp_directory_path() / ("display_check_" + std::to_string(getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        if (listener_ >= 0) close(listener_);
        fs::remove_all(folder_);
        // Clearing every variable before restoring the saved ones means a variable that was unset
        // before the test is unset again afterwards, even if a case set it.
        for (const char* v : kVariables) unsetenv(v);
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }
    // A Unix socket that takes connections, as a Wayland compositor's does.
    std::string Listening_Socket() {
        std::string path = (folder_ / "wayland-test").string();
        // The descriptor is kept in listener_ so that TearDown closes it. The socket file lives in
        // the folder, which TearDown removes.
        listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address is zero-filled, and at most size - 1 bytes are copied, so the path always
        // ends with a NUL.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listener_, 4), 0);
        return path;
    }
    std::string Folder() const { return folder_.string(); }

private:
    std::map<std::string, std::string> saved_;
    fs::path folder_;
    int listener_ = -1;
};

TEST_F(Display_Check, FollowsThePlatformsQtWouldTry) {
    // Display numbers are tried from 90 upward until one has no X socket file. If X90 exists, for
    // example, the name is ":91", so a connection to it fails.
    int unused = 90;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;
    const std::string dead_display = ":" + std::to_string(unused);
    const std::string live_socket = Listening_Socket();
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        bool reachable;
        std::string reason; // part of it, when not reachable
    } cases[] = {
        {"nothing set: X11 without a display", {}, {}, false, "no X display is named (DISPLAY is not set)"},
        {"a display nobody serves", {}, {{"DISPLAY", dead_display}}, false, "cannot connect to the X display"},
        {"offscreen needs no server", {}, {{"QT_QPA_PLATFORM", "offscreen"}}, true, ""},
        {"a list falls back", {}, {{"QT_QPA_PLATFORM", "xcb;offscreen"}}, true, ""},
        {"options after the name", {}, {{"QT_QPA_PLATFORM", "xcb:dpi=96"}}, false, "no X display is named"},
        {"the argument wins", {"-platform", "offscreen"}, {{"QT_QPA_PLATFORM", "xcb"}}, true, ""},
        {"the argument wins, double dash", {"--platform", "xcb"}, {{"QT_QPA_PLATFORM", "offscreen"}}, false,
         "no X display is named"},
        {"-display names the X display", {"-display", dead_display}, {{"DISPLAY", ":0"}}, false,
         "cannot connect to the X display \"" + dead_display + "\""},
        {"a Wayland session without its socket",
         {},
         {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_RUNTIME_DIR", "/nonexistent"}},
         false,
         "cannot connect to the Wayland display \"/nonexistent/wayland-0\""},
        {"a Wayland socket that answers", {}, {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", live_socket}},
         true, ""},
        {"a Wayland name in the runtime folder",
         {},
         {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-test"}, {"XDG_RUNTIME_DIR", Folder()}},
         true,
         ""},
    };
    // Each case starts from an empty set of the variables and builds argv the way main gets it:
    // "program" first, then the case's arguments, then a null entry.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* v : kVariables) unsetenv(v);
        for (const auto& [name, value] : c.env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<std::string> args = {"program"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The reason is only checked when the display is unreachable, and then only for the case's
        // text as a substring. Reachable cases check only the return value.
        std::string reason = "untouched";
        EXPECT_EQ(Qt_Display_Reachable(static_cast<int>(args.size()), argv.data(), &reason), c.reachable);
        if (!c.reachable) {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
    }
}

} // namespace
