// Feature switches: each turns one piece of per-frame work on or off (1 at start), and the
// Features panel that edits them.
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
// The graph choice last made with the graph checkbox; Stop restores Feature_Graph from it.
extern std::atomic<int> Feature_Graph_Saved;

struct Features_Table_Row {
    int control;
    std::atomic<int>* flag;
};
// Rows of (Features-panel checkbox, flag), ended by {-1, nullptr}.
extern const Features_Table_Row Features_Table[];

inline constexpr int FEATURES_GRAPH_CHECKBOX = 8;

int Features_Panel(int panel, int event, void* callback_data, int data1, int data2);
int Features_Control(int panel, int control, int event, void* callback_data, int data1, int data2);
