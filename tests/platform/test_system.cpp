#include "platform/system/system.h"

#include "test_utility_temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const std::string kName = "Zanth_ALDL_Monitor";  // longer than the kernel's 15-character comm

// One process in a fake /proc tree.
void Fake_Process(const Temp_Dir& root, const std::string& pid, const std::string& exe_target,
                  const std::string& cmdline, const std::string& comm) {
    fs::create_directories(root / pid);
    if (!exe_target.empty()) fs::create_symlink(exe_target, root / (pid + "/exe"));
    root.Write(pid + "/cmdline", cmdline);
    root.Write(pid + "/comm", comm + "\n");
}

}  // namespace

TEST(ProcessCount, FakeProcTree) {
    Temp_Dir proc;
    const std::string args("\0--flag\0", 8);
    Fake_Process(proc, "100", "/opt/zam/" + kName, kName + args, "Zanth_ALDL_Moni");
    Fake_Process(proc, "101", "/home/u/" + kName + " (deleted)", "", "Zanth_ALDL_Moni");
    // The exe link of another user's process cannot be read: argv[0] counts.
    Fake_Process(proc, "102", "", "./" + kName + args, "Zanth_ALDL_Moni");
    // Only the 15-character comm matches: not counted.
    Fake_Process(proc, "103", "/usr/bin/Zanth_ALDL_Moni", "Zanth_ALDL_Moni", "Zanth_ALDL_Moni");
    Fake_Process(proc, "104", "/usr/bin/" + kName + "_Tool", kName + "_Tool", "Zanth_ALDL_Moni");
    Fake_Process(proc, "105", "/usr/bin/" + kName + ".exe", kName + ".exe", "Zanth_ALDL_Moni");
    Fake_Process(proc, "106", "", "", "kworker/0:1");  // a kernel thread
    // Not processes at all.
    fs::create_directories(proc / "self");
    fs::create_symlink("/opt/zam/" + kName, proc / "self/exe");
    proc.Write("uptime", "1.0 2.0\n");

    EXPECT_EQ(Count_Processes_By_Name(kName.c_str(), proc.path().c_str()), 3);
    EXPECT_EQ(Count_Processes_By_Name("Zanth_ALDL_Moni", proc.path().c_str()), 1);
    EXPECT_EQ(Count_Processes_By_Name("nothing", proc.path().c_str()), 0);
    EXPECT_EQ(Count_Processes_By_Name("", proc.path().c_str()), 0);
    EXPECT_EQ(Count_Processes_By_Name(kName.c_str(), (proc / "no_such_folder").c_str()), -1);
    // Owned by this user: all three count for this user, none for another.
    const long me = static_cast<long>(::getuid());
    EXPECT_EQ(Count_Processes_By_Name(kName.c_str(), proc.path().c_str(), me), 3);
    EXPECT_EQ(Count_Processes_By_Name(kName.c_str(), proc.path().c_str(), me + 1), 0);
}

TEST(ProcessCount, RealProcessesByTheirLongExecutableName) {
    // Copies of a small program under a name longer than 15 characters.
    Temp_Dir dir;
    const std::string name = "zam_test_sleeper_with_a_long_name";
    const std::string exe = dir / name;
    fs::copy_file("/bin/sleep", exe);
    fs::permissions(exe, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);

    EXPECT_EQ(Count_Processes_By_Name(name.c_str()), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        pid_t pid = 0;
        std::string arg0 = exe, arg1 = "60";
        char* argv[] = {arg0.data(), arg1.data(), nullptr};
        ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
        children.push_back(pid);
    }
    // Wait until both have replaced their image (generous).
    int count = 0;
    for (int i = 0; i < 1000 && count < 2; ++i) {
        count = Count_Processes_By_Name(name.c_str());
        if (count < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Count_Processes_By_Name(name.substr(0, 15).c_str()), 0);

    // Without root's rights the exe links of these processes cannot be read;
    // the command line still names them.
    if (::geteuid() == 0) {
        pid_t probe = ::fork();
        ASSERT_GE(probe, 0);
        if (probe == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
            ::_exit(Count_Processes_By_Name(name.c_str()));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(probe, &status, 0), probe);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
    }

    for (pid_t pid : children) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    EXPECT_EQ(Count_Processes_By_Name(name.c_str()), 0);
}

TEST(LeftControl, HeldStateIsKept) {
    EXPECT_FALSE(Left_Control_Held());
    Set_Left_Control_Held(true);
    EXPECT_TRUE(Left_Control_Held());
    Set_Left_Control_Held(false);
    EXPECT_FALSE(Left_Control_Held());
}

TEST(Tone, SinkHearsPlayedAndStartedTonesCutToTheLimit) {
    std::vector<std::pair<double, double>> heard;
    Set_Tone_Sink([&](double hz, double s) { heard.emplace_back(hz, s); });

    Play_Tone(500, 0.25);
    Play_Tone(800, 5.0);
    Play_Tone(0, 0.25);      // nothing to play
    Play_Tone(500, -1.0);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], std::make_pair(500.0, 0.25));
    EXPECT_EQ(heard[1], std::make_pair(800.0, TONE_MAX_SECONDS));

    heard.clear();
    Start_Tone(500);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(heard.empty());  // heard when it ends
    Stop_Tone();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, 500.0);
    EXPECT_GE(heard[0].second, 0.05);
    EXPECT_LE(heard[0].second, TONE_MAX_SECONDS);
    Stop_Tone();  // no tone: nothing
    EXPECT_EQ(heard.size(), 1u);

    Set_Tone_Sink(nullptr);
}

TEST(Tone, RealDeviceOrBellNeverFailsAndIsShort) {
    auto start = std::chrono::steady_clock::now();
    Play_Tone(500, 0.05);
    Start_Tone(500);
    Stop_Tone();
    // Best effort: it returns, whatever sound the machine has.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30.0);
}
