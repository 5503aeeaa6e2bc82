// The desktop the desktop tests run on (Xvfb with openbox, desktop_session.h): a test that needs
// it runs, or fails saying why the desktop did not come up; it skips only where a tool is
// missing, and not even then where the desktop tests must run (CI).
#include "tests/platform/run_own_test.h"
#include "tests/platform/test_utility_temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/platform/desktop_session.h" // last: Xlib's macros

namespace {

using namespace desktop_session;

// What the cases below run, each in a process of its own: a test on a desktop of its own.
TEST(Desktop_Session_Child, DISABLED_UsesADesktop) {
    Desktop desktop;
    if (!Usable(&desktop)) return;
    EXPECT_FALSE(desktop.Name().empty());
    EXPECT_TRUE(desktop.Settle()) << "the window manager stopped answering";
}

TEST(Desktop_Session, ATestRunsOrFailsSayingWhyAndSkipsOnlyForAMissingToolWhereThatIsAllowed) {
    Temp_Dir dir;
    ASSERT_FALSE(dir.path().empty());
    // An openbox that starts and never takes the display, ahead of the real one.
    const std::string stuck = dir / "stuck";
    ASSERT_EQ(mkdir(stuck.c_str(), 0700), 0);
    const std::string openbox = dir.Write("stuck/openbox", "#!/bin/sh\nexec /bin/sleep 600\n");
    ASSERT_EQ(chmod(openbox.c_str(), 0700), 0);
    // A PATH with none of the tools.
    const std::string bare = dir / "bare";
    ASSERT_EQ(mkdir(bare.c_str(), 0700), 0);
    const char* path = std::getenv("PATH");
    const std::string stuck_path = "PATH='" + stuck + ":" + (path ? path : "") + "'";
    const bool tools = On_Path("Xvfb") && On_Path("xdotool");
    const struct {
        const char* name;
        bool needs_tools; // but openbox
        std::string env_changes;
        int status;
        const char* result;
        const char* says;
    } cases[] = {
        {"openbox never takes the display", true, "-u " + std::string(MUST_RUN_VARIABLE) + " " + stuck_path + " ZAM_DESKTOP_READY_MS=3000", 1,
         "[  FAILED  ]", "the desktop did not come up: openbox did not take the display within 3000 ms"},
        {"a tool missing", false, "-u " + std::string(MUST_RUN_VARIABLE) + " PATH=" + bare, 0, "[  SKIPPED ]",
         "Xvfb is not installed (scripts/deps installs it)"},
        {"a tool missing where the desktop tests must run", false, "PATH=" + bare + " " + MUST_RUN_VARIABLE + "=1", 1,
         "[  FAILED  ]", "and the desktop tests must run here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_tools && !tools) {
            if (Desktop_Tests_Must_Run()) ADD_FAILURE() << "Xvfb or xdotool is not installed";
            continue;
        }
        const auto [status, output] = Run_Own_Test(c.env_changes, "Desktop_Session_Child.*");
        EXPECT_EQ(status, c.status) << output;
        EXPECT_NE(output.find(c.result), std::string::npos) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }
}

} // namespace
