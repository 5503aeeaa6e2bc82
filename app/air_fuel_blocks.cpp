// The air/fuel mixture blocks and the knock counts: the two panels, their updates per frame
// and the block file.
#include "app/air_fuel_blocks.h"

#include "app/air_fuel_block_file.h"
#include "app/check_left_control.h"
#include "app/garbled_file.h"
#include "app/panel_set.h"
#include "app/setup_configuration.h"
#include "app/zanth_aldl_monitor.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "tools/o2_sensor_table.h"

#include <algorithm>
#include <cstdio>
#include <string>

// Starts at BLM until Load_Air_Fuel_Mixture_Blocks reads the panel's colour-mode control.
int Block_Colour_Mode_Setting = BLOCK_COLOUR_BLM;
// A row and column of -1 mark that no cell is current. The value fields then hold 0xFF and
// -99.999, the same values Forget_Current_Block restores.
int Current_Block_Column = -1;
int Current_Block_Row = -1;
unsigned char Current_Block_BLM = 0xFF;
unsigned char Current_Block_INT = 0xFF;
unsigned char Current_Block_O2 = 0xFF;
float Current_Block_AFR = -99.999f;
// These are set from the panel's checkboxes by Blocks_Panel_Event.
int Blocks_Update_Enabled = 1;
int Blocks_Closed_Loop_Only = 1;
int Blocks_Word0_Bit7_Clear_Only = 1;

using namespace block_controls;

