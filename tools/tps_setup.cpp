// Throttle position sensor setup: the TPS Setup panel and its guided procedure.
#include "tools/tps_setup.h"

#include "app/diagnostic_mode.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/program.h"
#include "app/run_control.h"
#include "app/setup_configuration.h"
#include "app/zanth_aldl_monitor.h"
#include "link/adapter_port.h"
#include "link/comms_thread.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <cstdio>

using namespace tps_controls;

int TPS_Abort_Flag = 0;
int TPS_Next_Flag = 0;
double TPS_Idle_Volts = 0.0;
double TPS_WOT_Volts = 0.0;
double TPS_Settle_Seconds = 4.5;

namespace {

constexpr int TPS_SETUP_RESOURCE = 26;
constexpr int MAIN_MONITOR = 14;
constexpr int SETUP_REINIT = 3;

const char* const INTRODUCTION =
    "This procedure is used to help set the TPS position limit voltages into this GUI.\n"
    "This is not a TPS Calibration procedure.\n\n"
    "NOTE: The Analog to Digital Converter (ADC) in the ECU only has 8-bits of\n"
    "resolution, therefore, the voltages interpreted by the ECU may vary +/-20mV\n"
    "compared to the voltage measured at the TPS with a typical Digital Multi-Meter\n"
    "(DMM).\n\n"
    "1. Insure the ALDL Adapter is connected to the Zanth ALDL Connector.\n"
    "2. Insure the Ignition is On (DO NOT Start the car).\n"
    "3. Click on 'Begin' below and follow the following steps.\n"
    "   Click on 'Abort' at any time to abort this procedure if it has begun.\n"
    "   Click on 'Ok' to exit this utility.\n";

const char* const COMMS_FAILED =
    "ERROR: Comms failed to Initialize.\n"
    "1. Insure the ALDL Adapter is connected between the PC and \n"
    "   the ALDL Connector on the Zanth.\n"
    "2. Insure the Ignition is On.\n"
    "3. Re-launch the Zanth GT ALDL Monitor GUI.\n"
    "4. Insure the Comms Ready LED on the Main GUI panel is Green.\n"
    "5. Re-try this procedure.";

// A run in progress would be ended by the procedure's own Monitor and Stop.
const char* const RUN_IN_PROGRESS =
    "\nERROR: A run (Monitoring, Recording, Capturing or Playback) is in progress.\n"
    "Click on 'Stop' on the Main GUI panel first, then click on 'Begin' again.\n";

// A reading taken without fresh ALDL data would be a stale count, not the pedal's position.
const char* const NO_ALDL_DATA =
    "\nERROR: No ALDL Data came from the ECM in ALDL Mode, so the TPS Voltage is not known.\n"
    "Insure the Ignition is On (DO NOT Start the car).\n\n";

const char* const MODE_NOT_RESTORED =
    "   The ALDL Mode could not be restored: choose it again on the Main GUI panel.\n";

int Panel() { return TPS_Setup_Panel_Handle; }

// Appends to the instructions and scrolls them to their end, where the step to take is.
void Append(const char* text) {
    AppendTextBoxText(Panel(), TEXT, text);
    int lines = 0;
    GetTextBoxLineCount(Panel(), TEXT, &lines);
    SetControlAttribute(Panel(), TEXT, ATTR_FIRST_VISIBLE_LINE, lines > 0 ? lines - 1 : 0);
}

void Append_Volts(const char* format, double volts) {
    char line[256];
    std::snprintf(line, sizeof line, format, volts);
    Append(line);
}

void Dim(int control, int dimmed) { SetControlAttribute(Panel(), control, ATTR_DIMMED, dimmed); }

void Draw() { ProcessDrawEvents(); }

void Press_Main(int control, int event = EVENT_COMMIT) {
    Zanth_ALDL_Monitor_Control(Main_Panel_Handle, control, event, nullptr, 0, 0);
}

// The ALDL mode ring set and committed as a user chooses a mode (the click first clears the
// ring's temporary items).
void Choose_ALDL_Mode(int mode) {
    Press_Main(MAIN_ALDL_MODE_RING, EVENT_LEFT_CLICK);
    SetControlValue(Main_Panel_Handle, MAIN_ALDL_MODE_RING, mode);
    Press_Main(MAIN_ALDL_MODE_RING);
}

// A failure that ends the procedure as an aborted one.
void Fail() {
    Dim(ABORT, 1);
    TPS_Abort_Flag = 1;
    ProcessSystemEvents();
}

// Lets the sensor settle, then reads its voltage into *volts; false (with the reason shown)
// when no fresh Test frame of ALDL mode came meanwhile.
bool Measure(double* volts) {
    Append("   Wait for TPS Voltage to settle in the ALDL Data.\n");
    Draw();
    int frames_before = Frame_Counter;
    Delay(TPS_Settle_Seconds);
    bool fresh = ALDL_Mode_Confirmed == 1 && Current_ALDL_Mode == DMALDL && Frame_Counter != frames_before &&
                 Latest_Frame_Word_Count > 8;
    if (!fresh) {
        Append(NO_ALDL_DATA);
        Fail();
        return false;
    }
    *volts = TPS_Volts_Of_Count(Latest_TPS_Raw);
    Append_Volts("   TPS Voltage is %5.3lf V\n", *volts);
    return true;
}

// Steps 3 to 12 of the procedure; it ends early on Abort or a failure (TPS_Abort_Flag is then 1).
void Measure_Both_Positions() {
    if (Comm_Port_Open == 0) {
        Append("   Comms not Initialized. Wait: (Re)Initializing Comms.\n");
        Draw();
        Zanth_ALDL_Monitor_Control(Setup_Panel_Handle, SETUP_REINIT, EVENT_COMMIT, nullptr, 0, 0);
    }
    if (Comm_Port_Open == 0) {
        MessagePopup("Zanth GT ALDL Monitor - TPS", COMMS_FAILED);
        Fail();
        return;
    }
    Append("   Wait a few seconds while ALDL Mode is entered.\n");
    Draw();
    if (TPS_Abort_Flag) return;
    Press_Main(MAIN_ALDL_MODE_RING, EVENT_LEFT_CLICK);
    SetControlValue(Main_Panel_Handle, MAIN_ALDL_MODE_RING, DMALDL);
    if (TPS_Abort_Flag) return;
    Press_Main(MAIN_ALDL_MODE_RING);
    if (TPS_Abort_Flag) return;
    Press_Main(MAIN_MONITOR);
    SetControlAttribute(Main_Panel_Handle, MAIN_STOP, ATTR_DIMMED, 1);
    Draw();
    if (TPS_Abort_Flag) return;

    Append("4. Insure the Throttle Pedal is completely released.\n");
    if (TPS_Setup_Wait_For_Next() == 1) return;
    if (!Measure(&TPS_Idle_Volts)) return;
    if (!TPS_Idle_In_Specification(TPS_Idle_Volts)) {
        Append_Volts("\nERROR: %5.3lfV from the TPS at Idle (IDLE) is out of specification.\n"
                     "0.500V to 0.600V is within specification for IDLE, but up to 0.900V is allowed.\n\n",
                     TPS_Idle_Volts);
        Fail();
        return;
    }
    Append("5. Press and hold the Throttle Pedal completely to the floor.\n");
    if (TPS_Setup_Wait_For_Next() == 1) return;
    if (!Measure(&TPS_WOT_Volts)) return;
    if (!TPS_WOT_In_Specification(TPS_WOT_Volts)) {
        Append_Volts("\nERROR: %5.3lfV from the TPS at Wide Open Throttle (WOT) is out of\n"
                     "specification.  Over 3.800V is within specification for WOT.\n\n",
                     TPS_WOT_Volts);
        Fail();
        return;
    }
    Append("6. Release the Throttle Pedal completely.\n");
    TPS_Setup_Wait_For_Next();
}

// Stop, and the ALDL mode the user had before Begin (one of the four modes).
void Restore_ALDL_Mode(int saved_mode) {
    Press_Main(MAIN_STOP);
    Choose_ALDL_Mode(saved_mode);
    if (ALDL_Mode_Confirmed != 1) Append(MODE_NOT_RESTORED);
}

void Finish(int saved_mode) {
    if (TPS_Abort_Flag == 0) {
        Append("   Wait a few seconds while the ALDL Mode is restored.\n");
        Draw();
        ProcessSystemEvents();
    }
    if (TPS_Abort_Flag == 0) {
        Restore_ALDL_Mode(saved_mode);
        SetControlValue(Setup_Panel_Handle, Setup_Control::TPS_0_VOLTS, TPS_Idle_Volts);
        SetControlValue(Setup_Panel_Handle, Setup_Control::TPS_100_VOLTS, TPS_WOT_Volts);
        Append("\nThe Setup now has the TPS 0% and 100% Position parameters set to match the TPS\nfor this vehicle.\n");
    } else {
        Append("Aborting:  Wait a few seconds while the ALDL Mode is restored.\n");
        Draw();
        Restore_ALDL_Mode(saved_mode);
        Append("   If the Throttle Pedal is pressed, release it now.\n");
        Append("\nProcedure Aborted: The TPS 0% and 100% Position parameters have NOT been\nchanged in the Setup.\n");
    }
    Append("\nClick 'Begin' to try again or 'Ok' to exit this utility.\n");
    Dim(BEGIN, 0);
    Dim(ABORT, 1);
    Dim(NEXT, 1);
    Dim(OK, 0);
    Draw();
}

void Begin() {
    if (Current_Run_Mode != RUN_MODE_STOPPED) {
        Append(RUN_IN_PROGRESS);
        Draw();
        return;
    }
    Dim(BEGIN, 1);
    Dim(ABORT, 0);
    Dim(OK, 1);
    // The mode to come back to: the ring's, unless it shows a temporary item ("Wait", "Retry",
    // "Ignition Off"); then the mode the adapter last acknowledged.
    int saved_mode = NORM;
    GetControlValue(Main_Panel_Handle, MAIN_ALDL_MODE_RING, &saved_mode);
    if (saved_mode < NORM || saved_mode > DMDIAG) saved_mode = Current_ALDL_Mode;
    if (saved_mode < NORM || saved_mode > DMDIAG) saved_mode = NORM;
    ResetTextBox(Panel(), TEXT, "");
    Append(INTRODUCTION);
    TPS_Next_Flag = 0;
    TPS_Abort_Flag = 0;
    ProcessSystemEvents();
    Measure_Both_Positions();
    Finish(saved_mode);
}

} // namespace

