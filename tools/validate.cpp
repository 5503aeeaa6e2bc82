// The Validate panel: log file validation and repair.
#include "tools/validate.h"

#include "app/log_files.h"
#include "app/panel_set.h"
#include "app/program.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>

using namespace validate_panel;

int Validate_Running = 0;
int Validate_Fix_Mode = VALIDATE_FIX_NONE;

namespace {

constexpr const char* FIXED_FILE = "Fixed.txt";
// A long check serves the user's events this often.
constexpr double SERVE_INTERVAL_S = 0.05;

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

// Between pieces of a long check the user's events are served (commits to this panel are
// ignored while it runs), so the program answers at once; Exit or a signal stops the check.
double Last_Served = 0;
bool Serve_User() {
    double now = Timer();
    if (now - Last_Served >= SERVE_INTERVAL_S) {
        Last_Served = now;
        ProcessSystemEvents();
    }
    return !Quit_Flag;
}

// The log read a piece at a time.
class File_Source : public Log_Check_Source {
public:
    explicit File_Source(FILE* file) : file_(file) {}
    long Read(char* into, long most) override {
        size_t got = std::fread(into, 1, static_cast<size_t>(most), file_);
        if (got == 0 && std::ferror(file_)) return -1;
        return static_cast<long>(got);
    }
    bool Rewind() override {
        std::clearerr(file_);
        return std::fseek(file_, 0, SEEK_SET) == 0;
    }

private:
    FILE* file_;
};

// The repaired log, written to a temporary file beside the output as the check goes; the
// temporary file replaces the output only on Commit, and is removed otherwise.
class Save_Sink : public Log_Check_Sink {
public:
    explicit Save_Sink(Atomic_File_Writer* writer) : writer_(*writer) {}
    bool Write(std::string_view bytes) override {
        size_ += bytes.size();
        return writer_.Write(bytes) == UTIL_SUCCESS;
    }
    bool Truncate(size_t size) override {
        if (size < size_) size_ = size;
        return writer_.Truncate(size) == UTIL_SUCCESS;
    }
    size_t Size() const { return size_; }

private:
    Atomic_File_Writer& writer_;
    size_t size_ = 0;
};

// Why the input could not be checked.
void Report_Input_Failure(int status, const std::string& input) {
    switch (status) {
    case UTIL_ERR_BAD_ARGUMENT: Report("ERROR: No Log File to validate: choose one with Select File\n"); break;
    case UTIL_ERR_NOT_FOUND: Report("ERROR: The Log File does not exist: " + input + "\n"); break;
    case UTIL_ERR_IS_FOLDER: Report("ERROR: The Log File is a folder, not a file: " + input + "\n"); break;
    case UTIL_ERR_NOT_REGULAR:
        Report("ERROR: The Log File is a pipe, device or socket, not a regular file: " + input + "\n");
        break;
    case UTIL_ERR_TOO_LARGE:
        Report(std::string("ERROR: The Log File is larger than ") + LOG_CHECK_MOST_BYTES_TEXT +
               " and too large to validate: " + input + "\n");
        break;
    default:
        Report("ERROR: The Log File cannot be read: " + input + "\n       " + Utility_Error_Text(status) + "\n");
        break;
    }
}

// Checks the input file and saves the repaired copy (the run's steps between its start and
// "Done"). The result as Validate_Check_And_Fix_Log's.
int Check_Log_File(const std::string& input, const Log_Check_Settings& settings) {
    FILE* opened = nullptr;
    long size = 0;
    int status = Open_File_For_Read(input.c_str(), &opened, &size);
    std::unique_ptr<FILE, int (*)(FILE*)> file(opened, std::fclose);
    if (status == UTIL_SUCCESS && size > 0 && static_cast<unsigned long>(size) > LOG_CHECK_MOST_BYTES)
        status = UTIL_ERR_TOO_LARGE;
    if (status == UTIL_SUCCESS && size <= 0) {
        Report("ERROR: The Log File is empty: " + input + "\n");
        return -1;
    }
    if (status != UTIL_SUCCESS) {
        Report_Input_Failure(status, input);
        // No size to read (or too large to take) is a failure; a file that would not open is not.
        return status == UTIL_ERR_ACCESS || status == UTIL_ERR_IO ? 0 : -1;
    }

    const std::string stopped = "ERROR: Validation Stopped before the End of the Log File: the Program is Ending, "
                                "Nothing is Saved\n";
    const std::string unread = "ERROR: The Log File could not be read to its end: " + input + "\n       " +
                               Utility_Error_Text(UTIL_ERR_IO) + "\n";
    File_Source source(file.get());
    Log_Check_Survey survey;
    Survey_Log(&source, &survey, Serve_User);
    if (survey.stopped || survey.read_failed) {
        Report(survey.stopped ? stopped : unread);
        return survey.stopped ? -1 : 0;
    }

    // The repaired copy is written as the check goes, only when it will repair something.
    std::string output = Text_Value(OUTPUT_PATH);
    const bool in_use = Is_Log_In_Use(output);
    Atomic_File_Writer writer;
    if (Log_Check_Will_Repair(survey, settings) && !in_use) writer.Open(output);
    Save_Sink sink(&writer);
    Log_Check_Result check;
    Check_And_Fix_Log(&source, settings, survey, &sink, &check, Serve_User);
    if (check.stopped || check.read_failed) {
        Report(check.report + (check.stopped ? stopped : unread));
        return check.stopped ? -1 : 0;
    }
    if (!check.changed) {
        Report(check.report);
        return 0;
    }
    Report(check.report + "                   Fixes Saving in File = " + output + "\n");
    // A run started meanwhile may be recording into the output too.
    if (in_use || Is_Log_In_Use(output)) {
        Report("                   The Log File of the Run in Progress is not Replaced\n");
        return -1;
    }
    if (sink.Size() == 0) {
        Report("ERROR: Every Frame was Removed: an Empty File is not Saved\n");
        return -1;
    }
    status = output.empty() ? UTIL_ERR_BAD_ARGUMENT : writer.Commit();
    if (status != UTIL_SUCCESS) {
        Report(output.empty() ? std::string("ERROR: The Fixes were not Saved: no File Name was given\n")
                              : std::string("ERROR: The Fixes were not Saved: ") + Utility_Error_Text(status) + "\n");
        return -1;
    }
    Report("                                  Saved\n");
    return 0;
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
    int result = -1;
    std::string input;
    // Memory the run cannot have ends the run, with its message, never the program.
    try {
        ProcessSystemEvents();
        Show_Status(STATUS_RUNNING_COLOR, "Running");
        ResetTextBox(Validate_Panel_Handle, REPORT, "");
        ProcessDrawEvents();

        Log_Check_Settings settings;
        settings.fix_mode = Validate_Fix_Mode = Int_Value(FIX_MODE);
        settings.fix_sync_bits = Int_Value(FIX_SYNC_BITS);
        settings.list_every_frame = Int_Value(LIST_EVERY_FRAME);
        input = Text_Value(INPUT_PATH);
        Last_Served = Timer();
        result = Check_Log_File(input, settings);
    } catch (const std::bad_alloc&) {
        result = -1;
        try {
            Report("ERROR: There is not enough memory to validate the Log File: " + input + "\n");
        } catch (const std::bad_alloc&) {
        }
    }

    try {
        Report("Done\n");
        // Scrolled to the end, where the summary is.
        int lines = 0;
        GetTextBoxLineCount(Validate_Panel_Handle, REPORT, &lines);
        SetControlAttribute(Validate_Panel_Handle, REPORT, ATTR_FIRST_VISIBLE_LINE, lines > 0 ? lines - 1 : 0);
        Show_Status(STATUS_DONE_COLOR, "Done");
        ProcessDrawEvents();
    } catch (const std::bad_alloc&) {
    }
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
