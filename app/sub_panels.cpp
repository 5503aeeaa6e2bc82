// The sub-panels of the main panel file that the main control callback serves: message, help
// and information windows, the flag panels, the error codes panel and the reference cards.
#include "app/diagnostic_mode.h"
#include "app/flag_panels.h"
#include "app/main_panel_dimming.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/zanth_aldl_monitor.h"
#include "link/adapter_port.h"
#include "link/ecm_loader.h"
#include "link/error_codes.h"
#include "link/flag_notes.h"
#include "platform/rs232/rs232.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <cstdio>

// Set when the note panel's text control (2) is pressed, so the release that follows leaves the
// note open. That next release clears it again.
int Note_Text_Clicked = 0;
// Zero-based index of the reference card on show. The file name uses it plus one, so index 0 to
// REFERENCE_CARDS - 1 names cards 1 to 13.
int Reference_Card_Index = 0;

namespace {

constexpr int REFERENCE_CARDS = 13;
// The setup panel's info control. The error codes panel commits it through the main callback, so
// both panels share one information action.
constexpr int SETUP_INFO = 79;

// Zeroing after the discard matters because Sub_Panels_Event matches incoming panels against these
// handles, and the load-if-zero checks elsewhere must see the panel as gone.
void Discard_Into_Zero(std::atomic<int>& handle) {
    DiscardPanel(handle);
    handle = 0;
}

// Single and double clicks both count as a press, so a quick second click on an indicator still
// shows its note.
bool Is_Press(int event) { return event == EVENT_LEFT_CLICK || event == EVENT_LEFT_DOUBLE_CLICK; }

// A note shows while the button is held on an indicator of a flag or error codes panel.
bool Note_Event(int control, int event, bool is_button, int (*show)(int, int), int resource_id) {
    // The panel's own buttons are left out so their clicks reach the commit handling instead of
    // opening a note.
    if (is_button) return false;
    if (Is_Press(event)) {
        show(resource_id, control);
        return true;
    }
    // The release can arrive on the flag or error codes panel rather than on the note. The handle
    // test keeps a release with no note open from discarding a zero handle.
    if (event == EVENT_LEFT_CLICK_UP && Note_Panel_Handle != 0) {
        Discard_Into_Zero(Note_Panel_Handle);
        return true;
    }
    return false;
}

void Clear_Flag_Panel(int panel, int resource_id) {
    // One test flag table serves both flag panels, so only entries whose panel_id equals this
    // panel's resource id are darkened. With no table loaded, nothing is cleared, but the blink is
    // still forgotten and the panel redrawn.
    const ECM_Flag_Entry* t = Test_Flag_Table.load();
    for (int i = 0; t && i < ECM_Table_Lengths.test_flags; ++i)
        if (t[i].panel_id == resource_id) SetControlValue(panel, t[i].led_control, 0);
    Forget_Flag_Blink(panel); // a blink ending after the Clear must not light them again
    ProcessDrawEvents();
}

void Latch(int panel, int latch_control, int clear_control, int no_blink_control, int* latch) {
    GetControlValue(panel, latch_control, latch);
    // While the latch reads 1, Clear and No-blink are dimmed; any other value enables both again.
    for (int c : {clear_control, no_blink_control}) SetControlAttribute(panel, c, ATTR_DIMMED, *latch == 1 ? 0 : 1);
    ProcessDrawEvents();
}

// Serves both flag panels, told apart by resource id and control numbers. Every event is reported
// handled, but only commits of the four buttons act.
bool Flags_Panel(int panel, int control, int event, int resource_id, int clear, int latch, int no_blink, int close,
                 int* latch_value, int* no_blink_value) {
    bool button = control == clear || control == latch || control == no_blink || control == close;
    if (Note_Event(control, event, button, Show_Flag_Note, resource_id)) return true;
    if (event != EVENT_COMMIT) return true;
    if (control == clear) Clear_Flag_Panel(panel, resource_id);
    else if (control == latch) Latch(panel, latch, clear, no_blink, latch_value);
    else if (control == no_blink) GetControlValue(panel, no_blink, no_blink_value);
    else if (control == close) HidePanel(panel);
    return true;
}

void Clear_Error_Codes(int panel) {
    const ECM_Error_Code_Entry* t = Error_Code_Table.load();
    // Starts at the table's fourth entry, leaving the first three as they are. It then zeroes
    // control 33, empties control 34 and resets the unlisted codes.
    for (int i = 3; t && i < ECM_Table_Lengths.error_codes; ++i) SetControlValue(panel, t[i].led_control, 0);
    SetControlValue(panel, 33, 0);
    SetControlValue(panel, 34, "");
    Reset_Unlisted_Error_Codes();
    ProcessDrawEvents();
}

void Close_Error_Codes(int panel) {
    // The stop is raised first, and events are processed with a half-second wait, so the reading
    // can act on it before the adapter's mode is changed below.
    Error_Code_Reading_Stop = 1;
    ProcessSystemEvents();
    Delay(0.5);
    // The adapter goes back to the bit stream whenever the reading asked for error codes, even
    // if the ECM never confirmed Diagnostics; the ring's mode only after a confirmed one.
    if (Comm_Port_Open && (ALDL_Mode_Confirmed || Error_Code_Mode_Requested)) {
        SetComTime(Comm_Port_Number, 5.0);
        Set_Adapter_Get_Mode(MODE_GET_ALDL_DATA);
        Error_Code_Mode_Requested = 0; // put back: a shutdown that finishes this close need not again
    }
    if (Comm_Port_Open && ALDL_Mode_Confirmed) {
        // The ring is replayed through the main callback as a click, then a restored value and
        // index, then a commit, so the ring's own mode handling runs as if the saved mode were
        // chosen by hand.
        Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_ALDL_MODE_RING, EVENT_LEFT_CLICK, nullptr, 0, 0);
        SetControlValue(Main_Panel_Handle, MAIN_ALDL_MODE_RING, Saved_ALDL_Mode_Value);
        SetControlIndex(Main_Panel_Handle, MAIN_ALDL_MODE_RING, Saved_ALDL_Mode_Index);
        Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_ALDL_MODE_RING, EVENT_COMMIT, nullptr, 0, 0);
    }
    // Cleared in every case, including a closed port, where the block above did not run.
    Error_Code_Mode_Requested = 0;
    SetControlAttribute(Main_Panel_Handle, MAIN_ALDL_MODE_RING, ATTR_DIMMED, 0);
    DiscardPanel(panel);
    Error_Codes_Panel_Handle = 0;
    // The main panel is undimmed last, after the ring is enabled and this panel is discarded.
    Set_Main_Panel_Dimming(0, 0, 0);
}

