// The program: start-up, the user-interface thread's polling loop, and shutdown.
#include "app/program.h"

#include "app/air_fuel_blocks.h"
#include "app/apply_setup.h"
#include "app/flag_panels.h"
#include "app/frame_display.h"
#include "app/frame_logger.h"
#include "app/graph_cursors.h"
#include "app/graph_panel.h"
#include "app/log_files.h"
#include "app/main_panel_dimming.h"
#include "app/marks.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/run_control.h"
#include "app/setup_configuration.h"
#include "app/trip_computer.h"
#include "app/windows_system.h"
#include "app/zanth_aldl_monitor.h"
#include "link/adapter_port.h"
#include "link/command_channel.h"
#include "link/comms_thread.h"
#include "link/ecm_loader.h"
#include "link/error_codes.h"
#include "link/flag_notes.h"
#include "platform/rs232/rs232.h"
#include "platform/system/system.h"
#include "platform/threads/threads.h"
#include "platform/toolbox/toolbox.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "tools/o2_sensor_table.h"
#include "tools/screen_resolution.h"
#include "tools/tps_setup.h"

#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <initializer_list>
#include <string>
#include <thread>

std::atomic<int> Quit_Flag{0};
std::atomic<int> Main_Panel_Dimming_Hold{0};

namespace {

// Setup panel
constexpr int SETUP_COM_PORT_RING = 4;
constexpr int SETUP_FUEL_LEVEL = 22;
constexpr int SETUP_EFFICIENCY_AVERAGE = 25;
constexpr int SETUP_ODOMETER = 28;
constexpr int SETUP_TRIP_ODOMETER = 30;
// Graph panel
constexpr int GRAPH_ZOOM_STYLE = 40;
// About panel
constexpr int ABOUT_TIMER = 51;
// Error codes panel
constexpr int ERROR_CODES_CLOSE = 42;

// How long the shutdown waits for the error codes panel to close itself.
constexpr double ERROR_CODES_CLOSE_LIMIT_S = 15.0;
// Longest sleep of the frame wait between two passes over the user's events.
constexpr double FRAME_WAIT_EVENT_PASS_S = 0.02;
// How often the shutdown tries again when the thread pool refuses to go.
constexpr int POOL_DISCARD_TRIES = 3;
// How long an exit() that came before the shutdown waits for the shutdown it runs.
constexpr double EXIT_SHUTDOWN_LIMIT_S = 20.0;

// What start-up reached, so the shutdown writes only what it read: settings from a setup
// panel that was never filled would overwrite the user's file with defaults.
struct Startup_State {
    bool setup_read = false;
    bool blocks_readable = false; // the block file was read, or there was none
    int saved_size_status = -1;
    bool view_started = false;
    bool runtime_failed = false; // the view could not start: main returns -1 at once
};

// The run the exit-time shutdown finishes: set from the start-up to the end of the shutdown.
Startup_State run_state;
Program_Options run_options;
std::once_flag exit_hook_once;

// How far the shutdown has gone, so that it runs once. Qt may end the process with exit() from
// inside the shutdown's own event processing (the error codes panel's close, the link thread's
// stop); the shutdown that then runs during the exit takes over from the step where the frozen
// one stopped, instead of starting a second one over it.
enum Shutdown_Stage : int {
    SHUTDOWN_NOT_OWED,   // before the start-up, and after a start whose view failed
    SHUTDOWN_OWED,       // start-up and polling loop: the whole shutdown is still to run
    SHUTDOWN_ERROR_CODES, // the error codes panel's close and its wait (events processed)
    SHUTDOWN_LINK,       // the link thread's stop (events processed)
    SHUTDOWN_FILES,      // from the setup file's save to the last panel's discard (no events)
    SHUTDOWN_LAST,       // the display mode's restore and the view's stop: nothing left to finish
    SHUTDOWN_DONE,
};
std::atomic<int> shutdown_stage{SHUTDOWN_NOT_OWED};

// Begins a step of the shutdown; false when the run it takes over (from `resume_stage`) had
// gone past it already.
bool Begin_Shutdown_Step(int stage, int resume_stage) {
    if (stage < resume_stage) return false;
    shutdown_stage = stage;
    return true;
}

// A signal (or another request to end) does what the Exit control does: the polling loop and
// every loop that waits on the user see Quit_Flag, and an error-code reading stops. A throttle
// sensor procedure under way is aborted, so its unfinished measurement never reaches the setup.
void On_End_Request() {
    Error_Code_Reading_Stop = 1;
    TPS_Abort_Flag = 1;
    Quit_Flag = 1;
}

int Load_Into(std::atomic<int>& handle, const char* file, int resource_id) {
    int h = LoadPanelEx(0, file, resource_id, nullptr);
    if (h <= 0) {
        std::fprintf(stderr, "ERROR: %s %s() Line %i: Failed to load panel %i of %s: %s\n", __FILE__, "main", __LINE__,
                     resource_id, file, Ui_Last_Error_Detail().c_str());
        return -1;
    }
    handle = h;
    return 0;
}

void Dim_Main(std::initializer_list<int> controls, int dimmed) {
    for (int c : controls) SetControlAttribute(Main_Panel_Handle, c, ATTR_DIMMED, dimmed);
}

void Prepare_Graph() {
    int graph = Graph_Panel_Handle;
    SetControlAttribute(graph, GRAPH_CHART, ATTR_GRAPH_1146, 0);
    int zoom = 1;
    GetControlValue(graph, GRAPH_ZOOM_STYLE, &zoom);
    if (zoom == 4) {
        SetControlAttribute(graph, GRAPH_CHART, ATTR_ENABLE_ZOOM_AND_PAN, 0);
    } else {
        SetControlAttribute(graph, GRAPH_CHART, ATTR_ENABLE_ZOOM_AND_PAN, 1);
        SetControlAttribute(graph, GRAPH_CHART, ATTR_ZOOM_STYLE, zoom);
    }
    SetControlAttribute(graph, GRAPH_CHART, ATTR_PLOT_BGCOLOR, 0x101010);
    SetControlAttribute(graph, GRAPH_CHART, ATTR_BACKCOLOR, 0x000000);
    Graph_Cursors_Follow_Controls();
    Graph_Midscale_Line_Follow_Switch();
}

// The frame on show is Last_Displayed_Frame's buffer as it was when taken: its sequence then.
// The link thread fills the two buffers in turn, so the buffer alone does not tell a new frame
// from the one on show: while the user-interface thread is held up (a frame seek waits inside
// its callback), an even number of frames puts the newest into the buffer of the one on show.
uint32_t displayed_sequence = 0;

bool Latest_Frame_On_Show() {
    ALDL_Frame* latest = Latest_Frame.load(std::memory_order_acquire);
    if (latest != Last_Displayed_Frame.load()) return false;
    return !latest || latest->sequence.load(std::memory_order_acquire) == displayed_sequence;
}

// Start-up steps 3 to 23; false when a panel or the thread pool failed (then the shutdown runs).
bool Start_Up(int& argc, char** argv, const Program_Options& options, Startup_State& st) {
    if (Load_Into(Resolution_Message_Panel_Handle, MAIN_UIR_FILE, 4) < 0) return false;
    st.saved_size_status = Screen_Resoultion_Get(&Saved_Screen_Width, &Saved_Screen_Height);
    if (options.start_view) {
        if (options.start_view(argc, argv) == 0) {
            std::fprintf(stderr, "ERROR: %s %s() Line %i: Failed to start the user interface: %s\n", __FILE__, "main",
                         __LINE__, Ui_Last_Error_Detail().c_str());
            st.runtime_failed = true;
            return false;
        }
        st.view_started = true;
    } else {
        Ui_Init();
    }
    // Every number in the files is written and read with a point, whatever the desktop's
    // language (the toolkit takes the environment's locale when it starts).
    std::setlocale(LC_NUMERIC, "C");
    int pool = 0;
    int status = CmtNewThreadPool(2, &pool);
    if (status < 0) {
        Report_Cmt_Error("main", __LINE__, "Creating Thread Pool", status);
        return false;
    }
    Thread_Pool_Handle = pool;
    Create_Adapter_Command_Channel();

    if (Load_Into(Main_Panel_Handle, MAIN_UIR_FILE, 11) < 0) return false;
    Dim_Main({13, 17, 14, 15, 16, 18, 19, 20, 21, 22, 23, 25, 8, 30, 32, 33, 34, 12}, 1);
    ProgressBar_ConvertFromSlide(Main_Panel_Handle, MAIN_PROGRESS_BAR);
    ProgressBar_SetPercentage(Main_Panel_Handle, MAIN_PROGRESS_BAR, 0.0, "");
    DeleteGraphPlot(Main_Panel_Handle, MAIN_MARK_STRIP, -1, REDRAW_IMMEDIATE);
    SetStdioWindowPosition(550, 10);
    SetStdioWindowSize(200, 1400);

    if (Setup_Panel_Handle == 0) {
        if (Load_Into(Setup_Panel_Handle, MAIN_UIR_FILE, 24) < 0) return false;
        ClearListControl(Setup_Panel_Handle, SETUP_COM_PORT_RING);
        for (int i = 1; i <= 255; ++i) {
            char label[16];
            std::snprintf(label, sizeof label, "COM %i", i);
            InsertListItem(Setup_Panel_Handle, SETUP_COM_PORT_RING, i - 1, label, i);
        }
    }
    O2Sensor_Init(Display_Units);
    if (Load_Into(Air_Fuel_Blocks_Panel_Handle, MAIN_UIR_FILE, 2) < 0) return false;
    long size = 0;
    bool block_file_there = FileExists(AIR_FUEL_BLOCK_FILE, &size) == 1;
    st.blocks_readable = Load_Air_Fuel_Mixture_Blocks() == 0 || !block_file_there;
    if (Load_Into(Flags_A_Panel_Handle, MAIN_UIR_FILE, 25) < 0) return false;
    if (Load_Into(Flags_B_Panel_Handle, MAIN_UIR_FILE, 19) < 0) return false;
    if (Load_Into(Knocks_Panel_Handle, MAIN_UIR_FILE, 17) < 0) return false;
    if (Load_Into(Graph_Panel_Handle, MAIN_UIR_FILE, 14) < 0) return false;
    Prepare_Graph();
    if (Load_Into(Comment_Panel_Handle, MAIN_UIR_FILE, 6) < 0) return false;
    Deck_Panel_Handle = LoadPanelEx(0, DECK_UIR_FILE, 1, nullptr);
    SetPanelAttribute(Deck_Panel_Handle, ATTR_PANEL_CLOSE_BOX, 0);

    // An existing setup file that could not be read is never replaced by defaults at exit.
    bool setup_file_absent = FileExists(SETUP_CONFIGURATION_FILE, &size) == 0;
    st.setup_read = Load_Setup_Configuration() == 0 || setup_file_absent;
    Apply_Setup_Configuration(1);
    Build_Gear_RPM_Table();
    Clear_Data_Text_Box();
    // Until the first frame the gauges rest at their idle values, in Metric as in Imperial: each
    // at the default of its scale (the coolant at -40, the others at 0), never at full scale.
    if (Display_Units == UNITS_METRIC)
        for (int gauge : {29, 41, 38, 113, 116}) // speed, coolant, pressure, manifold pressure, intake air
            DefaultControl(Main_Panel_Handle, gauge);
    DisplayPanel(Main_Panel_Handle);

    if (About_Panel_Handle == 0) {
        int about = LoadPanel(0, MAIN_UIR_FILE, 1);
        if (about <= 0) return false;
        About_Panel_Handle = about;
    }
    DisplayPanel(About_Panel_Handle);
    SetControlAttribute(About_Panel_Handle, ABOUT_TIMER, ATTR_ENABLED, 1);
    while (About_Panel_Handle != 0 && !Quit_Flag) {
        ProcessSystemEvents();
        Delay(0.05);
    }

    bool port_open = Open_Comm_Port() == 0;
    if (!port_open)
        std::fprintf(stderr, "ERROR: %s %s() Line %i: COM %i: %s %s\n", __FILE__, "main", __LINE__,
                     static_cast<int>(Comm_Port_Number), Com_Error_Text(COM_ERR_OPEN_FAILED), Com_Last_Error_Detail().c_str());
    Set_Link_LEDs(port_open ? 0xFFFF00 : 0xFF0000);
    ProcessDrawEvents();
    Comms_Thread_Start();
    Main_Panel_Dimming_Hold = 1;
    bool adapter_found = false;
    if (Quit_Flag) {
        // Asked to end during the splash: no adapter check, the shutdown follows at once.
    } else if (port_open) {
        char expected[51] = "", received[51] = "";
        adapter_found = Identify_ALDL_Adapter(1, expected, received) == 0;
        if (!adapter_found && !Quit_Flag) Show_Adapter_Error(expected, received);
    } else {
        Set_Link_LEDs(0xFF0000);
        Show_Adapter_Error("<N/A>\n", "<N/A>\n");
    }
    Main_Panel_Dimming_Hold = 0;
    // Asked to end meanwhile: the ECM's mode is left as it is.
    if (adapter_found && !Quit_Flag) {
        ComWrt(Comm_Port_Number, "MODE_MONITOR\n", 13);
        Delay(0.055);
        Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_ALDL_MODE_RING, EVENT_LEFT_CLICK, nullptr, 0, 0);
        SetControlValue(Main_Panel_Handle, MAIN_ALDL_MODE_RING, 0);
        Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_ALDL_MODE_RING, EVENT_COMMIT, nullptr, 0, 0);
    }
    Reset_Main_Panel_Indicators();
    Dim_Main({17, 32, 33, 34, 23, 10}, 0);
    Apply_Show_Deck_Switch(); // Loop Playback is offered only with the deck hidden
    ProcessDrawEvents();
    Apply_Setup_Configuration(2);
    Dim_Main({18}, 0);
    ProcessDrawEvents();
    return true;
}

