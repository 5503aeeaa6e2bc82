// Reading the ECM's flashed error codes. The reading switches the ECM to Diagnostics and the
// adapter to its error-code byte stream, then either lights the error codes panel's code LEDs
// as codes arrive (engine stopped) or times the SES lamp's phases (engine running).
#include "link/error_codes.h"

#include "app/diagnostic_mode.h"
#include "app/frame_display.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/run_control.h"
#include "app/setup_configuration.h"
#include "app/zanth_aldl_monitor.h"
#include "link/adapter_loss.h"
#include "link/adapter_port.h"
#include "link/comms_thread.h"
#include "link/ecm_loader.h"
#include "platform/rs232/rs232.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

std::atomic<int> Error_Code_Reading_Stop{0};
int Error_Codes_Latch = 0;
int Error_Codes_No_Blink = 0;
int Saved_ALDL_Mode_Value = 0;
int Saved_ALDL_Mode_Index = 0;
std::atomic<int> Error_Code_Mode_Requested{0};
int Error_Code_Seen[100] = {};
std::string Unlisted_Codes_Text;
int Unlisted_Codes_More = 0;

namespace {

using namespace error_codes_controls;

constexpr int BYTE_ALIVE = 0x00;
constexpr int BYTE_SES_ON = 0xFF;
constexpr int BYTE_SES_OFF = 0xFE;
constexpr int HIGHEST_CODE = 99;
constexpr int CODE_12 = 12;
constexpr int CODE_12_FLASHES = 3;

constexpr double READ_TIMEOUT_S = 1.0;      // the port's time-out while the adapter sends codes
constexpr double PORT_TIMEOUT_S = 5.0;      // the port's usual time-out
constexpr double READ_SLICE_S = 0.05;       // events are processed at least this often while reading
constexpr double AFTER_STOP_S = 1.6;
constexpr double CODE_PASS_WAIT_S = 0.031;
constexpr double SES_PASS_WAIT_S = 0.05;
constexpr double BLINK_S = 0.05;
constexpr double ENGINE_RUNNING_RPM = 100.0;
constexpr int DUTY_RING = 10;
constexpr double DUTY_START = 50.0;

constexpr int GREEN = 0x00FF00;
constexpr int YELLOW = 0xFFFF00;
constexpr int RED = 0xFF0000;

// Main panel buttons the reading keeps from being pressed: Setup, Monitor, Record, Capture,
// Playback.
constexpr int MAIN_LOCKED_BUTTONS[] = {18, 14, 15, 16, 17};

const char* const NOT_PRESENT_TITLE = "Zanth GT ALDL Monitor - Adapter not Present";
const char* const NOT_PRESENT_TEXT =
    "No ALDL Adapter is present, or (on older Adapters) the Adapter is present but the Ignition is off.\n"
    "This panel will remain displayed so that Error Codes can be looked up by the user.";
const char* const NOT_PRESENT_SIMULATION_TEXT =
    "In Simulation Mode but the Adapter is not Present.\n"
    "This panel will remain displayed so that Error Codes can be looked up by the user.";
const char* const NO_COM_ACTIVITY_TITLE = "Zanth GT ALDL Monitor - ALDL Adapter Activity";
const char* const NO_COM_ACTIVITY_TEXT =
    "No COM activity was detected on ALDL Adapter.\n"
    "This panel will remain displayed so that Error Codes can be looked up by the user.";
const char* const NO_SES_ACTIVITY_TITLE = "Zanth GT ALDL Monitor - Error Code Activity";
const char* const NO_SES_ACTIVITY_TEXT =
    "No activity was detected on the SES Pin of the ALDL Connector, your Zanth may not have this pin wired.\n"
    "This panel will remain displayed so that Error Codes can be looked up by the user.";

// A read that ended because the reading was stopped.
constexpr int READ_STOPPED = -1000;

// The port's time-out while this reading runs (1.0 s, or 5.0 s in simulation mode).
double read_timeout_s = READ_TIMEOUT_S;

int Panel() { return Error_Codes_Panel_Handle; }
void Led(int control, int lit) { SetControlValue(Panel(), control, lit); }
void Led_Colour(int control, int colour) {
    SetControlAttribute(Panel(), control, ATTR_ON_COLOR, colour);
    SetControlValue(Panel(), control, 1);
}
void Show_Waiting(int shown) { SetControlAttribute(Panel(), WAITING_INDICATOR, ATTR_VISIBLE, shown); }

// The loss of the adapter is told on the main panel's message line, which this panel covers:
// while it lasts the panel shows the same message, in the place of the engine-running hint.
bool loss_notice_shown = false;
bool engine_running_hint_wanted = false;

void Show_Notices() {
    SetControlAttribute(Panel(), ADAPTER_LOST_NOTICE, ATTR_VISIBLE, loss_notice_shown ? 1 : 0);
    SetControlAttribute(Panel(), ENGINE_RUNNING_HINT, ATTR_VISIBLE,
                        engine_running_hint_wanted && !loss_notice_shown ? 1 : 0);
    ProcessDrawEvents();
}

void Show_Adapter_Loss_Notice() {
    const bool lost = Adapter_Lost != 0;
    if (lost == loss_notice_shown) return;
    if (lost) SetControlValue(Panel(), ADAPTER_LOST_NOTICE, Adapter_Loss_Message());
    loss_notice_shown = lost;
    Show_Notices();
}

// One byte as the port's byte read gives it (0 to 255, COM_ERR_TIMEOUT once the time-out
// passed, another negative status on an error), or READ_STOPPED. The wait is cut into slices
// with events processed between them, so the panel's Close is served at once. An adapter that
// fails or stays silent is told as in a live run (adapter_loss.h), and when it sends again
// the message goes.
int Read_Byte() {
    const int port = Comm_Port_Number;
    const double end = Timer() + read_timeout_s;
    for (;;) {
        if (Error_Code_Reading_Stop) return READ_STOPPED;
        const double left = end - Timer();
        char c = 0;
        const int n = ComRdWithin(port, &c, 1, std::clamp(left, 0.0, READ_SLICE_S));
        if (n == 1) {
            Adapter_Loss_Character(Timer());
            Adapter_Loss_Frame();
            Show_Adapter_Loss_Notice();
            return static_cast<unsigned char>(c);
        }
        if (n < 0) {
            Adapter_Loss_Read_Failed(n);
            Show_Adapter_Loss_Notice();
            return n;
        }
        Adapter_Loss_Silence(Timer());
        Show_Adapter_Loss_Notice();
        if (left <= READ_SLICE_S) return COM_ERR_TIMEOUT;
        ProcessSystemEvents();
    }
}

// The popup that ends a reading in which nothing came; no popup when the reading was stopped
// meanwhile (the panel is gone then).
void Report_No_Activity(const char* title, const char* text) {
    Led(SES_LED, 0);
    Show_Waiting(0);
    ProcessDrawEvents();
    ProcessSystemEvents();
    Delay(0.005);
    if (!Error_Code_Reading_Stop) MessagePopup(title, text);
}

// The byte count both loops keep and the first steps of each of their passes.
struct Byte_Reader {
    int passes = 0;
    int alive = 0; // alive bytes since the last other byte (1 after that byte)

