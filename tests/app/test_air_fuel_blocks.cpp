// The air/fuel block grid on the real panel (headless): cells per frame and their colours, the
// colour ramps, the panel's controls, and the block file read and written in a temporary
// working folder, damaged files included.
#include "tests/app/test_air_fuel_blocks_support.h"

#include "app/air_fuel_block_file.h"
#include "platform/system/system.h"
#include "platform/utility/utility.h"
#include "tools/o2_sensor_table.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>

namespace {

// Formats a ratio the way the grid shows it, four characters wide with one decimal, so 8.0 becomes
// " 8.0"; tests build expected cell text from it rather than from the float.
std::string Afr_Text(float afr) {
    char text[16];
    std::snprintf(text, sizeof text, "%4.1f", static_cast<double>(afr));
    return text;
}

// Builds a cell's four-line text. The O2 line gets a leading space so its label is as wide as
// "AFR", "BLM" and "INT".
std::string Cell_Of(const std::string& afr, const std::string& blm, const std::string& integrator,
                    const std::string& o2) {
    return "AFR = " + afr + "\nBLM = " + blm + "\nINT = " + integrator + "\n O2 = " + o2;
}

const std::string NO_VALUES = Cell_Of("????", "????", "????", "????");
// The row and column prefix followed by control bytes. Its length is taken as sizeof minus one
// further down because it holds an embedded NUL, which strlen would stop at.
const char BINARY_LINE[] = "Row:01 Col:01 AFR=\0\x01\xff\x7f BLM=\t\v\f\r\n";

// Starts at -1 so a call that never writes the out parameter shows up as -1 rather than as a real
// colour. The cast means a negative argument wraps.
int Value_Colour(int v) {
    int rgb = -1;
    Get_Block_Value_Color(static_cast<unsigned char>(v), &rgb);
    return rgb;
}

int Afr_Colour(float afr) {
    int rgb = -1;
    Get_Air_Fuel_Ratio_Color(afr, &rgb);
    return rgb;
}

// A block file in the current form, every cell with values that survive the round trip.
std::string Current_Form_File() {
    std::string file;
    for (int row = 1; row <= 5; ++row)
        for (int column = 1; column <= 12; ++column) {
            int i = (row - 1) * 12 + column - 1;
            char line[64];
            if (i % 7 == 3) {
                std::snprintf(line, sizeof line, "Row:%02i Col:%02i AFR=%s BLM=%s INT=%s O2=%s\n", row, column, "????",
                              "????", "????", "????");
            } else {
                std::snprintf(line, sizeof line, "Row:%02i Col:%02i AFR=%4.1f BLM=%4i INT=%4i O2=%4i\n", row, column,
                              8.0 + i * 0.25, i * 4 - 120, 128 - i * 4, i - 30);
            }
            file += line;
        }
    return file;
}

// ---------------------------------------------------------------------------------------------
// Colour ramps

TEST(Block_Colours, ValueRampFromBlueThroughGreenToRed) {
    // The ramp's corners: 63 and 64 are both cyan, 128 is pure green, 129 is one step towards red
    // (0x03), and 192 and 193 are both yellow.
    const std::pair<int, int> cases[] = {{0, 0x0000FF},   {63, 0x00FFFF},  {64, 0x00FFFF}, {96, 0x00FF7F},
                                         {128, 0x00FF00}, {129, 0x03FF00}, {192, 0xFFFF00}, {193, 0xFFFF00},
                                         {224, 0xFF7F00}, {255, 0xFF0000}};
    for (auto [value, colour] : cases) EXPECT_EQ(Value_Colour(value), colour) << value;
}

TEST(Block_Colours, AirFuelRatioRampFromRichRedToLeanBlue) {
    // 23.38 and anything leaner is full blue, and 7.934 and anything richer is full red; 40 and 2
    // show the ends are held.
    EXPECT_EQ(Afr_Colour(23.38f), 0x0000FF);
    EXPECT_EQ(Afr_Colour(40.0f), 0x0000FF);
    EXPECT_EQ(Afr_Colour(7.934f), 0xFF0000);
    EXPECT_EQ(Afr_Colour(2.0f), 0xFF0000);
    EXPECT_EQ(Afr_Colour(14.7f), 0x04FF00); // just rich of 1.0: a green with a little red
    // Between the ends, the rich side keeps full red with partial green and no blue.
    int rich = Afr_Colour(12.0f);
    EXPECT_EQ(rich >> 16, 0xFF);
    EXPECT_LT((rich >> 8) & 0xFF, 0xFF);
    EXPECT_EQ(rich & 0xFF, 0);
    // The lean side is the mirror image: no red, partial green, full blue.
    int lean = Afr_Colour(16.0f);
    EXPECT_EQ(lean >> 16, 0);
    EXPECT_LT((lean >> 8) & 0xFF, 0xFF);
    EXPECT_EQ(lean & 0xFF, 0xFF);
    // Rounded to the shown decimal first: 14.74 and 14.66 both colour as 14.7.
    EXPECT_EQ(Afr_Colour(14.74f), Afr_Colour(14.66f));
    // A ratio that is not a number gets the white of a cell without values.
    EXPECT_EQ(Afr_Colour(NAN), 0xFFFFFF);
}

// ---------------------------------------------------------------------------------------------
// Cells per frame

TEST_F(Blocks_Panels, FrameWritesItsCellAndMarksItCurrent) {
    // Block learn 133 (+5), integrator 125 (-3), O2 128 (0).
    Update_Air_Fuel_Mixture_Block(1, 100, 60, 133, 125, 128);
    // The arguments after the live flag are rpm, map, block learn, integrator and O2. The shown
    // BLM, INT and O2 are the raw values minus 128. The cases below fit column rpm/20+1 and row
    // map/51+1, both capped, so rpm 100 and map 60 land in row 2, column 6.
    EXPECT_EQ(Cell(2, 6), Cell_Of(Afr_Text(O2_Raw_To_AFR(128)), "   5", "  -3", "   0"));
    // The current cell is grey whatever the colour mode.
    EXPECT_EQ(Cell_Colour(2, 6), 0xD0D0D0);
    EXPECT_EQ(Current_Block_Column, 6);
    EXPECT_EQ(Current_Block_Row, 2);

    // The next frame elsewhere gives the previous cell the colour of its block learn.
    Update_Air_Fuel_Mixture_Block(1, 0, 0, 100, 128, 200);
    // The fixture sets colour mode 1, so the cell left behind takes the block learn colour.
    EXPECT_EQ(Cell_Colour(2, 6), Value_Colour(133));
    EXPECT_EQ(Cell_Colour(1, 1), 0xD0D0D0);

    // Twice in the same cell: coloured from its values, then grey again as current.
    Update_Air_Fuel_Mixture_Block(1, 0, 0, 90, 128, 200);
    EXPECT_EQ(Cell_Colour(1, 1), 0xD0D0D0);
    // The second frame overwrites the values: BLM 90-128 = -38, INT 0, O2 200-128 = 72.
    EXPECT_EQ(Cell(1, 1), Cell_Of(Afr_Text(O2_Raw_To_AFR(200)), " -38", "   0", "  72"));
}

TEST_F(Blocks_Panels, CellOfTheOperatingPoint) {
    struct Case {
        int rpm, map, row, column;
    };
    // Pairs taken at the breakpoints: 19/20 crosses into column 2, 50/51 into row 2, 203/204 into
    // row 5, and 255 stays capped at row 5, column 12.
    const Case cases[] = {{0, 0, 1, 1},     {19, 50, 1, 1},   {20, 51, 2, 2},   {219, 203, 4, 11},
                          {220, 204, 5, 12}, {255, 255, 5, 12}, {120, 102, 3, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rpm) + " " + std::to_string(c.map));
        Update_Air_Fuel_Mixture_Block(1, static_cast<unsigned char>(c.rpm), static_cast<unsigned char>(c.map), 128,
                                      128, 128);
        EXPECT_EQ(Current_Block_Row, c.row);
        EXPECT_EQ(Current_Block_Column, c.column);
        EXPECT_EQ(Cell_Colour(c.row, c.column), 0xD0D0D0);
    }
}