double TPS_Volts_Of_Count(int count) { return (count - 43) * TPS_Volts_Per_Count + 0.85; }

bool TPS_Idle_In_Specification(double volts) { return volts >= 0.500 && volts <= 0.900; }

bool TPS_WOT_In_Specification(double volts) { return volts > 3.800; }

int TPS_Set_Limits() {
    if (TPS_Setup_Panel_Handle == 0) {
        int panel = LoadPanelEx(0, MAIN_UIR_FILE, TPS_SETUP_RESOURCE, nullptr);
        if (panel <= 0) return 0;
        TPS_Setup_Panel_Handle = panel;
        Append(INTRODUCTION);
    }
    DisplayPanel(TPS_Setup_Panel_Handle);
    return 0;
}

int TPS_Setup_Wait_For_Next() {
    TPS_Next_Flag = 0;
    Dim(NEXT, 0);
    Append("   Click on 'Next' when ready.\n");
    Draw();
    int result = 1;
    for (;;) {
        ProcessSystemEvents();
        if (TPS_Next_Flag == 1) {
            result = 0;
            break;
        }
        if (TPS_Abort_Flag == 1 || Quit_Flag || Panel() == 0) break;
        Delay(0.1);
    }
    // Left without Next (Exit, the program ending, the panel gone): the procedure is aborted,
    // so no half-taken measurement reaches the setup.
    if (result != 0) TPS_Abort_Flag = 1;
    Dim(NEXT, 1);
    Draw();
    return result;
}

int TPS_Setup_Panel(int, int, void*, int, int) { return 0; }

int TPS_Setup_Control(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT || panel == 0 || panel != TPS_Setup_Panel_Handle) return 0;
    switch (control) {
    case ABORT:
        Dim(ABORT, 1);
        TPS_Abort_Flag = 1;
        ProcessSystemEvents();
        break;
    case NEXT:
        TPS_Next_Flag = 1;
        ProcessSystemEvents();
        break;
    case BEGIN: Begin(); break;
    case OK:
        ProcessSystemEvents();
        Delay(0.1);
        DiscardPanel(panel);
        TPS_Setup_Panel_Handle = 0;
        break;
    default: break;
    }
    return 0;
}
