// The performance curves panel: the engine's power and torque curves and their sum over RPM
// from the ECM module's Performance Curves Table, in the display units, with three markers at
// the current RPM.
#pragma once

// The performance curves panel (resource 22) by the role of its controls.
namespace performance_curves_controls {
inline constexpr int CLOSE = 2;
inline constexpr int GRAPH = 3;
} // namespace performance_curves_controls

// Plot handles of the three RPM markers on the panel's graph: torque, power, sum; -1 none.
extern int Performance_Curves_Markers[3];

int Performance_Curves_Panel(int panel, int event, void* callback_data, int data1, int data2);
// Close (control 2) discards the panel; all else is ignored.
int Performance_Curves_Control(int panel, int control, int event, void* callback_data, int data1, int data2);
// Draws the curves, the axes and the legend on a panel just loaded (the graph panel's
// Performance Curves button calls it before it displays the panel). Without ECM tables the
// graph stays empty. Always 0.
int Performance_Curves_Draw(int panel);
// Places the three markers at that RPM (nothing when the panel is not loaded); an RPM whose
// row lies outside the table places none, the previous ones deleted all the same.
void Performance_Curves_Plot_RPM(double rpm);
