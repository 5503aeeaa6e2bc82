// Every file the program reads, with something other than a regular file in its place: a pipe
// never holds the program up (a reader stuck on one is set free by the guard and fails the
// test instead of hanging it) and the reader refuses it with a clear message; files too large
// to hold are refused, not read; what the user sees of the Help and Analyze buttons.
#include "test_setup_support.h"

#include "app/air_fuel_blocks.h"
#include "app/log_files.h"
#include "app/panel_ids.h"
#include "app/zanth_aldl_monitor.h"
#include "link/flag_notes.h"
#include "platform/rs232/rs232.h"
#include "platform/utility/utility.h"
#include "tests/platform/fifo_guard.h"
#include "tools/validate.h"

#include <unistd.h>

#include <functional>
#include <set>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr int MAIN_ANALYZE = 12;
constexpr int MAIN_HELP = 26;
constexpr int HELP_TEXT = 2;

class Special_Files_Test : public Setup_Panels_Test {
  protected:
    void TearDown() override {
        Set_Com_Port_Map_File("");
        if (Validate_Panel_Handle != 0) DiscardPanel(Validate_Panel_Handle);
        Validate_Panel_Handle = 0;
        Help_Panel_Handle = 0;
        Setup_Panels_Test::TearDown();
    }
    static void Press_Main(int control) {
        Zanth_ALDL_Monitor_Control(Main_Panel_Handle, control, EVENT_COMMIT, nullptr, 0, 0);
    }
    static std::string Message_Line() {
        std::string text;
        GetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, &text);
        return text;
    }
    static std::string Validation_Report() {
        int lines = 0;
        GetTextBoxLineCount(Validate_Panel_Handle, validate_panel::REPORT, &lines);
        std::string all;
        for (int i = 0; i < lines; ++i) {
            std::string line;
            GetTextBoxLine(Validate_Panel_Handle, validate_panel::REPORT, i, &line);
            all += line + "\n";
        }
        return all;
    }
};

// A pipe in the place of each file: the reader fails at once with its message, and a file the
// program writes back at exit stays the pipe it was.
TEST_F(Special_Files_Test, APipeInPlaceOfAnyFileIsRefusedWithoutWaiting) {
    const std::string refused = Utility_Error_Text(UTIL_ERR_NOT_REGULAR);
    struct Case {
        const char* reader;
        const char* file; // made a pipe in the working folder
        std::function<void(const std::string& err)> read_and_check;
    };
    const Case cases[] = {
        {"setup file", SETUP_CONFIGURATION_FILE,
         [&](const std::string&) { EXPECT_EQ(Load_Setup_Configuration(), -4); }},
        {"block file", AIR_FUEL_BLOCK_FILE,
         [&](const std::string&) {
             EXPECT_EQ(Load_Air_Fuel_Mixture_Blocks(), -1);
             EXPECT_EQ(Save_Air_Fuel_Mixture_Blocks(), -1) << "a block file never read is never replaced";
         }},
        {"flag notes", FLAG_NOTES_FILE, [&](const std::string&) { EXPECT_EQ(Read_Flag_Notes_File(), -2); }},
        {"help text", "Zanth_ALDL_Monitor_Help.txt",
         [&](const std::string&) {
             Press_Main(MAIN_HELP);
             int visible = 0;
             GetPanelAttribute(Help_Panel_Handle, ATTR_VISIBLE, &visible);
             EXPECT_EQ(visible, 1) << "the panel is shown in any case";
         }},
        {"log measurement", "drive.txt",
         [&](const std::string&) {
             int offset = 1, index = 1, kind = 1;
             EXPECT_EQ(Get_Log_File_Info("drive.txt", &offset, &index, &kind), -1);
             EXPECT_EQ(kind, -1);
         }},
        {"Analyze input", "Analyze.txt",
         [&](const std::string&) {
             Press_Main(MAIN_ANALYZE);
             EXPECT_NE(Message_Line().find("Analyze.txt cannot be read"), std::string::npos)
                 << Message_Line();
             EXPECT_NE(Message_Line().find(refused), std::string::npos) << Message_Line();
         }},
        {"COM port map", "Zanth_ALDL_Monitor.ports",
         [&](const std::string&) {
             Set_Com_Port_Map_File("Zanth_ALDL_Monitor.ports");
             std::string device;
             EXPECT_EQ(Com_Port_Device_Path(7, &device), COM_ERR_NO_DEVICE);
             EXPECT_NE(Com_Last_Error_Detail().find("Zanth_ALDL_Monitor.ports\" cannot be read: " + refused),
                       std::string::npos)
                 << Com_Last_Error_Detail();
         }},
        {"validation input", "drive.txt",
         [&](const std::string&) {
             Validate(0);
             SetControlValue(Validate_Panel_Handle, validate_panel::INPUT_PATH, "drive.txt");
             EXPECT_EQ(Validate_Check_And_Fix_Log(), -1);
             EXPECT_NE(Validation_Report().find(
                           "ERROR: The Log File is a pipe, device or socket, not a regular file: "
                           "drive.txt\nDone\n"),
                       std::string::npos)
                 << Validation_Report();
         }},
    };
    // The readers whose message goes to the standard error stream name the refusal there.
    const std::set<std::string> told_on_stderr = {"setup file", "block file", "flag notes", "help text"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        TearDown();
        SetUp();
        Fifo_Guard pipe(c.file);
        ASSERT_TRUE(pipe.Made());
        CaptureStderr();
        c.read_and_check("");
        std::string err = GetCapturedStderr();
        if (told_on_stderr.count(c.reader)) {
            EXPECT_NE(err.find(refused), std::string::npos) << err;
        }
        EXPECT_FALSE(pipe.Rescued()) << "the reader waited on the pipe";
        EXPECT_TRUE(std::filesystem::is_fifo(c.file)) << "the pipe was replaced";
    }
}

