// The Validate panel: log file validation and repair.
#include "tools/validate.h"

#include "app/log_files.h"
#include "app/panel_set.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

using namespace validate_panel;

int Validate_Running = 0;
int Validate_Fix_Mode = VALIDATE_FIX_NONE;

namespace {

constexpr const char* FIXED_FILE = "Fixed.txt";

void Report(const std::string& text) { AppendTextBoxText(Validate_Panel_Handle, REPORT, text.c_str()); }

void Show_Status(int color, const char* label) {
    int panel = Validate_Panel_Handle;
    SetControlAttribute(panel, STATUS, ATTR_ON_COLOR, color);
    SetControlAttribute(panel, STATUS, ATTR_LABEL_TEXT, label);
    SetControlValue(panel, STATUS, 1);
}

int Int_Value(int control) {
    int value = 0;
    GetControlValue(Validate_Panel_Handle, control, &value);
    return value;
}

std::string Text_Value(int control) {
    std::string value;
    GetControlValue(Validate_Panel_Handle, control, &value);
    return value;
}

// The log a run is recording into or playing from: replacing it would cut the recording off
// from its file (the recorder goes on writing into the replaced one).
bool Is_Log_In_Use(const std::string& path) {
    if (Log_File_Stream.load() == nullptr || Log_File_Name.empty()) return false;
    std::error_code error;
    return std::filesystem::equivalent(path, Log_File_Name, error) && !error;
}

void Select_File() {
    std::string path;
    int chosen = FileSelectPopup("", "*.txt", ".txt", "Zanth GT ALDL Monitor: Validate - File Select", "Load", 0, 0, 1,
                                 0, &path);
    if (chosen == VAL_EXISTING_FILE_SELECTED) SetControlValue(Validate_Panel_Handle, INPUT_PATH, path);
}

void Close() {
    int panel = Validate_Panel_Handle;
    Validate_Panel_Handle = 0;
    DiscardPanel(panel);
}

} // namespace

int Validate(int show) {
    if (Validate_Panel_Handle == 0) {
        int panel = LoadPanelEx(0, VALIDATE_UIR_FILE, RESOURCE_ID, nullptr);
        if (panel <= 0) return 0;
        Validate_Panel_Handle = panel;
        std::string dir;
        GetDir(&dir);
        SetControlValue(panel, OUTPUT_PATH, dir + "/" + FIXED_FILE);
    }
    if (show == 1) DisplayPanel(Validate_Panel_Handle);
    return 0;
}

int Validate_Panel(int, int, void*, int, int) { return 0; }

int Validate_Control(int, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT || Validate_Running) return 0;
    switch (control) {
    case SELECT_FILE: Select_File(); break;
    case VALIDATE: Validate_Check_And_Fix_Log(); break;
    case CLOSE: Close(); break;
    default: break;
    }
    return 0;
}

int Validate_Check_And_Fix_Log() {
    Validate_Running = 1;
    ProcessSystemEvents();
    Show_Status(STATUS_RUNNING_COLOR, "Running");
    ResetTextBox(Validate_Panel_Handle, REPORT, "");
    ProcessDrawEvents();

    Log_Check_Settings settings;
    settings.fix_mode = Validate_Fix_Mode = Int_Value(FIX_MODE);
    settings.fix_sync_bits = Int_Value(FIX_SYNC_BITS);
    settings.list_every_frame = Int_Value(LIST_EVERY_FRAME);
    std::string input = Text_Value(INPUT_PATH);

    int result = 0;
    std::string text;
    int status = Read_Whole_File(input.c_str(), &text, LOG_CHECK_MOST_BYTES);
    if (status == UTIL_ERR_TOO_LARGE) {
        Report(std::string("ERROR: The Log File is larger than ") + LOG_CHECK_MOST_BYTES_TEXT +
               " and too large to validate: " + input + "\n");
        result = -1;
    } else if (status == UTIL_ERR_NO_MEMORY) {
        Report("ERROR: There is not enough memory to validate the Log File: " + input + "\n");
        result = -1;
    } else if (status == UTIL_ERR_NOT_REGULAR) {
        Report("ERROR: The Log File is a pipe, device or socket, not a regular file: " + input + "\n");
        result = -1;
    } else if (status == UTIL_ERR_NOT_FOUND || status == UTIL_ERR_IS_FOLDER ||
               status == UTIL_ERR_BAD_ARGUMENT || (status == UTIL_SUCCESS && text.empty())) {
        result = -1; // no size to read, or 0
    } else if (status == UTIL_SUCCESS) {
        Log_Check_Result check;
        Check_And_Fix_Log_Text(text, settings, &check);
        text.clear();
        text.shrink_to_fit();
        if (!check.changed) {
            Report(check.report);
        } else {
            std::string output = Text_Value(OUTPUT_PATH);
            Report(check.report + "                   Fixes Saving in File = " + output + "\n");
            if (Is_Log_In_Use(output)) {
                Report("                   The Log File of the Run in Progress is not Replaced\n");
                result = -1;
            } else if (check.repaired.empty() || Write_File_Atomically(output, check.repaired) != UTIL_SUCCESS) {
                result = -1;
            } else {
                Report("                                  Saved\n");
            }
        }
    }

    Report("Done\n");
    // Scrolled to the end, where the summary is.
    int lines = 0;
    GetTextBoxLineCount(Validate_Panel_Handle, REPORT, &lines);
    SetControlAttribute(Validate_Panel_Handle, REPORT, ATTR_FIRST_VISIBLE_LINE, lines > 0 ? lines - 1 : 0);
    Show_Status(STATUS_DONE_COLOR, "Done");
    ProcessDrawEvents();
    Validate_Running = 0;
    ProcessSystemEvents();
    return result;
}

int Validate_Automatic(const char* path) {
    while (Validate_Running) {
        ProcessSystemEvents();
        Delay(0.1);
    }
    bool was_loaded = Validate_Panel_Handle != 0;
    Validate(0);
    int panel = Validate_Panel_Handle;
    if (panel <= 0) return 0;
    std::string saved_input = Text_Value(INPUT_PATH);
    std::string saved_output = Text_Value(OUTPUT_PATH);
    SetControlValue(panel, INPUT_PATH, path ? path : "");
    SetControlValue(panel, OUTPUT_PATH, path ? path : "");
    Validate_Control(panel, VALIDATE, EVENT_COMMIT, nullptr, 0, 0);
    if (!was_loaded) {
        Validate_Control(panel, CLOSE, EVENT_COMMIT, nullptr, 0, 0);
    } else {
        SetControlValue(panel, INPUT_PATH, saved_input);
        SetControlValue(panel, OUTPUT_PATH, saved_output);
        ResetTextBox(panel, REPORT, "");
    }
    return 0;
}
