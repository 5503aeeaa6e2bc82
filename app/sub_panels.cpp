// Events of the sub-panels of the main panel file.
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/zanth_aldl_monitor.h"
#include "platform/ui/ui.h"

bool Sub_Panels_Event(int panel, int control, int event, int, int) {
    if (panel == Adapter_Error_Panel_Handle) {
        if (control == ADAPTER_ERROR_CLOSE && event == EVENT_COMMIT) {
            DiscardPanel(panel);
            Adapter_Error_Panel_Handle = 0;
        }
        return true;
    }
    return false;
}
