// The flag panels: one LED per Test flag, lit from a Test frame.
#pragma once

#include <cstdint>

extern uint16_t Saved_Data_Box_Words[25];
// The panels' latch (an LED stays lit after its bit clears) and no-blink options.
extern int Flags_A_Latch;
extern int Flags_A_No_Blink;
extern int Flags_B_Latch;
extern int Flags_B_No_Blink;

// 1: the words of Latest_Frame; any other value: Saved_Data_Box_Words.
int Update_Flag_Panels(int from_latest_frame);
// Refills Saved_Data_Box_Words from lines 0 to 24 of the data box.
void Read_Raw_Values_From_Data_Box();
