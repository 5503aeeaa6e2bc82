// The main panel's other controls: the buttons that open panels, Validate, Analyze, Exit and
// the alternate exit, the trip reset, the frame seek of a paused playback, and the cycling of
// the ECM between its Normal and ALDL modes.
#include "app/deck.h"
#include "app/features.h"
#include "app/flag_panels.h"
#include "app/graph_panel.h"
#include "app/log_files.h"
#include "app/main_panel_dimming.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/program.h"
#include "app/run_control.h"
#include "app/setup_configuration.h"
#include "app/trip_computer.h"
#include "app/zanth_aldl_monitor.h"
#include "link/adapter_port.h"
#include "link/comms_thread.h"
#include "link/ecm_loader.h"
#include "link/error_codes.h"
#include "link/playback.h"
#include "platform/rs232/rs232.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "tools/validate.h"

#include <climits>
#include <cstdio>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

int ALDL_Mode_Cycling = 0;

namespace {

constexpr int MAIN_VALIDATE = 10;
constexpr int MAIN_ANALYZE = 12;
constexpr int MAIN_SETUP = 18;
constexpr int MAIN_BLOCKS = 19;
constexpr int MAIN_KNOCKS = 20;
constexpr int MAIN_FLAGS_A = 21;
constexpr int MAIN_FLAGS_B = 22;
constexpr int MAIN_ERROR_CODES = 23;
constexpr int MAIN_FEATURES = 24;
constexpr int MAIN_GRAPH = 25;
constexpr int MAIN_HELP = 26;
constexpr int MAIN_ABOUT = 27;
constexpr int MAIN_EXIT = 28;
constexpr int MAIN_MODE_CYCLING = 30;
constexpr int MAIN_TRIP_RESET = 37;
constexpr int MAIN_TRIP_WHOLE = 102;
constexpr int MAIN_TRIP_HUNDREDTHS = 108;

constexpr int SETUP_UNITS = 15;
constexpr int SETUP_FUEL_LEVEL = 22;
constexpr int SETUP_EFFICIENCY_AVERAGE = 25;
constexpr int SETUP_ODOMETER = 28;
constexpr int SETUP_TRIP_ODOMETER = 30;

constexpr int GRAPH_FAST_STEP_NOTICE = 62;
constexpr int HELP_TEXT = 2;
constexpr int CLOSE_CONTROL_3 = 3;

// How long a frame seek waits for the link thread to take it up before it gives up (the thread
// looks at the deck at least every 0.065 s while paused).
constexpr double SEEK_TAKE_LIMIT_S = 5.0;

const char* HELP_FILE = "Zanth_ALDL_Monitor_Help.txt";
// A help text is some 25 KB; a file beyond this is no help text and is not held.
constexpr size_t HELP_FILE_MOST_BYTES = 1024 * 1024;
const char* ANALYZE_INPUT_FILE = "Analyze.txt";
const char* ANALYZE_OUTPUT_FILE = "Today_Analyze.txt";

void Dim(std::initializer_list<int> controls, int dimmed) {
    for (int c : controls) SetControlAttribute(Main_Panel_Handle, c, ATTR_DIMMED, dimmed);
}

int Load_Main_File_Panel(std::atomic<int>& handle, int resource_id) {
    if (handle == 0) {
        int h = LoadPanelEx(0, MAIN_UIR_FILE, resource_id, nullptr);
        if (h > 0) handle = h;
    }
    return handle;
}

// The help text: the user's copy in the working folder, else the one shipped with the program.
std::string Help_Path() {
    long size = 0;
    return FileExists(HELP_FILE, &size) == 1 ? std::string(HELP_FILE) : Resource_Path(HELP_FILE);
}

void Report(const char* what, const std::string& file, int line) {
    std::fprintf(stderr, "ERROR: %s %s() Line %i: %s: %s\n", __FILE__, "Zanth_ALDL_Monitor_Control", line, what,
                 file.c_str());
}

void Help() {
    int panel = Load_Main_File_Panel(Help_Panel_Handle, 15);
    std::string path = Help_Path();
    std::string text;
    int status = Read_Whole_File(path.c_str(), &text, HELP_FILE_MOST_BYTES);
    if (status == UTIL_ERR_NOT_FOUND || status == UTIL_ERR_IS_FOLDER || status == UTIL_ERR_NOT_REGULAR ||
        (status == UTIL_SUCCESS && text.empty())) {
        Report("Help File size is zero", path, __LINE__);
        if (status != UTIL_SUCCESS && status != UTIL_ERR_NOT_FOUND)
            std::fprintf(stderr, "       %s\n", Utility_Error_Text(status));
    } else if (status == UTIL_ERR_TOO_LARGE || status == UTIL_ERR_NO_MEMORY) {
        Report("Failed to allocate memory for Help File", path, __LINE__);
    } else if (status != UTIL_SUCCESS) {
        Report("Failed to open File for read", path, __LINE__);
        std::fprintf(stderr, "       %s\n", Utility_Error_Text(status));
    } else {
        try {
            // The help text is Windows text: line ends are CR LF; the text box keeps lines apart.
            std::string value;
            value.reserve(text.size());
            for (char c : text)
                if (c != '\r') value += c;
            text.clear();
            text.shrink_to_fit();
            // A text of more lines than the text box holds shows as far as it goes.
            if (ResetTextBox(panel, HELP_TEXT, value.c_str()) == UI_ERR_NO_MEMORY)
                Report("Failed to allocate memory for Help File", path, __LINE__);
        } catch (const std::bad_alloc&) {
            Report("Failed to allocate memory for Help File", path, __LINE__);
        }
    }
    SetControlAttribute(panel, HELP_TEXT, ATTR_FIRST_VISIBLE_LINE, 0);
    DisplayPanel(panel);
}

// The Analyze dump, and what became of it on the message line (and of a failure on the
// standard error stream too).
void Analyze() {
    int reason = UTIL_SUCCESS;
    int status = Write_Today_Analyze_File(ANALYZE_INPUT_FILE, &reason);
    if (status == 0) {
        SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE,
                        std::string(ANALYZE_OUTPUT_FILE) + " written from " + ANALYZE_INPUT_FILE);
        return;
    }
    std::string what =
        status == -1 ? std::string(ANALYZE_INPUT_FILE) + " cannot be read, " + ANALYZE_OUTPUT_FILE +
                           " is left as it was"
                     : std::string(ANALYZE_OUTPUT_FILE) + " cannot be written, the old one is left as it was";
    char line[1024];
    std::snprintf(line, sizeof line, "ERROR: %s %s() Line %i: %s: %s\n", __FILE__,
                  "Zanth_ALDL_Monitor_Control", __LINE__, what.c_str(), Utility_Error_Text(reason));
    std::fputs(line, stderr);
    SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, line);
}

