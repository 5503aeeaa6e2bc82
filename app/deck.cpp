// The playback deck panel (only Forward, Pause and Stop are built yet).
#include "app/deck.h"

#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/zanth_aldl_monitor.h"
#include "link/playback.h"
#include "platform/ui/ui.h"

int Zanth_ALDL_Monitor_Deck_Panel(int, int, void*, int, int) { return 0; }

int Zanth_ALDL_Monitor_Deck_Control(int, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    switch (control) {
    case 11: // Forward
        Deck_Fast_Step = 0;
        Current_Deck_State = DECK_FORWARD;
        break;
    case 13: // Pause
        Current_Deck_State = DECK_PAUSE;
        break;
    case 7: // Stop
        Current_Deck_State = DECK_STOP;
        Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_STOP, EVENT_COMMIT, nullptr, 0, 0);
        break;
    default: break;
    }
    return 0;
}

void Zanth_ALDL_Monitor_Deck_All_Black(int, const char*) {}
void Zanth_ALDL_Monitor_Deck_Disable_Graph(int) {}
void Zanth_ALDL_Monitor_Deck_All_Grey() {}
void Zanth_ALDL_Monitor_Deck_All_Restore_From_Grey() {}
