// Reading the ECM's flashed error codes (the reading itself is not built yet).
#include "link/error_codes.h"

std::atomic<int> Error_Code_Reading_Stop{0};
int Error_Codes_Latch = 0;
int Error_Codes_No_Blink = 0;
int Saved_ALDL_Mode_Value = 0;
int Saved_ALDL_Mode_Index = 0;
std::atomic<int> Error_Code_Mode_Requested{0};

int Read_Error_Codes() { return 0; }
void Reset_Unlisted_Error_Codes() {}
