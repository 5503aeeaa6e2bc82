// The ALDL mode ring: the ECM's diagnostic mode exchange (not built yet).
#include "app/zanth_aldl_monitor.h"

bool Diagnostic_Mode_Event(int, int, int, int, int) { return true; }
