// Feature switches: each turns one piece of per-frame work on or off (1 at start).
#pragma once

#include <atomic>

extern std::atomic<int> Feature_Data_Box;
extern std::atomic<int> Feature_Graph;
extern std::atomic<int> Feature_Performance_Curves;
extern std::atomic<int> Feature_Gauges;
extern std::atomic<int> Feature_Air_Fuel_Blocks;
extern std::atomic<int> Feature_O2_Sensor;
extern std::atomic<int> Feature_Flags_A;
extern std::atomic<int> Feature_Flags_B;
extern std::atomic<int> Feature_Knocks;