void Flags(std::atomic<int>& handle, int resource_id, int latch, int no_blink, int latch_control, int clear_control,
           int no_blink_control) {
    Read_Raw_Values_From_Data_Box();
    Update_Flag_Panels(0);
    int panel = Load_Main_File_Panel(handle, resource_id);
    SetControlValue(panel, latch_control, latch ? 1 : 0);
    for (int c : {clear_control, no_blink_control}) SetControlAttribute(panel, c, ATTR_DIMMED, latch ? 0 : 1);
    SetControlValue(panel, no_blink_control, no_blink ? 1 : 0);
    DisplayPanel(panel);
}

void Setup() {
    int panel = Load_Main_File_Panel(Setup_Panel_Handle, 24);
    if (Last_Run_Mode == RUN_MODE_PLAYBACK) {
        Odometer = Odometer_Live;
        Trip_Odometer = Trip_Odometer_Live;
        Fuel_Level = Fuel_Level_Live;
        Restore_Fuel_Efficiency_State();
    }
    SetControlValue(panel, SETUP_ODOMETER, Odometer);
    SetControlValue(panel, SETUP_TRIP_ODOMETER, Trip_Odometer);
    SetControlValue(panel, SETUP_FUEL_LEVEL, Fuel_Level);
    SetControlValue(panel, SETUP_EFFICIENCY_AVERAGE, Fuel_Efficiency_Average);
    Dim({MAIN_STOP, 17, 14, 15, 16, MAIN_ERROR_CODES, MAIN_ALDL_MODE_RING, MAIN_MODE_CYCLING}, 1);
    if (ComSetEscape(Comm_Port_Number, COM_ESC_SETDTR) < 0) Set_Link_LEDs(0xFF0000);
    ProcessDrawEvents();
    Zanth_ALDL_Monitor_Control(panel, SETUP_UNITS, EVENT_COMMIT, nullptr, 0, 0);
    Display_Odometers_And_Fuel(&Odometer, &Trip_Odometer, &Fuel_Level, &Fuel_Efficiency_Instant, &Fuel_Efficiency_Average);
    Odometer_Live = Odometer;
    Trip_Odometer_Live = Trip_Odometer;
    Fuel_Level_Live = Fuel_Level;
    Backup_Fuel_Efficiency_State();
    DisplayPanel(panel);
}