TEST_F(Blocks_Panels, EachColourModeColoursByItsValue) {
    struct Case {
        int mode;
        int expected;
    };
    // Block learn 150, integrator 90, O2 30.
    const Case cases[] = {{0, Afr_Colour(O2_Raw_To_AFR(30))}, {1, Value_Colour(150)}, {2, Value_Colour(90)},
                          {3, Value_Colour(30)}, {7, Afr_Colour(O2_Raw_To_AFR(30))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Block_Colour_Mode_Setting = c.mode;
        // Not live (graph-only playback): coloured at once, no current cell.
        Update_Air_Fuel_Mixture_Block(1, 40, 0, 1, 1, 1);
        Update_Air_Fuel_Mixture_Block(0, 60, 0, 150, 90, 30);
        EXPECT_EQ(Cell_Colour(1, 4), c.expected);
        EXPECT_EQ(Current_Block_Column, -1);
        // The colour taken from the cell's own text matches what the frame painted.
        EXPECT_EQ(Cell_Colour(1, 3), Block_Cell_Colour(Block_Cell_Fields(Cell(1, 3)), c.mode));
    }
}

TEST_F(Blocks_Panels, ColourModeRingRecoloursEveryCell) {
    Update_Air_Fuel_Mixture_Block(1, 0, 0, 150, 90, 30);
    Update_Air_Fuel_Mixture_Block(1, 40, 0, 10, 200, 130);
    // Passing eventData1 as 1 clears the grid without the confirmation popup, so this test shows
    // none.
    Press(Blocks(), BLOCKS_CLEAR, 1);
    Update_Air_Fuel_Mixture_Block(1, 0, 0, 150, 90, 30);
    Update_Air_Fuel_Mixture_Block(1, 20, 0, 10, 200, 130); // current: row 1, column 2
    // Column indexes here are zero-based: index 2 is column 3, holding the bad-line text, and
    // index 3 is column 4, left empty.
    SetTableCellValue(Blocks(), BLOCKS_GRID, 0, 2, BLOCK_CELL_BAD_LINE);
    SetTableCellValue(Blocks(), BLOCKS_GRID, 0, 3, "");

    SetControlValue(Blocks(), BLOCKS_COLOUR_MODE, 2);
    Press(Blocks(), BLOCKS_COLOUR_MODE);
    EXPECT_EQ(Block_Colour_Mode_Setting, 2);
    EXPECT_EQ(Cell_Colour(1, 1), Value_Colour(90));
    EXPECT_EQ(Cell_Colour(1, 2), Value_Colour(200)); // the current cell loses its grey
    EXPECT_EQ(Cell_Colour(1, 3), 0xFFFFFF);           // no values
    EXPECT_EQ(Cell_Colour(1, 4), 0xFFFFFF);
    EXPECT_EQ(Cell_Colour(5, 12), 0xFFFFFF); // cleared

    SetControlValue(Blocks(), BLOCKS_COLOUR_MODE, 0);
    Press(Blocks(), BLOCKS_COLOUR_MODE);
    // Mode 0 colours from the ratio as displayed, so the expected value goes through the
    // one-decimal text first.
    EXPECT_EQ(Cell_Colour(1, 1), Afr_Colour(std::stof(Afr_Text(O2_Raw_To_AFR(30)))));
}

// ---------------------------------------------------------------------------------------------
// The panel's controls

TEST_F(Blocks_Panels, ClearBlocksAsksFirstAndForgetsTheCurrentCell) {
    Update_Air_Fuel_Mixture_Block(1, 0, 0, 150, 90, 30);
    Update_Air_Fuel_Mixture_Block(1, 40, 0, 10, 200, 130);
    std::string before = Cell(1, 1);

    // Answer 0 declines the question; the shown popup is recorded as title and message joined by
    // '|'.
    popups.answers = {0};
    Press(Blocks(), BLOCKS_CLEAR);
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(popups.shown[0], "Zanth GT ALDL Monitor: Air/Fuel Block - Clear Blocks|"
                               "Blocks will be erased and cannot be recovered after clearing");
    EXPECT_EQ(Cell(1, 1), before);

    popups.answers = {1};
    Press(Blocks(), BLOCKS_CLEAR);
    EXPECT_EQ(popups.shown.size(), 2u);
    for (int row = 1; row <= 5; ++row)
        for (int column = 1; column <= 12; ++column) {
            // After a confirmed clear, every one of the 60 cells holds the cleared text on white.
            EXPECT_EQ(Cell(row, column), BLOCK_CELL_CLEARED);
            EXPECT_EQ(Cell_Colour(row, column), 0xFFFFFF);
        }
    EXPECT_EQ(Current_Block_Column, -1);
    EXPECT_EQ(Current_Block_Row, -1);

    // The next frame does not colour the wiped cell from its old values.
    Update_Air_Fuel_Mixture_Block(1, 100, 0, 128, 128, 128);
    // The earlier current cell, (1,3) from rpm 40, was forgotten by the clear, so this frame does
    // not repaint it.
    EXPECT_EQ(Cell_Colour(1, 3), 0xFFFFFF);

    // Pressed from code with eventData1 1: no question.
    Press(Blocks(), BLOCKS_CLEAR, 1);
    EXPECT_EQ(popups.shown.size(), 2u);
    EXPECT_EQ(Cell(1, 6), BLOCK_CELL_CLEARED);
}

TEST_F(Blocks_Panels, CtrlClickOnACellWipesIt) {
    // The panel is shown first so the simulated mouse input below reaches its grid.
    ASSERT_EQ(DisplayPanel(Blocks()), 0);
    Update_Air_Fuel_Mixture_Block(1, 0, 0, 150, 90, 30);
    Update_Air_Fuel_Mixture_Block(1, 40, 60, 10, 200, 130); // current: row 2, column 3
    std::string kept = Cell(1, 1);

    auto click = [this](int row, int column) {
        // The active cell is set zero-based. ProcessSystemEvents then delivers the press and
        // release to the callback.
        ASSERT_EQ(Ui_User_Set_Active_Cell(Blocks(), BLOCKS_GRID, row - 1, column - 1), 0);
        ASSERT_EQ(Ui_User_Mouse_Press(Blocks(), BLOCKS_GRID, MOUSE_LEFT, false), 0);
        ASSERT_EQ(Ui_User_Mouse_Release(Blocks(), BLOCKS_GRID, MOUSE_LEFT), 0);
        ProcessSystemEvents();
    };
    // The handler reads the held state of the left Ctrl key; without it a click leaves the cell
    // alone.
    Set_Left_Control_Held(false);
    click(1, 1);
    EXPECT_EQ(Cell(1, 1), kept);

    Set_Left_Control_Held(true);
    click(1, 1);
    EXPECT_EQ(Cell(1, 1), BLOCK_CELL_CLEARED);
    EXPECT_EQ(Cell_Colour(1, 1), 0xFFFFFF);
    // Wiping a cell that is not current leaves the current cell, column 3, as it was.
    EXPECT_EQ(Current_Block_Column, 3);
    click(2, 3); // the current cell: forgotten with its values
    EXPECT_EQ(Cell(2, 3), BLOCK_CELL_CLEARED);
    EXPECT_EQ(Current_Block_Column, -1);
    // Released again so later tests do not start with Ctrl held.
    Set_Left_Control_Held(false);
}

TEST_F(Blocks_Panels, UpdateOptionsCloseAndTheO2Panel) {
    // Returns -1 if the attribute could not be read, which fails both expected values.
    auto dimmed = [this](int control) {
        int value = -1;
        GetControlAttribute(Blocks(), control, ATTR_DIMMED, &value);
        return value;
    };
    SetControlValue(Blocks(), BLOCKS_UPDATE, 0);
    Press(Blocks(), BLOCKS_UPDATE);
    EXPECT_EQ(Blocks_Update_Enabled, 0);
    // With updates off, the two filter options are dimmed; turning updates back on undims them.
    EXPECT_EQ(dimmed(BLOCKS_CLOSED_LOOP_ONLY), 1);
    EXPECT_EQ(dimmed(BLOCKS_WORD0_BIT7_CLEAR_ONLY), 1);
    SetControlValue(Blocks(), BLOCKS_UPDATE, 1);
    Press(Blocks(), BLOCKS_UPDATE);
    EXPECT_EQ(Blocks_Update_Enabled, 1);
    EXPECT_EQ(dimmed(BLOCKS_CLOSED_LOOP_ONLY), 0);
    EXPECT_EQ(dimmed(BLOCKS_WORD0_BIT7_CLEAR_ONLY), 0);

    SetControlValue(Blocks(), BLOCKS_CLOSED_LOOP_ONLY, 0);
    Press(Blocks(), BLOCKS_CLOSED_LOOP_ONLY);
    EXPECT_EQ(Blocks_Closed_Loop_Only, 0);
    SetControlValue(Blocks(), BLOCKS_WORD0_BIT7_CLEAR_ONLY, 0);
    Press(Blocks(), BLOCKS_WORD0_BIT7_CLEAR_ONLY);
    EXPECT_EQ(Blocks_Word0_Bit7_Clear_Only, 0);

    DisplayPanel(Blocks());
    Press(Blocks(), BLOCKS_CLOSE);
    int visible = -1;
    GetPanelAttribute(Blocks(), ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 0);

    // The first press loads the O2 panel and shows it; the second press reuses the same handle and
    // only shows it again.
    Press(Blocks(), BLOCKS_O2_SENSOR);
    int o2_panel = O2Sensor_Panel_Handle;
    ASSERT_GT(o2_panel, 0);
    GetPanelAttribute(o2_panel, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 1);
    HidePanel(o2_panel);
    Press(Blocks(), BLOCKS_O2_SENSOR); // loaded once, shown again
    EXPECT_EQ(O2Sensor_Panel_Handle, o2_panel);
    GetPanelAttribute(o2_panel, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 1);
}

// ---------------------------------------------------------------------------------------------
// The block file

TEST_F(Blocks_Panels, BlockFileRoundTripsByteForByte) {
    const std::string original = Current_Form_File();
    dir.Write(AIR_FUEL_BLOCK_FILE, original);
    ASSERT_EQ(Load_Air_Fuel_Mixture_Blocks(), 0);
    EXPECT_EQ(Cell(1, 1), Cell_Of(" 8.0", "-120", " 128", " -30"));
    // Colour mode 1 colours by block learn. The stored -120 is the raw 8 minus 128, so the
    // expected colour is that of raw 8.
    EXPECT_EQ(Cell_Colour(1, 1), Value_Colour(-120 + 128)); // colour mode 1: block learn
    EXPECT_EQ(Cell(1, 4), NO_VALUES);
    EXPECT_EQ(Cell_Colour(1, 4), 0xFFFFFF);
    int active = -1;
    GetActiveControl(Blocks(), &active);
    // After loading, focus rests on the closed-loop-only option.
    EXPECT_EQ(active, BLOCKS_CLOSED_LOOP_ONLY);

    ASSERT_EQ(Save_Air_Fuel_Mixture_Blocks(), 0);
    EXPECT_EQ(Read_All(AIR_FUEL_BLOCK_FILE), original);
    ASSERT_EQ(Load_Air_Fuel_Mixture_Blocks(), 0);
    ASSERT_EQ(Save_Air_Fuel_Mixture_Blocks(), 0);
    EXPECT_EQ(Read_All(AIR_FUEL_BLOCK_FILE), original);
    // Nothing but the file is left in the folder.
    int files = 0;
    // Saving leaves no temporary or extra file beside the block file.
    for (auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(Blocks_Panels, FramesAndClearedCellsAreWrittenAtFixedPlaces) {
    // -1 means no file was read; the grid keeps whatever it held.
    ASSERT_EQ(Load_Air_Fuel_Mixture_Blocks(), -1); // no file yet: nothing read, grid as it was
    Press(Blocks(), BLOCKS_CLEAR, 1);
    // Raw block learn 0 is shown as -128, integrator 255 as 127, and O2 133 as 5.
    Update_Air_Fuel_Mixture_Block(1, 0, 0, 0, 255, 133);
    SetTableCellValue(Blocks(), BLOCKS_GRID, 0, 1, BLOCK_CELL_BAD_LINE);
    ASSERT_EQ(Save_Air_Fuel_Mixture_Blocks(), 0);
    std::string file = Read_All(AIR_FUEL_BLOCK_FILE);
    // Every save writes 60 lines of 49 bytes, so each cell's line starts at index × 49.
    ASSERT_EQ(file.size(), 60u * 49u);
    EXPECT_EQ(file.substr(0, 49), "Row:01 Col:01 AFR=" + Afr_Text(O2_Raw_To_AFR(133)) + " BLM=-128 INT= 127 O2=   5\n");
    EXPECT_EQ(file.substr(49, 49), "Row:01 Col:02 AFR=???? BLM=???? INT=???? O2=????\n");
    EXPECT_EQ(file.substr(59 * 49), "Row:05 Col:12 AFR=???? BLM=???? INT=???? O2=????\n");

    // A stored block learn of -128 reads back as -127.
    ASSERT_EQ(Load_Air_Fuel_Mixture_Blocks(), 0);
    // On reading, block learn is limited to -127..128, so the -128 just written comes back as
    // -127.
    EXPECT_EQ(Cell(1, 1), Cell_Of(Afr_Text(O2_Raw_To_AFR(133)), "-127", " 127", "   5"));
}

TEST_F(Blocks_Panels, OlderFormReadWithTheRatioOfItsO2Value) {
    // The older form has no AFR field and ends its lines with CR LF. Its AFR is derived from the
    // stored O2 plus 128, so stored 0 means raw 128.
    std::string file = "Row:01 Col:01 BLM=   5 INT=  -3 O2=   0\r\n"
                       "Row:01 Col:02 BLM=  20 INT= 300 O2=-200\r\n"
                       "Row:01 Col:03 BLM=  -1 INT=   1 O2=????\r\n";
    dir.Write(AIR_FUEL_BLOCK_FILE, file);
    // The mode is set on the control before loading, and loading copies it into
    // Block_Colour_Mode_Setting.
    SetControlValue(Blocks(), BLOCKS_COLOUR_MODE, 0);
    ASSERT_EQ(Load_Air_Fuel_Mixture_Blocks(), 0);
    EXPECT_EQ(Block_Colour_Mode_Setting, 0);
    EXPECT_EQ(Cell(1, 1), Cell_Of(Afr_Text(O2_Raw_To_AFR(128)), "   5", "  -3", "   0"));
    EXPECT_EQ(Cell_Colour(1, 1), Afr_Colour(O2_Raw_To_AFR(128)));
    // INT 300 is limited to 128 and O2 -200 to -127, which is raw 1; that raw value then gives the
    // ratio.
    EXPECT_EQ(Cell(1, 2), Cell_Of(Afr_Text(O2_Raw_To_AFR(1)), "  20", " 128", "-127")); // limited
    // Without an O2 value there is no ratio, so in mode 0 the cell is white.
    EXPECT_EQ(Cell(1, 3), Cell_Of("????", "  -1", "   1", "????"));
    EXPECT_EQ(Cell_Colour(1, 3), 0xFFFFFF);

    // Written back in the current form.
    ASSERT_EQ(Save_Air_Fuel_Mixture_Blocks(), 0);
    EXPECT_EQ(Read_All(AIR_FUEL_BLOCK_FILE).substr(0, 49),
              "Row:01 Col:01 AFR=" + Afr_Text(O2_Raw_To_AFR(128)) + " BLM=   5 INT=  -3 O2=   0\n");
}

TEST_F(Blocks_Panels, DamagedFilesGiveCellsWithoutValues) {
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::pair<int, std::string>> cells; // cell index 0-59, text
    };
    const std::string good = "Row:01 Col:01 AFR=14.7 BLM=   1 INT=   2 O2=   3\n";
    const std::string good_cell = Cell_Of("14.7", "   1", "   2", "   3");
    const Case cases[] = {
        {"empty", "", {{0, NO_VALUES}, {59, NO_VALUES}}},
        {"fewer lines: the last one is not repeated", good + good, {{1, good_cell}, {2, NO_VALUES}, {59, NO_VALUES}}},
        {"short lines",
         "Row:01 Col:01 AFR=14.7 BLM=  1\nRow:01 Col:02 A\nRow:01\n\n" + good,
         {{0, Cell_Of("14.7", "   1", "????", "????")}, {1, NO_VALUES}, {2, NO_VALUES}, {3, NO_VALUES}, {4, good_cell}}},
        {"neither form", "Row:01 Col:01 XFR=14.7 BLM=   1 INT=   2 O2=   3\n" + good,
         {{0, BLOCK_CELL_BAD_LINE}, {1, good_cell}}},
        {"not numbers",
         "Row:01 Col:01 AFR= nan BLM= inf INT=abcd O2=  -5\nRow:01 Col:02 AFR=-inf BLM=   x INT=   7 O2=\n",
         {{0, Cell_Of("????", "????", "????", "  -5")}, {1, Cell_Of("????", "????", "   7", "????")}}},
        {"out of range", "Row:01 Col:01 AFR=99.9 BLM=9999 INT=-999 O2=99999999999999999999\n",
         {{0, Cell_Of("23.4", " 128", "-127", " 128")}}},
        {"a very long line is one line", std::string(5000, 'A') + "\n" + good, {{0, NO_VALUES}, {1, good_cell}}},
        {"bytes of every kind", std::string(BINARY_LINE, sizeof BINARY_LINE - 1) + good, {{0, NO_VALUES}, {1, good_cell}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write(AIR_FUEL_BLOCK_FILE, c.content);
        ASSERT_EQ(Load_Air_Fuel_Mixture_Blocks(), 0);
        // Index 59, for example, is row 59/12+1 = 5, column 59%12+1 = 12.
        for (const auto& [index, text] : c.cells) EXPECT_EQ(Cell(index / 12 + 1, index % 12 + 1), text) << index;
        // Written back as 60 well-formed lines, every field four characters at its place.
        ASSERT_EQ(Save_Air_Fuel_Mixture_Blocks(), 0);
        std::string written = Read_All(AIR_FUEL_BLOCK_FILE);
        ASSERT_EQ(written.size(), 60u * 49u);
        for (int i = 0; i < 60; ++i) {
            std::string line = written.substr(static_cast<size_t>(i) * 49, 49);
            // Field labels sit at byte offsets 14, 22, 31 and 40 of each 49-byte line, whatever
            // the loaded file looked like.
            EXPECT_EQ(line.substr(14, 4), "AFR=");
            EXPECT_EQ(line.substr(22, 5), " BLM=");
            EXPECT_EQ(line.substr(31, 5), " INT=");
            EXPECT_EQ(line.substr(40, 4), " O2=");
            EXPECT_EQ(line.back(), '\n');
        }
    }
}

// The block file's folder or the file itself taken away from the program's user: the user's
// file is never lost. As root every write is allowed, so the program runs as "nobody" in a
// child process.
int Run_As_Nobody(const std::function<int()>& body) {
    // The body runs in a forked copy of the process, so nothing it changes reaches the parent's
    // grid. The child drops to uid and gid 65534 only when its effective uid is root, and exits
    // with 100 if that drop fails.
    pid_t child = ::fork();
    if (child < 0) return -100;
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    // -100 means fork failed, and -101 means the wait failed or the child did not exit normally;
    // both are told apart from the body's own codes.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -101;
    return WEXITSTATUS(status);
}

TEST_F(Blocks_Panels, AFolderThatCannotBeWrittenLeavesTheOldFile) {
    const std::string original = Current_Form_File();
    dir.Write(AIR_FUEL_BLOCK_FILE, original);
    ASSERT_EQ(Load_Air_Fuel_Mixture_Blocks(), 0);
    Press(Blocks(), BLOCKS_CLEAR, 1);
    // A read-and-search-only folder lets the file be read but nothing be created in it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run_As_Nobody([] { return Save_Air_Fuel_Mixture_Blocks() == -1 ? 0 : 1; }), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // The expected message puts the error text on a second line indented by seven spaces.
    EXPECT_NE(err.find(std::string("Failed to open Air/Fuel Blocks file for write: ") + AIR_FUEL_BLOCK_FILE + "\n       " +
                       Utility_Error_Text(UTIL_ERR_ACCESS) + "\n"),
              std::string::npos)
        << "the reason follows: " << err;
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(Read_All(dir / AIR_FUEL_BLOCK_FILE), original);
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(Blocks_Panels, AFileThatCouldNotBeReadIsNotOverwritten) {
    const std::string original = Current_Form_File();
    dir.Write(AIR_FUEL_BLOCK_FILE, original);
    // Only the file is made unreadable; the folder is writable by anyone, so a save would be able
    // to replace it.
    ASSERT_EQ(::chmod((dir / AIR_FUEL_BLOCK_FILE).c_str(), 0), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    // Unreadable at start-up, the folder writable: the exit still keeps the file.
    EXPECT_EQ(Run_As_Nobody([] {
                  // Exit code 1 means the load did not fail, and 2 means the save went ahead after
                  // a failed load.
                  if (Load_Air_Fuel_Mixture_Blocks() != -1) return 1;
                  return Save_Air_Fuel_Mixture_Blocks() == -1 ? 0 : 2;
              }),
              0);
    ::chmod(dir.path().c_str(), 0700);
    ::chmod((dir / AIR_FUEL_BLOCK_FILE).c_str(), 0600);
    EXPECT_EQ(Read_All(dir / AIR_FUEL_BLOCK_FILE), original);
}

// A file whose lines are out of their cells' places is named on the standard error stream and
// kept once as "<name>.bad" before the first write replaces it; a well-placed file (either
// form, or cut short) keeps no copy.
TEST_F(Blocks_Panels, AGarbledFileIsNamedAndKeptOnceBeforeItIsReplaced) {
    const std::string good = Current_Form_File();
    std::string swapped = good;
    // Swaps the third and fourth 49-byte lines, so the third line names column 4.
    std::swap_ranges(swapped.begin() + 49 * 2, swapped.begin() + 49 * 3, swapped.begin() + 49 * 3);
    struct Case {
        const char* what;
        std::string content;
        int first_line; // from 1; 0 for a file without misplaced lines
        const char* first_text;
    };
    // The quoted text is cut to its first 40 characters, as in the swapped case; a byte that
    // cannot be printed is shown as '?', and a line ends at CR LF. A file cut mid-line (seven
    // lines plus 20 bytes) still counts as well placed.
    const Case cases[] = {
        {"one line added at the top", "my blocks\n" + good, 1, "my blocks"},
        {"two lines swapped", swapped, 3, "Row:01 Col:04 AFR=???? BLM=???? INT=????"},
        {"a line of neither form", good.substr(0, 49) + "Row:01 Col:02 XFR=14.7\n" + good.substr(98), 2,
         "Row:01 Col:02 XFR=14.7"},
        {"binary junk", std::string("\x89PNG\r\n\x1a\n\0\0", 10), 1, "?PNG"},
        {"a well-placed file", good, 0, ""},
        {"the older form with CR LF",
         "Row:01 Col:01 BLM=   5 INT=  -3 O2=   0\r\nRow:01 Col:02 BLM=   5 INT=  -3 O2=   0\r\n", 0, ""},
        {"a file cut short", good.substr(0, 49 * 7 + 20), 0, ""},
    };
    const std::string bad = std::string(AIR_FUEL_BLOCK_FILE) + ".bad";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed before each case so "kept once" is judged from a clean start.
        std::filesystem::remove(bad);
        dir.Write(AIR_FUEL_BLOCK_FILE, c.content);
        testing::internal::CaptureStderr();
        ASSERT_EQ(Load_Air_Fuel_Mixture_Blocks(), 0);
        std::string err = testing::internal::GetCapturedStderr();
        if (c.first_line == 0) {
            EXPECT_EQ(err, "");
            ASSERT_EQ(Save_Air_Fuel_Mixture_Blocks(), 0);
            EXPECT_FALSE(std::filesystem::exists(bad));
            continue;
        }
        // The message names the loader and the first misplaced line, counted from 1.
        EXPECT_NE(err.find(" Load_Air_Fuel_Mixture_Blocks() Line "), std::string::npos) << err;
        EXPECT_NE(err.find("Air/Fuel Blocks file line " + std::to_string(c.first_line) + " reads \"" +
                           c.first_text + "\""),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("Zanth_ALDL_Monitor.afb.bad"), std::string::npos) << err;
        ASSERT_EQ(Save_Air_Fuel_Mixture_Blocks(), 0);
        // The first save copies the loaded file's exact bytes to the .bad file before replacing
        // it.
        EXPECT_EQ(Read_All(bad), c.content);
        Press(Blocks(), BLOCKS_CLEAR, 1);
        ASSERT_EQ(Save_Air_Fuel_Mixture_Blocks(), 0);
        // A second save after clearing the grid must leave the copy untouched.
        EXPECT_EQ(Read_All(bad), c.content) << "kept once: a later save leaves the copy alone";
        // The block file itself is rewritten in full: 60 lines of 49 bytes.
        EXPECT_EQ(Read_All(AIR_FUEL_BLOCK_FILE).size(), 60u * 49u);
    }
}

} // namespace
