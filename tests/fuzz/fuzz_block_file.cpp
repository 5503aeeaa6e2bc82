// Arbitrary bytes as a block file: no crash, every cell a well-formed text, and the file
// written from the cells reads back to itself after one more round and has every line in its
// place.
#include "app/air_fuel_block_file.h"
#include "tools/o2_sensor_table.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// The older form's ratio lookup; any falling curve serves here.
float O2_Raw_To_AFR(unsigned char raw) { return 23.38f - raw * (15.45f / 255.0f); }

namespace {

bool Well_Formed(const std::string& text) {
    if (text == BLOCK_CELL_BAD_LINE) return true;
    return text.size() == 43 && text.compare(0, 6, "AFR = ") == 0 && text.compare(10, 7, "\nBLM = ") == 0 &&
           text.compare(21, 7, "\nINT = ") == 0 && text.compare(32, 7, "\n O2 = ") == 0;
}

std::string Write(const Block_File_Cell cells[BLOCK_CELLS]) {
    std::string file;
    for (int i = 0; i < BLOCK_CELLS; ++i) {
        std::string line = Block_File_Line(i / BLOCK_COLUMNS + 1, i % BLOCK_COLUMNS + 1, cells[i].text);
        if (line.size() != 49 || line.compare(14, 4, "AFR=") != 0 || line.back() != '\n') std::abort();
        file += line;
    }
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int mode = data[0] % 5; // 4 stands for any other value
    std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
    static Block_File_Cell cells[BLOCK_CELLS];
    Block_Cells_From_File(content, mode, cells);
    for (const Block_File_Cell& cell : cells)
        if (!Well_Formed(cell.text) || cell.colour < 0 || cell.colour > 0xFFFFFF) std::abort();

    int first_line = 0;
    std::string first_text;
    int misplaced = Block_File_Misplaced_Lines(content, &first_line, &first_text);
    if (misplaced < 0 || misplaced > BLOCK_CELLS ||
        (misplaced > 0 && (first_line < 1 || first_line > BLOCK_CELLS)))
        std::abort();

    std::string first = Write(cells);
    if (Block_File_Misplaced_Lines(first, nullptr, nullptr) != 0) std::abort();
    Block_Cells_From_File(first, mode, cells);
    std::string second = Write(cells);
    Block_Cells_From_File(second, mode, cells);
    if (Write(cells) != second) std::abort();
    return 0;
}
