// Which of the main panel's buttons may be pressed, and the idle look of its indicators.
#include "app/main_panel_dimming.h"

#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/program.h"
#include "app/setup_configuration.h"
#include "platform/ui/ui.h"

#include <initializer_list>


namespace {

// Sets ATTR_DIMMED to the same value on each listed control, in list order.
void Dim(int panel, std::initializer_list<int> controls, int dimmed) {
    for (int c : controls) SetControlAttribute(panel, c, ATTR_DIMMED, dimmed);
}

// Ready only when the COM LED is lit and its on-colour is exactly 0x00FF00. A failed read of
// either the value or the colour counts as not ready, so the panel takes the not-ready look.
bool Adapter_Ready(int panel) {
    int lit = 0, colour = 0;
    if (GetControlValue(panel, MAIN_COM_LED, &lit) < 0) return false;
    if (GetControlAttribute(panel, MAIN_COM_LED, ATTR_ON_COLOR, &colour) < 0) return false;
    return lit != 0 && colour == 0x00FF00;
}

} // namespace

void Set_Main_Panel_Dimming(int dim_error_codes, int keep_mode_ring, int dimming_mode) {
    int panel = Main_Panel_Handle;
    // While Main_Panel_Dimming_Hold is set, no control changes, but pending draw events are still
    // processed below.
    if (!Main_Panel_Dimming_Hold) {
        if (dimming_mode == 1 || dimming_mode == 2) {
            // Mode 1 dims the whole list and turns the close box off; mode 2 undims the same list
            // and turns it back on.
            int dimmed = dimming_mode == 1 ? 1 : 0;
            Dim(panel, {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 8, 30, 10, 11, 12, 26, 27, 28}, dimmed);
            SetPanelAttribute(panel, ATTR_PANEL_CLOSE_BOX, dimming_mode == 1 ? 0 : 1);
            if (dimming_mode == 2) {
                // Mode 2 then re-enters as mode 0, always with both flags 0, so the normal look
                // lies over the full unlock. It returns because the nested call has already drawn.
                Set_Main_Panel_Dimming(0, 0, 0);
                return; // the nested call drew
            }
        } else {
            Dim(panel, {34, 19, 20, 21, 22, 25, 10, 11, 12, 26, 27, 28}, 0);
            SetPanelAttribute(panel, ATTR_PANEL_CLOSE_BOX, 1);
            // When ready, 8 and 30 are undimmed only if keep_mode_ring is 0; otherwise they keep
            // their state.
            if (Adapter_Ready(panel)) {
                Dim(panel, {13}, 1);
                Dim(panel, {14, 15, 16, 17}, 0);
                // Control 23 is dimmed only when dim_error_codes is exactly 1; any other value
                // undims it.
                Dim(panel, {23}, dim_error_codes == 1 ? 1 : 0);
                if (keep_mode_ring == 0) Dim(panel, {8, 30}, 0);
            } else {
                // When not ready, 8 and 30 are dimmed whatever keep_mode_ring says.
                Dim(panel, {13, 14, 15, 16}, 1);
                Dim(panel, {17}, 0);
                Dim(panel, {23}, dim_error_codes == 1 ? 1 : 0);
                Dim(panel, {8, 30}, 1);
            }
            Dim(panel, {18}, 0);
        }
    }
    ProcessDrawEvents();
}

void Reset_Main_Panel_Indicators() {
    int panel = Main_Panel_Handle;
    for (int c : {62, 58, 46, 44, 54, 43, 57, 56}) SetControlValue(panel, c, 0);
    for (int c : {88, 80, 87, 81, 94, 82}) SetControlAttribute(panel, c, ATTR_VISIBLE, 0);
    for (int c : {52, 51, 61, 59}) SetControlValue(panel, c, 0);
    for (int c : {104, 29, 42, 39, 38, 41, 116}) SetControlValue(panel, c, 0.0);
    SetControlValue(panel, 114, -Timing_Set_Point);
    SetControlValue(panel, 113, 0.0);
    SetControlValue(panel, 79, 0.0);
    for (int c : {78, 77, 76, 75, 73, 74, 72, 131, 130, 129, 128, 127, 126}) SetControlValue(panel, c, 0x181818);
}

void Clear_Data_Text_Box() {
    // Inserts an empty line at each index from 0 through 25, so 26 lines in all.
    for (int line = 0; line <= 25; ++line) InsertTextBoxLine(Main_Panel_Handle, MAIN_DATA_BOX, line, "");
}
