// Every panel the program loads, by handle variable; 0 means not loaded.
#pragma once

#include <atomic>

// The panel files the program loads panels from.
inline constexpr const char* MAIN_UIR_FILE = "Zanth_ALDL_Monitor_Uir.uir";
inline constexpr const char* DECK_UIR_FILE = "Zanth_ALDL_Monitor_Deck_Uir.uir";
inline constexpr const char* VIN_LOOKUP_UIR_FILE = "VIN_Lookup_Uir.uir";
inline constexpr const char* VALIDATE_UIR_FILE = "Validate_Uir.uir";

// Handles are read by the link thread too, so they are atomic.
extern std::atomic<int> Main_Panel_Handle;
extern std::atomic<int> Resolution_Message_Panel_Handle;
extern std::atomic<int> About_Panel_Handle;
extern std::atomic<int> Setup_Panel_Handle;
extern std::atomic<int> Air_Fuel_Blocks_Panel_Handle;
extern std::atomic<int> Flags_A_Panel_Handle;
extern std::atomic<int> Flags_B_Panel_Handle;
extern std::atomic<int> Knocks_Panel_Handle;
extern std::atomic<int> Graph_Panel_Handle;
extern std::atomic<int> Comment_Panel_Handle;
extern std::atomic<int> Deck_Panel_Handle;
extern std::atomic<int> Error_Codes_Panel_Handle;
extern std::atomic<int> O2Sensor_Panel_Handle;
extern std::atomic<int> Mark_Panel_Handle;
extern std::atomic<int> Features_Panel_Handle;
extern std::atomic<int> Help_Panel_Handle;
extern std::atomic<int> Graph_Help_Panel_Handle;
extern std::atomic<int> Performance_Curves_Panel_Handle;
extern std::atomic<int> Note_Panel_Handle;
extern std::atomic<int> Error_Codes_Info_Panel_Handle;
extern std::atomic<int> Setup_Info_Panel_Handle;
extern std::atomic<int> Reference_Card_Panel_Handle;
extern std::atomic<int> Adapter_Error_Panel_Handle;
extern std::atomic<int> TPS_Setup_Panel_Handle;
extern std::atomic<int> VIN_Lookup_Panel_Handle;
extern std::atomic<int> Validate_Panel_Handle;

// One row of the panel list: where a panel comes from and which variable holds it.
struct Panel_Set_Entry {
    std::atomic<int>* handle;
    const char* handle_name;
    const char* file;
    int resource_id;
};
extern const Panel_Set_Entry Panel_Set[];
extern const int Panel_Set_Count;