// A help text too large to hold is refused with the allocation message, as the graph help does,
// and the panel still opens; a readable one is shown with its CR LF line ends made plain.
TEST_F(Special_Files_Test, HelpRefusesATextTooLargeToHoldAndShowsAGoodOne) {
    { std::ofstream("Zanth_ALDL_Monitor_Help.txt") << "x"; }
    // Sparse: no disk space, and more than any memory could hold.
    ASSERT_EQ(::truncate("Zanth_ALDL_Monitor_Help.txt", 1L << 40), 0);
    CaptureStderr();
    Press_Main(MAIN_HELP);
    std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("Failed to allocate memory for Help File: Zanth_ALDL_Monitor_Help.txt"),
              std::string::npos)
        << err;
    int visible = 0;
    GetPanelAttribute(Help_Panel_Handle, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 1);

    DiscardPanel(Help_Panel_Handle);
    Help_Panel_Handle = 0;
    std::ofstream("Zanth_ALDL_Monitor_Help.txt", std::ios::binary | std::ios::trunc)
        << "First line\r\nSecond line\r\n";
    Press_Main(MAIN_HELP);
    std::string line;
    GetTextBoxLine(Help_Panel_Handle, HELP_TEXT, 1, &line);
    EXPECT_EQ(line, "Second line");
}

// A help text of more lines than its box holds (a view lays out every line) shows the lines
// that fit and says the rest could not be held.
TEST_F(Special_Files_Test, HelpShowsTheLinesItsBoxHoldsOfALongerText) {
    {
        std::ofstream help("Zanth_ALDL_Monitor_Help.txt", std::ios::binary);
        for (int i = 0; i < UI_TEXT_BOX_MOST_LINES + 100; ++i) help << i << "\r\n";
    }
    CaptureStderr();
    Press_Main(MAIN_HELP);
    std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("Failed to allocate memory for Help File: Zanth_ALDL_Monitor_Help.txt"), std::string::npos)
        << err;
    int lines = 0;
    GetTextBoxLineCount(Help_Panel_Handle, HELP_TEXT, &lines);
    EXPECT_EQ(lines, UI_TEXT_BOX_MOST_LINES);
    std::string last;
    GetTextBoxLine(Help_Panel_Handle, HELP_TEXT, lines - 1, &last);
    EXPECT_EQ(last, std::to_string(UI_TEXT_BOX_MOST_LINES - 1));
}

// Analyze says on the message line what it did: the dump written, or why the last one stays.
TEST_F(Special_Files_Test, AnalyzeTellsWhatBecameOfTheDump) {
    Press_Main(MAIN_ANALYZE);
    EXPECT_EQ(Message_Line().rfind("ERROR: ", 0), 0u) << Message_Line();
    EXPECT_NE(Message_Line().find("Analyze.txt cannot be read, Today_Analyze.txt is left as it was: " +
                                  std::string(Utility_Error_Text(UTIL_ERR_NOT_FOUND))),
              std::string::npos)
        << Message_Line();
    EXPECT_FALSE(std::filesystem::exists("Today_Analyze.txt"));

    std::ofstream("Analyze.txt") << "0111111111";
    Press_Main(MAIN_ANALYZE);
    EXPECT_EQ(Message_Line(), "Today_Analyze.txt written from Analyze.txt");
    std::ifstream dump("Today_Analyze.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(dump), {}), "0\n\n111111111\n\n");
}

// A log beyond the largest validation takes is refused with the limit named.
TEST_F(Special_Files_Test, ValidationRefusesALogTooLargeToHold) {
    { std::ofstream("huge.txt") << "0"; }
    ASSERT_EQ(::truncate("huge.txt", static_cast<off_t>(LOG_CHECK_MOST_BYTES) + 1), 0); // sparse
    Validate(0);
    SetControlValue(Validate_Panel_Handle, validate_panel::INPUT_PATH, "huge.txt");
    SetControlValue(Validate_Panel_Handle, validate_panel::OUTPUT_PATH, "Fixed.txt");
    EXPECT_EQ(Validate_Check_And_Fix_Log(), -1);
    EXPECT_EQ(Validation_Report().rfind(
                  "ERROR: The Log File is larger than 256 MB and too large to validate: huge.txt\n"
                  "Done\n",
                  0),
              0u)
        << Validation_Report();
    EXPECT_FALSE(std::filesystem::exists("Fixed.txt"));
}

} // namespace
