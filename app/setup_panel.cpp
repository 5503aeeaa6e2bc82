// Events of the setup panel (its actions are not built yet).
#include "app/panel_set.h"
#include "app/zanth_aldl_monitor.h"

bool Setup_Panel_Event(int panel, int, int, int, int) { return panel == Setup_Panel_Handle; }
