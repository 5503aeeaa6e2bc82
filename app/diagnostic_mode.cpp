// The ALDL mode ring: asks the adapter to put the ECM in a diagnostic mode (it does so with a
// resistance on the ALDL connector's diagnostic select pin), shows the outcome in the ring, and
// explains the modes on a right click.
#include "app/diagnostic_mode.h"

#include "app/main_panel_dimming.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/zanth_aldl_monitor.h"
#include "link/adapter_port.h"
#include "link/comms_thread.h"
#include "platform/rs232/rs232.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

std::atomic<int> Current_ALDL_Mode{NORM};
std::atomic<int> ALDL_Mode_Confirmed{0};

namespace {

constexpr int TEMPORARY_ITEM = 4; // the ring's index of the item a try adds
constexpr int TRIES = 2;
constexpr std::size_t REPLY_LIMIT = 80;
// A reply whose line has not ended when it is read is waited for this much longer: a USB
// adapter on a busy machine can acknowledge after the usual 0.055 s.
constexpr double REPLY_GRACE_S = 0.25;
constexpr int WAIT_COLOUR = 0xFFFF00;
constexpr int FAILED_COLOUR = 0xFF0000;
constexpr int NOTE_TEXT_BOX = 2;

// The run buttons an exchange keeps from being pressed: Monitor, Record, Capture, Playback, Setup.
constexpr std::initializer_list<int> START_BUTTONS = {14, 15, 16, 17, 18};

// One exchange at a time: a nested press (from a callback run while events are processed) is
// ignored rather than started inside the running one.
bool exchange_running = false;

const char* const MODES_NOTE =
    "ALDL Modes\n"
    "What follows gathers what several sources say about the ECM's modes; the car at hand may "
    "behave otherwise.\n"
    "The engine may be started in any mode, but the adapter can set a mode only with the 5 V "
    "that the ECM puts on its mode circuit. Switch the ignition on, choose the mode, and then "
    "start the engine.\n"
    "With older adapters, choosing a mode while the ignition is off shows \"Ignition Off\" on red "
    "in the mode ring. Switch the ignition on and choose the mode again: the ring's colour then "
    "matches the adapter's LED. The red indication appears only while the mode is being switched: "
    "when the ignition goes off after a successful selection, the ring keeps showing the last mode "
    "although the ECM is off.\n"
    "For showing and recording the ECM's parameters the ALDL mode is usually the only useful one.\n"
    "\n"
    "Normal mode (NORM)\n"
    "The mode the car normally runs in. Diagnostic select pin: above 20 kOhm to ground, or open. "
    "The ECM streams changing data meant for a rally meter the car never had (thought to be for a "
    "fuel economy display).\n"
    "\n"
    "ALDL mode (DMALDL)\n"
    "The car may be driven. Diagnostic select pin: 10 kOhm to ground. The ECM streams 25 nine-bit "
    "words of its working parameters; the idle has been seen to rise to 1000 RPM. The most useful "
    "mode for diagnosing the engine. The ECM may test and reset some of its functions in this mode "
    "and skip some of its own tests.\n"
    "\n"
    "Factory mode (DMFACT)\n"
    "Caution: drive only briefly, to test the limp-home circuits. Diagnostic select pin: 3.9 kOhm "
    "to ground. Also called factory test or backup mode: the ECM hands the engine over to its backup "
    "circuits and the engine may run rough. When the ECM falls into this mode by itself after a "
    "fault while driving, it is known as \"Limp Home Mode\".\n"
    "\n"
    "Diagnostic mode (DMDIAG)\n"
    "Warning: do not drive. Spark timing is disabled, and running the engine above idle may damage "
    "it. Diagnostic select pin: below 470 Ohm to ground, or shorted.\n"
    "Ignition on, engine stopped: the ECM flashes its stored error codes on the Service Engine Soon "
    "lamp.\n"
    "Engine running without distributor pulses: code 12 flashes.\n"
    "Engine running with distributor pulses: spark advance is disabled so that the timing can be set "
    "to 10 degrees before top dead center with a timing light; the idle goes to 1000 RPM for "
    "calibrating the tachometer; the lamp flashes rapidly in open loop, and in closed loop it lights "
    "for rich and goes out for lean, alternating every few seconds in equal shares.\n"
    "\n"
    "When the data show none of the DMFACT, DMDIAG and DMALDL flags, the select pin is open and the "
    "ECM is in Normal mode.";

void Dim(int panel, std::initializer_list<int> controls, int dimmed) {
    for (int c : controls) SetControlAttribute(panel, c, ATTR_DIMMED, dimmed);
}

void Set_Ring_Colour(int panel, int colour) {
    SetControlAttribute(panel, MAIN_ALDL_MODE_RING, ATTR_TEXT_BGCOLOR, colour);
}

// Removes the temporary items and shows the acknowledged mode.
void Clean_Up_Ring(int panel) {
    int count = 0;
    if (GetListItemCount(panel, MAIN_ALDL_MODE_RING, &count) >= 0 && count > TEMPORARY_ITEM)
        DeleteListItems(panel, MAIN_ALDL_MODE_RING, TEMPORARY_ITEM, -1);
    int mode = Current_ALDL_Mode;
    SetControlIndex(panel, MAIN_ALDL_MODE_RING, mode);
    Set_Ring_Colour(panel, ALDL_Mode_Colour(mode));
}

// The adapter's answer: the characters waiting now, without the digits (the ECM's bit stream
// and an echoed mode digit). Everything waiting is read, but only the first characters are kept.
// A reply whose line has not ended yet (nothing at all, say) gets a short grace for its end.
std::string Read_Reply() {
    int port = Comm_Port_Number;
    int waiting = GetInQLen(port);
    std::string reply;
    auto take = [&reply](char c) {
        if ((c < '0' || c > '9') && reply.size() < REPLY_LIMIT) reply += c;
    };
    for (int i = 0; i < waiting; ++i) {
        ProcessSystemEvents();
        char c = 0;
        if (ComRdWithin(port, &c, 1, 0.0) != 1) break;
        take(c);
    }
    double end = Timer() + REPLY_GRACE_S;
    while (reply.find('\n') == std::string::npos && reply.size() < REPLY_LIMIT) {
        ProcessSystemEvents();
        double left = end - Timer();
        if (left <= 0) break;
        char c = 0;
        if (ComRdWithin(port, &c, 1, left < 0.01 ? left : 0.01) == 1) take(c);
    }
    return reply;
}

// One try: returns whether the adapter acknowledged the mode.
bool Try_Mode(int panel, int mode) {
    InsertListItem(panel, MAIN_ALDL_MODE_RING, TEMPORARY_ITEM, "Wait", ALDL_RING_WAIT_VALUE);
    SetControlIndex(panel, MAIN_ALDL_MODE_RING, TEMPORARY_ITEM);
    Set_Ring_Colour(panel, WAIT_COLOUR);
    ProcessDrawEvents();
    int port = Comm_Port_Number;
    char value_line[16];
    int length = std::snprintf(value_line, sizeof value_line, "%i\n", mode);
    ComWrt(port, "SET_DIAGNOSTIC_MODE\n", 20);
    Delay(0.055);
    ComWrt(port, value_line, length);
    Delay(0.055);
    std::string reply = Read_Reply();
    ReplaceListItem(panel, MAIN_ALDL_MODE_RING, TEMPORARY_ITEM, "Ignition Off", ALDL_RING_FAILED_VALUE);
    bool acknowledged = reply == "ACK\n";
    if (acknowledged) {
        ALDL_Mode_Confirmed = 1;
        Current_ALDL_Mode = mode;
        SetControlIndex(panel, MAIN_ALDL_MODE_RING, mode);
        Set_Ring_Colour(panel, ALDL_Mode_Colour(mode));
    } else {
        ALDL_Mode_Confirmed = 0;
        SetControlIndex(panel, MAIN_ALDL_MODE_RING, TEMPORARY_ITEM);
        Set_Ring_Colour(panel, FAILED_COLOUR);
    }
    // A new mode means a new stream: nothing shown of the old one stays.
    Dim(panel, {MAIN_ALDL_MODE_RING}, 1);
    DeleteTextBoxLines(panel, MAIN_DATA_BOX, 0, -1);
    ProgressBar_SetPercentage(panel, MAIN_PROGRESS_BAR, 0.0, "");
    DeleteGraphPlot(panel, MAIN_MARK_STRIP, -1, REDRAW_IMMEDIATE);
    ProcessDrawEvents();
    return acknowledged;
}

void Exchange(int panel, int leave_dimming_to_caller) {
    if (exchange_running) return;
    exchange_running = true;
    Dim(panel, {MAIN_ALDL_MODE_RING}, 1);
    Dim(panel, START_BUTTONS, 1);
    ProcessDrawEvents();
    // Only the four modes are ever sent: a temporary item chosen without the clean-up click
    // (by keyboard, say) asks again for the acknowledged mode.
    int mode = NORM;
    GetControlValue(panel, MAIN_ALDL_MODE_RING, &mode);
    if (mode < NORM || mode > DMDIAG) {
        Clean_Up_Ring(panel);
        mode = Current_ALDL_Mode;
    }
    // The link thread has ended when Comms_Thread_Stop returns: the port is ours alone.
    Comms_Thread_Stop();
    Delay(0.25);
    ProcessSystemEvents();
    int port = Comm_Port_Number;
    FlushInQ(port);
    FlushOutQ(port);
    for (int attempt = 1; attempt <= TRIES; ++attempt) {
        if (Try_Mode(panel, mode)) break;
        if (attempt < TRIES) {
            ReplaceListItem(panel, MAIN_ALDL_MODE_RING, TEMPORARY_ITEM, "Retry", ALDL_RING_FAILED_VALUE);
            ProcessDrawEvents();
            Delay(0.5);
            ReplaceListItem(panel, MAIN_ALDL_MODE_RING, TEMPORARY_ITEM, "Ignition Off", ALDL_RING_FAILED_VALUE);
        }
    }
    Comms_Thread_Start();
    if (leave_dimming_to_caller == 0) {
        Dim(panel, {MAIN_ALDL_MODE_RING}, 0);
        Set_Main_Panel_Dimming(0, 0, 0);
    }
    ProcessDrawEvents();
    exchange_running = false;
}

void Show_Modes_Note() {
    if (Note_Panel_Handle == 0) Note_Panel_Handle = LoadPanelEx(0, MAIN_UIR_FILE, 16, nullptr);
    int panel = Note_Panel_Handle;
    DeleteTextBoxLines(panel, NOTE_TEXT_BOX, 0, -1);
    ResetTextBox(panel, NOTE_TEXT_BOX, MODES_NOTE);
    SetControlAttribute(panel, NOTE_TEXT_BOX, ATTR_FIRST_VISIBLE_LINE, 0);
    DisplayPanel(panel);
}

} // namespace

int ALDL_Mode_Colour(int mode) {
    switch (mode) {
    case NORM: return 0xFFDDD7;
    case DMALDL: return 0x60B0FF;
    case DMFACT: return 0xB050D0;
    case DMDIAG: return 0xFFA000;
    default: return FAILED_COLOUR;
    }
}

bool Diagnostic_Mode_Event(int panel, int, int event, int data1, int) {
    switch (event) {
    case EVENT_COMMIT:
        Exchange(panel, data1);
        break;
    case EVENT_LEFT_CLICK:
    case EVENT_LEFT_DOUBLE_CLICK:
        Clean_Up_Ring(panel);
        break;
    case EVENT_RIGHT_CLICK:
        Show_Modes_Note();
        break;
    default:
        break;
    }
    return true;
}
