// Which of the main panel's buttons may be pressed, and the idle look of its indicators.
#pragma once

// dimming_mode 1 locks everything, 2 unlocks everything and then applies 0, any other value
// sets the normal look from the COM LED (adapter ready when lit green).
void Set_Main_Panel_Dimming(int dim_error_codes, int keep_mode_ring, int dimming_mode);
// Every lamp, notice and gauge of the main panel back to its idle look before a run.
void Reset_Main_Panel_Indicators();
// Gives the empty data box its 26 lines.
void Clear_Data_Text_Box();
