// The Validate panel on the real panel file, with logs written by the recorder's own writer in
// a temporary folder: opening and closing, choosing the file, a run's report and status, the
// repaired copy and the cases where nothing may be written, and in-place validation.
#include "tools/validate.h"

#include "app/log_files.h"
#include "app/panel_set.h"
#include "app/program.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "tests/platform/memory_cap.h"
#include "tests/platform/test_utility_temp_dir.h"
#include "tests/platform/ui_test_support.h"
#include "validate_test_support.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

using namespace validate_panel;
using namespace validate_test;

namespace {

const char* const SAVED = "                                  Saved";

class Validate_Panel_Test : public testing::Test {
protected:
    Temp_Dir dir;
    Scripted_Popups popups;

    void SetUp() override {
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
        Ui_Init();
        Register_Callbacks();
        Ui_Set_Popup_Provider(&popups);
        Validate_Panel_Handle = 0;
        Validate_Running = 0;
    }

    void TearDown() override {
        Quit_Flag = 0;
        if (FILE* f = Log_File_Stream.exchange(nullptr)) std::fclose(f);
        Log_File_Name.clear();
        Validate_Panel_Handle = 0;
        Ui_Set_Popup_Provider(nullptr);
        Ui_Set_Panel_Folder("");
        Ui_Reset_For_Tests();
    }

    // A log as the recorder writes it: "0", then one record per frame of the given word counts.
    std::string Record_Log(const std::string& name, const std::vector<int>& word_counts) {
        std::string path = dir / name;
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (!f) return path;
        Write_Log_Start(f);
        for (size_t k = 0; k < word_counts.size(); ++k) {
            std::vector<uint16_t> words;
            for (int w = 0; w < word_counts[k]; ++w) words.push_back(static_cast<uint16_t>((k * 29 + w * 5) & 0xFF));
            Write_Log_Frame_Record(f, words.data(), word_counts[k]);
        }
        std::fclose(f);
        return path;
    }

    int Open() {
        Validate(1);
        EXPECT_GT(Validate_Panel_Handle, 0);
        return Validate_Panel_Handle;
    }

    void Settings(const std::string& input, const std::string& output, int mode, int fix_sync_bits = 0, int list = 0) {
        int panel = Validate_Panel_Handle;
        ASSERT_EQ(SetControlValue(panel, INPUT_PATH, input), 0);
        ASSERT_EQ(SetControlValue(panel, OUTPUT_PATH, output), 0);
        ASSERT_EQ(SetControlValue(panel, FIX_MODE, mode), 0);
        ASSERT_EQ(SetControlValue(panel, FIX_SYNC_BITS, fix_sync_bits), 0);
        ASSERT_EQ(SetControlValue(panel, LIST_EVERY_FRAME, list), 0);
    }

    // The user presses Validate.
    void Press_Validate() {
        ASSERT_EQ(Ui_User_Press_Button(Validate_Panel_Handle, VALIDATE), 0);
        ProcessSystemEvents();
    }

    std::vector<std::string> Report_Lines() {
        std::vector<std::string> lines;
        int count = 0;
        GetTextBoxLineCount(Validate_Panel_Handle, REPORT, &count);
        for (int i = 0; i < count; ++i) {
            std::string line;
            GetTextBoxLine(Validate_Panel_Handle, REPORT, i, &line);
            lines.push_back(line);
        }
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        return lines;
    }

    // A run under a memory cap (the process may grow by `room` bytes), in a child process: its
    // result (0 or -1) and its report.
    struct Capped_Run {
        int wait_status = -1;
        std::vector<std::string> report;
        bool Ended(int result) const {
            return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == (result == 0 ? 0 : 1);
        }
    };
    Capped_Run Run_Capped(size_t room, const std::function<void()>& before = {}) {
        std::string report_file = dir / "report.lines";
        Capped_Run run;
        run.wait_status = memory_cap::Run_Capped(
            room,
            [&] {
                if (before) before();
                return Validate_Check_And_Fix_Log() == 0 ? 0 : 1;
            },
            [&] {
                std::ofstream out(report_file);
                for (const std::string& line : Report_Lines()) out << line << "\n";
            });
        run.report = Lines(Read_All(report_file));
        std::filesystem::remove(report_file);
        return run;
    }

    std::vector<std::string> Files_In_Folder() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string Text_Of(int control) {
        std::string value;
        GetControlValue(Validate_Panel_Handle, control, &value);
        return value;
    }
};

} // namespace