// The polling loop of the user-interface thread, until Quit_Flag.
void Polling_Loop() {
    Frame_Logger_Reset();
    while (!Quit_Flag) {
        if (Current_Run_Mode == RUN_MODE_STOPPED) {
            SetControlValue(Main_Panel_Handle, MAIN_FRAME_LED, 0);
            ProcessDrawEvents();
            ProcessSystemEvents();
            Delay(Flag_Blink_Wait(0.05));
            End_Flag_Blink_If_Due();
            // Only while still stopped: a run the events just served started (runs start on
            // this thread only) counts its frames from there, and the link thread may have
            // counted its first one already (a playback reads it unpaced).
            if (Current_Run_Mode == RUN_MODE_STOPPED) {
                Frame_Logger_Reset();
                Frame_Counter = 0;
                Clear_Rally_Carry_Flag();
            }
            continue;
        }
        SetControlValue(Main_Panel_Handle, MAIN_FRAME_LED, 0);
        bool aborted = false;
        while (Latest_Frame_On_Show()) {
            // Frames queued for the log are written as they come, whatever the display does.
            int mode = Current_Run_Mode;
            if (mode == RUN_MODE_RECORDING || mode == RUN_MODE_CAPTURING) Log_Queued_Frames();
            ProcessSystemEvents();
            // Sleeps until the link thread publishes a frame, waking every few milliseconds for
            // the user's events: a new frame is taken at once without a thousand wake-ups a second.
            // A flag blink in progress wakes it when its dark moment is over.
            Wait_For_New_Frame(Last_Displayed_Frame.load(), Flag_Blink_Wait(FRAME_WAIT_EVENT_PASS_S));
            End_Flag_Blink_If_Due();
            if (Stream_Abort || Quit_Flag) {
                aborted = true;
                break;
            }
        }
        if (aborted) continue;
        ALDL_Frame* frame = Latest_Frame.load(std::memory_order_acquire);
        Last_Displayed_Frame = frame;
        displayed_sequence = frame ? frame->sequence.load(std::memory_order_acquire) : 0;
        ALDL_Frame_Copy copy{};
        // A copy of a newer frame than the sequence noted is not shown: the newer one comes next.
        bool whole = Copy_ALDL_Frame(frame, &copy) &&
                     frame->sequence.load(std::memory_order_acquire) == displayed_sequence;
        int frame_number = Frame_Counter;
        SetControlValue(Main_Panel_Handle, MAIN_FRAME_LED, 1);
        int mode = Current_Run_Mode;
        if (mode == RUN_MODE_RECORDING || mode == RUN_MODE_CAPTURING) {
            Log_Queued_Frames();
            if (mode == RUN_MODE_CAPTURING) continue;
        }
        if (whole) Display_Frame(copy.word, copy.word_count, frame_number);
        ProcessDrawEvents();
        ProcessSystemEvents();
    }
}

