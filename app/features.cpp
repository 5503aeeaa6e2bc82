// Feature switches.
#include "app/features.h"

std::atomic<int> Feature_Data_Box{1};
std::atomic<int> Feature_Graph{1};
std::atomic<int> Feature_Performance_Curves{1};
std::atomic<int> Feature_Gauges{1};
std::atomic<int> Feature_Air_Fuel_Blocks{1};
std::atomic<int> Feature_O2_Sensor{1};
std::atomic<int> Feature_Flags_A{1};
std::atomic<int> Feature_Flags_B{1};
std::atomic<int> Feature_Knocks{1};