TEST_F(Validate_Panel_Test, Opens_With_Fixed_Txt_In_The_Working_Folder_And_Close_Discards_It) {
    int panel = Open();
    std::string cwd;
    GetDir(&cwd);
    EXPECT_EQ(Text_Of(OUTPUT_PATH), cwd + "/Fixed.txt");
    int visible = 0;
    GetPanelAttribute(panel, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 1);
    SetControlValue(panel, OUTPUT_PATH, "kept");
    Validate(1);
    EXPECT_EQ(Validate_Panel_Handle, panel) << "loaded once";
    EXPECT_EQ(Text_Of(OUTPUT_PATH), "kept");

    ASSERT_EQ(Ui_User_Press_Button(panel, CLOSE), 0);
    ProcessSystemEvents();
    EXPECT_EQ(Validate_Panel_Handle, 0);
    EXPECT_FALSE(Ui_Panel_Exists(panel));

    Validate(0);
    ASSERT_GT(Validate_Panel_Handle, 0);
    GetPanelAttribute(Validate_Panel_Handle, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 0) << "loaded, not shown";
}

TEST_F(Validate_Panel_Test, Select_File_Takes_Only_An_Existing_File) {
    int panel = Open();
    SetControlValue(panel, INPUT_PATH, "before");
    popups.answers = {VAL_NEW_FILE_SELECTED, VAL_NO_FILE_SELECTED, VAL_EXISTING_FILE_SELECTED};
    popups.paths = {dir / "new.txt", "", dir / "drive.txt"};
    for (const char* expected : {"before", "before"}) {
        ASSERT_EQ(Ui_User_Press_Button(panel, SELECT_FILE), 0);
        ProcessSystemEvents();
        EXPECT_EQ(Text_Of(INPUT_PATH), expected);
    }
    ASSERT_EQ(Ui_User_Press_Button(panel, SELECT_FILE), 0);
    ProcessSystemEvents();
    EXPECT_EQ(Text_Of(INPUT_PATH), dir / "drive.txt");
    ASSERT_EQ(popups.shown.size(), 3u);
    EXPECT_EQ(popups.shown[0], "Zanth GT ALDL Monitor: Validate - File Select|*.txt|Load");
}

TEST_F(Validate_Panel_Test, A_Damaged_Recording_Is_Reported_And_A_Repaired_Copy_Saved) {
    // The recorder writes a frame that ended early as a shorter record.
    std::string log = Record_Log("drive.txt", {25, 25, 20, 25});
    std::string original = Read_All(log);
    std::string fixed = dir / "Fixed.txt";
    Open();
    Settings(log, fixed, VALIDATE_FIX_REPLACE_WITH_PRIOR, 1);
    Press_Validate();

    std::vector<std::string> lines = Report_Lines();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "Frame:     3  Data Words:20 ERROR: Early Frame Sync Found before all 25 Words FIXED: Frame "
                        "Replaced with Copy of Previous Full Frame Data");
    EXPECT_EQ(lines[1], "                 Total Frames Processed =      4");
    EXPECT_EQ(lines[4], "    Frames with < 25 Data Words (Error) =      1  Fixed =      1 Replaced with Prior Full Frame Data");
    EXPECT_EQ(lines[6], "                   Fixes Saving in File = " + fixed);
    EXPECT_EQ(lines[7], SAVED);
    EXPECT_EQ(lines[8], "Done");

    const size_t record = 234;
    std::string expected = original.substr(0, 1 + 2 * record) + original.substr(1 + record, record) +
                           original.substr(1 + 2 * record + 189);
    EXPECT_EQ(Read_All(fixed), expected);
    EXPECT_EQ(Read_All(log), original) << "the input is never touched";

    int lit = 0, color = 0;
    std::string label;
    GetControlValue(Validate_Panel_Handle, STATUS, &lit);
    GetControlAttribute(Validate_Panel_Handle, STATUS, ATTR_ON_COLOR, &color);
    GetControlAttribute(Validate_Panel_Handle, STATUS, ATTR_LABEL_TEXT, &label);
    EXPECT_EQ(lit, 1);
    EXPECT_EQ(color, STATUS_DONE_COLOR);
    EXPECT_EQ(label, "Done");
    EXPECT_EQ(Validate_Running, 0);
}

