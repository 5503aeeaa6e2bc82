// The O2 sensor panel and its statistics (the panel's own behaviour is not built yet).
#include "tools/o2_sensor_panel.h"

int O2Sensor_Reset() { return 0; }
int O2Sensor_Update(int, unsigned char, unsigned short, unsigned char) { return 1; }
int O2Sensor_Panel(int, int, void*, int, int) { return 0; }
int O2Sensor_Control(int, int, int, void*, int, int) { return 0; }
