// The O2 sensor panel and its statistics.
#pragma once

int O2Sensor_Reset();
// 1 when the sample is ignored, else 0; only while the panel is loaded.
int O2Sensor_Update(int frame, unsigned char raw, unsigned short valid, unsigned char status);
int O2Sensor_Panel(int panel, int event, void* callback_data, int data1, int data2);
int O2Sensor_Control(int panel, int control, int event, void* callback_data, int data1, int data2);
