// Run modes of the main panel.
#include "app/run_control.h"

std::atomic<int> Current_Run_Mode{RUN_MODE_STOPPED};
std::atomic<int> Last_Run_Mode{-1};
std::atomic<int> Loop_Playback{0};
std::atomic<int> Show_Deck{1};
std::atomic<int> Graph_Only_Playback{0};
