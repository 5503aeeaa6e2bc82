// The setup and block files' saves at the program's end never fail on temporary files that
// earlier runs left beside them. The case that matters is a program in a process namespace of
// its own (as containers and sandboxes run it): it is process 1 at every start, so each run
// meets the names the runs before it used. The program's binary runs here as process 1 of a
// new namespace (unshare), with such files beside its setup and block files, and is ended by a
// signal; the test is skipped, saying why, where the machine allows no namespace.
#include "tests/app/process_signals.h"
#include "tests/app/program_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using program_test::Read_File;
using program_test::Wait_For;

// The command that runs a program as process 1 of new process and user namespaces (this user
// as root there, a /proc of the namespace's own); the child is killed should unshare end.
const std::vector<std::string> UNSHARE = {"unshare",      "--user",       "--map-root-user", "--pid",
                                          "--fork",       "--mount-proc", "--kill-child"};

// Runs `args` in `folder` with the standard input and output on /dev/null and the standard
// error stream in `error_file`; the process id, or -1.
pid_t Start(const std::vector<std::string>& args, const fs::path& folder, const fs::path& error_file) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::string folder_text = folder.string(), error_text = error_file.string();
    pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec: this process may have threads.
        if (chdir(folder_text.c_str()) != 0) _exit(126);
        int err = open(error_text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDWR);
        if (err < 0 || null < 0) _exit(126);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits up to `seconds` for the process to end; its wait status, or -1 (then it is killed).
int Wait_End(pid_t pid, double seconds) {
    int status = 0;
    if (Wait_For([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds)) return status;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// Why the machine runs no program in namespaces of its own; "" when it does.
std::string Why_No_Namespace(const fs::path& folder) {
    std::vector<std::string> args = UNSHARE;
    args.insert(args.end(), {"sh", "-c", "test $$ -eq 1"});
    pid_t pid = Start(args, folder, folder / "unshare.txt");
    int status = pid > 0 ? Wait_End(pid, 20.0) : -1;
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    std::string said = Read_File(folder / "unshare.txt");
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return "unshare (util-linux) is not installed";
    return "this machine allows no process namespace for this user: " + (said.empty() ? "unshare failed" : said);
}

// The program's own process inside the namespace: the child of unshare.
pid_t Child_Of(pid_t pid) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child = -1;
    children >> child;
    return child;
}

class Saves_At_Exit_Test : public ::testing::Test {
protected:
    void SetUp() override {
        work = fs::temp_directory_path() / ("saves_at_exit_" + std::to_string(getpid()));
        fs::remove_all(work);
        fs::create_directories(work);
    }
    void TearDown() override { fs::remove_all(work); }

    std::vector<std::string> Left_Temporary_Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(work)) {
            std::string name = entry.path().filename().string();
            if (name.find(".tmp.") != std::string::npos) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path work;
};

// Process 1 of its namespace, with the temporary names of earlier runs taken beside both files:
// the exit still writes the whole setup file and the block file, says nothing failed, and the
// files the earlier runs left are gone.
TEST_F(Saves_At_Exit_Test, AProgramThatIsProcessOneSavesOverTheFilesOfEarlierRuns) {
    std::string why = Why_No_Namespace(work);
    if (!why.empty()) GTEST_SKIP() << why;

    // A first start's setup file (the program writes its other 22 lines) and no adapter: the
    // program waits on the adapter error panel.
    std::ofstream(work / "Zanth_ALDL_Monitor.cfg") << program_test::Setup_File_Head(7);
    std::ofstream(work / "Zanth_ALDL_Monitor.ports") << "COM7 /dev/no_adapter_here\n";
    for (const char* file : {"Zanth_ALDL_Monitor.cfg", "Zanth_ALDL_Monitor.afb"})
        for (int count = 0; count < 4; ++count)
            std::ofstream(work / (std::string(file) + ".tmp.1." + std::to_string(count))) << "left by an earlier run";

    std::vector<std::string> args = UNSHARE;
    args.push_back(std::string(ZAM_BINARY_DIR) + "/bin/Zanth_ALDL_Monitor");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const fs::path errors = work / "stderr.txt";
    pid_t unshare = Start(args, work, errors);
    ASSERT_GT(unshare, 0);
    pid_t program = -1;
    bool waiting = Wait_For(
        [&] {
            if (program <= 0) program = Child_Of(unshare);
            return program > 0 && Process_Catches_Signal(program, SIGTERM) &&
                   Read_File(errors).find("COM 7:") != std::string::npos;
        },
        60.0);
    if (!waiting) Wait_End(unshare, 0.0);
    ASSERT_TRUE(waiting) << "the program did not come to the adapter error panel\n" << Read_File(errors);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    ASSERT_EQ(kill(program, SIGTERM), 0);
    int status = Wait_End(unshare, 20.0);
    ASSERT_NE(status, -1) << "the program did not end\n" << Read_File(errors);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << Read_File(errors);
    const std::string said = Read_File(errors);
    EXPECT_EQ(said.find("for write"), std::string::npos) << said;
    std::string setup = Read_File(work / "Zanth_ALDL_Monitor.cfg");
    EXPECT_EQ(std::count(setup.begin(), setup.end(), '\n'), 30) << setup;
    EXPECT_TRUE(fs::exists(work / "Zanth_ALDL_Monitor.afb"));
    EXPECT_EQ(Left_Temporary_Files(), std::vector<std::string>{});
}

} // namespace
