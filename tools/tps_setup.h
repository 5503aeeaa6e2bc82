// Throttle position sensor setup: the guided measurement of the sensor's closed and open volts.
#pragma once

// Opens the TPS Setup panel (loading it and its introduction on first use); 0.
int TPS_Set_Limits();
int TPS_Setup_Panel(int panel, int event, void* callback_data, int data1, int data2);
int TPS_Setup_Control(int panel, int control, int event, void* callback_data, int data1, int data2);