    enum class Pass { Byte, Skip, Stopped, No_Activity };

    // Reads the pass's byte into *byte (0 for a failed read) and watches for a silent adapter
    // and a lamp that never changes.
    Pass Begin(int* byte) {
        ++passes;
        *byte = 0;
        if (Error_Code_Reading_Stop) return Pass::Stopped;
        const int b = Read_Byte();
        if (b == READ_STOPPED) return Pass::Stopped;
        if (b == BYTE_ALIVE) {
            Led(COM_LINK_LED, 1);
            ++alive;
        } else if (b > 0) {
            // Before the first alive byte: what the adapter sent before it switched modes.
            if (alive == 0) return Pass::Skip;
            *byte = b;
        } else {
            if (b != COM_ERR_TIMEOUT) {
                SetControlAttribute(Main_Panel_Handle, MAIN_COM_LED, ATTR_ON_COLOR, RED);
                SetControlValue(Main_Panel_Handle, MAIN_COM_LED, 1);
                ProcessDrawEvents();
            }
            Led(COM_LINK_LED, 0);
            Led(SES_LED, 0);
            ProcessDrawEvents();
        }
        if (passes > 1 && alive == 0) {
            Report_No_Activity(NO_COM_ACTIVITY_TITLE, NO_COM_ACTIVITY_TEXT);
            return Error_Code_Reading_Stop ? Pass::Stopped : Pass::No_Activity;
        }
        if (alive >= NO_SES_ACTIVITY_ALIVE_BYTES) {
            Report_No_Activity(NO_SES_ACTIVITY_TITLE, NO_SES_ACTIVITY_TEXT);
            return Error_Code_Reading_Stop ? Pass::Stopped : Pass::No_Activity;
        }
        return Pass::Byte;
    }

