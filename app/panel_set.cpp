// The panel list and its handle variables.
#include "app/panel_set.h"

// Each handle starts at 0, the not-loaded value; Load_Into in program.cpp stores a handle only
// after a successful load, and Discard hides and discards the panel and then writes 0 back.
std::atomic<int> Main_Panel_Handle{0};
std::atomic<int> Resolution_Message_Panel_Handle{0};
std::atomic<int> About_Panel_Handle{0};
std::atomic<int> Setup_Panel_Handle{0};
std::atomic<int> Air_Fuel_Blocks_Panel_Handle{0};
std::atomic<int> Flags_A_Panel_Handle{0};
std::atomic<int> Flags_B_Panel_Handle{0};
std::atomic<int> Knocks_Panel_Handle{0};
std::atomic<int> Graph_Panel_Handle{0};
std::atomic<int> Comment_Panel_Handle{0};
std::atomic<int> Deck_Panel_Handle{0};
std::atomic<int> Error_Codes_Panel_Handle{0};
std::atomic<int> O2Sensor_Panel_Handle{0};
std::atomic<int> Mark_Panel_Handle{0};
std::atomic<int> Features_Panel_Handle{0};
std::atomic<int> Help_Panel_Handle{0};
std::atomic<int> Graph_Help_Panel_Handle{0};
std::atomic<int> Performance_Curves_Panel_Handle{0};
std::atomic<int> Note_Panel_Handle{0};
std::atomic<int> Error_Codes_Info_Panel_Handle{0};
std::atomic<int> Setup_Info_Panel_Handle{0};
std::atomic<int> Reference_Card_Panel_Handle{0};
std::atomic<int> Adapter_Error_Panel_Handle{0};
std::atomic<int> TPS_Setup_Panel_Handle{0};
std::atomic<int> VIN_Lookup_Panel_Handle{0};
std::atomic<int> Validate_Panel_Handle{0};

// The # operator turns the handle argument into text, so each row names its own variable:
// PANEL(Main_Panel_Handle, MAIN_UIR_FILE, 11) gives {&Main_Panel_Handle, "Main_Panel_Handle",
// MAIN_UIR_FILE, 11}.
#define PANEL(handle, file, id) {&handle, #handle, file, id}

// A resource id only means something together with its file: id 1 appears under four different
// files. Help and Graph Help both name resource 15 of the main file, so two handles describe the
// same panel resource. The ids match those the start-up passes to Load_Into, such as 11 for the
// main panel and 24 for setup.
const Panel_Set_Entry Panel_Set[] = {
    PANEL(Main_Panel_Handle, MAIN_UIR_FILE, 11),
    PANEL(Resolution_Message_Panel_Handle, MAIN_UIR_FILE, 4),
    PANEL(About_Panel_Handle, MAIN_UIR_FILE, 1),
    PANEL(Setup_Panel_Handle, MAIN_UIR_FILE, 24),
    PANEL(Air_Fuel_Blocks_Panel_Handle, MAIN_UIR_FILE, 2),
    PANEL(Flags_A_Panel_Handle, MAIN_UIR_FILE, 25),
    PANEL(Flags_B_Panel_Handle, MAIN_UIR_FILE, 19),
    PANEL(Knocks_Panel_Handle, MAIN_UIR_FILE, 17),
    PANEL(Graph_Panel_Handle, MAIN_UIR_FILE, 14),
    PANEL(Comment_Panel_Handle, MAIN_UIR_FILE, 6),
    PANEL(Deck_Panel_Handle, DECK_UIR_FILE, 1),
    PANEL(Error_Codes_Panel_Handle, MAIN_UIR_FILE, 9),
    PANEL(O2Sensor_Panel_Handle, MAIN_UIR_FILE, 21),
    PANEL(Mark_Panel_Handle, MAIN_UIR_FILE, 20),
    PANEL(Features_Panel_Handle, MAIN_UIR_FILE, 10),
    PANEL(Help_Panel_Handle, MAIN_UIR_FILE, 15),
    PANEL(Graph_Help_Panel_Handle, MAIN_UIR_FILE, 15),
    PANEL(Performance_Curves_Panel_Handle, MAIN_UIR_FILE, 22),
    PANEL(Note_Panel_Handle, MAIN_UIR_FILE, 16),
    PANEL(Error_Codes_Info_Panel_Handle, MAIN_UIR_FILE, 13),
    PANEL(Setup_Info_Panel_Handle, MAIN_UIR_FILE, 3),
    PANEL(Reference_Card_Panel_Handle, MAIN_UIR_FILE, 23),
    PANEL(Adapter_Error_Panel_Handle, MAIN_UIR_FILE, 8),
    PANEL(TPS_Setup_Panel_Handle, MAIN_UIR_FILE, 26),
    PANEL(VIN_Lookup_Panel_Handle, VIN_LOOKUP_UIR_FILE, 1),
    PANEL(Validate_Panel_Handle, VALIDATE_UIR_FILE, 1),
};
// The count comes from dividing the array's size by one row's size, so it follows rows as they are
// added; here it is 26.
const int Panel_Set_Count = sizeof Panel_Set / sizeof Panel_Set[0];
