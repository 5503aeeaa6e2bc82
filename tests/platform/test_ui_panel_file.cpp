// Panel files: a bad file fails the load with the file and the field at fault, and never crashes.
#include "platform/ui/ui.h"
#include "tests/platform/fifo_guard.h"
#include "tests/platform/memory_cap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

struct Bad_File_Case {
    const char* name;
    const char* json;
    int status;
    const char* detail; // part of Ui_Last_Error_Detail()
};

const Bad_File_Case bad_files[] = {
    {"not JSON", "{\"panels\": [", UI_ERR_FILE_FORMAT, "not valid JSON"},
    {"no panel list", "{}", UI_ERR_FILE_FORMAT, "panels: missing"},
    {"unknown top field", R"({"panels": [], "colour": 1})", UI_ERR_FILE_FORMAT, "(top).colour: unknown field"},
    {"missing resource id", R"({"panels": [{"title": "x"}]})", UI_ERR_FILE_FORMAT, "panels[0].resource_id: missing"},
    {"duplicate resource id", R"({"panels": [{"resource_id": 1}, {"resource_id": 1}]})", UI_ERR_FILE_FORMAT,
     "panels[1].resource_id: duplicate resource id 1"},
    {"unknown kind", R"({"panels": [{"resource_id": 1, "controls": [{"id": 2, "kind": "buton"}]}]})",
     UI_ERR_FILE_FORMAT, "panels[0].controls[0].kind: unknown kind \"buton\""},
    {"misspelt field", R"({"panels": [{"resource_id": 1, "controls": [{"id": 2, "kind": "led", "lable": "x"}]}]})",
     UI_ERR_FILE_FORMAT, "panels[0].controls[0].lable: unknown field"},
    {"duplicate control id",
     R"({"panels": [{"resource_id": 1, "controls": [{"id": 2, "kind": "led"}, {"id": 2, "kind": "lamp"}]}]})",
     UI_ERR_FILE_FORMAT, "panels[0].controls[1].id: duplicate control id 2"},
    {"width of the wrong type", R"({"panels": [{"resource_id": 1, "controls": [{"id": 2, "kind": "led", "width": "wide"}]}]})",
     UI_ERR_FILE_FORMAT, "controls[0].width: must be a whole number"},
    {"bad colour", R"({"panels": [{"resource_id": 1, "back_color": "red"}]})", UI_ERR_FILE_FORMAT,
     "panels[0].back_color: colour must be"},
    {"ring value not among items",
     R"({"panels": [{"resource_id": 1, "controls": [{"id": 2, "kind": "ring", "items": [{"label": "a", "value": 1}], "value": 3}]}]})",
     UI_ERR_FILE_FORMAT, "controls[0].value: not the value of any item"},
    {"range upside down", R"({"panels": [{"resource_id": 1, "controls": [{"id": 2, "kind": "numeric", "min": 5, "max": 1}]}]})",
     UI_ERR_FILE_FORMAT, "controls[0].min: greater than max"},
    {"close control missing", R"({"panels": [{"resource_id": 1, "close_control": 9}]})", UI_ERR_FILE_FORMAT,
     "panels[0].close_control: no control with id 9"},
    {"Enter's control missing", R"({"panels": [{"resource_id": 1, "default_control": 7}]})", UI_ERR_FILE_FORMAT,
     "panels[0].default_control: no control with id 7"},
    {"Escape's control missing",
     R"({"panels": [{"resource_id": 1, "cancel_control": 8, "controls": [{"id": 7, "kind": "command_button"}]}]})",
     UI_ERR_FILE_FORMAT, "panels[0].cancel_control: no control with id 8"},
    {"falling ramp",
     R"({"panels": [{"resource_id": 1, "controls": [{"id": 2, "kind": "gauge", "ramp": {"points": [[5, 0], [1, 0]]}}]}]})",
     UI_ERR_FILE_FORMAT, "ramp.points[1]: values must rise"},
    {"table too big", R"({"panels": [{"resource_id": 1, "controls": [{"id": 2, "kind": "table", "rows": 100000}]}]})",
     UI_ERR_FILE_FORMAT, "controls[0].rows"},
    {"huge number", R"({"panels": [{"resource_id": 99999999999}]})", UI_ERR_FILE_FORMAT, "number out of range"},
    {"font too small", R"({"panels": [{"resource_id": 1, "controls": [{"id": 2, "kind": "text_box", "font_pixels": 5}]}]})",
     UI_ERR_FILE_FORMAT, "controls[0].font_pixels: must be 6..72 pixels"},
    {"font size as text", R"({"panels": [{"resource_id": 1, "controls": [{"id": 2, "kind": "string", "font_pixels": "11"}]}]})",
     UI_ERR_FILE_FORMAT, "controls[0].font_pixels: must be a whole number of pixels"},
    {"font size of a fraction", R"({"panels": [{"resource_id": 1, "controls": [{"id": 2, "kind": "string", "font_pixels": 10.5}]}]})",
     UI_ERR_FILE_FORMAT, "controls[0].font_pixels: must be a whole number of pixels"},
    {"font size on a gauge", R"({"panels": [{"resource_id": 1, "controls": [{"id": 2, "kind": "gauge", "font_pixels": 10}]}]})",
     UI_ERR_FILE_FORMAT, "controls[0].font_pixels: a gauge takes no font size"},
    {"file names on a numeric", R"({"panels": [{"resource_id": 1, "controls": [{"id": 2, "kind": "numeric", "file_names": true}]}]})",
     UI_ERR_FILE_FORMAT, "controls[0].file_names: a numeric takes no file names"},
    {"words in any script on a button", R"({"panels": [{"resource_id": 1, "controls": [{"id": 2, "kind": "command_button", "utf8_text": true}]}]})",
     UI_ERR_FILE_FORMAT, "controls[0].utf8_text: a command button takes no text"},
    {"resource not in file", R"({"panels": [{"resource_id": 2}]})", UI_ERR_NO_RESOURCE, "no panel with resource id 1"},
};

