// The performance curves panel: power, torque and their sum over RPM, with markers.
#pragma once

int Performance_Curves_Panel(int panel, int event, void* callback_data, int data1, int data2);
int Performance_Curves_Control(int panel, int control, int event, void* callback_data, int data1, int data2);
// Places the three markers at that RPM (nothing when the panel is not loaded).
void Performance_Curves_Plot_RPM(double rpm);
