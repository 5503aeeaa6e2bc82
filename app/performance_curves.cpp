// The performance curves panel (its drawing is not built yet).
#include "app/performance_curves.h"

int Performance_Curves_Panel(int, int, void*, int, int) { return 0; }
int Performance_Curves_Control(int, int, int, void*, int, int) { return 0; }
void Performance_Curves_Plot_RPM(double) {}
