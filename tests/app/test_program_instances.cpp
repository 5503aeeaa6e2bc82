// A second running copy of the program is refused. The check counts the current user's
// processes that carry the program's own executable name, whatever that name is. Two real
// copies run here under a name of the test's own, while idle processes named
// "Zanth_ALDL_Monitor" (the program's plain name, as copies the user has open elsewhere) run all
// along, and, where the test may start one, another user's process under the test's name: they
// are no copies of this one, so the first copy starts; the second sees the first and is refused.
#include "platform/system/system.h"
#include "platform/utility/utility.h"
#include "tests/app/process_signals.h"
#include "tests/app/program_copy.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* PLAIN_NAME = "Zanth_ALDL_Monitor";

// Starts `path` in `work` with its standard input empty (the refusal's "Press <Enter>" then
// ends at once) and its standard error on `error_fd` (/dev/null when -1); as the user `uid`
// when one is given (root only).
pid_t Start(const std::string& path, const std::vector<std::string>& args, const fs::path& work, int error_fd = -1,
            uid_t uid = static_cast<uid_t>(-1)) {
    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen"};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(*e);
    std::vector<char*> argv{const_cast<char*>(path.c_str())}, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const std::string folder = work.string();
    pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (chdir(folder.c_str()) != 0) _exit(126);
        int in = open("/dev/null", O_RDONLY), out = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(error_fd >= 0 ? error_fd : out, 2);
        if (uid != static_cast<uid_t>(-1) && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(126);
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

// Waits until `pid` runs `name` (it has replaced its image); false after 10 s.
bool Runs_As(pid_t pid, const std::string& name) {
    const double end = Timer() + 10.0;
    std::error_code error;
    while (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).filename() != name) {
        if (Timer() > end) return false;
        Delay(0.01);
    }
    return true;
}

TEST(Program_Instances, ASecondCopyUnderTheSameNameIsRefusedAndOtherNamesDoNotCount) {
    const fs::path work = fs::temp_directory_path() / ("program_instances_" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "elsewhere");
    const std::string name = program_copy::Unique_Name("Zanth_ALDL_Monitor_Instances");
    const std::string program = program_copy::Make("Zanth_ALDL_Monitor", work / "program", name);

    // Two copies of the program open elsewhere under its plain name (stand-ins: idle processes
    // whose executable has that name), as counted for this user.
    const fs::path stand_in = work / "elsewhere" / PLAIN_NAME;
    fs::copy_file("/bin/sleep", stand_in);
    std::vector<pid_t> elsewhere;
    for (int i = 0; i < 2; ++i) {
        elsewhere.push_back(Start(stand_in.string(), {"600"}, work));
        ASSERT_GT(elsewhere.back(), 0);
        ASSERT_TRUE(Runs_As(elsewhere.back(), PLAIN_NAME));
    }
    auto end_all = [&] {
        for (pid_t pid : elsewhere) End(pid, SIGKILL);
    };
    EXPECT_GE(Count_Processes_By_Name(PLAIN_NAME, "/proc", Current_User_Id()), 2);
    // Another user's process under the test's own name is no copy of this user's program.
    if (geteuid() == 0) {
        const fs::path theirs = work / "theirs" / name;
        fs::create_directories(theirs.parent_path());
        fs::copy_file("/bin/sleep", theirs);
        for (const fs::path& p : {work, theirs.parent_path(), theirs})
            fs::permissions(p, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        elsewhere.push_back(Start(theirs.string(), {"600"}, "/", -1, 65534));
        ASSERT_GT(elsewhere.back(), 0);
        ASSERT_TRUE(Runs_As(elsewhere.back(), name));
        ASSERT_EQ(Count_Processes_By_Name(name.c_str()), 1) << "the other user's stand-in runs";
    }

    // The first copy's standard error goes to a file, read should it not get going.
    const fs::path first_errors = work / "first_stderr.txt";
    int first_error = open(first_errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(first_error, 0);
    pid_t first = Start(program, {}, work, first_error);
    close(first_error);
    ASSERT_GT(first, 0);
    // The first copy is running (and past its own check) once it catches SIGTERM; a refused one
    // ends instead.
    const double end = Timer() + 30.0;
    while (!Process_Catches_Signal(first, SIGTERM) && waitpid(first, nullptr, WNOHANG) == 0 && Timer() < end)
        Delay(0.01);
    if (!Process_Catches_Signal(first, SIGTERM)) {
        std::ifstream in(first_errors);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        End(first, SIGKILL);
        end_all();
        fs::remove_all(work);
        FAIL() << "the first copy never got going\n" << text;
    }

    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_t second = Start(program, {}, work, out[1]);
    close(out[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int second_status = -1, first_status = -1;
    waitpid(second, &second_status, 0);
    End(first, SIGTERM, &first_status);
    end_all();
    fs::remove_all(work);
    EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 0);
    EXPECT_NE(text.find("ERROR: The Zanth_ALDL_Monitor is already running, \n       check background tasks and all "
                        "minimized windows.\nPress <Enter> to exit > "),
              std::string::npos)
        << text;
    EXPECT_TRUE(WIFEXITED(first_status)) << "the first copy ends in order on SIGTERM";
}

} // namespace
