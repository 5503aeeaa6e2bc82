// Graph-only playback of a log far longer than the graph holds, by the whole program (headless,
// against the simulator) in a child process whose address space is capped with setrlimit: the
// program plots what the graph holds, says so on the message line, and ends normally through
// Exit with its setup file written. Without the graph's bound, such a log needs about ten
// times its size in memory and the program is ended by an uncaught std::bad_alloc.
#include "tests/app/program_test_support.h"
#include "tests/platform/memory_cap.h"

#include <sys/wait.h>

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
constexpr size_t ADDRESS_SPACE = size_t{1024} << 20;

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
    if (!memory_cap::CAPS_APPLY) GTEST_SKIP() << memory_cap::NO_CAPS;
    const fs::path log = work / "long.txt", results = work / "results.txt";
    Write_Log(log, LOG_MB);
    Write_Setup_File();
    const std::string head = Read_File(work / "Zanth_ALDL_Monitor.cfg");
    // The program's run, with its threads, happens in the child only, its address space capped
    // at ADDRESS_SPACE in all.
    const size_t held = memory_cap::Address_Space_Bytes();
    int run_status = -1;
    std::string run_label, run_message;
    const int wait_status = memory_cap::Run_Capped(
        ADDRESS_SPACE > held ? ADDRESS_SPACE - held : 0,
        [&] {
            Start_Simulator();
            playback_test::One_File_Popups popups;
            popups.file = log.string();
            Ui_Set_Popup_Provider(&popups);
            run_status = Run([&] {
                if (!Wait_Started()) return Exit();
                Ui_User_Set_Value(Main_Panel_Handle, MAIN_GRAPH_ONLY_PLAYBACK, 1);
                Press(Main_Panel_Handle, MAIN_PLAYBACK);
                Wait_For([&] {
                    run_label = Mode_Label();
                    return run_label == "Done" || run_label == "Graph Aborted";
                }, 80.0);
                run_message = Message_Line();
                Exit();
            }, 100.0);
            Ui_Set_Popup_Provider(nullptr);
            return 0;
        },
        [&] { std::ofstream(results) << run_status << '\n' << run_label << '\n' << run_message << '\n'; });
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
