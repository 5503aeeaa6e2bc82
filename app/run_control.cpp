// Run control on the main panel: Monitor, Record, Capture, Playback and Stop, and the option
// switches that shape a run.
#include "app/run_control.h"

#include "app/deck.h"
#include "app/features.h"
#include "app/frame_logger.h"
#include "app/graph_only_playback.h"
#include "app/graph_panel.h"
#include "app/log_files.h"
#include "app/main_panel_dimming.h"
#include "app/mark_file_format.h"
#include "app/marks.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/setup_configuration.h"
#include "app/trip_computer.h"
#include "app/zanth_aldl_monitor.h"
#include "link/comms_thread.h"
#include "link/ecm_loader.h"
#include "link/frame_log_queue.h"
#include "link/playback.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "tools/o2_sensor_panel.h"

#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <string>

std::atomic<int> Current_Run_Mode{RUN_MODE_STOPPED};
std::atomic<int> Last_Run_Mode{-1};
std::atomic<int> Loop_Playback{0};
std::atomic<int> Show_Deck{1};
std::atomic<int> Graph_Only_Playback{0};

namespace {

// Main panel controls of the run.
constexpr int MAIN_MONITOR = 14;
constexpr int MAIN_RECORD = 15;
constexpr int MAIN_CAPTURE = 16;
constexpr int MAIN_PLAYBACK = 17;
constexpr int MAIN_SETUP = 18;
constexpr int MAIN_ERROR_CODES = 23;
constexpr int MAIN_GRAPH = 25;
constexpr int MAIN_MODE_CYCLING = 30;
constexpr int MAIN_FORCE_START_BIT_ZERO = 31;
constexpr int MAIN_LOOP_PLAYBACK = 32;
constexpr int MAIN_SHOW_DECK = 33;
constexpr int MAIN_GRAPH_ONLY_PLAYBACK = 34;
constexpr int KNOCKS_CLEAR = 34;
constexpr int GRAPH_FAST_STEP_NOTICE = 62;
constexpr int DECK_FORWARD_BUTTON = 11;
constexpr int MARK_PANEL_RESOURCE = 20;

const char* NO_TABLES_TEXT =
    "No ECM tables are loaded: choose the ECM model on the Setup panel before starting a run.";

// Stop may be pressed on both threads at once (the link thread at the end of a played file),
// or again on the same thread while its own event processing runs; it runs once at a time,
// and a press while one runs returns.
std::atomic<bool> stop_running{false};

void Dim(std::initializer_list<int> controls, int dimmed) {
    for (int c : controls) SetControlAttribute(Main_Panel_Handle, c, ATTR_DIMMED, dimmed);
}

void Set_Mode_Indicator(int colour, const char* label) {
    SetControlAttribute(Main_Panel_Handle, MAIN_RUN_MODE_LED, ATTR_ON_COLOR, colour);
    SetControlAttribute(Main_Panel_Handle, MAIN_RUN_MODE_LED, ATTR_LABEL_TEXT, label);
}

void Message_Line(const std::string& text) { SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, text); }

void Started_Look(bool playback) {
    SetControlValue(Main_Panel_Handle, MAIN_RUN_MODE_LED, 1);
    Dim({MAIN_ALDL_MODE_RING, MAIN_MODE_CYCLING}, 1);
    Dim({MAIN_STOP}, 0);
    Dim({MAIN_MONITOR, MAIN_RECORD, MAIN_CAPTURE, MAIN_PLAYBACK, MAIN_ERROR_CODES, MAIN_SETUP}, 1);
    if (playback) Dim({MAIN_GRAPH_ONLY_PLAYBACK}, 1);
    SetControlValue(Main_Panel_Handle, MAIN_FRAME_NUMBER, 0);
}

void Clear_Progress_And_Marks() {
    DeleteTextBoxLines(Main_Panel_Handle, MAIN_DATA_BOX, 0, -1);
    ProgressBar_SetPercentage(Main_Panel_Handle, MAIN_PROGRESS_BAR, 0.0, "");
    DeleteGraphPlot(Main_Panel_Handle, MAIN_MARK_STRIP, -1, REDRAW_IMMEDIATE);
}

void Clear_Displays() {
    Clear_Progress_And_Marks();
    Clear_Data_Text_Box();
}

