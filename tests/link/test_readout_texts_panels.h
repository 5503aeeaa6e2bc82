// The panels the per-frame display and the ECM loader drive, loaded from the real panel files
// into their handle variables, with the data box given its 26 lines.
#pragma once

#include "app/main_panel_dimming.h"
#include "app/panel_set.h"
#include "platform/ui/ui.h"

#include <atomic>
#include <cstdio>
#include <string>

struct Display_Panel {
    std::atomic<int>* handle;
    int resource_id;
};
inline constexpr Display_Panel DISPLAY_PANELS[] = {
    {&Main_Panel_Handle, 11},    {&Setup_Panel_Handle, 24},   {&Graph_Panel_Handle, 14},
    {&Flags_A_Panel_Handle, 25}, {&Flags_B_Panel_Handle, 19}, {&Knocks_Panel_Handle, 17},
    {&Air_Fuel_Blocks_Panel_Handle, 2},
};

// False (with the reason on the standard error stream) when a panel does not load.
inline bool Load_Display_Panels() {
    Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
    for (const auto& p : DISPLAY_PANELS) {
        *p.handle = LoadPanel(0, MAIN_UIR_FILE, p.resource_id);
        if (*p.handle <= 0) {
            std::fprintf(stderr, "panel %d: %s\n", p.resource_id, Ui_Last_Error_Detail().c_str());
            return false;
        }
    }
    Clear_Data_Text_Box();
    return true;
}
