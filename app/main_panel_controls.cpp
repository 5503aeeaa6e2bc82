// The main panel's other controls (not built yet).
#include "app/zanth_aldl_monitor.h"

bool Main_Panel_Other_Event(int, int, int, int, int) { return true; }