TEST(Ui_Panel_File, BadFilesFailClearly) {
    // The process id in the folder name keeps two runs of these tests on one machine from sharing
    // files.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ui_panel_file_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    Ui_Reset_For_Tests();
    int n = 0;
    for (const auto& c : bad_files) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file name from the counter, so the check that the detail names
        // the file matches this case's path and not one left over from an earlier case.
        std::string path = (dir / ("bad" + std::to_string(n++) + ".json")).string();
        // The temporary stream is flushed and closed at the end of this statement, so the whole
        // JSON text is on disk before LoadPanel opens it.
        std::ofstream(path) << c.json;
        // Every case asks for resource id 1. The last table entry holds a well-formed panel with
        // id 2, so it fails as UI_ERR_NO_RESOURCE rather than as a format error.
        EXPECT_EQ(LoadPanel(0, path.c_str(), 1), c.status);
        // The detail is matched as a substring, so a case may give only the tail of a field path
        // such as "controls[0].rows". On failure, the whole detail is printed.
        EXPECT_NE(Ui_Last_Error_Detail().find(c.detail), std::string::npos) << Ui_Last_Error_Detail();
        EXPECT_NE(Ui_Last_Error_Detail().find(path), std::string::npos) << "the detail names the file";
    }
    // This file is never written, so the load fails at the file itself (UI_ERR_FILE) rather than
    // at its content.
    std::string missing = (dir / "missing.json").string();
    EXPECT_EQ(LoadPanel(0, missing.c_str(), 1), UI_ERR_FILE);
    // An empty path and a null path must both return UI_ERR_FILE rather than crash.
    EXPECT_EQ(LoadPanel(0, "", 1), UI_ERR_FILE);
    EXPECT_EQ(LoadPanel(0, nullptr, 1), UI_ERR_FILE);
    std::filesystem::remove_all(dir);
}

// A panel file that is not a regular file fails the load like any bad file: a folder in its
// place never throws out of the loader, a pipe is never waited on.
TEST(Ui_Panel_File, AFolderOrPipeInPlaceOfThePanelFileFailsTheLoad) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ui_panel_kinds_" + std::to_string(getpid()));
    // This makes a directory whose name looks like a panel file, so the loader is handed a folder
    // where it expects a file.
    std::filesystem::create_directories(dir / "folder.json");
    Ui_Reset_For_Tests();
    {
        // The block limits the guard's lifetime, so it is destroyed before remove_all clears the
        // folder.
        Fifo_Guard pipe((dir / "pipe.json").string());
        struct Case {
            std::string path;
            const char* detail;
        };
        // The missing file sits beside the folder and the pipe, so all three kinds must report the
        // same "cannot open panel file <path>" prefix. Each also adds a word for its own kind.
        const Case cases[] = {{(dir / "folder.json").string(), "folder"},
                              {pipe.Path(), "pipe"},
                              {(dir / "missing.json").string(), "does not exist"}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            EXPECT_EQ(LoadPanel(0, c.path.c_str(), 1), UI_ERR_FILE);
            EXPECT_NE(Ui_Last_Error_Detail().find("cannot open panel file " + c.path), std::string::npos)
                << Ui_Last_Error_Detail();
            EXPECT_NE(Ui_Last_Error_Detail().find(c.detail), std::string::npos) << Ui_Last_Error_Detail();
        }
        // This is checked once, after all three loads, so a wait on the pipe in any of them fails
        // the test.
        EXPECT_FALSE(pipe.Rescued()) << "the loader waited on a pipe";
    }
    std::filesystem::remove_all(dir);
}