namespace {

// Backgrounds of a knock table cell: KNOCK_FIRST when its count reaches 1, KNOCK_MORE after that,
// and KNOCK_NONE once cleared.
constexpr int KNOCK_FIRST = 0xFFFF00;
constexpr int KNOCK_MORE = 0xFF0000;
constexpr int KNOCK_NONE = 0xFFFFFF;
// A block file bigger than this is not a block file; only its beginning is looked at.
constexpr size_t BLOCK_FILE_MOST_BYTES = 1 << 20;

// What start-up learnt of the block file; the file is written back only when it was read
// or there was none, so a file the grid never held is not replaced by an empty grid.
enum class Block_File_State { NOT_READ, READ, ABSENT, UNREADABLE };
// The status stays NOT_READ when loading stops because the panel is missing. In that case, as with
// UNREADABLE, Save refuses to write.
Block_File_State Block_File_Status = Block_File_State::NOT_READ;
// The file read had lines out of their places: before it is first replaced, the original is
// kept as "<name>.bad".
Garbled_File_Keeper Block_File_Keeper{AIR_FUEL_BLOCK_FILE};

// Row r starts at 600 + 200*r RPM, so row 0 is 600 and row 27 is 6000. Row 28 gets {0, 0}, the end
// marker that Clear_Knock_Counts stops at.
constexpr Knock_Table_Row Knock_Table_Row_Of(int row) {
    return row < KNOCK_ROWS ? Knock_Table_Row{600 + 200 * row, 0} : Knock_Table_Row{0, 0};
}

// Grid cells by the row (1-5) and column (1-12) the program counts in.
int Grid_Panel() { return Air_Fuel_Blocks_Panel_Handle; }

void Set_Cell(int row, int column, const std::string& text, int colour) {
    // The table counts from 0, so the program's row 1, column 1 is table cell (0, 0).
    SetTableCellValue(Grid_Panel(), BLOCKS_GRID, row - 1, column - 1, text.c_str());
    SetTableCellAttribute(Grid_Panel(), BLOCKS_GRID, row - 1, column - 1, ATTR_TEXT_BGCOLOR, colour);
}

void Set_Cell_Colour(int row, int column, int colour) {
    SetTableCellAttribute(Grid_Panel(), BLOCKS_GRID, row - 1, column - 1, ATTR_TEXT_BGCOLOR, colour);
}

void Forget_Current_Block() {
    Current_Block_Column = -1;
    Current_Block_Row = -1;
    Current_Block_BLM = Current_Block_INT = Current_Block_O2 = 0xFF;
    Current_Block_AFR = -99.999f;
}

// The colour the mode gives a cell of these values.
int Values_Colour(float afr, unsigned char blm, unsigned char integrator, unsigned char o2) {
    // Works on raw bytes. Get_Block_Value_Color takes the byte directly, which gives the same
    // colour Block_Cell_Colour later finds from the cell text's byte-minus-128 field.
    int rgb = BLOCK_CELL_WHITE;
    switch (Block_Colour_Mode_Setting) {
    case BLOCK_COLOUR_BLM:
        Get_Block_Value_Color(blm, &rgb);
        break;
    case BLOCK_COLOUR_INT:
        Get_Block_Value_Color(integrator, &rgb);
        break;
    case BLOCK_COLOUR_O2:
        Get_Block_Value_Color(o2, &rgb);
        break;
    default:
        Get_Air_Fuel_Ratio_Color(afr, &rgb);
        break;
    }
    return rgb;
}

// A wiped cell has no values; a wiped current cell stops being current, so the next frame
// does not colour it from the values it held before.
void Clear_Cell(int row, int column) {
    Set_Cell(row, column, BLOCK_CELL_CLEARED, BLOCK_CELL_WHITE);
    if (row == Current_Block_Row && column == Current_Block_Column) Forget_Current_Block();
}

void Recolour_All_Cells() {
    // Colours come from the text each cell now shows, so cells loaded from the file, written by
    // frames or cleared all follow the new mode. The current cell loses its current-cell shade
    // too.
    for (int row = 1; row <= BLOCK_ROWS; ++row)
        for (int column = 1; column <= BLOCK_COLUMNS; ++column) {
            std::string text;
            GetTableCellValue(Grid_Panel(), BLOCKS_GRID, row - 1, column - 1, &text);
            Set_Cell_Colour(row, column, Block_Cell_Colour(Block_Cell_Fields(text), Block_Colour_Mode_Setting));
        }
}

void Clear_Knock_Counts() {
    int panel = Knocks_Panel_Handle;
    // Walks the rows until the {0, 0} end row, zeroing both the stored count and the shown one.
    for (int row = 0; Knock_Table[row].rpm != 0 || Knock_Table[row].count != 0; ++row) {
        Knock_Table[row].count = 0;
        SetTableCellValue(panel, KNOCKS_TABLE, row, 0, 0);
        SetTableCellAttribute(panel, KNOCKS_TABLE, row, 0, ATTR_TEXT_BGCOLOR, KNOCK_NONE);
    }
}

// A clearing control asks first, unless pressed from code with eventData1 1.
bool Confirmed(int data1, const char* title, const char* text) { return data1 == 1 || ConfirmPopup(title, text) == 1; }

void Show_O2_Sensor_Panel() {
    // The panel is loaded once and its handle kept. If the load fails, the handle stays 0, so the
    // next press tries again.
    if (O2Sensor_Panel_Handle == 0) {
        int panel = LoadPanel(0, MAIN_UIR_FILE, O2_SENSOR_PANEL_RESOURCE);
        if (panel < 0) {
            std::fprintf(stderr, "ERROR: %s %s() Line %i: Failed to load the O2 Sensor panel: %s\n", __FILE__,
                         "Zanth_ALDL_Monitor_Control", __LINE__, Ui_Error_Text(panel));
            return;
        }
        O2Sensor_Panel_Handle = panel;
        O2Sensor_Init(Display_Units);
    }
    DisplayPanel(O2Sensor_Panel_Handle);
}

void Blocks_Panel_Event(int panel, int control, int event, int data1) {
    if (control == BLOCKS_GRID) {
        // Only a left click released while Check_Left_Control returns 1 clears a cell; every other
        // grid event is ignored.
        if (event != EVENT_LEFT_CLICK_UP || Check_Left_Control() != 1) return;
        int row = -1, column = -1;
        // The active cell is 0-based and negative when there is none; Clear_Cell takes the 1-based
        // position.
        if (GetActiveTableCell(panel, BLOCKS_GRID, &row, &column) < 0 || row < 0 || column < 0) return;
        Clear_Cell(row + 1, column + 1);
        ProcessDrawEvents();
        return;
    }
    if (event != EVENT_COMMIT) return;
    switch (control) {
    case BLOCKS_UPDATE:
        GetControlValue(panel, BLOCKS_UPDATE, &Blocks_Update_Enabled);
        // The two filter checkboxes are dimmed unless the update control reads exactly 1.
        SetControlAttribute(panel, BLOCKS_CLOSED_LOOP_ONLY, ATTR_DIMMED, Blocks_Update_Enabled == 1 ? 0 : 1);
        SetControlAttribute(panel, BLOCKS_WORD0_BIT7_CLEAR_ONLY, ATTR_DIMMED, Blocks_Update_Enabled == 1 ? 0 : 1);
        break;
    case BLOCKS_CLOSED_LOOP_ONLY:
        GetControlValue(panel, BLOCKS_CLOSED_LOOP_ONLY, &Blocks_Closed_Loop_Only);
        break;
    case BLOCKS_WORD0_BIT7_CLEAR_ONLY:
        GetControlValue(panel, BLOCKS_WORD0_BIT7_CLEAR_ONLY, &Blocks_Word0_Bit7_Clear_Only);
        break;
    case BLOCKS_CLEAR:
        // Declining leaves the grid and the current cell as they were.
        if (!Confirmed(data1, "Zanth GT ALDL Monitor: Air/Fuel Block - Clear Blocks",
                       "Blocks will be erased and cannot be recovered after clearing"))
            break;
        // Each of the 60 cells is written directly, and the current cell is forgotten once
        // afterwards rather than through Clear_Cell per cell.
        for (int row = 1; row <= BLOCK_ROWS; ++row)
            for (int column = 1; column <= BLOCK_COLUMNS; ++column) Set_Cell(row, column, BLOCK_CELL_CLEARED, BLOCK_CELL_WHITE);
        Forget_Current_Block();
        break;
    case BLOCKS_O2_SENSOR:
        Show_O2_Sensor_Panel();
        break;
    case BLOCKS_CLOSE:
        HidePanel(panel);
        break;
    case BLOCKS_COLOUR_MODE:
        GetControlValue(panel, BLOCKS_COLOUR_MODE, &Block_Colour_Mode_Setting);
        // Recolouring right after reading the mode keeps the grid in step with
        // Block_Colour_Mode_Setting.
        Recolour_All_Cells();
        break;
    default:
        break;
    }
}

void Knocks_Panel_Event(int panel, int control, int event, int data1) {
    if (event != EVENT_COMMIT) return;
    if (control == KNOCKS_CLEAR) {
        // Only a confirmed clear zeroes the counts; closing merely hides the panel and its counts
        // stay.
        if (Confirmed(data1, "Zanth GT ALDL Monitor: Knocks - Clear Knocks",
                      "Knocks will be erased and cannot be recovered after clearing"))
            Clear_Knock_Counts();
    } else if (control == KNOCKS_CLOSE) {
        HidePanel(panel);
    }
}

// The whole block file, or a status: UTIL_ERR_NOT_FOUND when there is none.
int Read_Block_File(std::string* content) {
    std::FILE* file = nullptr;
    // Any status other than UTIL_SUCCESS, UTIL_ERR_NOT_FOUND included, is passed back with nothing
    // read.
    int status = Open_File_For_Read(AIR_FUEL_BLOCK_FILE, &file);
    if (status != UTIL_SUCCESS) return status;
    char buffer[4096];
    size_t got;
    // The size is checked before each 4096-byte read, so a large file stops somewhere between 1
    // MiB and 1 MiB plus 4095 bytes.
    while (content->size() < BLOCK_FILE_MOST_BYTES && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        content->append(buffer, got);
    // ferror after the loop tells a read error apart from the end of the file.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? UTIL_ERR_IO : 0;
}

} // namespace

Knock_Table_Row Knock_Table[KNOCK_ROWS + 1] = {
    Knock_Table_Row_Of(0),  Knock_Table_Row_Of(1),  Knock_Table_Row_Of(2),  Knock_Table_Row_Of(3),
    Knock_Table_Row_Of(4),  Knock_Table_Row_Of(5),  Knock_Table_Row_Of(6),  Knock_Table_Row_Of(7),
    Knock_Table_Row_Of(8),  Knock_Table_Row_Of(9),  Knock_Table_Row_Of(10), Knock_Table_Row_Of(11),
    Knock_Table_Row_Of(12), Knock_Table_Row_Of(13), Knock_Table_Row_Of(14), Knock_Table_Row_Of(15),
    Knock_Table_Row_Of(16), Knock_Table_Row_Of(17), Knock_Table_Row_Of(18), Knock_Table_Row_Of(19),
    Knock_Table_Row_Of(20), Knock_Table_Row_Of(21), Knock_Table_Row_Of(22), Knock_Table_Row_Of(23),
    Knock_Table_Row_Of(24), Knock_Table_Row_Of(25), Knock_Table_Row_Of(26), Knock_Table_Row_Of(27),
    Knock_Table_Row_Of(28),
};
double Knock_Previous_Value = 0.0;

bool Frame_Teaches_Blocks(const uint16_t* words, int count, int test_words) {
    // For example, a frame of 12 words against a Test table of 20 is refused, as is any frame when
    // test_words is 0 or less.
    if (words == nullptr || test_words <= 0 || count != test_words) return false;
    // One word with the 0x100 start bit set rejects the whole frame.
    return std::none_of(words, words + count, [](uint16_t w) { return (w & 0x100) != 0; });
}

void Update_Air_Fuel_Mixture_Block(int live, unsigned char rpm, unsigned char map, unsigned char blm,
                                   unsigned char integrator, unsigned char o2) {
    float afr = O2_Raw_To_AFR(o2);
    // The previously current cell loses its current shade first and gets its mode colour from the
    // values it was written with. If this frame lands on the same cell, that cell is overwritten
    // just after.
    if (Current_Block_Column != -1 && Current_Block_Row != -1)
        Set_Cell_Colour(Current_Block_Row, Current_Block_Column,
                        Values_Colour(Current_Block_AFR, Current_Block_BLM, Current_Block_INT, Current_Block_O2));

    // RPM bands are 20 raw counts wide and pressure bands 51, each capped at the last band: rpm
    // 100 gives column 6, rpm 255 column 12, map 102 row 3 and map 255 row 5.
    int column = std::min(rpm / 20, BLOCK_COLUMNS - 1) + 1;
    int row = std::min(map / 51, BLOCK_ROWS - 1) + 1;
    std::string text = Block_Cell_Text(afr, blm, integrator, o2);
    // A live frame marks its cell with the current shade and records the values so the next frame
    // can colour it. Otherwise the cell is coloured at once and no cell is current.
    if (live != 0) {
        Set_Cell(row, column, text, BLOCK_CELL_CURRENT);
        Current_Block_Column = column;
        Current_Block_Row = row;
        Current_Block_BLM = blm;
        Current_Block_INT = integrator;
        Current_Block_O2 = o2;
        Current_Block_AFR = afr;
    } else {
        Set_Cell(row, column, text, Values_Colour(afr, blm, integrator, o2));
        Forget_Current_Block();
    }
}

void Update_Knock_Counts(unsigned char rpm, unsigned char advance) {
    // A raw RPM below 20 counts in no row.
    if (rpm < 20) return;
    // Rows are 8 raw counts wide starting at 20, capped at 243 so the row stays within the 28: rpm
    // 100 gives row 10, rpm 255 gives row 27.
    int row = (std::min<int>(rpm, 243) - 20) / 8;
    double advance_degrees = advance * -0.1;
    double s = Knock_Sensitivity;
    // A sensitivity of 0 turns counting off. Otherwise a knock is counted when the new value
    // exceeds the last frame's by more than (1 - s) * 6.5 + 5, so with s = 1 the margin is 5.
    if (s != 0 && advance_degrees > (1 - s) * 6.5 + 5.0 + Knock_Previous_Value) {
        int count = ++Knock_Table[row].count;
        int panel = Knocks_Panel_Handle;
        SetTableCellValue(panel, KNOCKS_TABLE, row, 0, count);
        SetTableCellAttribute(panel, KNOCKS_TABLE, row, 0, ATTR_TEXT_BGCOLOR, count == 1 ? KNOCK_FIRST : KNOCK_MORE);
    }
    // The previous value is updated on every frame from RPM 20 up, whether counted or not, so each
    // frame is compared with the one before it.
    Knock_Previous_Value = advance_degrees;
}

int Load_Air_Fuel_Mixture_Blocks() {
    int panel = Grid_Panel();
    // Without the grid panel nothing is read and the status stays as it was, so Save refuses to
    // write.
    if (panel <= 0) return -1;
    GetControlValue(panel, BLOCKS_COLOUR_MODE, &Block_Colour_Mode_Setting);

    // Reset drops what an earlier load found garbled before this file is judged.
    Block_File_Keeper.Reset();
    std::string content;
    int status = Read_Block_File(&content);
    if (status != 0) {
        // A missing file still allows saving, which then creates it. Any other failure marks the
        // file UNREADABLE so it is never overwritten.
        Block_File_Status = status == UTIL_ERR_NOT_FOUND ? Block_File_State::ABSENT : Block_File_State::UNREADABLE;
        std::fprintf(stderr, "ERROR: %s %s() Line %i: Failed to open Air/Fuel Blocks file for read: %s\n", __FILE__,
                     "Load_Air_Fuel_Mixture_Blocks", __LINE__, AIR_FUEL_BLOCK_FILE);
        if (status != UTIL_ERR_NOT_FOUND) std::fprintf(stderr, "       %s\n", Utility_Error_Text(status));
        return -1;
    }
    int first_line = 0;
    std::string first_text;
    // Misplaced lines do not stop the load: the cells are still filled line by line, and the
    // keeper is told so it can act before the file is replaced.
    if (int misplaced = Block_File_Misplaced_Lines(content, &first_line, &first_text)) {
        Block_File_Keeper.Found_Garbled();
        std::fprintf(
            stderr,
            "ERROR: %s %s() Line %i: Air/Fuel Blocks file line %i reads \"%s\" where \"Row:%02i Col:%02i\" "
            "belongs (%i of its lines are not where they belong); the file is kept as %s.bad before it is "
            "written: %s\n",
            __FILE__, "Load_Air_Fuel_Mixture_Blocks", __LINE__, first_line, first_text.c_str(),
            (first_line - 1) / BLOCK_COLUMNS + 1, (first_line - 1) % BLOCK_COLUMNS + 1, misplaced,
            AIR_FUEL_BLOCK_FILE, AIR_FUEL_BLOCK_FILE);
    }
    // One array is reused by every load; each call overwrites all 60 entries before they are
    // shown.
    static Block_File_Cell cells[BLOCK_CELLS];
    Block_Cells_From_File(content, Block_Colour_Mode_Setting, cells);
    for (int i = 0; i < BLOCK_CELLS; ++i) Set_Cell(i / BLOCK_COLUMNS + 1, i % BLOCK_COLUMNS + 1, cells[i].text, cells[i].colour);
    SetActiveControl(panel, BLOCKS_CLOSED_LOOP_ONLY);
    Block_File_Status = Block_File_State::READ;
    return 0;
}

int Save_Air_Fuel_Mixture_Blocks() {
    int panel = Grid_Panel();
    // Only a grid that came from the file, or a file that did not exist, may be written; NOT_READ
    // and UNREADABLE leave the file untouched.
    if (Block_File_Status != Block_File_State::READ && Block_File_Status != Block_File_State::ABSENT) {
        std::fprintf(stderr, "ERROR: %s %s() Line %i: Air/Fuel Blocks file was not read, so it is left as it was: %s\n",
                     __FILE__, "Save_Air_Fuel_Mixture_Blocks", __LINE__, AIR_FUEL_BLOCK_FILE);
        return -1;
    }
    std::string content;
    for (int row = 1; row <= BLOCK_ROWS; ++row)
        for (int column = 1; column <= BLOCK_COLUMNS; ++column) {
            std::string text;
            // Any cell that cannot be read stops the save before anything is kept or written, so a
            // half-built content is never saved.
            if (GetTableCellValue(panel, BLOCKS_GRID, row - 1, column - 1, &text) < 0) {
                std::fprintf(stderr, "ERROR: %s %s() Line %i: Air/Fuel Blocks grid cannot be read, file left as it was: %s\n",
                             __FILE__, "Save_Air_Fuel_Mixture_Blocks", __LINE__, AIR_FUEL_BLOCK_FILE);
                return -1;
            }
            content += Block_File_Line(row, column, text);
        }
    // The .bad copy is made first; if that fails, the file stays as it was rather than being
    // replaced with no copy kept.
    if (int kept = Block_File_Keeper.Keep_Before_Save(); kept != UTIL_SUCCESS) {
        std::fprintf(stderr,
                     "ERROR: %s %s() Line %i: Failed to keep the Air/Fuel Blocks file as %s, so it is left "
                     "as it was: %s\n       %s\n",
                     __FILE__, "Save_Air_Fuel_Mixture_Blocks", __LINE__, Block_File_Keeper.Bad_Path().c_str(),
                     AIR_FUEL_BLOCK_FILE, Utility_Error_Text(kept));
        return -1;
    }
    if (int saved = Write_File_Atomically(AIR_FUEL_BLOCK_FILE, content); saved != 0) {
        std::fprintf(stderr, "ERROR: %s %s() Line %i: Failed to open Air/Fuel Blocks file for write: %s\n       %s\n",
                     __FILE__, "Save_Air_Fuel_Mixture_Blocks", __LINE__, AIR_FUEL_BLOCK_FILE,
                     Utility_Error_Text(saved));
        return -1;
    }
    return 0;
}

bool Blocks_Knocks_Event(int panel, int control, int event, int data1, int) {
    if (panel <= 0) return false;
    // Events of other panels return false without drawing, so the caller can pass them on; handled
    // events are drawn at once.
    if (panel == Air_Fuel_Blocks_Panel_Handle)
        Blocks_Panel_Event(panel, control, event, data1);
    else if (panel == Knocks_Panel_Handle)
        Knocks_Panel_Event(panel, control, event, data1);
    else
        return false;
    ProcessDrawEvents();
    return true;
}