    // The byte of the next pass that has one, with the lamp's bytes shown on the SES LED;
    // false when the reading ends, with its result (0 stopped, -1 no activity) in *result.
    bool Next(int* byte, int* result) {
        for (;;) {
            const Pass pass = Begin(byte);
            if (pass == Pass::Skip) {
                ProcessSystemEvents();
                continue;
            }
            if (pass != Pass::Byte) {
                *result = pass == Pass::No_Activity ? -1 : 0;
                return false;
            }
            if (*byte == BYTE_SES_ON || *byte == BYTE_SES_OFF) {
                Led(SES_LED, *byte == BYTE_SES_ON);
                ProcessDrawEvents();
            }
            if (*byte != 0) alive = 1;
            return true;
        }
    }
};

// ---- Engine stopped: the flashed codes ----

// Lights a code LED; when latched with blink on it first goes dark for a moment, so a code
// that is flashed again is seen to arrive.
void Light(int control, bool blink) {
    if (blink && Error_Codes_Latch == 1 && Error_Codes_No_Blink == 0) {
        Led(control, 0);
        ProcessDrawEvents();
        Delay(BLINK_S);
    }
    Led(control, 1);
}

void Clear_Unlisted_Codes_Shown() {
    Led(UNLISTED_LED, 0);
    Reset_Unlisted_Error_Codes();
    SetControlValue(Panel(), UNLISTED_TEXT, "");
}

// The first code 12 of a flash cycle: the code LEDs of the last cycle go dark (only the code
// 12 LEDs when latched), and unless latched the unlisted codes are forgotten.
void Begin_Flash_Cycle(const ECM_Error_Code_Entry* table, int count) {
    for (int i = 0; i < count; ++i)
        if (Error_Codes_Latch == 0 || table[i].code == CODE_12) Led(table[i].led_control, 0);
    if (Error_Codes_Latch == 0) Clear_Unlisted_Codes_Shown();
}

void Show_Unlisted_Code(int code) {
    Light(UNLISTED_LED, true);
    if (!Error_Code_Seen[code]) {
        // A full list takes no more codes; "More..." says once that some are missing.
        if (Unlisted_Codes_Text.size() < UNLISTED_TEXT_FULL) {
            char text[16];
            std::snprintf(text, sizeof text, "EC%i ", code);
            Unlisted_Codes_Text += text;
            Error_Code_Seen[code] = 1;
        } else if (Unlisted_Codes_More == 0) {
            Unlisted_Codes_Text += "More...";
            Unlisted_Codes_More = 1;
        }
    }
    SetControlValue(Panel(), UNLISTED_TEXT, Unlisted_Codes_Text);
    ProcessDrawEvents();
}

// A flashed code. Code 12 opens each cycle three times and lights the three code 12 entries
// in turn: the first 12 entry, the one after it, the one after that.
void Show_Code(int code, int* twelves) {
    Show_Waiting(0);
    const ECM_Error_Code_Entry* table = Error_Code_Table.load();
    const int count = table ? ECM_Table_Lengths.error_codes : 0;
    int entry = 0;
    while (entry < count && table[entry].code != code) ++entry;
    if (entry == count) {
        Show_Unlisted_Code(code);
        return;
    }
    if (code == CODE_12) {
        if (*twelves == 0) Begin_Flash_Cycle(table, count);
        entry += *twelves;
        ++*twelves;
    }
    if (*twelves >= CODE_12_FLASHES || code != CODE_12) *twelves = 0;
    if (entry < count) Light(table[entry].led_control, code != CODE_12);
    ProcessDrawEvents();
}

// The engine's state came from no live Test frame (Normal mode gives none), so a running
// engine is read as stopped: its lamp then blinks the mixture and no code ever comes. After
// enough lamp changes without a code the panel says what the user must do.
void Show_Engine_Running_Hint(int shown) {
    engine_running_hint_wanted = shown != 0;
    Show_Notices();
}

int Read_Flashed_Codes() {
    std::fill(std::begin(Error_Code_Seen), std::end(Error_Code_Seen), 0);
    Byte_Reader reader;
    int twelves = 0;
    int lamp_changes = 0; // while no code has come
    bool code_seen = false;
    for (;;) {
        int byte = 0, result = 0;
        if (!reader.Next(&byte, &result)) return result;
        if (byte > HIGHEST_CODE) {
            if (!code_seen && (byte == BYTE_SES_ON || byte == BYTE_SES_OFF) &&
                ++lamp_changes == LAMP_CHANGES_WITHOUT_CODE)
                Show_Engine_Running_Hint(1);
            ProcessSystemEvents();
            continue;
        }
        if (byte != 0 && !code_seen) {
            code_seen = true;
            if (lamp_changes >= LAMP_CHANGES_WITHOUT_CODE) Show_Engine_Running_Hint(0);
        }
        if (byte != 0) Show_Code(byte, &twelves);
        Delay(CODE_PASS_WAIT_S);
        ProcessSystemEvents();
    }
}

// ---- Engine running: the lamp's phases ----

// The rich/lean share of the last ten closed-loop measurements.
struct Duty_Ring {
    double value[DUTY_RING];
    int next = 0;
    Duty_Ring() { std::fill(std::begin(value), std::end(value), DUTY_START); }
    void Add(double duty) {
        value[next] = duty;
        next = (next + 1) % DUTY_RING;
    }
    double Average() const {
        double sum = 0.0;
        for (double v : value) sum += v;
        return sum / DUTY_RING;
    }
};

struct Lamp_Timing {
    bool ses_on = false; // as the bytes of the passes report it
    int phase = -1;      // -1 start, 0 before the first edge, 1 awaiting an on edge, 2 an off edge
    double reference = 0.0;
    double on_edge = 0.0, off_edge = 0.0;
    double on_duration = 0.0, off_duration = 0.0;
    bool off_measured = false; // an off phase was timed between two edges of this reading
    bool stuck = false;
    bool ready = false;
};

enum class First_Edge { Found, Stuck, Stopped };

// Before the first edge: reads bytes until the lamp changes. A lamp that does not change
// within SES_STUCK_S of the start is stuck on or off, which makes a measurement of its own.
First_Edge Wait_For_First_Edge(Lamp_Timing& t) {
    const int edge_byte = t.ses_on ? BYTE_SES_OFF : BYTE_SES_ON;
    Led(SES_LED, t.ses_on);
    for (;;) {
        const int b = Read_Byte();
        if (b == READ_STOPPED) return First_Edge::Stopped;
        const double now = Timer();
        if (b == edge_byte) {
            Show_Waiting(0);
            t.ses_on = !t.ses_on;
            Led(SES_LED, t.ses_on);
            // The next edge ends the phase this one begins.
            if (t.ses_on) {
                t.on_edge = now;
                t.phase = 2;
            } else {
                t.off_edge = now;
                t.phase = 1;
            }
            return First_Edge::Found;
        }
        if (now - t.reference > SES_STUCK_S) {
            t.on_duration = t.ses_on ? SES_STUCK_S : 0.001;
            t.off_duration = t.ses_on ? 0.05 : SES_STUCK_S;
            t.reference = now;
            t.stuck = true;
            t.ready = true;
            return First_Edge::Stuck;
        }
        if (b < 0 && b != COM_ERR_TIMEOUT) Delay(SES_PASS_WAIT_S); // a failing port answers at once
        ProcessSystemEvents();
    }
}

void Show_Measurement(const Lamp_Timing& t, Duty_Ring& ring) {
    const int panel = Panel();
    if (t.on_duration < OPEN_LOOP_PHASE_S && t.off_duration < OPEN_LOOP_PHASE_S) {
        // Fast flashing: open loop.
        Led_Colour(OPEN_LOOP_LED, YELLOW);
        Led(CLOSED_LOOP_LED, 0);
        SetControlValue(panel, O2_PERCENT, 0.0);
        SetControlAttribute(panel, O2_PERCENT, ATTR_DIMMED, 1);
    } else {
        const double duty = t.on_duration / std::max(t.off_duration, 0.000001) * 100.0 / 2.0;
        ring.Add(duty);
        Led(OPEN_LOOP_LED, 0);
        if (!t.stuck) {
            Led_Colour(CLOSED_LOOP_LED, GREEN);
            SetControlValue(panel, O2_PERCENT, ring.Average());
        } else {
            Led_Colour(OPEN_LOOP_LED, RED);
            Led_Colour(CLOSED_LOOP_LED, RED);
            SetControlValue(panel, O2_PERCENT, duty);
        }
        SetControlAttribute(panel, O2_PERCENT, ATTR_DIMMED, 0);
    }
    ProcessDrawEvents();
}

// ---- Starting the reading ----

// The engine runs when the last live Test frame says so. A Rally frame, a frame too short to
// hold the RPM word or one from a played log says nothing about the engine now.
double Live_Engine_RPM() {
    auto live = [](int mode) {
        return mode == RUN_MODE_MONITORING || mode == RUN_MODE_RECORDING || mode == RUN_MODE_CAPTURING;
    };
    const int mode = Current_Run_Mode;
    if (!live(mode) && !(mode == RUN_MODE_STOPPED && live(Last_Run_Mode))) return 0.0;
    if (Stream_Frame_Kind == FRAME_KIND_RALLY) return 0.0;
    ALDL_Frame_Copy frame{};
    for (int tries = 0;; ++tries) {
        const ALDL_Frame* latest = Latest_Frame.load(std::memory_order_acquire);
        if (latest == nullptr || tries == 10) return 0.0;
        if (Copy_ALDL_Frame(latest, &frame)) break;
    }
    if (frame.word_count <= WORD_RPM) return 0.0;
    return frame.word[WORD_RPM] * RPM_Resolution;
}

int Adapter_Not_Present(const char* text) {
    Led(SES_LED, 0);
    Show_Waiting(0);
    ProcessDrawEvents();
    ProcessSystemEvents();
    Delay(0.005);
    MessagePopup(NOT_PRESENT_TITLE, text);
    return 1;
}

// Presses the main panel's ALDL mode ring as the user does: the clean-up click, the choice,
// the commit (event data 1 leaves the main panel's dimming to the caller).
void Choose_ALDL_Mode(int value, int index, int data1) {
    const int main = Main_Panel_Handle;
    Zanth_ALDL_Monitor_Control(main, MAIN_ALDL_MODE_RING, EVENT_LEFT_CLICK, nullptr, 0, 0);
    SetControlValue(main, MAIN_ALDL_MODE_RING, value);
    if (index >= 0) SetControlIndex(main, MAIN_ALDL_MODE_RING, index);
    Zanth_ALDL_Monitor_Control(main, MAIN_ALDL_MODE_RING, EVENT_COMMIT, nullptr, data1, 0);
}

// Remembers the ring's mode for the panel's close, and asks the ECM for Diagnostics.
void Select_Diagnostics() {
    const int main = Main_Panel_Handle;
    int value = -1, index = -1;
    GetControlValue(main, MAIN_ALDL_MODE_RING, &value);
    GetControlIndex(main, MAIN_ALDL_MODE_RING, &index);
    if (value >= NORM && value <= DMDIAG) {
        Saved_ALDL_Mode_Value = value;
        Saved_ALDL_Mode_Index = index;
    } else {
        // The ring shows a failed try: the close goes back to the mode last acknowledged.
        Saved_ALDL_Mode_Value = Current_ALDL_Mode;
        Saved_ALDL_Mode_Index = Current_ALDL_Mode;
    }
    Choose_ALDL_Mode(DMDIAG, -1, 1);
}

} // namespace

