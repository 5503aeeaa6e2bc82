// The O2 sensor panel and its statistics: the present reading, the minimum and maximum seen,
// a 50-sample moving average and the running average since the last reset, shown as markers
// on the sensor's curve and as numbers.
#pragma once

#include <cstdint>

// O2_Sensor_Statistics. The indexes are raw O2 counts (rows of O2_Plot_Volts and O2_Plot_AFR).
enum O2_Point {
    O2_POINT_MAXIMUM = 0,
    O2_POINT_MINIMUM = 1,
    O2_POINT_PRESENT = 2,
    O2_POINT_MOVING_AVERAGE = 3,
    O2_POINT_AVERAGE = 4,
    O2_POINT_COUNT = 5,
};
inline constexpr int O2_MOVING_SAMPLES = 50;
extern int O2_Point_Index[O2_POINT_COUNT];
extern float O2_Moving_Ring[O2_MOVING_SAMPLES]; // volts of the last 50 samples
extern double O2_Moving_Sum;
extern int O2_Moving_Position; // ring slot the next sample replaces
extern float O2_Moving_Volts;
extern uint32_t O2_Sample_Count; // samples since the last reset
extern double O2_Volts_Total;
extern float O2_Average_Volts;

// The O2 sensor panel (resource 21) by the role of its controls.
namespace o2_sensor_controls {
inline constexpr int TEST = 2;
inline constexpr int RESET = 3;
inline constexpr int CLOSE = 4;
inline constexpr int GRAPH = 5;
inline constexpr int AVERAGE_LAMBDA = 10;
inline constexpr int MOVING_LAMBDA = 11;
inline constexpr int MAXIMUM_AFR = 12;
inline constexpr int MINIMUM_AFR = 13;
inline constexpr int AVERAGE_AFR = 14;
inline constexpr int MOVING_AFR = 15;
inline constexpr int PRESENT_LAMBDA = 16;
inline constexpr int PRESENT_AFR = 17;
inline constexpr int PRESENT_VOLTS = 18;
inline constexpr int OPEN_LOOP = 19;
inline constexpr int FRAME = 20;
inline constexpr int RAW = 21;
inline constexpr int GRAPH_OFF_NOTICE = 27;
} // namespace o2_sensor_controls

// Sets the statistics to their start values (every index 115) and, when the panel is loaded,
// draws the markers and shows the start values. Always 0.
int O2Sensor_Reset();
// One sample: frame is the number shown, raw the O2 count, valid must be non-zero for the
// sample to count, status bit 7 set means closed loop. 1 when the sample is ignored (valid 0,
// or the panel not loaded), else 0.
int O2Sensor_Update(int frame, unsigned char raw, unsigned short valid, unsigned char status);
// The demonstration sweep: 1472 samples over the whole curve and back to the stoichiometric
// count, processing pending events after each; it ends early when the panel is closed or the
// program quits. Always 0.
int O2Sensor_Test();
int O2Sensor_Panel(int panel, int event, void* callback_data, int data1, int data2);
int O2Sensor_Control(int panel, int control, int event, void* callback_data, int data1, int data2);
