// VIN lookup: a vehicle identification number taken apart into its fields, with its check digit.
#pragma once

int VIN_Lookup_Panel(int panel, int event, void* callback_data, int data1, int data2);
int VIN_Lookup_Control(int panel, int control, int event, void* callback_data, int data1, int data2);
