// Callbacks of the graph panel.
#pragma once

int Graph_Panel(int panel, int event, void* callback_data, int data1, int data2);
int Graph_Control(int panel, int control, int event, void* callback_data, int data1, int data2);
