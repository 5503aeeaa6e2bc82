// State of the program's start-up, polling loop and shutdown.
#pragma once

#include <atomic>

// 1 ends the polling loop and starts the shutdown (the Exit control sets it).
extern std::atomic<int> Quit_Flag;
// While 1, Set_Main_Panel_Dimming changes nothing.
extern std::atomic<int> Main_Panel_Dimming_Hold;

// Prints the thread-library failure line for a negative status and returns -1; 0 otherwise.
// The line names the caller's source file.
int Report_Cmt_Error(const char* function, int line, const char* text, int status,
                     const char* file = __builtin_FILE());
