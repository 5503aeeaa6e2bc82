// The About panel: the start-up splash that closes itself, and the About box.
#pragma once

int About_Panel(int panel, int event, void* callback_data, int data1, int data2);
int About_Control(int panel, int control, int event, void* callback_data, int data1, int data2);