// What a panel file costs is bounded: a file too large to be a panel file is not read, a text
// box of more lines than one holds is a bad file, and memory the file's content cannot have
// (here a cap on the process, as a shell's `ulimit -v` sets) fails the load, never the program.
TEST(Ui_Panel_File, APanelFileTooLargeToHoldFailsTheLoad) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ui_panel_large_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    Ui_Reset_For_Tests();
    // Numbers in a comment: cheap on disk, some eight times their size once parsed.
    auto numbers_file = [](size_t bytes) {
        // This gives well-formed JSON with one panel of resource id 1, padded by a "comment"
        // array: each ",0" adds two bytes until the text reaches the size asked for.
        std::string json = R"({"panels": [{"resource_id": 1}], "comment": [0)";
        while (json.size() < bytes) json += ",0";
        // The while loop above may overshoot by one byte, so the file is the requested size or one
        // byte more, plus the two closing bytes.
        return json + "]}";
    };
    std::string lines;
    // The loop runs UI_TEXT_BOX_MOST_LINES + 1 times, one line past the limit. The "\\n" in the
    // C++ source becomes a JSON escape, so each line break is a newline inside the string value.
    for (int i = 0; i <= UI_TEXT_BOX_MOST_LINES; ++i) lines += "line\\n";
    // Sizes in the cases: 3u << 19 is 1,572,864 bytes, which must be refused as too large. 900u <<
    // 10 is 921,600 bytes of numbers, parsed under a cap that leaves 2u << 20 (2 MiB) of room, so
    // the load must end in UI_ERR_NO_MEMORY.
    struct Case {
        const char* what;
        std::string json;
        size_t room; // under a memory cap: the room left in one piece; 0 for no cap
        int status;
        const char* detail;
    } cases[] = {
        {"larger than a panel file", numbers_file(3u << 19), 0, UI_ERR_FILE, "larger than the program will hold"},
        {"a text box of too many lines",
         R"({"panels": [{"resource_id": 1, "controls": [{"id": 2, "kind": "text_box", "value": ")" + lines + R"("}]}]})",
         0, UI_ERR_FILE_FORMAT, "controls[0].value: more lines than a text box holds"},
        {"content that memory cannot hold", numbers_file(900u << 10), 2u << 20, UI_ERR_NO_MEMORY,
         "not enough memory to read panel file"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.room != 0 && !memory_cap::CAPS_APPLY) continue; // tells nothing there
        std::string path = (dir / ("large" + std::to_string(n++) + ".json")).string();
        std::ofstream(path) << c.json;
        // The capped load reports its result as a wait status, so its error detail is passed back
        // through this file.
        std::string detail_file = (dir / "detail.txt").string();
        int status = 0;
        std::string detail;
        // Without a cap, the load runs here and its detail is read directly.
        if (c.room == 0) {
            status = LoadPanel(0, path.c_str(), 1);
            detail = Ui_Last_Error_Detail();
        } else {
            // The body's return value comes back as the exit status, which carries only 0..255.
            // The status is therefore negated here and negated back below, which covers LoadPanel
            // results from -255 to 0.
            int wait = memory_cap::Run_Capped(
                0,
                [&] {
                    memory_cap::Use_Up_Memory(c.room, 8);
                    return -LoadPanel(0, path.c_str(), 1);
                },
                [&] { std::ofstream(detail_file) << Ui_Last_Error_Detail(); });
            // A signal or crash instead of a normal exit fails the case: the memory shortage must
            // fail the load, not the program.
            ASSERT_TRUE(WIFEXITED(wait)) << "wait status " << wait;
            status = -WEXITSTATUS(wait);
            std::ifstream in(detail_file);
            // Only the first line of the detail is read, so every checked substring must appear on
            // that line.
            std::getline(in, detail);
        }
        EXPECT_EQ(status, c.status);
        EXPECT_NE(detail.find(c.detail), std::string::npos) << detail;
        EXPECT_NE(detail.find(path), std::string::npos) << "the detail names the file";
    }
    std::filesystem::remove_all(dir);
}

TEST(Ui_Panel_File, UirNamesAreReadFromTheJsonFileInThePanelFolder) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ui_panel_dir_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "Some_Uir.json") << R"({"panels": [{"resource_id": 4, "title": "Message \u00b0",
        "controls": [{"id": 2, "kind": "text_box"}, {"id": 3, "kind": "command_button", "label": "OK"}]}]})";
    Ui_Reset_For_Tests();
    // With a panel folder set, LoadPanel is given the bare name "Some_Uir.uir". The test expects
    // it to be served from Some_Uir.json in that folder.
    Ui_Set_Panel_Folder(dir.string());
    int panel = LoadPanel(0, "Some_Uir.uir", 4);
    // A handle above zero means the panel loaded. Otherwise, the detail explains why.
    ASSERT_GT(panel, 0) << Ui_Last_Error_Detail();
    std::string title;
    ASSERT_EQ(GetPanelAttribute(panel, ATTR_TITLE, &title), UI_OK);
    // The escaped degree sign must come back as the single byte 0xB0, not as a two-byte UTF-8
    // sequence.
    EXPECT_EQ(title, "Message \xB0");
    // The folder is cleared so that later tests resolve panel paths without it.
    Ui_Set_Panel_Folder("");
    Ui_Reset_For_Tests();
    std::filesystem::remove_all(dir);
}

} // namespace
