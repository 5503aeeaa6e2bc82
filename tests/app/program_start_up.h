// The sign, for tests that drive the whole program, that its start-up is over and it takes
// the user's presses (and, below, the user's close of the adapter error panel it may show): the main panel shown with Setup undimmed and no adapter error panel.
// The main panel is loaded with Setup undimmed and dimmed just after, long before it shows,
// so Setup alone is no sign.
#pragma once

#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "platform/ui/ui.h"

#include <string>

inline bool Program_Start_Up_Over() {
    constexpr int MAIN_SETUP_BUTTON = 18;
    int dimmed = 1, shown = 0;
    return Main_Panel_Handle != 0 && GetPanelAttribute(Main_Panel_Handle, ATTR_VISIBLE, &shown) == 0 && shown == 1 &&
           GetControlAttribute(Main_Panel_Handle, MAIN_SETUP_BUTTON, ATTR_DIMMED, &dimmed) == 0 && dimmed == 0 &&
           Adapter_Error_Panel_Handle == 0;
}

// The adapter error panel `panel` closed as the user closes it, once it shows: it is loaded
// before its text is set and it is shown, and a press before that is refused. Its text goes to
// *text, then its close is pressed. False while it is not shown (try again).
inline bool Close_Adapter_Error_Panel_If_Shown(int panel, std::string* text = nullptr) {
    int shown = 0;
    if (panel == 0 || GetPanelAttribute(panel, ATTR_VISIBLE, &shown) != 0 || shown != 1) return false;
    if (text) GetControlValue(panel, ADAPTER_ERROR_TEXT, text);
    return Ui_User_Press_Button(panel, ADAPTER_ERROR_CLOSE) >= 0;
}
