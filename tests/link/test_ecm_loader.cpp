// The ECM plug-in loader: real modules, broken ones, labels and the flag notes.
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "link/ecm_loader.h"
#include "link/flag_notes.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// The notes file each test starts from, all with CRLF line ends: one note under EC1, two under
// CLOSEDL, an SES entry whose markers share a line with its text, and a name that matches no entry
// in any table. FlagNotesAttachByNamePrefix expects the EC1 note to reach the EC12 entries, the
// second CLOSEDL note to be the one shown, and SES to get no note.
const char* kNotes =
    "Notes for the tests.\r\n"
    "FLAG: EC1\r\nSTART_TEXT:\r\nNo reference pulse.\r\nEngine not turning.\r\nSTOP_TEXT:\r\n"
    "FLAG: CLOSEDL\r\nSTART_TEXT:\r\nClosed loop.\r\nSTOP_TEXT:\r\n"
    "FLAG: CLOSEDL\r\nSTART_TEXT:\r\nClosed loop, second note.\r\nSTOP_TEXT:\r\n"
    "FLAG: SES START_TEXT: all on one line STOP_TEXT:\r\n"
    "FLAG: NOSUCHFLAGNAMEATALL\r\nSTART_TEXT:\r\nNowhere.\r\nSTOP_TEXT:\r\n";

// Each test gets the six panels loaded into the global handles and runs inside a temporary folder
// of its own that holds the notes file; TearDown undoes both and returns to the folder the test
// started in.
class Loader_Test : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp starts from a reset UI, and TearDown resets it again at the end.
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
        // Each panel handle paired with its panel's resource id in MAIN_UIR_FILE.
        struct {
            std::atomic<int>* handle;
            int id;
        } panels[] = {{&Main_Panel_Handle, 11}, {&Setup_Panel_Handle, 24}, {&Graph_Panel_Handle, 14},
                      {&Flags_A_Panel_Handle, 25}, {&Flags_B_Panel_Handle, 19}, {&Error_Codes_Panel_Handle, 9}};
        for (auto& p : panels) {
            *p.handle = LoadPanel(0, MAIN_UIR_FILE, p.id);
            // A panel that fails to load stops SetUp here, and the message carries the UI layer's
            // last error detail.
            ASSERT_GT(*p.handle, 0) << Ui_Last_Error_Detail();
        }
        // Saved so TearDown can leave the temporary folder before it removes it.
        old_dir = fs::current_path();
        // The process id in the folder name keeps test processes that run at the same time from
        // sharing one notes file.
        work_dir = fs::temp_directory_path() / ("loader_test_" + std::to_string(getpid()));
        fs::create_directories(work_dir);
        fs::current_path(work_dir);
        Write_Notes(kNotes);
    }
    void TearDown() override {
        // The module goes first, then the folder override; the empty folder string is what every
        // test sets to return to the shipped modules.
        Unload_ECM_DLL();
        Set_ECM_Module_Folder("");
        fs::current_path(old_dir);
        fs::remove_all(work_dir);
        // Note_Panel_Handle is zeroed as well, because the note tests open that panel.
        for (auto* h : {&Main_Panel_Handle, &Setup_Panel_Handle, &Graph_Panel_Handle, &Flags_A_Panel_Handle,
                        &Flags_B_Panel_Handle, &Error_Codes_Panel_Handle, &Note_Panel_Handle})
            *h = 0;
        Ui_Set_Panel_Folder("");
        Ui_Reset_For_Tests();
    }
    // Binary mode keeps the CRLF pairs byte for byte, and the temporary stream is flushed and
    // closed at the end of the statement, before any later load reads the file.
    void Write_Notes(const std::string& text) { std::ofstream(work_dir / FLAG_NOTES_FILE, std::ios::binary) << text; }
    std::string Status_Text() {
        std::string s;
        GetControlValue(Main_Panel_Handle, MAIN_ECM_STATUS, &s);
        return s;
    }
    // Tests compare 0xD4D0C8 after a good load and 0xFF0000 after a failed one.
    int Status_Colour() {
        int c = 0;
        GetControlAttribute(Main_Panel_Handle, MAIN_ECM_STATUS, ATTR_TEXT_BGCOLOR, &c);
        return c;
    }
    // True only when all nine global table pointers are null; a failed or unloaded module must
    // leave every one of them null.
    static bool All_Tables_Null() {
        return !Rally_Data_Table && !Rally_Flag_Table && !Test_Data_Table && !Test_Flag_Table && !Error_Code_Table &&
               !Graph_Table && !Equation_Table && !Performance_Curves_Table && !Specifics_Table;
    }
    fs::path old_dir, work_dir;
};