void Error_Codes() {
    Dim({14, 15, 16, 17, MAIN_SETUP, MAIN_ALDL_MODE_RING}, 1);
    if (Error_Codes_Panel_Handle == 0) {
        int panel = Load_Main_File_Panel(Error_Codes_Panel_Handle, 9);
        SetControlValue(panel, 37, Error_Codes_Latch ? 1 : 0);
        for (int c : {36, 38}) SetControlAttribute(panel, c, ATTR_DIMMED, Error_Codes_Latch ? 0 : 1);
        SetControlValue(panel, 38, Error_Codes_No_Blink ? 1 : 0);
        FlushInQ(Comm_Port_Number);
        Set_Error_Code_Labels();
        DisplayPanel(panel);
        Error_Code_Reading_Stop = 0;
        Read_Error_Codes();
    }
    if (Error_Codes_Panel_Handle) DisplayPanel(Error_Codes_Panel_Handle);
}

void Graph() {
    Show_Graph_Off_Notices();
    SetControlAttribute(Graph_Panel_Handle, GRAPH_FAST_STEP_NOTICE, ATTR_VISIBLE, Deck_Fast_Step.load());
    DisplayPanel(Graph_Panel_Handle);
}

void Exit() {
    Error_Code_Reading_Stop = 1;
    Quit_Flag = 1;
    if (Adapter_Error_Panel_Handle)
        Zanth_ALDL_Monitor_Control(Adapter_Error_Panel_Handle, CLOSE_CONTROL_3, EVENT_COMMIT, nullptr, 0, 0);
    if (Resolution_Message_Panel_Handle)
        Zanth_ALDL_Monitor_Control(Resolution_Message_Panel_Handle, CLOSE_CONTROL_3, EVENT_COMMIT, nullptr, 0, 0);
    ProcessSystemEvents();
}

void Trip_Reset() {
    SetControlValue(Main_Panel_Handle, MAIN_TRIP_WHOLE, "999");
    SetControlValue(Main_Panel_Handle, MAIN_TRIP_HUNDREDTHS, "99");
    ProcessDrawEvents();
    Delay(0.05);
    Trip_Odometer = 0.0;
    SetControlValue(Setup_Panel_Handle, SETUP_TRIP_ODOMETER, 0.0);
    if (Current_Run_Mode != RUN_MODE_PLAYBACK) Trip_Odometer_Live = Trip_Odometer;
    ProcessSystemEvents();
    char whole[16];
    std::snprintf(whole, sizeof whole, "%03i", 0);
    SetControlValue(Main_Panel_Handle, MAIN_TRIP_WHOLE, whole);
    SetControlValue(Main_Panel_Handle, MAIN_TRIP_HUNDREDTHS, "00");
}

