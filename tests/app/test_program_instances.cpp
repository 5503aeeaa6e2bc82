// A second running copy of the program is refused. Two real processes run here; the test runs
// alone, because while they run every other program test would count them and refuse to start.
#include "platform/utility/utility.h"
#include "tests/app/process_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(Program_Instances, ASecondCopyIsRefused) {
    std::string program = std::string(ZAM_BINARY_DIR) + "/bin/Zanth_ALDL_Monitor";
    fs::path work = fs::temp_directory_path() / ("program_instances_" + std::to_string(getpid()));
    fs::create_directories(work);
    pid_t first = fork();
    if (first == 0) {
        chdir(work.c_str());
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        freopen("/dev/null", "w", stderr);
        execl(program.c_str(), "Zanth_ALDL_Monitor", nullptr);
        _exit(127);
    }
    ASSERT_GT(first, 0);
    // The first copy is running (and past its own check) once it catches SIGTERM.
    double end = Timer() + 30.0;
    while (!Process_Catches_Signal(first, SIGTERM) && Timer() < end) Delay(0.01);
    if (!Process_Catches_Signal(first, SIGTERM)) {
        kill(first, SIGKILL);
        waitpid(first, nullptr, 0);
        FAIL() << "the first copy never got going";
    }
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t second = fork();
    if (second == 0) {
        chdir(work.c_str());
        dup2(out[1], 2);
        freopen("/dev/null", "r", stdin);
        execl(program.c_str(), "Zanth_ALDL_Monitor", nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int second_status = -1;
    waitpid(second, &second_status, 0);
    kill(first, SIGTERM);
    int first_status = -1;
    waitpid(first, &first_status, 0);
    fs::remove_all(work);
    EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 0);
    EXPECT_NE(text.find("ERROR: The Zanth_ALDL_Monitor is already running, \n       check background tasks and all "
                        "minimized windows.\nPress <Enter> to exit > "),
              std::string::npos)
        << text;
    EXPECT_TRUE(WIFEXITED(first_status)) << "the first copy ends in order on SIGTERM";
}

} // namespace
