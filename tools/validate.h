// Validation and repair of log files.
#pragma once

int Validate(int show_panel);
int Validate_Panel(int panel, int event, void* callback_data, int data1, int data2);
int Validate_Control(int panel, int control, int event, void* callback_data, int data1, int data2);
