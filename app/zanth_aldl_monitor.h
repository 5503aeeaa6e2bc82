// The main panel's callbacks.
#pragma once

int Zanth_ALDL_Monitor_Panel(int panel, int event, void* callback_data, int data1, int data2);
int Zanth_ALDL_Monitor_Control(int panel, int control, int event, void* callback_data, int data1, int data2);
