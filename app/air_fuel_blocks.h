// The air/fuel mixture block grid (5 manifold-pressure bands by 12 RPM bands) with its file,
// and the knock counts by RPM band.
#pragma once

#include <cstdint>

inline constexpr const char* AIR_FUEL_BLOCK_FILE = "Zanth_ALDL_Monitor.afb";

// The controls of the two panels.
namespace block_controls {
// Air/fuel blocks panel (resource 2).
inline constexpr int BLOCKS_PRESSURE_UNIT = 2;
inline constexpr int BLOCKS_GRID = 3;
inline constexpr int BLOCKS_UPDATE = 5;
inline constexpr int BLOCKS_CLOSED_LOOP_ONLY = 6;
inline constexpr int BLOCKS_WORD0_BIT7_CLEAR_ONLY = 7;
inline constexpr int BLOCKS_CLEAR = 9;
inline constexpr int BLOCKS_O2_SENSOR = 12;
inline constexpr int BLOCKS_CLOSE = 13;
inline constexpr int BLOCKS_COLOUR_MODE = 16;
inline constexpr int O2_SENSOR_PANEL_RESOURCE = 21;
// Knocks panel (resource 17).
inline constexpr int KNOCKS_OFF_NOTICE = 3;
inline constexpr int KNOCKS_TABLE = 33;
inline constexpr int KNOCKS_CLEAR = 34;
inline constexpr int KNOCKS_CLOSE = 36;
} // namespace block_controls

// The grid's colour mode (panel control 16): 0 AFR, 1 BLM, 2 INT, 3 O2.
extern int Block_Colour_Mode_Setting;
// The current cell (column 1-12, row 1-5; -1 when none) and the values it was written with.
extern int Current_Block_Column;
extern int Current_Block_Row;
extern unsigned char Current_Block_BLM;
extern unsigned char Current_Block_INT;
extern unsigned char Current_Block_O2;
extern float Current_Block_AFR;
// The panel's update options (controls 5, 6 and 7), 1 at start.
extern int Blocks_Update_Enabled;
extern int Blocks_Closed_Loop_Only;
extern int Blocks_Word0_Bit7_Clear_Only;

// Knock counts per RPM band of 200 RPM from 600 to 6000; a {0, 0} row ends the table.
struct Knock_Table_Row {
    int32_t rpm;
    int32_t count;
};
inline constexpr int KNOCK_ROWS = 28;
extern Knock_Table_Row Knock_Table[KNOCK_ROWS + 1];
extern double Knock_Previous_Value;

// Whether a frame may teach the blocks and the knock counts, which read it at the Test
// positions: only a whole Test frame (`count` is the Test table's `test_words`) whose words all
// have their start bit clear. A frame cut short by a sync holds nothing at the later positions,
// and a word whose start bit is set shows a frame that ran into the next frame's sync or into
// noise, its later words shifted: neither holds the ECM's values there. (Such a frame is still
// shown; only the grid and the counts, which outlive it, do not learn from it.)
bool Frame_Teaches_Blocks(const uint16_t* words, int count, int test_words);
void Update_Air_Fuel_Mixture_Block(int live, unsigned char rpm, unsigned char map, unsigned char blm,
                                   unsigned char integrator, unsigned char o2);
void Update_Knock_Counts(unsigned char rpm, unsigned char advance);
void Get_Block_Value_Color(unsigned char value, int* rgb);
void Get_Air_Fuel_Ratio_Color(float afr, int* rgb);
// 0, or -1 when the file cannot be opened.
int Load_Air_Fuel_Mixture_Blocks();
// 0, or -1 when the file cannot be written (the old file is then left as it was). The file is
// written only after Load_Air_Fuel_Mixture_Blocks read it or found none, so a file that was
// never read into the grid is never overwritten.
int Save_Air_Fuel_Mixture_Blocks();
