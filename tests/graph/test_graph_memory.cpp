// Graph-only playback of a log far longer than the graph holds, by the whole program (headless,
// against the simulator) in a child process whose address space is capped with setrlimit: the
// program plots what the graph holds, says so on the message line, and ends normally through
// Exit with its setup file written. Without the graph's bound, such a log needs about ten
// times its size in memory and the program is ended by an uncaught std::bad_alloc.
#include "tests/app/program_test_support.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace program_test;

constexpr int MAIN_PLAYBACK = 17, MAIN_GRAPH_ONLY_PLAYBACK = 34;
constexpr long LOG_MB = 128;
// The child's address space: the headless program with its threads and the simulator reserve
// about 0.25 GB of it and the full graph takes about 0.35 GB more (0.6 GB at the peak), where
// the plots of the whole log, unbounded, would take 1.3 GB.
constexpr rlim_t ADDRESS_SPACE = rlim_t{1024} << 20;

// A log of about `megabytes` of Test frames of the V6 module, whose words wander.
void Write_Log(const fs::path& path, long megabytes) {
    std::string frames;
    int value[25] = {};
    uint32_t seed = 5;
    for (int k = 0; k < 4096; ++k) {
        std::vector<int> words(25);
        for (int w = 0; w < 25; ++w) {
            seed = seed * 1664525u + 1013904223u;
            value[w] = std::clamp(value[w] + static_cast<int>((seed >> 24) % 9) - 4, 0, 255);
            words[static_cast<size_t>(w)] = value[w];
        }
        frames += playback_test::Log_Record(words);
    }
    std::ofstream out(path, std::ios::binary);
    out << '0';
    for (long written = 0; written < (megabytes << 20); written += static_cast<long>(frames.size())) out << frames;
}

class Graph_Memory_Test : public Program_Test {};

TEST_F(Graph_Memory_Test, ALogLongerThanTheGraphHoldsEndsNormallyInACappedAddressSpace) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than the cap";
#endif
    const fs::path log = work / "long.txt", results = work / "results.txt";
    Write_Log(log, LOG_MB);
    Write_Setup_File();
    const std::string head = Read_File(work / "Zanth_ALDL_Monitor.cfg");
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The program's run, with its threads, happens in this child only.
        const rlimit cap{ADDRESS_SPACE, ADDRESS_SPACE};
        if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(10);
        Start_Simulator();
        playback_test::One_File_Popups popups;
        popups.file = log.string();
        Ui_Set_Popup_Provider(&popups);
        std::string label, message;
        const int status = Run([&] {
            if (!Wait_Started()) return Exit();
            Ui_User_Set_Value(Main_Panel_Handle, MAIN_GRAPH_ONLY_PLAYBACK, 1);
            Press(Main_Panel_Handle, MAIN_PLAYBACK);
            Wait_For([&] {
                label = Mode_Label();
                return label == "Done" || label == "Graph Aborted";
            }, 80.0);
            message = Message_Line();
            Exit();
        }, 100.0);
        Ui_Set_Popup_Provider(nullptr);
        std::ofstream(results) << status << '\n' << label << '\n' << message << '\n';
        _exit(0);
    }
    int wait_status = 0;
    ASSERT_EQ(waitpid(child, &wait_status, 0), child);
    ASSERT_TRUE(WIFEXITED(wait_status)) << "the program was ended by signal " << WTERMSIG(wait_status);
    ASSERT_EQ(WEXITSTATUS(wait_status), 0);
    std::ifstream in(results);
    int status = -1;
    std::string label, message;
    in >> status;
    in.ignore();
    std::getline(in, label);
    std::getline(in, message);
    EXPECT_EQ(status, 0) << "the program's own result";
    EXPECT_EQ(label, "Done");
    EXPECT_EQ(message.rfind("Graph full: frames after ", 0), 0u) << message;
    const std::string setup = Read_File(work / "Zanth_ALDL_Monitor.cfg");
    EXPECT_GT(setup.size(), head.size()) << "the setup file is written whole at exit";
}

} // namespace