TEST_F(Validate_Panel_Test, A_Clean_Recording_Writes_Nothing_And_Each_Run_Starts_A_New_Report) {
    std::string log = Record_Log("clean.txt", {25, 25, 25});
    Open();
    Settings(log, dir / "Fixed.txt", VALIDATE_FIX_REMOVE, 1, 1);
    Press_Validate();
    Press_Validate();
    std::vector<std::string> lines = Report_Lines();
    ASSERT_EQ(lines.size(), 3u + 5u + 1u);
    EXPECT_EQ(lines[0], "Frame:     1  Data Words:25");
    EXPECT_EQ(lines[8], "Done");
    EXPECT_EQ(Files_In_Folder(), std::vector<std::string>{"clean.txt"});
    EXPECT_EQ(Validate_Check_And_Fix_Log(), 0);
}

// Nothing to check: the report says why, then "Done"; nothing is written.
TEST_F(Validate_Panel_Test, Inputs_That_Cannot_Be_Read_Say_Why) {
    std::string empty = dir.Write("empty.txt", "");
    std::filesystem::create_directory(dir / "folder.txt");
    struct Case {
        std::string input;
        std::string line;
    } cases[] = {
        {"", "ERROR: No Log File to validate: choose one with Select File"},
        {dir / "missing.txt", "ERROR: The Log File does not exist: " + dir / "missing.txt"},
        {empty, "ERROR: The Log File is empty: " + empty},
        {dir / "folder.txt", "ERROR: The Log File is a folder, not a file: " + dir / "folder.txt"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Settings(c.input, dir / "Fixed.txt", VALIDATE_FIX_ZERO, 1);
        EXPECT_EQ(Validate_Check_And_Fix_Log(), -1);
        EXPECT_EQ(Report_Lines(), (std::vector<std::string>{c.line, "Done"}));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "Fixed.txt"));
}

// A repaired copy that cannot be saved: the report says so after the saving line, no "Saved",
// and the target is as it was.
TEST_F(Validate_Panel_Test, A_Save_That_Fails_Says_Why_And_Leaves_The_Target_As_It_Was) {
    std::string log = Record_Log("drive.txt", {25, 25, 7, 25});
    std::filesystem::create_directory(dir / "taken");
    std::string existing = dir.Write("Fixed.txt", "an older repair");
    struct Case {
        std::string output;
        std::string line;
    } cases[] = {
        {dir / "no_such_folder/Fixed.txt",
         std::string("ERROR: The Fixes were not Saved: ") + Utility_Error_Text(UTIL_ERR_NOT_FOUND)},
        {dir / "taken", std::string("ERROR: The Fixes were not Saved: ") + Utility_Error_Text(UTIL_ERR_IS_FOLDER)},
        {"", "ERROR: The Fixes were not Saved: no File Name was given"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        Settings(log, c.output, VALIDATE_FIX_ZERO);
        EXPECT_EQ(Validate_Check_And_Fix_Log(), -1);
        std::vector<std::string> lines = Report_Lines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 3], "                   Fixes Saving in File = " + c.output);
        EXPECT_EQ(lines[lines.size() - 2], c.line);
        EXPECT_EQ(lines.back(), "Done");
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
    EXPECT_EQ(Read_All(existing), "an older repair");
    EXPECT_EQ(Files_In_Folder(), (std::vector<std::string>{"Fixed.txt", "drive.txt", "taken"})) << "no temporary file left";
}

// A disk that fills while the repaired copy is written (here a file size limit, which fails the
// writes as a full disk does): the report says there was no room, the target stays as it was
// and no temporary file is left.
TEST_F(Validate_Panel_Test, A_Save_Onto_A_Full_Disk_Says_So) {
    std::string log = dir.Write("drive.txt", Damaged_Log_Text(1u << 20));
    std::string fixed = dir.Write("Fixed.txt", "an older repair");
    Open();
    Settings(log, fixed, VALIDATE_FIX_ZERO, 1);
    std::string report_file = dir / "report.lines";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the process
        struct rlimit limit;
        ::getrlimit(RLIMIT_FSIZE, &limit);
        struct rlimit small = limit;
        small.rlim_cur = 64 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &small);
        int result = Validate_Check_And_Fix_Log();
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::ofstream out(report_file);
        for (const std::string& line : Report_Lines()) out << line << "\n";
        out.close();
        ::_exit(result == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    std::vector<std::string> lines = Lines(Read_All(report_file));
    std::filesystem::remove(report_file);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "                   Fixes Saving in File = " + fixed);
    EXPECT_EQ(lines[lines.size() - 2], std::string("ERROR: The Fixes were not Saved: ") +
                                           Utility_Error_Text(UTIL_ERR_NO_SPACE));
    EXPECT_EQ(lines.back(), "Done");
    EXPECT_EQ(Read_All(fixed), "an older repair");
    EXPECT_EQ(Files_In_Folder(), (std::vector<std::string>{"Fixed.txt", "drive.txt"}));
}