void Discard(std::atomic<int>& handle) {
    if (handle == 0) return;
    HidePanel(handle);
    DiscardPanel(handle);
    handle = 0;
}

// The error codes panel's close, as far as a run stopped inside it left it undone: the reading
// and the close's own events are gone with the frozen thread, but the adapter still goes back
// to the bit stream when the close had not yet put it back, and the panel is discarded.
void Finish_Error_Codes_Close() {
    Error_Code_Reading_Stop = 1;
    if (Comm_Port_Open && Error_Code_Mode_Requested) {
        SetComTime(Comm_Port_Number, 5.0);
        Set_Adapter_Get_Mode(MODE_GET_ALDL_DATA);
        Error_Code_Mode_Requested = 0;
    }
    Discard(Error_Codes_Panel_Handle);
}

// The shutdown. `resume_stage` is SHUTDOWN_OWED for a whole one; during an exit() that came
// from inside a shutdown on the user-interface thread, the stage that one had reached: the
// steps before it are done, the error codes panel's close is finished without its events,
// and the link thread's stop is made again (it may have stopped before the thread ended).
// `at_exit`: no user-interface thread runs any more, so nothing is waited for from it.
int Shut_Down(int status, const Startup_State& st, const Program_Options& options, int resume_stage, bool at_exit) {
    if (resume_stage >= SHUTDOWN_LAST) return status;
    for (int attempt = 0; attempt < POOL_DISCARD_TRIES; ++attempt) {
        if (attempt > 0) resume_stage = SHUTDOWN_OWED; // a failed pool discard starts the sequence over
        if (resume_stage == SHUTDOWN_ERROR_CODES) {
            Finish_Error_Codes_Close();
        } else if (Begin_Shutdown_Step(SHUTDOWN_ERROR_CODES, resume_stage) && Error_Codes_Panel_Handle != 0) {
            Zanth_ALDL_Monitor_Control(Error_Codes_Panel_Handle, ERROR_CODES_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
            double start = Timer();
            while (!at_exit && Error_Codes_Panel_Handle != 0 && Timer() - start < ERROR_CODES_CLOSE_LIMIT_S) {
                Delay(0.5);
                ProcessSystemEvents();
            }
            Discard(Error_Codes_Panel_Handle);
            Delay(1.0);
        }
        if (Begin_Shutdown_Step(SHUTDOWN_LINK, resume_stage) && Comms_Thread_Running) Comms_Thread_Stop();
        Begin_Shutdown_Step(SHUTDOWN_FILES, resume_stage);
        {
            // A recording the program ends in (Exit, the alternate exit's Yes, a signal, the
            // display gone) keeps every frame the link thread finished: those queued while the
            // user-interface thread was held up (the question open) go into the log before it
            // closes, and a comment being typed is written as Stop writes it.
            int mode = Current_Run_Mode;
            if (mode == RUN_MODE_RECORDING || mode == RUN_MODE_CAPTURING) {
                Log_All_Queued_Frames();
                if (Finish_Mark_Requests(Mark_File_Stream) != 0)
                    Show_Mark_File_Write_Failure(__FILE__, "Shut_Down", __LINE__);
            }
        }
        if (Last_Run_Mode == RUN_MODE_PLAYBACK) {
            Odometer = Odometer_Live;
            Trip_Odometer = Trip_Odometer_Live;
            Fuel_Level = Fuel_Level_Live;
            Restore_Fuel_Efficiency_State();
        }
        if (st.setup_read) {
            SetControlValue(Setup_Panel_Handle, SETUP_ODOMETER, Odometer);
            SetControlValue(Setup_Panel_Handle, SETUP_TRIP_ODOMETER, Trip_Odometer);
            SetControlValue(Setup_Panel_Handle, SETUP_FUEL_LEVEL, Fuel_Level);
            SetControlValue(Setup_Panel_Handle, SETUP_EFFICIENCY_AVERAGE, Fuel_Efficiency_Average);
            Save_Setup_Configuration();
        }
        Free_Flag_Notes();
        Close_Comm_Port();
        {
            std::lock_guard<std::recursive_mutex> lock(Log_File_Mutex);
            if (FILE* f = Log_File_Stream.exchange(nullptr)) std::fclose(f);
        }
        if (FILE* f = Mark_File_Stream.exchange(nullptr)) std::fclose(f);
        if (Thread_Pool_Handle != 0) {
            int s = CmtDiscardThreadPool(Thread_Pool_Handle);
            if (s < 0) {
                Report_Cmt_Error("main", __LINE__, "Discarding Thread Pool", s);
                status = -1;
                continue;
            }
            Thread_Pool_Handle = 0;
        }
        break;
    }
    Discard_Adapter_Command_Channel();
    Unload_ECM_DLL();
    for (std::atomic<int>* h : {&O2Sensor_Panel_Handle, &Deck_Panel_Handle, &Comment_Panel_Handle, &Graph_Panel_Handle,
                                &Flags_B_Panel_Handle, &Flags_A_Panel_Handle, &Knocks_Panel_Handle})
        Discard(*h);
    if (Air_Fuel_Blocks_Panel_Handle != 0) {
        if (st.blocks_readable && Save_Air_Fuel_Mixture_Blocks() != 0) Delay(2.0);
        Discard(Air_Fuel_Blocks_Panel_Handle);
    }
    for (std::atomic<int>* h : {&Setup_Panel_Handle, &Resolution_Message_Panel_Handle, &Main_Panel_Handle}) Discard(*h);
    Begin_Shutdown_Step(SHUTDOWN_LAST, resume_stage);
    if (st.saved_size_status == 0) Restore_Screen_Resolution();
    if (st.view_started && options.stop_view) options.stop_view();
    return status;
}

// Qt's X11 platform ends the process with exit() when its display goes away. The shutdown
// then runs here, before the static objects are destroyed, so the link thread is stopped and
// the files are written as usual (and no destructor waits for a thread nobody stops). The
// view is not called again. The exiting thread's thread-local objects are already gone, so
// the shutdown runs on a thread of its own while the exiting thread waits. When the exit came
// from inside the shutdown, that shutdown (frozen on the exiting thread) is finished from
// where it stopped.
void Shut_Down_At_Exit() {
    const int stage = shutdown_stage.load();
    if (stage == SHUTDOWN_NOT_OWED || stage == SHUTDOWN_DONE) return;
    if (!Ui_On_User_Interface_Thread()) {
        std::fprintf(stderr, "ERROR: %s %s() Line %i: The program is ending from another thread; no shutdown\n",
                     __FILE__, "Shut_Down_At_Exit", __LINE__);
        return;
    }
    if (stage == SHUTDOWN_OWED)
        std::fprintf(stderr, "ERROR: %s %s() Line %i: The user interface ended the program; shutting down\n",
                     __FILE__, "Shut_Down_At_Exit", __LINE__);
    else
        std::fprintf(stderr,
                     "ERROR: %s %s() Line %i: The user interface ended the program during its shutdown; finishing "
                     "the shutdown\n",
                     __FILE__, "Shut_Down_At_Exit", __LINE__);
    Ui_Forget_View();
    Program_Options headless = run_options;
    headless.stop_view = nullptr;
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread shutdown([&] {
        Ui_Init();
        Quit_Flag = 1;
        Shut_Down(0, run_state, headless, stage, true);
        shutdown_stage = SHUTDOWN_DONE;
        done.set_value();
    });
    if (finished.wait_for(std::chrono::duration<double>(EXIT_SHUTDOWN_LIMIT_S)) != std::future_status::ready) {
        std::fprintf(stderr, "ERROR: %s %s() Line %i: The shutdown did not end within %.0f seconds\n", __FILE__,
                     "Shut_Down_At_Exit", __LINE__, EXIT_SHUTDOWN_LIMIT_S);
        std::fflush(nullptr);
        std::_Exit(1);
    }
    shutdown.join();
}

} // namespace