void Reset_Unlisted_Error_Codes() {
    Unlisted_Codes_Text.clear();
    Unlisted_Codes_More = 0;
    std::fill(std::begin(Error_Code_Seen), std::end(Error_Code_Seen), 0);
}

int Monitor_SES_Activity() {
    Byte_Reader reader;
    Lamp_Timing t;
    Duty_Ring ring;
    for (;;) {
        int byte = 0, result = 0;
        if (!reader.Next(&byte, &result)) return result;
        if (byte == BYTE_SES_ON || byte == BYTE_SES_OFF) {
            Show_Waiting(0);
            t.ses_on = byte == BYTE_SES_ON;
            ProcessDrawEvents();
        }
        t.stuck = false;
        if (t.phase == -1) {
            t.reference = Timer();
            t.phase = 0;
        }
        const double now = Timer();
        if (t.phase == 0) {
            if (Wait_For_First_Edge(t) == First_Edge::Stopped) return 0;
        } else if (t.phase == 1 && t.ses_on) {
            t.on_edge = now;
            t.off_duration = now - t.off_edge;
            t.off_measured = true;
            t.phase = 2;
        } else if (t.phase == 2 && !t.ses_on) {
            t.off_edge = now;
            t.on_duration = now - t.on_edge;
            t.phase = 1;
            // The first on phase after the first edge has no off phase of its own yet.
            t.ready = t.off_measured;
        }
        if (t.ready) {
            Show_Measurement(t, ring);
            t.ready = false;
        }
        Delay(SES_PASS_WAIT_S);
        ProcessSystemEvents();
    }
}

