// The sign, for tests that drive the whole program, that its start-up is over and it takes
// the user's presses: the main panel shown with Setup undimmed and no adapter error panel.
// The main panel is loaded with Setup undimmed and dimmed just after, long before it shows,
// so Setup alone is no sign.
#pragma once

#include "app/panel_set.h"
#include "platform/ui/ui.h"

inline bool Program_Start_Up_Over() {
    constexpr int MAIN_SETUP_BUTTON = 18;
    int dimmed = 1, shown = 0;
    return Main_Panel_Handle != 0 && GetPanelAttribute(Main_Panel_Handle, ATTR_VISIBLE, &shown) == 0 && shown == 1 &&
           GetControlAttribute(Main_Panel_Handle, MAIN_SETUP_BUTTON, ATTR_DIMMED, &dimmed) == 0 && dimmed == 0 &&
           Adapter_Error_Panel_Handle == 0;
}
