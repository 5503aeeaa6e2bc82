// A second running copy of the program is refused. Two real copies run here, with a process list
// of the test's own (tests/app/own_process_list.h): a copy open elsewhere on this machine, or
// the copies of another test, neither keep the first from starting nor count for the second.
// A stand-in for such a copy runs all along to show it.
#include "platform/system/system.h"
#include "platform/utility/utility.h"
#include "tests/app/own_process_list.h"
#include "tests/app/process_signals.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* PROGRAM_NAME = "Zanth_ALDL_Monitor";

struct Copy_Io {
    int error_fd = -1; // the copy's standard error, or /dev/null when -1
};

// Starts `path` as PROGRAM_NAME in `work`, on the test's process list `list` when one is given,
// with its standard input empty (the refusal's "Press <Enter>" then ends at once).
pid_t Start(const std::string& path, const std::vector<std::string>& args, const fs::path& work,
            const std::string& list, Copy_Io io) {
    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen"};
    if (!list.empty()) env.push_back(std::string(own_process_list::VARIABLE) + "=" + list);
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0 && entry.rfind(own_process_list::VARIABLE, 0) != 0)
            env.push_back(entry);
    }
    std::vector<char*> argv{const_cast<char*>(PROGRAM_NAME)}, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const std::string folder = work.string();
    pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (chdir(folder.c_str()) != 0) _exit(126);
        if (!list.empty() && !own_process_list::Join(list.c_str())) _exit(126);
        int in = open("/dev/null", O_RDONLY), out = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(io.error_fd >= 0 ? io.error_fd : out, 2);
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

void End(pid_t pid, int sig, int* status = nullptr) {
    if (pid <= 0) return;
    kill(pid, sig);
    int s = -1;
    waitpid(pid, &s, 0);
    if (status) *status = s;
}

TEST(Program_Instances, ASecondCopyIsRefused) {
    const std::string program = std::string(ZAM_BINARY_DIR) + "/bin/" + PROGRAM_NAME;
    const fs::path work = fs::temp_directory_path() / ("program_instances_" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "elsewhere");
    const std::string list = own_process_list::Make(work / "processes");

    // The stand-in for a copy open elsewhere: an idle process whose executable has the
    // program's name, which the check of /proc counts.
    const fs::path stand_in = work / "elsewhere" / PROGRAM_NAME;
    fs::copy_file("/bin/sleep", stand_in);
    pid_t elsewhere = Start(stand_in.string(), {"600"}, work, "", {});
    ASSERT_GT(elsewhere, 0);
    Delay(0.2);
    EXPECT_GE(Count_Processes_By_Name(PROGRAM_NAME, "/proc", static_cast<long>(getuid())), 1)
        << "the stand-in is not what the check of /proc counts";

    pid_t first = Start(program, {}, work, list, {});
    ASSERT_GT(first, 0);
    // The first copy is running (and past its own check) once it catches SIGTERM.
    double end = Timer() + 30.0;
    while (!Process_Catches_Signal(first, SIGTERM) && Timer() < end) Delay(0.01);
    if (!Process_Catches_Signal(first, SIGTERM)) {
        End(first, SIGKILL);
        End(elsewhere, SIGKILL);
        FAIL() << "the first copy never got going";
    }
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_t second = Start(program, {}, work, list, {out[1]});
    close(out[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int second_status = -1, first_status = -1;
    waitpid(second, &second_status, 0);
    End(first, SIGTERM, &first_status);
    End(elsewhere, SIGKILL);
    fs::remove_all(work);
    EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 0);
    EXPECT_NE(text.find("ERROR: The Zanth_ALDL_Monitor is already running, \n       check background tasks and all "
                        "minimized windows.\nPress <Enter> to exit > "),
              std::string::npos)
        << text;
    EXPECT_TRUE(WIFEXITED(first_status)) << "the first copy ends in order on SIGTERM";
}

} // namespace