int Read_Error_Codes() {
    const int main = Main_Panel_Handle;
    HidePanel(Setup_Panel_Handle);
    for (int c : MAIN_LOCKED_BUTTONS) SetControlAttribute(main, c, ATTR_DIMMED, 1);
    Show_Waiting(1);
    loss_notice_shown = engine_running_hint_wanted = false;
    Show_Notices();
    Led(COM_LINK_LED, 0);
    Led(SES_LED, 0);
    ProcessDrawEvents();

    Engine_RPM = Live_Engine_RPM();
    const bool engine_running = Engine_RPM >= ENGINE_RUNNING_RPM;
    Led(ENGINE_RUNNING_LED, engine_running);

    if (Comm_Port_Open && ALDL_Mode_Confirmed) {
        read_timeout_s = READ_TIMEOUT_S;
        SetComTime(Comm_Port_Number, READ_TIMEOUT_S);
    } else if (Adapter_Simulation_Mode == MODE_MONITOR) {
        return Adapter_Not_Present(NOT_PRESENT_TEXT);
    } else if (!Comm_Port_Open) {
        return Adapter_Not_Present(NOT_PRESENT_SIMULATION_TEXT);
    } else {
        read_timeout_s = PORT_TIMEOUT_S;
    }

    if (Current_Run_Mode != RUN_MODE_STOPPED) {
        Zanth_ALDL_Monitor_Control(main, MAIN_STOP, EVENT_COMMIT, nullptr, 0, 0);
        ProcessSystemEvents();
        Delay(AFTER_STOP_S);
    }
    // The panel may have been closed while events were processed: then nothing more is asked
    // of the ECM or the adapter.
    if (Error_Code_Reading_Stop) return 0;
    Select_Diagnostics();
    if (Error_Code_Reading_Stop) {
        // Closed during the exchange: the close could not restore the mode, so do it here.
        if (Comm_Port_Open && ALDL_Mode_Confirmed) Choose_ALDL_Mode(Saved_ALDL_Mode_Value, Saved_ALDL_Mode_Index, 0);
        return 0;
    }
    Error_Code_Mode_Requested = 1;
    Set_Adapter_Get_Mode(MODE_GET_ERROR_CODES);
    Adapter_Loss_New_Run(Timer(), Adapter_Use::Error_Code_Reading);

    const int status = engine_running ? Monitor_SES_Activity() : Read_Flashed_Codes();
    // Nothing reads the adapter now: a loss this reading told ends with it.
    Adapter_Loss_End();
    return status;
}
