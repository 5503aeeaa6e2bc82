// The air/fuel mixture blocks and the knock counts (not built yet).
#include "app/air_fuel_blocks.h"

#include "app/panel_set.h"
#include "app/zanth_aldl_monitor.h"

void Update_Air_Fuel_Mixture_Block(int, unsigned char, unsigned char, unsigned char, unsigned char, unsigned char) {}
void Update_Knock_Counts(unsigned char, unsigned char) {}
void Get_Block_Value_Color(unsigned char, int* rgb) { *rgb = 0xFFFFFF; }
void Get_Air_Fuel_Ratio_Color(float, int* rgb) { *rgb = 0xFFFFFF; }
int Load_Air_Fuel_Mixture_Blocks() { return -1; }
int Save_Air_Fuel_Mixture_Blocks() { return -1; }

bool Blocks_Knocks_Event(int panel, int, int, int, int) {
    return panel == Air_Fuel_Blocks_Panel_Handle || panel == Knocks_Panel_Handle;
}
