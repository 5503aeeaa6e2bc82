// The air/fuel block cells as texts, their colours, and the block file's lines: the parts of
// the block grid that need no panel.
#pragma once

#include <string>
#include <string_view>

inline constexpr int BLOCK_ROWS = 5;
inline constexpr int BLOCK_COLUMNS = 12;
inline constexpr int BLOCK_CELLS = BLOCK_ROWS * BLOCK_COLUMNS;

inline constexpr const char* BLOCK_CELL_CLEARED = "AFR = ??.?\nBLM = ????\nINT = ????\n O2 = ????";
inline constexpr const char* BLOCK_CELL_BAD_LINE = "ERROR:\nBad .afb\nfile";
inline constexpr int BLOCK_CELL_WHITE = 0xFFFFFF;
inline constexpr int BLOCK_CELL_CURRENT = 0xD0D0D0;

// What a cell's colour shows (Block_Colour_Mode); any other value colours as AFR.
enum Block_Colour_Mode { BLOCK_COLOUR_AFR = 0, BLOCK_COLOUR_BLM = 1, BLOCK_COLOUR_INT = 2, BLOCK_COLOUR_O2 = 3 };

// The four values of a cell; a field without value (never filled, cleared, unreadable) has
// its flag false.
struct Block_Cell_Values {
    bool has_afr = false;
    float afr = 0.0f;
    bool has_blm = false, has_int = false, has_o2 = false;
    int blm = 0, integrator = 0, o2 = 0; // raw byte minus 128
};

// "AFR = %4.1f\nBLM = %4i\nINT = %4i\n O2 = %4i" of a frame's values.
std::string Block_Cell_Text(float afr, unsigned char blm, unsigned char integrator, unsigned char o2);
// Reads the fields of a cell text at characters 6, 17, 28 and 39.
Block_Cell_Values Block_Cell_Fields(std::string_view text);
// The background the colour mode gives a cell: white for a field without value.
int Block_Cell_Colour(const Block_Cell_Values& values, int colour_mode);

// One cell read from a line of the block file (either form; CR LF accepted).
struct Block_File_Cell {
    std::string text;
    int colour = BLOCK_CELL_WHITE;
};
Block_File_Cell Block_Cell_From_File_Line(std::string_view line, int colour_mode);
// The 60 cells of a block file's content, row 1 to 5 outer, column 1 to 12 inner; cells past
// the last line have no values.
void Block_Cells_From_File(std::string_view content, int colour_mode, Block_File_Cell cells[BLOCK_CELLS]);
// The lines among the first 60 of a block file's content that are not their cell's line: the
// line does not begin "Row:rr Col:cc" with its own row and column, or names neither form. A
// file that ends early is not counted against. *first_line (from 1) and *first_text (its
// beginning) describe the first such line when there is one.
int Block_File_Misplaced_Lines(std::string_view content, int* first_line, std::string* first_text);
// The file line of a cell (row and column from 1), "\n" included.
std::string Block_File_Line(int row, int column, std::string_view cell_text);