// Where a repair in place was killed in the middle of its save (SIGKILL: no clean-up runs), the
// log is as it was and the temporary file it left stays only until the next save of that log:
// the next repair saves, and the leftover is gone.
static int Killed_Run_Pipe = -1;
TEST_F(Validate_Panel_Test, A_Repair_Killed_In_Its_Save_Leaves_The_Log_And_Blocks_No_Later_Save) {
    const std::string text = Damaged_Log_Text(32u << 20);
    std::string log = dir.Write("drive.txt", text);
    Log_Check_Result expected;
    Check_And_Fix_Log_Text(text, Log_Check_Settings{VALIDATE_FIX_ZERO, 1, 0}, &expected);
    ASSERT_TRUE(expected.changed);
    Open();
    Settings(log, log, VALIDATE_FIX_ZERO, 1);

    // The child stops for good inside its save, once the repaired copy has begun to reach the
    // disk, and says so; then it is killed.
    int frozen[2];
    ASSERT_EQ(::pipe(frozen), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Killed_Run_Pipe = frozen[1];
        Ui_Set_End_Handler([] {
            char byte = 'f';
            if (::write(Killed_Run_Pipe, &byte, 1) != 1) ::_exit(2);
            for (;;) ::pause();
        });
        std::thread watcher([&] {
            for (;;) {
                std::error_code error;
                for (const auto& entry : std::filesystem::directory_iterator(dir.path(), error))
                    if (entry.path().filename().string().rfind("drive.txt.tmp.", 0) == 0 &&
                        entry.file_size(error) >= (64u << 10) && !error) {
                        Ui_Request_End();
                        return;
                    }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        watcher.detach();
        Validate_Check_And_Fix_Log();
        ::_exit(1); // the check ended before the request was served
    }
    ::close(frozen[1]);
    pollfd wait_for{frozen[0], POLLIN, 0};
    char byte = 0;
    bool stopped = ::poll(&wait_for, 1, 60000) == 1 && ::read(frozen[0], &byte, 1) == 1;
    ::close(frozen[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(stopped) << "the child's repair was not stopped inside its save";
    EXPECT_TRUE(Read_All(log) == text) << "the log is as it was";
    std::vector<std::string> left = Files_In_Folder();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[1].rfind("drive.txt.tmp.", 0), 0u) << left[1];

    Press_Validate();
    std::vector<std::string> lines = Report_Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], SAVED) << lines[lines.size() - 2];
    EXPECT_TRUE(Read_All(log) == expected.repaired) << "the repaired log differs";
    EXPECT_EQ(Files_In_Folder(), std::vector<std::string>{"drive.txt"}) << "the leftover is gone";
}

// A repaired copy goes only to a regular file: a pipe (or a link to one) named as the output
// is refused with the reason, and stays a pipe.
TEST_F(Validate_Panel_Test, A_Repaired_Copy_Never_Replaces_A_Pipe) {
    std::string log = Record_Log("drive.txt", {25, 25, 7, 25});
    ASSERT_EQ(::mkfifo((dir / "Fixed.txt").c_str(), 0644), 0);
    std::filesystem::create_symlink("Fixed.txt", dir / "link.txt");
    Open();
    for (const std::string& output : {dir / "Fixed.txt", dir / "link.txt"}) {
        SCOPED_TRACE(output);
        Settings(log, output, VALIDATE_FIX_ZERO);
        EXPECT_EQ(Validate_Check_And_Fix_Log(), -1);
        std::vector<std::string> lines = Report_Lines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 3], "                   Fixes Saving in File = " + output);
        EXPECT_EQ(lines[lines.size() - 2],
                  std::string("ERROR: The Fixes were not Saved: ") + Utility_Error_Text(UTIL_ERR_NOT_REGULAR));
        EXPECT_TRUE(std::filesystem::is_fifo(dir / "Fixed.txt"));
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
        EXPECT_EQ(Files_In_Folder(), (std::vector<std::string>{"Fixed.txt", "drive.txt", "link.txt"}));
    }
}

