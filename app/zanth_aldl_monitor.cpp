// The main control callback: hands each event to the feature whose panel or control it is.
#include "app/zanth_aldl_monitor.h"

#include "app/panel_ids.h"
#include "app/panel_set.h"

int Zanth_ALDL_Monitor_Panel(int, int, void*, int, int) { return 0; }

int Zanth_ALDL_Monitor_Control(int panel, int control, int event, void*, int data1, int data2) {
    if (Sub_Panels_Event(panel, control, event, data1, data2)) return 0;
    if (Blocks_Knocks_Event(panel, control, event, data1, data2)) return 0;
    if (Setup_Panel_Event(panel, control, event, data1, data2)) return 0;
    if (panel != Main_Panel_Handle) return 0;
    if (control == MAIN_ALDL_MODE_RING) {
        Diagnostic_Mode_Event(panel, control, event, data1, data2);
        return 0;
    }
    if (Run_Control_Event(panel, control, event, data1, data2)) return 0;
    Main_Panel_Other_Event(panel, control, event, data1, data2);
    return 0;
}