bool Error_Codes_Panel(int panel, int control, int event) {
    // These six controls are the panel's buttons; a press on any other control opens a note from
    // resource 9.
    bool button = control == 36 || control == 37 || control == 38 || control == 41 || control == 42 || control == 43;
    if (Note_Event(control, event, button, Show_Error_Code_Note, 9)) return true;
    if (event != EVENT_COMMIT) return true;
    switch (control) {
    case 36: Clear_Error_Codes(panel); break;
    case 37: Latch(panel, 37, 36, 38, &Error_Codes_Latch); break;
    case 38: GetControlValue(panel, 38, &Error_Codes_No_Blink); break;
    case 41: Zanth_ALDL_Monitor_Control(Setup_Panel_Handle, SETUP_INFO, EVENT_COMMIT, nullptr, 0, 0); break;
    case 42: Close_Error_Codes(panel); break;
    case 43:
        // The information panel is loaded once and only shown again afterwards, until its close
        // control (2) discards it and zeroes the handle.
        if (Error_Codes_Info_Panel_Handle == 0) Error_Codes_Info_Panel_Handle = LoadPanelEx(0, MAIN_UIR_FILE, 13, nullptr);
        DisplayPanel(Error_Codes_Info_Panel_Handle);
        break;
    }
    return true;
}