TEST_F(Validate_Panel_Test, Saving_Over_The_Input_Replaces_It_Whole_But_Never_The_Log_Of_A_Run) {
    std::string log = Record_Log("drive.txt", {25, 25, 7, 25});
    std::string original = Read_All(log);
    std::string repaired = original.substr(0, 1 + 2 * 234) + original.substr(1 + 2 * 234 + 9 + 63);
    Open();
    Settings(log, log, VALIDATE_FIX_REMOVE);

    // A recording into this file is running: its file is left alone.
    Log_File_Name = log;
    Log_File_Stream = std::fopen(log.c_str(), "ab");
    ASSERT_NE(Log_File_Stream.load(), nullptr);
    EXPECT_EQ(Validate_Check_And_Fix_Log(), -1);
    std::vector<std::string> lines = Report_Lines();
    EXPECT_EQ(lines[lines.size() - 2], "                   The Log File of the Run in Progress is not Replaced");
    EXPECT_EQ(Read_All(log), original);

    // Another output is fine during the run; then, with the run over, the log itself.
    SetControlValue(Validate_Panel_Handle, OUTPUT_PATH, dir / "copy.txt");
    EXPECT_EQ(Validate_Check_And_Fix_Log(), 0);
    EXPECT_EQ(Read_All(dir / "copy.txt"), repaired);
    std::fclose(Log_File_Stream.exchange(nullptr));
    SetControlValue(Validate_Panel_Handle, OUTPUT_PATH, log);
    EXPECT_EQ(Validate_Check_And_Fix_Log(), 0);
    EXPECT_EQ(Report_Lines()[Report_Lines().size() - 2], SAVED);
    EXPECT_EQ(Read_All(log), repaired);
    EXPECT_EQ(Files_In_Folder(), (std::vector<std::string>{"copy.txt", "drive.txt"}));
}

TEST_F(Validate_Panel_Test, Commits_Queued_Before_A_Run_Starts_Are_Ignored) {
    // Validate repairs the log in place: a second run nested in the first would repair it
    // first, and the outer run would then find nothing to save.
    std::string log = Record_Log("drive.txt", {25, 9, 25});
    int panel = Open();
    Settings(log, log, VALIDATE_FIX_REMOVE);
    ASSERT_EQ(Ui_User_Press_Button(panel, VALIDATE), 0);
    ASSERT_EQ(Ui_User_Press_Button(panel, CLOSE), 0);
    ASSERT_EQ(Validate_Control(panel, VALIDATE, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_EQ(Validate_Panel_Handle, panel) << "the queued Close was dropped";
    std::vector<std::string> lines = Report_Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], SAVED);
    EXPECT_EQ(Ui_Pending_Event_Count(), 0);
}

TEST_F(Validate_Panel_Test, Automatic_Validation_Repairs_In_Place_And_Leaves_The_Panel_As_It_Was) {
    std::string log = Record_Log("drive.txt", {25, 25, 7, 25});
    std::string original = Read_All(log);

    // Panel not open: its defaults report only, so the log stays, and the panel goes again.
    EXPECT_EQ(Validate_Automatic(log.c_str()), 0);
    EXPECT_EQ(Validate_Panel_Handle, 0);
    EXPECT_EQ(Read_All(log), original);
    EXPECT_EQ(Files_In_Folder(), std::vector<std::string>{"drive.txt"});

    // Panel open with its own paths and a fix mode: the log is repaired, the paths come back.
    int panel = Open();
    Settings(dir / "other.txt", dir / "out.txt", VALIDATE_FIX_ZERO);
    AppendTextBoxText(panel, REPORT, "an earlier report\n");
    EXPECT_EQ(Validate_Automatic(log.c_str()), 0);
    EXPECT_EQ(Validate_Panel_Handle, panel);
    EXPECT_EQ(Text_Of(INPUT_PATH), dir / "other.txt");
    EXPECT_EQ(Text_Of(OUTPUT_PATH), dir / "out.txt");
    EXPECT_TRUE(Report_Lines().empty());
    std::string zeroed = original.substr(0, 1 + 2 * 234 + 9) + std::string(225, '0') + original.substr(1 + 2 * 234 + 72);
    EXPECT_EQ(Read_All(log), zeroed);
    EXPECT_EQ(Files_In_Folder(), std::vector<std::string>{"drive.txt"});
}