// The live trip values come back when the values on show are a played log's.
void Restore_Live_Trip_Values() {
    if (Last_Run_Mode != RUN_MODE_PLAYBACK) return;
    Odometer = Odometer_Live;
    Trip_Odometer = Trip_Odometer_Live;
    Fuel_Level = Fuel_Level_Live;
    Restore_Fuel_Efficiency_State();
    Display_Odometers_And_Fuel(&Odometer, &Trip_Odometer, &Fuel_Level, &Fuel_Efficiency_Instant,
                               &Fuel_Efficiency_Average);
}

void Clear_Knocks() { Zanth_ALDL_Monitor_Control(Knocks_Panel_Handle, KNOCKS_CLEAR, EVENT_COMMIT, nullptr, 1, 0); }

// A run needs the ECM tables: without them it is refused, with the reason on the message line.
bool Tables_Loaded() {
    if (Rally_Data_Table.load() && Test_Data_Table.load()) return true;
    Message_Line(NO_TABLES_TEXT);
    ProcessSystemEvents();
    return false;
}

std::string Error_Line(const char* what, const std::string& name, int line) {
    char text[1024];
    std::snprintf(text, sizeof text, "ERROR: %s %s() Line %i: %s: %s\n", __FILE__, "Zanth_ALDL_Monitor_Control", line,
                  what, name.c_str());
    return text;
}

// A file of a run that could not be opened: the line names the file, then says why.
std::string Open_Failure_Line(const char* what, const std::string& name, int line, int status) {
    std::string text = Error_Line(what, name, line);
    text.insert(text.size() - 1, std::string(": ") + Utility_Error_Text(status));
    return text;
}

void Start_Live_Run(int mode) {
    Frame_Log_Queue_Clear();
    Frame_Logger_Reset();
    Stream_Abort = 0;
    Begin_Run(mode);
    Last_Run_Mode = mode;
}

void Monitor() {
    if (!Tables_Loaded()) return;
    Started_Look(false);
    Set_Mode_Indicator(0x0080FF, "Monitoring");
    Clear_Displays();
    Restore_Live_Trip_Values();
    Message_Line("");
    Frame_Counter = 0;
    Mark_Count = 0;
    Next_Mark_Index = 0;
    Reset_Main_Panel_Indicators();
    Clear_Knocks();
    Start_Live_Run(RUN_MODE_MONITORING);
    ProcessSystemEvents();
}

// Whether a run started on `path` would empty a file there: a regular file, readable or not,
// and not a folder, pipe or device.
bool Holds_A_File(const std::string& path) {
    FILE* file = nullptr;
    long size = 0;
    const int status = Open_File_For_Read(path.c_str(), &file, &size);
    if (file) std::fclose(file);
    if (status == UTIL_SUCCESS) return true;
    return status != UTIL_ERR_IS_FOLDER && status != UTIL_ERR_NOT_REGULAR && FileExists(path.c_str(), &size) == 1;
}

// The most of an old mark file a Record or Capture holds while it replaces it: as much as the
// marks a played log may have, on lines of the longest length. A larger file there is no mark
// file of ours, and is not replaced.
constexpr size_t MARK_FILE_MOST_KEPT_BYTES = (MARK_FILE_MOST_MARKS + 4) * MARK_LINE_MAX;

// Empties a run's log and mark file, both or neither, once both have opened. The mark file goes
// first, its old content held: when the log then cannot be emptied, the mark file gets that
// content back, so a run that cannot start leaves the old files as they were. UTIL_SUCCESS, or
// the status of the failure with *failed_mark telling whose it is.
int Empty_Run_Files(FILE* log, FILE* mark, const std::string& old_marks, bool* failed_mark) {
    *failed_mark = true;
    if (int status = Empty_Opened_File(mark); status != UTIL_SUCCESS) return status;
    *failed_mark = false;
    int status = Empty_Opened_File(log);
    if (status != UTIL_SUCCESS && Append_Whole(mark, old_marks) != UTIL_SUCCESS)
        std::fprintf(stderr, "%s", Error_Line("Failed to write Mark File", Mark_File_Name, __LINE__).c_str());
    return status;
}

