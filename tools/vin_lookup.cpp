// VIN lookup (not built yet).
#include "tools/vin_lookup.h"

int VIN_Lookup_Panel(int, int, void*, int, int) { return 0; }
int VIN_Lookup_Control(int, int, int, void*, int, int) { return 0; }