// The frame seek of a paused playback. The link thread carries it out (Playback_Seek):
// it plays the log from its start without pacing, counting the frames as a playback counts
// them and showing only the one sought, then pauses there. Seeking by whole frame lengths
// instead would land beside the frame typed in a damaged log, where a frame is short or long,
// a sync is lost or noise lies between frames. The deck stays paused throughout, so no state
// the link thread might act on meanwhile changes hands.
void Frame_Seek() {
    if (Current_Deck_State != DECK_PAUSE || !Show_Deck) return;
    int panel = Main_Panel_Handle;
    SetControlAttribute(panel, MAIN_FRAME_NUMBER, ATTR_TEXT_BOLD, 0);
    SetControlAttribute(panel, MAIN_FRAME_NUMBER, ATTR_TEXT_BGCOLOR, 0xD4D0C8);
    SetControlAttribute(panel, MAIN_FRAME_NUMBER, ATTR_TEXT_BGCOLOR, 0x20A0FF);
    ProcessDrawEvents();
    unsigned asked = 0;
    GetControlValue(panel, MAIN_FRAME_NUMBER, &asked);
    int wanted = asked > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(asked);
    int last = Log_File_Last_Frame_Index;
    // Frames are numbered from 1 and the last one's index counts from 0: the last frame's
    // number is last + 1. (A log of one frame has nothing to seek: 0 is written back.)
    int target = last > 0 ? static_cast<int>(std::min<long long>(wanted, last + 1LL)) : std::min(wanted, last);
    SetControlValue(panel, MAIN_FRAME_NUMBER, target);
    if (last > 0) {
        if (target == 0) {
            target = 1;
            SetControlValue(panel, MAIN_FRAME_NUMBER, target);
        }
        // A jump: the live graph would join frames that are not neighbours.
        Deck_Switch_Graph_Off();
        // (A number entered while a seek is under way comes here nested, and the newer
        // request replaces the older: the link thread takes it once the older has landed.)
        Playback_Seek.Ask(target);
        // Waits for the landing; it also ends when the playback stops, the deck is hidden (no
        // deck step holds a frame then) or the link thread never takes the request.
        double asked_at = Timer();
        while (!Quit_Flag && Current_Run_Mode == RUN_MODE_PLAYBACK && Show_Deck && Playback_Seek.State() != SEEK_NONE) {
            if (Playback_Seek.Untaken(target) && Timer() - asked_at > SEEK_TAKE_LIMIT_S) break;
            Delay(0.01);
            ProcessSystemEvents();
        }
        Playback_Seek.Withdraw(target);
        // Paused from code: a deck the link thread has paused already stays paused.
        if (Current_Run_Mode == RUN_MODE_PLAYBACK) Zanth_ALDL_Monitor_Deck_Force_Pause();
    }
    SetControlAttribute(panel, MAIN_FRAME_NUMBER, ATTR_TEXT_BGCOLOR, 0xFFFFFF);
    ProcessDrawEvents();
}

void Commit_Ring(int value) {
    SetControlValue(Main_Panel_Handle, MAIN_ALDL_MODE_RING, value);
    Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_ALDL_MODE_RING, EVENT_COMMIT, nullptr, 0, 0);
    SetControlAttribute(Main_Panel_Handle, MAIN_ALDL_MODE_RING, ATTR_DIMMED, 1);
    ProcessDrawEvents();
    ProcessSystemEvents();
}

int Cycling_Switch() {
    int v = 0;
    GetControlValue(Main_Panel_Handle, MAIN_MODE_CYCLING, &v);
    return v;
}

