// Throttle position sensor setup (the procedure is not built yet).
#include "tools/tps_setup.h"

int TPS_Set_Limits() { return 0; }
int TPS_Setup_Panel(int, int, void*, int, int) { return 0; }
int TPS_Setup_Control(int, int, int, void*, int, int) { return 0; }
