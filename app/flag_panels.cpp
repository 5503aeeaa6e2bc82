// The flag panels (lighting the LEDs is not built yet).
#include "app/flag_panels.h"

uint16_t Saved_Data_Box_Words[25] = {};
int Flags_A_Latch = 0;
int Flags_A_No_Blink = 0;
int Flags_B_Latch = 0;
int Flags_B_No_Blink = 0;

int Update_Flag_Panels(int) { return 0; }
void Read_Raw_Values_From_Data_Box() {}