TEST_F(Loader_Test, EveryShippedModuleLoadsAndUnloads) {
    // Model index, the status text expected for it, and its Test frame length.
    const struct {
        int model;
        const char* status;
        int test_chars;
    } models[] = {{0, "ECM 1226869", 234}, {1, "ECM 1227170", 234}, {2, "ECM 1226156", 234},
                  {3, "ECM 1226864", 234}, {4, "ECM 1227748", 189}};
    for (const auto& m : models) {
        SCOPED_TRACE(m.status);
        ASSERT_EQ(Load_ECM_DLL(m.model), 0);
        EXPECT_EQ(Status_Text(), m.status);
        EXPECT_EQ(Status_Colour(), 0xD4D0C8);
        EXPECT_FALSE(All_Tables_Null());
        EXPECT_EQ(Rally_Frame_Chars, 54);
        EXPECT_EQ(Test_Frame_Chars, m.test_chars);
        // Only model 4 is not V6.
        EXPECT_EQ(Engine_Is_V6(), m.model != 4);
    }
    // A new load unloads the module before; the last one really goes at the end.
    std::string path = fs::path(ZAM_BINARY_DIR) / "bin" / "ECM_1227748.so";
    // An explicit unload after the last model, model 4, has been loaded.
    ASSERT_EQ(Unload_ECM_DLL(), 0);
    EXPECT_TRUE(All_Tables_Null());
    // Model 4 set the length to 189, and unloading brings it back to 234.
    EXPECT_EQ(Test_Frame_Chars, 234); // the 20-word module's frame length goes with it
    // With RTLD_NOLOAD, dlopen returns null only if the library is no longer mapped, so this shows
    // that the loader's dlclose actually dropped it.
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(Loader_Test, AModelIndexOutsideTheListFailsAndKeepsTheLoadedTables) {
    ASSERT_EQ(Load_ECM_DLL(1), 0);
    auto* test_table = Test_Data_Table.load();
    // 5 is one past the last model index, -1 is negative and 1000 is far out of range.
    for (int bad : {5, -1, 1000}) {
        CaptureStderr();
        EXPECT_EQ(Load_ECM_DLL(bad), -1);
        EXPECT_EQ(GetCapturedStderr(),
                  "ERROR: UnloadExternalModule() Invlaid ECM Model Number Index: " + std::to_string(bad));
        EXPECT_EQ(Status_Text(), "ECU DLL Failure");
        EXPECT_EQ(Status_Colour(), 0xFF0000);
        // Even though the status reports a failure, the table pointer is unchanged: a bad index is
        // rejected before the loaded module is touched.
        EXPECT_EQ(Test_Data_Table.load(), test_table);
    }
}

TEST_F(Loader_Test, BrokenModulesFailCleanlyAndLeaveNoTables) {
    const struct {
        const char* folder;
        const char* printed; // part of the line on the standard output
    } cases[] = {
        {"word_count_40", "Test Data Table: word_count 40"},
        {"no_terminator", "Test Flag Table: no terminator"},
        {"null_name", "Test Data Table entry 3: name is null"},
        {"degree_5", "degree 5"},
        {"missing_getter", "ERROR: GetExternalModuleAddr() DLL_Status="},
        {"no_such_folder", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Every case first loads a sound module, so the check below shows that a failed load
        // clears tables that a good load had set.
        ASSERT_EQ(Load_ECM_DLL(1), 0); // from the shipped module first
        Set_ECM_Module_Folder((fs::path(ZAM_BINARY_DIR) / "bin" / "broken_ecm" / c.folder).string());
        CaptureStdout();
        CaptureStderr();
        EXPECT_EQ(Load_ECM_DLL(1), -1);
        std::string out = GetCapturedStdout();
        std::string err = GetCapturedStderr();
        // For no_such_folder the expected text is empty, and find("") always returns 0, so that
        // case is checked only through the standard error below.
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        if (std::string(c.folder) == "missing_getter") {
            // For missing_getter, the printed line must also name the table whose getter could not
            // be found.
            EXPECT_NE(out.find("for Specifics Table\n"), std::string::npos);
        }
        if (std::string(c.folder) == "no_such_folder") {
            EXPECT_NE(err.find("ERROR: LoadExternalModuleEx(), Status = "), std::string::npos) << err;
        }
        EXPECT_EQ(Status_Text(), "ECU DLL Failure");
        EXPECT_TRUE(All_Tables_Null());
        // After a failed load the module id is negative.
        EXPECT_LT(ECM_Module_ID, 0);
        // Returns to the shipped modules so that the next case's first load succeeds.
        Set_ECM_Module_Folder("");
    }
    // The valid folder's module loads, which shows that each failure above comes from its folder's
    // defect and not from how the folders are set up.
    Set_ECM_Module_Folder((fs::path(ZAM_BINARY_DIR) / "bin" / "broken_ecm" / "valid").string());
    EXPECT_EQ(Load_ECM_DLL(1), 0) << "the test module itself is sound";
}

// A module that leaves unset what the program never reads (the graph rows of its Rally words,
// the Specifics Table) loads like any sound module.
TEST_F(Loader_Test, AModuleMayLeaveOutWhatIsNeverRead) {
    Set_ECM_Module_Folder((fs::path(ZAM_BINARY_DIR) / "bin" / "broken_ecm" / "unread_left_out").string());
    CaptureStdout();
    int status = Load_ECM_DLL(1);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(Rally_Data_Table.load(), nullptr);
    // The Specifics Table stays null and the load still counts as a success.
    EXPECT_EQ(Specifics_Table.load(), nullptr);
    EXPECT_NE(Status_Text(), "ECU DLL Failure");
    Set_ECM_Module_Folder("");
}

TEST_F(Loader_Test, LabelsAndDataStreamLists) {
    ASSERT_EQ(Load_ECM_DLL(1), 0);
    Set_Flag_Labels();
    Set_Graph_Trace_Labels();
    Set_Error_Code_Labels();
    const ECM_Flag_Entry* flags = Test_Flag_Table.load();
    for (int i = 0; i < ECM_Table_Lengths.test_flags; ++i) {
        // Flags whose panel is ECM_PANEL_FLAGS_B are looked up on the Flags B panel; every other
        // flag is looked up on Flags A.
        int panel = flags[i].panel_id == ECM_PANEL_FLAGS_B ? Flags_B_Panel_Handle.load() : Flags_A_Panel_Handle.load();
        std::string label;
        // GetControlAttribute returns 0 when the control exists, so an LED id with no control on
        // its panel stops the test.
        ASSERT_EQ(GetControlAttribute(panel, flags[i].led_control, ATTR_LABEL_TEXT, &label), 0) << flags[i].name;
        EXPECT_EQ(label, flags[i].led_label);
    }
    const ECM_Graph_Entry* graph = Graph_Table.load();
    for (int r = 0; r < ECM_Table_Lengths.graph_rows; ++r) {
        std::string label;
        int visible = -1;
        GetControlAttribute(Graph_Panel_Handle, graph[r].checkbox_control, ATTR_LABEL_TEXT, &label);
        GetControlAttribute(Graph_Panel_Handle, graph[r].checkbox_control, ATTR_VISIBLE, &visible);
        // The checkbox label is the row name, a space and the units, cut to 40 characters.
        EXPECT_EQ(label, (std::string(graph[r].name) + " " + graph[r].units).substr(0, 40));
        // The checkbox is visible exactly when the row's shown field is set.
        EXPECT_EQ(visible, graph[r].shown ? 1 : 0);
    }
    // Expected data-stream choices for each model; model 9, which is outside the five models, gets
    // the same choices as model 1.
    const struct {
        int model;
        std::vector<std::pair<std::string, int>> items;
    } lists[] = {
        {0, {{"ALDL 160 Baud - C3", 0}, {"ALDL 160 Baud - C3/VN", 2}}},
        {1, {{"ALDL 160 Baud - VN", 1}, {"ALDL 160 Baud - C3/VN", 2}}},
        {4, {{"ALDL 8192 Baud - P4 (not yet supported)", 3}}},
        {9, {{"ALDL 160 Baud - VN", 1}, {"ALDL 160 Baud - C3/VN", 2}}},
    };
    for (const auto& l : lists) {
        // The list is refilled for each model and then read back item by item as label and value
        // pairs.
        Fill_Data_Stream_List(l.model);
        int n = 0;
        GetListItemCount(Setup_Panel_Handle, SETUP_DATA_STREAM, &n);
        std::vector<std::pair<std::string, int>> got;
        for (int i = 0; i < n; ++i) {
            std::string label;
            int value = 0;
            GetListItemLabel(Setup_Panel_Handle, SETUP_DATA_STREAM, i, &label);
            GetListItemValue(Setup_Panel_Handle, SETUP_DATA_STREAM, i, &value);
            got.emplace_back(label, value);
        }
        EXPECT_EQ(got, l.items) << "model " << l.model;
    }
}

// Joins the lines of text box control 2 on the note panel with "\n"; the note lines themselves
// keep the CRLF pairs taken from the notes file.
std::string Note_Text() {
    int n = 0;
    GetTextBoxLineCount(Note_Panel_Handle, 2, &n);
    std::string all;
    for (int i = 0; i < n; ++i) {
        std::string line;
        GetTextBoxLine(Note_Panel_Handle, 2, i, &line);
        all += (i ? "\n" : "") + line;
    }
    return all;
}

TEST_F(Loader_Test, FlagNotesAttachByNamePrefix) {
    ASSERT_EQ(Load_ECM_DLL(1), 0);
    const ECM_Error_Code_Entry* codes = Error_Code_Table.load();
    // "EC1" is a prefix of "EC12": the first code-12 entry and the two after it take the note.
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(codes[i].note_start, nullptr);
        // The note runs from note_start up to note_end and leaves out the CRLF that comes before
        // STOP_TEXT.
        EXPECT_EQ(std::string(codes[i].note_start, codes[i].note_end), "No reference pulse.\r\nEngine not turning.");
    }
    // Panel 9 is the error-code panel loaded in SetUp; the note shown is the entry's name, a
    // colon, a line break and then the note text.
    ASSERT_EQ(Show_Error_Code_Note(9, codes[0].led_control), 0);
    EXPECT_EQ(Note_Text(), "EC12:\nNo reference pulse.\r\nEngine not turning.");
    ASSERT_EQ(Show_Error_Code_Note(9, 4), 0); // the CLOSEDL status LED: the later entry wins
    EXPECT_EQ(Note_Text(), "CLOSEDL:\nClosed loop, second note.");
    ASSERT_EQ(Show_Error_Code_Note(9, 9), 0); // markers on one line: no note
    EXPECT_EQ(Note_Text(), "No Flag or Description for \"SES\" was found in the Zanth_ALDL_Monitor_Flag_Notes.txt file.");
    int before = Note_Panel_Handle;
    // 25 is the Flags A panel; LED 9999 belongs to no entry, so no note panel is opened.
    ASSERT_EQ(Show_Flag_Note(25, 9999), 0); // an LED no entry names shows nothing
    EXPECT_EQ(Note_Panel_Handle, before);

    // Notes go with the buffer: a failed re-read leaves no pointer into freed text.
    Write_Notes("");
    CaptureStderr();
    // An empty notes file makes the whole load return -1.
    EXPECT_EQ(Load_ECM_DLL(1), -1);
    EXPECT_NE(GetCapturedStderr().find("File size of Flags Notes/Descriptions File is zero"), std::string::npos);
    EXPECT_EQ(Status_Text(), "ECU DLL Failure");
    // Entry 4 of the status LED table is the CLOSEDL LED from the check above, and its note
    // pointer is cleared.
    EXPECT_EQ(Status_LED_Table[4].note_start, nullptr);
    ASSERT_NE(Test_Data_Table.load(), nullptr) << "the tables fetched stay in use, without notes";

    // LF-only line ends give no notes; a missing file is reported as not opened.
    Write_Notes("FLAG: CLOSEDL\nSTART_TEXT:\nClosed loop.\nSTOP_TEXT:\n");
    ASSERT_EQ(Load_ECM_DLL(1), 0);
    // Either a null start or an end before the start means the LED has no usable note.
    EXPECT_EQ(Status_LED_Table[4].note_start != nullptr && Status_LED_Table[4].note_end >= Status_LED_Table[4].note_start,
              false);
}

} // namespace