void Show_Reference_Card(int panel) {
    char name[64];
    // Index 0 gives card 1. The name goes into control 2 as text, and the image loads into control
    // 3 from the resource path.
    std::snprintf(name, sizeof name, "Zanth_ALDL_Monitor_Reference_Card_%i.bmp", Reference_Card_Index + 1);
    SetControlValue(panel, 2, name);
    DisplayImageFile(panel, 3, Resource_Path(name).c_str());
}

bool Reference_Cards(int panel, int control, int event) {
    if (event != EVENT_COMMIT) return true;
    if (control == 4) {
        if (--Reference_Card_Index < 0) Reference_Card_Index = REFERENCE_CARDS - 1;
        Show_Reference_Card(panel);
    } else if (control == 5) {
        if (++Reference_Card_Index >= REFERENCE_CARDS) Reference_Card_Index = 0;
        Show_Reference_Card(panel);
    } else if (control == 6) {
        Discard_Into_Zero(Reference_Card_Panel_Handle);
    }
    return true;
}

bool Note_Panel(int control, int event) {
    // A press on the text control marks the click; the release that follows only clears the mark,
    // so the note stays open while its text is used.
    if (control == 2 && Is_Press(event)) {
        Note_Text_Clicked = 1;
    } else if (event == EVENT_LEFT_CLICK_UP) {
        if (Note_Text_Clicked == 0) Discard_Into_Zero(Note_Panel_Handle);
        else Note_Text_Clicked = 0;
    } else if (control == 5 && event == EVENT_COMMIT) {
        Discard_Into_Zero(Note_Panel_Handle);
    }
    return true;
}

// A panel whose only action is its close control.
bool Closing_Panel(std::atomic<int>& handle, int control, int event, int close_control, bool hide_only) {
    // With hide_only the handle is kept, so the same panel can be shown again without a reload;
    // otherwise it is discarded and zeroed.
    if (control == close_control && event == EVENT_COMMIT) {
        if (hide_only) HidePanel(handle);
        else Discard_Into_Zero(handle);
    }
    return true;
}

} // namespace

// Returns false only for a panel not listed here, so the caller can handle the event. Each listed
// handler reports every event handled, and a redraw follows.
bool Sub_Panels_Event(int panel, int control, int event, int, int) {
    bool handled = false;
    if (panel == Resolution_Message_Panel_Handle) handled = Closing_Panel(Resolution_Message_Panel_Handle, control, event, 3, true);
    else if (panel == Adapter_Error_Panel_Handle) handled = Closing_Panel(Adapter_Error_Panel_Handle, control, event, 3, false);
    else if (panel == Help_Panel_Handle) handled = Closing_Panel(Help_Panel_Handle, control, event, 3, false);
    else if (panel == Graph_Help_Panel_Handle) handled = Closing_Panel(Graph_Help_Panel_Handle, control, event, 3, false);
    else if (panel == Note_Panel_Handle) handled = Note_Panel(control, event);
    else if (panel == Flags_A_Panel_Handle)
        handled = Flags_Panel(panel, control, event, 25, 40, 41, 42, 43, &Flags_A_Latch, &Flags_A_No_Blink);
    else if (panel == Flags_B_Panel_Handle)
        handled = Flags_Panel(panel, control, event, 19, 30, 31, 32, 33, &Flags_B_Latch, &Flags_B_No_Blink);
    else if (panel == Error_Codes_Panel_Handle) handled = Error_Codes_Panel(panel, control, event);
    else if (panel == Setup_Info_Panel_Handle) handled = Closing_Panel(Setup_Info_Panel_Handle, control, event, 2, false);
    else if (panel == Error_Codes_Info_Panel_Handle)
        handled = Closing_Panel(Error_Codes_Info_Panel_Handle, control, event, 2, false);
    else if (panel == Reference_Card_Panel_Handle) handled = Reference_Cards(panel, control, event);
    if (handled) ProcessDrawEvents();
    return handled;
}
