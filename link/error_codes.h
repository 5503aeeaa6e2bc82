// Reading the ECM's flashed error codes through the adapter's error-code byte stream.
#pragma once

#include <atomic>

// 1 ends a running reading (the error codes panel's close sets it).
extern std::atomic<int> Error_Code_Reading_Stop;
extern int Error_Codes_Latch;
extern int Error_Codes_No_Blink;
// The ALDL mode ring's value and index before the reading selected Diagnostics.
extern int Saved_ALDL_Mode_Value;
extern int Saved_ALDL_Mode_Index;
// 1 once the reading asked the adapter for its error-code stream: the panel's close then puts
// the adapter back to the bit stream, whether or not the ECM confirmed Diagnostics.
extern std::atomic<int> Error_Code_Mode_Requested;

// Runs the reading on the user-interface thread until it is stopped.
int Read_Error_Codes();
// Forgets the unlisted codes seen, so each is listed again when it next arrives.
void Reset_Unlisted_Error_Codes();
