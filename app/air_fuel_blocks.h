// The air/fuel mixture block grid (5 manifold-pressure bands by 12 RPM bands) with its file,
// and the knock counts by RPM band.
#pragma once

inline constexpr const char* AIR_FUEL_BLOCK_FILE = "Zanth_ALDL_Monitor.afb";

void Update_Air_Fuel_Mixture_Block(int live, unsigned char rpm, unsigned char map, unsigned char blm,
                                   unsigned char integrator, unsigned char o2);
void Update_Knock_Counts(unsigned char rpm, unsigned char advance);
void Get_Block_Value_Color(unsigned char value, int* rgb);
void Get_Air_Fuel_Ratio_Color(float afr, int* rgb);
// 0, or -1 when the file cannot be opened.
int Load_Air_Fuel_Mixture_Blocks();
// 0, or -1 when the file cannot be written (the old file is then left as it was).
int Save_Air_Fuel_Mixture_Blocks();