void Record_Or_Capture(bool capture) {
    const char* word = capture ? "Capture" : "Record";
    if (!Tables_Loaded()) return;
    std::string title = std::string("Zanth GT ALDL Monitor: ") + word + " - File Select";
    std::string path;
    int chosen = FileSelectPopup("", "*.txt", ".txt", title.c_str(), "OK", 0, 0, 1, 0, &path);
    if (chosen == VAL_NO_FILE_SELECTED) {
        ProcessSystemEvents();
        return;
    }
    // A mark file beside the name is a user's file too, whether or not its log is there (another
    // log's, whose name differs only in case): the run asks before it replaces either, naming
    // the log when it exists, else the mark file. A folder, pipe or device there is nothing to
    // lose (the open below refuses it or writes to it as it is).
    const std::string mark_path = Mark_File_Name_For(path);
    long size = 0;
    const bool mark_existed = FileExists(mark_path.c_str(), &size) != 0;
    const bool mark_is_a_file = Holds_A_File(mark_path);
    const std::string* in_the_way =
        chosen == VAL_EXISTING_FILE_SELECTED ? &path : mark_is_a_file ? &mark_path : nullptr;
    if (in_the_way) {
        std::string confirm_title = std::string("Zanth GT ALDL Monitor: ") + word + " - Overwrite";
        std::string message = "File Exists: " + *in_the_way + "\nOverwrite file?";
        if (!ConfirmPopup(confirm_title.c_str(), message.c_str())) {
            ProcessSystemEvents();
            return;
        }
        // The old files are replaced below, once the new run's files have both opened.
    }
    Log_File_Name = path;
    Mark_File_Name = mark_path;
    // Both files open before the run begins, the log first, keeping what they hold until both
    // have opened: a run that cannot have its files does not start (the panel stays stopped,
    // the reason on the message line) and leaves an old log and mark file as they were; a mark
    // file is made only for a log that opened.
    const bool log_existed = FileExists(Log_File_Name.c_str(), &size) != 0;
    FILE* log = nullptr;
    if (int status = Open_File_For_Write_Keeping(Log_File_Name.c_str(), &log); status != UTIL_SUCCESS) {
        Message_Line(Open_Failure_Line("Failed to open Log File for write", Log_File_Name, __LINE__, status));
        ProcessSystemEvents();
        return;
    }
    FILE* mark = nullptr;
    int status = Open_File_For_Write_Keeping(Mark_File_Name.c_str(), &mark);
    // An old mark file whose content cannot be held (unreadable, or too large) is not replaced.
    std::string old_marks;
    if (status == UTIL_SUCCESS && mark_is_a_file)
        status = Read_Whole_File(Mark_File_Name.c_str(), &old_marks, MARK_FILE_MOST_KEPT_BYTES);
    bool failed_mark = true;
    if (status == UTIL_SUCCESS) status = Empty_Run_Files(log, mark, old_marks, &failed_mark);
    if (status != UTIL_SUCCESS) {
        // No log is left without its mark file: what this start made (empty) goes again.
        std::fclose(log);
        if (!log_existed) CVI_DeleteFile(Log_File_Name.c_str());
        if (mark) {
            std::fclose(mark);
            if (!mark_existed) CVI_DeleteFile(Mark_File_Name.c_str());
        }
        if (failed_mark)
            Message_Line(Open_Failure_Line("Failed to open Mark File for write", Mark_File_Name, __LINE__, status));
        else
            Message_Line(Open_Failure_Line("Failed to open Log File for write", Log_File_Name, __LINE__, status));
        ProcessSystemEvents();
        return;
    }
    Started_Look(false);
    if (capture) Set_Mode_Indicator(0xFFA000, "Capturing");
    else Set_Mode_Indicator(0xFFFF00, "Recording");
    Mark_Count = 0;
    Next_Mark_Index = 0;
    Mark_File_Stream = mark;
    Log_File_Stream = log;
    Clear_Displays();
    Restore_Live_Trip_Values();
    Message_Line(Log_File_Name);
    // Written at once, so a full disk shows now, and a crash keeps the header.
    if (Write_Mark_File_Header(mark) != 0)
        Show_Mark_File_Write_Failure(__FILE__, "Zanth_ALDL_Monitor_Control", __LINE__);
    if (Enable_File_Marks == 1) {
        if (Mark_Panel_Handle == 0) {
            Mark_Panel_Handle = LoadPanelEx(0, MAIN_UIR_FILE, MARK_PANEL_RESOURCE, nullptr);
            SetPanelPosition(Mark_Panel_Handle, 10, 28);
            SetPanelAttribute(Mark_Panel_Handle, ATTR_PANEL_CLOSE_BOX, 0);
        }
        DisplayPanel(Mark_Panel_Handle);
    } else if (Mark_Panel_Handle) {
        HidePanel(Mark_Panel_Handle);
    }
    Frame_Counter = 0;
    Last_Marked_Frame = 0;
    Reset_Main_Panel_Indicators();
    Clear_Knocks();
    Start_Live_Run(capture ? RUN_MODE_CAPTURING : RUN_MODE_RECORDING);
    ProcessSystemEvents();
}