int Program_Main(int argc, char** argv, const Program_Options& options) {
    // A write past a file size limit fails as on a full disk instead of ending the program.
    Ignore_File_Size_Limit_Signal();
    // The program counts itself under the name it runs as: "Zanth_ALDL_Monitor", or the name
    // of a link it was started through, so a copy run under a name of its own is a second copy
    // only of copies of that name.
    const std::string image_name = options.image_name ? options.image_name : Own_Image_Name();
    int count = Windows_System_Number_Of_Image_Instances_In_Process_Table(image_name.c_str());
    if (count > 1) {
        StartPCSound(500);
        Delay(0.25);
        StopPCSound();
        std::fputs("ERROR: The Zanth_ALDL_Monitor is already running, \n       check background tasks and all "
                   "minimized windows.\n",
                   stderr);
        std::fputs("Press <Enter> to exit > ", stderr);
        char line[10];
        if (!std::fgets(line, sizeof line, stdin)) line[0] = '\0';
        return 0;
    }
    Quit_Flag = 0;
    Ui_Set_End_Handler(On_End_Request);
    Ui_Catch_End_Signals();
    Register_Callbacks();
    // Registered after the model and the other static objects exist, so it runs before
    // they are destroyed.
    std::call_once(exit_hook_once, [] { std::atexit(Shut_Down_At_Exit); });
    run_state = Startup_State{};
    run_options = options;
    shutdown_stage = SHUTDOWN_OWED;
    int status = 0;
    if (Start_Up(argc, argv, options, run_state)) {
        Polling_Loop();
    } else if (run_state.runtime_failed) {
        shutdown_stage = SHUTDOWN_NOT_OWED;
        return -1;
    } else {
        status = -1;
    }
    status = Shut_Down(status, run_state, options, SHUTDOWN_OWED, false);
    shutdown_stage = SHUTDOWN_DONE;
    return status;
}