void Mode_Cycling() {
    int saved_mode = 0;
    GetControlValue(Main_Panel_Handle, MAIN_ALDL_MODE_RING, &saved_mode);
    ALDL_Mode_Cycling = Cycling_Switch();
    if (ALDL_Mode_Cycling != 1) {
        // Turned off by the user while a cycle runs: it ends after the current wait.
        SetControlAttribute(Main_Panel_Handle, MAIN_MODE_CYCLING, ATTR_DIMMED, 1);
        ProcessDrawEvents();
        return;
    }
    Set_Main_Panel_Dimming(0, 0, 1);
    SetControlAttribute(Main_Panel_Handle, MAIN_MODE_CYCLING, ATTR_DIMMED, 0);
    Dim({17, MAIN_SETUP, MAIN_BLOCKS, MAIN_KNOCKS, MAIN_FLAGS_A, MAIN_FLAGS_B, MAIN_ERROR_CODES, MAIN_VALIDATE, MAIN_GRAPH,
         MAIN_EXIT},
        1);
    SetPanelAttribute(Main_Panel_Handle, ATTR_PANEL_CLOSE_BOX, 0);
    ProcessDrawEvents();
    Main_Panel_Dimming_Hold = 1;
    for (;;) {
        if (Cycling_Switch() == 0 || Quit_Flag) break;
        Commit_Ring(NORM);
        Delay(2.0);
        if (Cycling_Switch() == 0 || Quit_Flag) break;
        Commit_Ring(DMALDL);
        Delay(2.0);
    }
    Commit_Ring(saved_mode);
    Main_Panel_Dimming_Hold = 0;
    Set_Main_Panel_Dimming(0, 0, 2);
    Dim({MAIN_MODE_CYCLING, 17, MAIN_SETUP, MAIN_BLOCKS, MAIN_KNOCKS, MAIN_FLAGS_A, MAIN_FLAGS_B, MAIN_ERROR_CODES,
         MAIN_VALIDATE, MAIN_GRAPH, MAIN_EXIT},
        0);
    SetPanelAttribute(Main_Panel_Handle, ATTR_PANEL_CLOSE_BOX, 1);
    ProcessDrawEvents();
    ProcessSystemEvents();
    ALDL_Mode_Cycling = 0;
}

void Alt_Exit() {
    if (ConfirmPopup("Zanth GT ALDL Monitor - Alt Exit",
                     "This is an alternate method to Exit.\nConfirm to Exit the Zanth GT ALDL Monitor?"))
        Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_EXIT, EVENT_COMMIT, nullptr, 0, 0);
}

} // namespace

bool Main_Panel_Other_Event(int panel, int control, int event, int, int) {
    if (event == EVENT_RIGHT_CLICK && control == MAIN_DATA_BOX) {
        Alt_Exit();
        return true;
    }
    if (event != EVENT_COMMIT) return true;
    switch (control) {
    case MAIN_SETUP: Setup(); break;
    case MAIN_BLOCKS: DisplayPanel(Air_Fuel_Blocks_Panel_Handle); break;
    case MAIN_KNOCKS: DisplayPanel(Knocks_Panel_Handle); break;
    case MAIN_FLAGS_A: Flags(Flags_A_Panel_Handle, 25, Flags_A_Latch, Flags_A_No_Blink, 41, 40, 42); break;
    case MAIN_FLAGS_B: Flags(Flags_B_Panel_Handle, 19, Flags_B_Latch, Flags_B_No_Blink, 31, 30, 32); break;
    case MAIN_ERROR_CODES: Error_Codes(); break;
    case MAIN_FEATURES:
        if (Features_Panel_Handle == 0) {
            Load_Main_File_Panel(Features_Panel_Handle, 10);
            Features_Control(Features_Panel_Handle, 2, EVENT_COMMIT, nullptr, 0, 0);
        }
        DisplayPanel(Features_Panel_Handle);
        break;
    case MAIN_GRAPH: Graph(); break;
    case MAIN_HELP: Help(); break;
    case MAIN_ABOUT: DisplayPanel(Load_Main_File_Panel(About_Panel_Handle, 1)); break;
    case MAIN_VALIDATE: Validate(1); break;
    case MAIN_ANALYZE:
        Analyze();
        break;
    case MAIN_EXIT: Exit(); break;
    case MAIN_TRIP_RESET: Trip_Reset(); break;
    case MAIN_FRAME_NUMBER: Frame_Seek(); break;
    case MAIN_MODE_CYCLING: Mode_Cycling(); break;
    default: break;
    }
    ProcessDrawEvents();
    (void)panel;
    return true;
}