// Ends a playback start that could not go on: the stopped dimming comes back.
void Playback_Failed() {
    Set_Main_Panel_Dimming(0, 0, 0);
    ProcessSystemEvents();
}

// Ends a playback start whose file was refused: nothing of a log played before stays on show
// (its data box and frame line, its progress, its marks), as if this file had played.
void Playback_Refused(const std::string& reason) {
    Clear_Displays();
    Message_Line(reason);
    Playback_Failed();
}

void Close_Log_File() {
    std::lock_guard<std::recursive_mutex> lock(Log_File_Mutex);
    if (FILE* f = Log_File_Stream.exchange(nullptr)) std::fclose(f);
}

void Playback() {
    if (!Tables_Loaded()) return;
    std::string path;
    int chosen = FileSelectPopup("", "*.txt", ".txt", "Zanth GT ALDL Monitor: Playback - File Select", "Load", 0, 0, 1,
                                 0, &path);
    if (chosen == VAL_NO_FILE_SELECTED) return Playback_Failed();
    Log_File_Name = path;
    SetControlValue(Main_Panel_Handle, MAIN_RUN_MODE_LED, 1);
    Dim({MAIN_ALDL_MODE_RING, MAIN_MODE_CYCLING}, 1);
    Dim({MAIN_STOP}, 0);
    Dim({MAIN_PLAYBACK, MAIN_MONITOR, MAIN_RECORD, MAIN_CAPTURE, MAIN_ERROR_CODES, MAIN_SETUP, MAIN_GRAPH_ONLY_PLAYBACK}, 1);
    SetControlValue(Main_Panel_Handle, MAIN_FRAME_NUMBER, 0);
    FILE* log = nullptr;
    if (int status = Open_File_For_Read(Log_File_Name.c_str(), &log); status != UTIL_SUCCESS)
        return Playback_Refused(Open_Failure_Line("Failed to open Log File for read", Log_File_Name, __LINE__, status));
    Log_File_Stream = log;
    int offset = 0, last_index = 0, kind = -1;
    bool no_frames = false;
    // Measured from its first characters only, so the start never waits on a long file without
    // syncs; one that holds none to its end is not played. (A file too long to tell is played,
    // and the link thread ends the run when the file ends before a frame.)
    Measure_Log_To_Play(Log_File_Name.c_str(), LOG_PLAY_SCAN_BYTES, &offset, &last_index, &kind, &no_frames);
    if (no_frames) {
        Close_Log_File();
        return Playback_Refused(Log_Holds_No_Frames_Text(Log_File_Name));
    }
    Log_File_Last_Frame_Index = last_index;
    Stream_Frame_Kind = kind;
    int graph_only = 0;
    GetControlValue(Main_Panel_Handle, MAIN_GRAPH_ONLY_PLAYBACK, &graph_only);
    if (kind == FRAME_KIND_RALLY && graph_only == 1) {
        Graph_Only_Playback = 0;
        SetControlValue(Main_Panel_Handle, MAIN_GRAPH_ONLY_PLAYBACK, 0);
        ProcessSystemEvents();
    }
    Clear_Progress_And_Marks();
    if (O2Sensor_Panel_Handle) O2Sensor_Reset();
    Clear_Data_Text_Box();
    Message_Line(Log_File_Name);
    Mark_File_Name = Mark_File_Name_For(Log_File_Name);
    // The values on show become the live copy; when they are an earlier log's, the live
    // values come back first so the copy stays the live one.
    Restore_Live_Trip_Values();
    Odometer_Live = Odometer;
    Trip_Odometer_Live = Trip_Odometer;
    Fuel_Level_Live = Fuel_Level;
    Backup_Fuel_Efficiency_State();
    long size = 0;
    int exists = FileExists(Mark_File_Name.c_str(), &size);
    FILE* mark = nullptr;
    if (exists < 0) {
        Mark_Count = 0;
        Next_Mark_Index = 0;
        char line[1024];
        std::snprintf(line, sizeof line, "ERROR: %s %s() Line %i: Status = %i: While checking for file existance: %s\n",
                      __FILE__, "Zanth_ALDL_Monitor_Control", __LINE__, exists, Log_File_Name.c_str());
        Close_Log_File();
        return Playback_Refused(line);
    }
    if (exists == 1) Open_File_For_Read(Mark_File_Name.c_str(), &mark);
    if (!mark) {
        Mark_Count = 0;
        Next_Mark_Index = 0;
    }
    Frame_Counter = 0;
    Reset_Main_Panel_Indicators();
    if (mark) {
        Get_Saved_Settings_And_Marks_From_File(mark);
        std::fclose(mark);
        Mark_File_Stream = nullptr;
        Fuel_Efficiency_History_Sum = 0;
        for (double& h : Fuel_Efficiency_History) {
            h = Fuel_Efficiency_Average;
            Fuel_Efficiency_History_Sum += h;
        }
        Fuel_Efficiency_History_Index = 0;
        Display_Odometers_And_Fuel(&Odometer, &Trip_Odometer, &Fuel_Level, &Fuel_Efficiency_Instant,
                                   &Fuel_Efficiency_Average);
    }
    Clear_Knocks();
    Stream_Abort = 0;
    SetControlValue(Main_Panel_Handle, MAIN_RUN_MODE_LED, 1);
    if (Graph_Only_Playback) {
        Dim({MAIN_STOP}, 0);
        Dim({MAIN_GRAPH}, 1);
        Set_Mode_Indicator(0x10FFFF, "Graphing...");
        ProcessDrawEvents();
        Fast_Playback_Graph(Log_File_Name.c_str(), Log_File_Stream);
        Last_Run_Mode = RUN_MODE_PLAYBACK;
        Close_Log_File();
        Set_Main_Panel_Dimming(0, 0, 0);
        Dim({MAIN_GRAPH}, 0);
        Zanth_ALDL_Monitor_Deck_Control(Deck_Panel_Handle, DECK_FORWARD_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
    } else {
        Set_Mode_Indicator(0x00FF00, "Playback");
        int show = 1;
        GetControlValue(Main_Panel_Handle, MAIN_SHOW_DECK, &show);
        Show_Deck = show;
        if (show) DisplayPanel(Deck_Panel_Handle);
        else HidePanel(Deck_Panel_Handle);
        if (Graph_Panel_Handle)
            SetControlAttribute(Graph_Panel_Handle, GRAPH_FAST_STEP_NOTICE, ATTR_VISIBLE, Deck_Fast_Step.load());
        Zanth_ALDL_Monitor_Deck_All_Black(DECK_FORWARD_BUTTON, "Forward");
        ProcessDrawEvents();
        // Forward is in force before the link thread takes the run up: the first frame may be
        // read before this thread goes on, and its deck step must not act on the state the last
        // run left (a Fast Forward, a Slew to End).
        Zanth_ALDL_Monitor_Deck_Control(Deck_Panel_Handle, DECK_FORWARD_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
        Begin_Run(RUN_MODE_PLAYBACK);
        Last_Run_Mode = RUN_MODE_PLAYBACK;
    }
    ProcessSystemEvents();
}

void Stop() {
    if (stop_running.exchange(true)) return;
    struct Done {
        ~Done() { stop_running = false; }
    } done;
    SetControlAttribute(Main_Panel_Handle, MAIN_FRAME_NUMBER, ATTR_TEXT_BOLD, 0);
    SetControlAttribute(Main_Panel_Handle, MAIN_FRAME_NUMBER, ATTR_TEXT_BGCOLOR, 0xD4D0C8);
    ProcessDrawEvents();
    Stream_Abort = 1;
    ProcessSystemEvents();
    Delay(0.125);
    // Every frame the link thread finished for this recording goes into the log before it
    // closes, and a mark still waiting for its comment is written with what was typed.
    if (Ui_On_User_Interface_Thread()) Log_All_Queued_Frames();
    FILE* mark = Mark_File_Stream.exchange(nullptr);
    bool mark_failed = Finish_Mark_Requests(mark) != 0;
    Close_Log_File();
    if (mark && std::fclose(mark) != 0) mark_failed = true;
    if (mark_failed) Show_Mark_File_Write_Failure(__FILE__, "Zanth_ALDL_Monitor_Control", __LINE__);
    Frame_Counter = 0;
    Last_Marked_Frame = 0;
    Next_Mark_Index = 0;
    if (Mark_Panel_Handle) HidePanel(Mark_Panel_Handle);
    SetControlValue(Main_Panel_Handle, MAIN_FRAME_LED, 0);
    ProcessDrawEvents();
    if (Deck_Panel_Handle) HidePanel(Deck_Panel_Handle);
    On_Marked_Frame = 0;
    Current_Run_Mode = RUN_MODE_STOPPED;
    Feature_Graph = Feature_Graph_Saved.load();
    if (Features_Panel_Handle) {
        SetControlValue(Features_Panel_Handle, FEATURES_GRAPH_CHECKBOX, Feature_Graph.load());
        SetControlAttribute(Features_Panel_Handle, FEATURES_GRAPH_CHECKBOX, ATTR_DIMMED, 0);
    }
    Show_Graph_Off_Notices(); // a deck button may have put them up

    SetControlValue(Main_Panel_Handle, MAIN_RUN_MODE_LED, 1);
    Dim({MAIN_ALDL_MODE_RING}, 0);
    Dim({MAIN_STOP}, 1);
    Dim({MAIN_SETUP, MAIN_GRAPH_ONLY_PLAYBACK}, 0);
    Set_Main_Panel_Dimming(0, 0, 0);
    Set_Mode_Indicator(0x808080, "Stopped");
    ProcessSystemEvents();
}

int Switch_Value(int control) {
    int v = 0;
    GetControlValue(Main_Panel_Handle, control, &v);
    return v;
}

} // namespace

void Apply_Show_Deck_Switch() {
    int show = Switch_Value(MAIN_SHOW_DECK);
    Show_Deck = show;
    if (show) {
        Dim({MAIN_LOOP_PLAYBACK}, 1);
        SetControlValue(Main_Panel_Handle, MAIN_LOOP_PLAYBACK, 0);
        Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_LOOP_PLAYBACK, EVENT_COMMIT, nullptr, 0, 0);
        ProcessDrawEvents();
        SetControlAttribute(Graph_Panel_Handle, GRAPH_FAST_STEP_NOTICE, ATTR_VISIBLE, Deck_Fast_Step.load());
        if (Current_Run_Mode == RUN_MODE_PLAYBACK) DisplayPanel(Deck_Panel_Handle);
    } else {
        SetControlAttribute(Graph_Panel_Handle, GRAPH_FAST_STEP_NOTICE, ATTR_VISIBLE, Deck_Fast_Step.load());
        HidePanel(Deck_Panel_Handle);
        Dim({MAIN_LOOP_PLAYBACK}, 0);
        ProcessDrawEvents();
    }
}