// The check holds a piece of the log at a time, never the log and its repaired copy: a log far
// larger than the memory the program has left is checked and repaired all the same, with the
// report and the copy the checker gives for the text in memory.
TEST_F(Validate_Panel_Test, A_Log_Larger_Than_The_Memory_Left_Is_Checked_And_Repaired) {
    if (!memory_cap::CAPS_APPLY) GTEST_SKIP() << memory_cap::NO_CAPS;
    const std::string text = Damaged_Log_Text(48u << 20);
    std::string log = dir.Write("big.txt", text);
    std::string fixed = dir / "Fixed.txt";
    Log_Check_Result expected;
    Check_And_Fix_Log_Text(text, Log_Check_Settings{VALIDATE_FIX_ZERO, 1, 0}, &expected);
    ASSERT_TRUE(expected.changed);
    ASSERT_GT(expected.report_lines_left_out, 0) << "a report longer than it may be";
    Open();
    Settings(log, fixed, VALIDATE_FIX_ZERO, 1);

    Capped_Run run = Run_Capped(24u << 20);
    ASSERT_TRUE(run.Ended(0)) << "wait status " << run.wait_status;
    std::vector<std::string> lines = Lines(expected.report);
    lines.insert(lines.end(), {"                   Fixes Saving in File = " + fixed, SAVED, "Done"});
    EXPECT_EQ(run.report, lines);
    EXPECT_LE(run.report.size(), static_cast<size_t>(LOG_CHECK_MOST_REPORT_LINES) + 10);
    EXPECT_TRUE(Read_All(fixed) == expected.repaired) << "the repaired copy differs";
    EXPECT_EQ(Files_In_Folder(), (std::vector<std::string>{"Fixed.txt", "big.txt"}));
}

// Memory the run cannot have (here, all but a few small holes of it) ends the run with its
// message and "Done", never the program; nothing is written.
TEST_F(Validate_Panel_Test, Memory_That_Cannot_Be_Had_Ends_The_Run_With_Its_Message) {
    if (!memory_cap::CAPS_APPLY) GTEST_SKIP() << memory_cap::NO_CAPS;
    std::string log = Record_Log("drive.txt", {25, 7, 25});
    Open();
    Settings(log, dir / "Fixed.txt", VALIDATE_FIX_ZERO);
    Capped_Run run = Run_Capped(4u << 20, [] { memory_cap::Use_Up_Memory(0, 4); });
    ASSERT_TRUE(run.Ended(-1)) << "wait status " << run.wait_status;
    EXPECT_EQ(run.report,
              (std::vector<std::string>{"ERROR: There is not enough memory to validate the Log File: " + log, "Done"}));
    EXPECT_EQ(Files_In_Folder(), std::vector<std::string>{"drive.txt"});
}

// A long check serves the user's events as it goes: the end of the program asked for meanwhile
// (Exit, a signal) is served during the check, which stops there and saves nothing.
TEST_F(Validate_Panel_Test, A_Long_Check_Serves_Events_And_Stops_When_The_Program_Ends) {
    std::string log = dir.Write("big.txt", Damaged_Log_Text(64u << 20));
    int panel = Open();
    Settings(log, dir / "Fixed.txt", VALIDATE_FIX_ZERO, 1);
    Ui_Set_End_Handler([] { Quit_Flag = 1; });
    std::atomic<bool> over{false};
    std::atomic<double> asked{-1.0};
    std::thread user([&] {
        std::string label;
        while (!over && label != "Running") GetControlAttribute(panel, STATUS, ATTR_LABEL_TEXT, &label);
        if (over) return;
        asked = Timer();
        Ui_Request_End();
    });
    int result = Validate_Check_And_Fix_Log();
    double returned = Timer();
    over = true;
    user.join();

    std::vector<std::string> lines = Report_Lines();
    const std::string stopped =
        "ERROR: Validation Stopped before the End of the Log File: the Program is Ending, Nothing is Saved";
    // A machine too busy to run the user's thread until the check was (nearly) over.
    if (std::find(lines.begin(), lines.end(), stopped) == lines.end() && (asked < 0 || returned - asked < 0.2))
        GTEST_SKIP() << "the request came only as the check ended";
    EXPECT_EQ(Quit_Flag, 1);
    EXPECT_EQ(result, -1);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], stopped);
    EXPECT_EQ(lines.back(), "Done");
    EXPECT_EQ(Files_In_Folder(), std::vector<std::string>{"big.txt"}) << "no copy, no temporary file";
}