bool Run_Control_Event(int, int control, int event, int, int) {
    switch (control) {
    case MAIN_STOP: case MAIN_MONITOR: case MAIN_RECORD: case MAIN_CAPTURE: case MAIN_PLAYBACK:
    case MAIN_FORCE_START_BIT_ZERO: case MAIN_LOOP_PLAYBACK: case MAIN_SHOW_DECK: case MAIN_GRAPH_ONLY_PLAYBACK:
        break;
    default:
        return false;
    }
    if (event != EVENT_COMMIT) return true;
    switch (control) {
    case MAIN_STOP: Stop(); break;
    case MAIN_MONITOR: Monitor(); break;
    case MAIN_RECORD: Record_Or_Capture(false); break;
    case MAIN_CAPTURE: Record_Or_Capture(true); break;
    case MAIN_PLAYBACK: Playback(); break;
    case MAIN_FORCE_START_BIT_ZERO: Force_Start_Bit_Zero = Switch_Value(control); break;
    case MAIN_LOOP_PLAYBACK: Loop_Playback = Switch_Value(control); break;
    case MAIN_GRAPH_ONLY_PLAYBACK: Graph_Only_Playback = Switch_Value(control); break;
    case MAIN_SHOW_DECK: Apply_Show_Deck_Switch(); break;
    }
    ProcessDrawEvents();
    return true;
}
