// Air/fuel block cells, their colours and the block file's lines.
//
// A cell text holds four fields of four characters at fixed places:
//   "AFR = %4.1f\nBLM = %4i\nINT = %4i\n O2 = %4i"   (fields at 6, 17, 28 and 39)
// and a file line the same fields in the current form
//   "Row:%02i Col:%02i AFR=%4.1f BLM=%4i INT=%4i O2=%4i"  (fields at 18, 27, 36 and 44)
// or, in the older form without the ratio, "... BLM=%4i INT=%4i O2=%4i" (18, 27, 35).
// A field beginning with "?" has no value; so has any field that is missing, cut short,
// unreadable or not a finite number, and it is written "????".
#include "app/air_fuel_block_file.h"

#include "app/air_fuel_blocks.h"
#include "tools/o2_sensor_table.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Range that Limit_Afr holds an AFR read from a file line to: a value of 30.0 is stored as 23.38.
constexpr float AFR_LOWEST = 7.933931827545166f;
constexpr float AFR_HIGHEST = 23.38f;
// Range for the BLM, INT and O2 values read from a file line: "9999" is kept as 128 and "-500" as
// -127.
constexpr int BYTE_FIELD_LOWEST = -127;
constexpr int BYTE_FIELD_HIGHEST = 128;
constexpr const char* NO_VALUE = "????";

// Cell text fields.
constexpr size_t CELL_AFR = 6, CELL_BLM = 17, CELL_INT = 28, CELL_O2 = 39;
// File line: the form letter, then the fields of each form.
constexpr size_t LINE_FORM = 14;
// Each offset is where a four-character field follows its "=". In "Row:02 Col:03 AFR=14.7 BLM=   0
// INT=  -3 O2=  12" the fields begin at 18, 27, 36 and 44, and character 14 is the "A" of "AFR",
// which is the character LINE_FORM tests.
constexpr size_t LINE_AFR = 18, LINE_BLM = 27, LINE_INT = 36, LINE_O2 = 44;
// In the older form character 14 is the "B" of "BLM", so BLM and INT begin where the current
// form's AFR and BLM begin.
constexpr size_t OLD_LINE_BLM = 18, OLD_LINE_INT = 27, OLD_LINE_O2 = 35;

enum class Field { NONE, MISSING, VALUE };

// The text a field may be read from: from `at` to the end of its line.
std::string Field_Text(std::string_view text, size_t at) {
    // An offset at or past the end gives an empty text, which Read_Float and Read_Int then treat
    // as no value.
    if (at >= text.size()) return {};
    std::string_view rest = text.substr(at);
    // Cutting at the line end matters because strtof and strtol skip leading blanks and line
    // breaks; without it, a field holding only blanks could take its number from a later line.
    size_t end = rest.find_first_of("\r\n");
    return std::string(rest.substr(0, end));
}

bool Begins_Without_Value(std::string_view text, size_t at) { return at >= text.size() || text[at] == '?'; }

// A number read the way "%f" reads it: blanks skipped, the longest number that follows.
Field Read_Float(std::string_view text, size_t at, float* value) {
    if (Begins_Without_Value(text, at)) return Field::MISSING;
    std::string field = Field_Text(text, at);
    char* end = nullptr;
    float v = std::strtof(field.c_str(), &end);
    // A field with no number (end not moved) counts as no value, and so do "inf", "nan" and values
    // too big for a float, which strtof accepts or turns into infinity.
    if (end == field.c_str() || !std::isfinite(v)) return Field::MISSING;
    *value = v;
    return Field::VALUE;
}

// A whole number in base 10 (the file's own numbers never have a leading zero or "0x").
Field Read_Int(std::string_view text, size_t at, int* value) {
    if (Begins_Without_Value(text, at)) return Field::MISSING;
    std::string field = Field_Text(text, at);
    char* end = nullptr;
    long v = std::strtol(field.c_str(), &end, 10);
    if (end == field.c_str()) return Field::MISSING;
    // Where long is wider than int, an overlong number such as "99999999999" is held at INT_MAX
    // instead of overflowing the cast.
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    *value = static_cast<int>(v);
    return Field::VALUE;
}

std::string Format(const char* format, double value) {
    char text[64];
    // snprintf cuts anything longer than the buffer, so the returned text is always terminated.
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Format(const char* format, int value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

float Limit_Afr(float afr) { return afr < AFR_LOWEST ? AFR_LOWEST : afr > AFR_HIGHEST ? AFR_HIGHEST : afr; }
int Limit_Byte_Field(int v) { return v < BYTE_FIELD_LOWEST ? BYTE_FIELD_LOWEST : v > BYTE_FIELD_HIGHEST ? BYTE_FIELD_HIGHEST : v; }

int Byte_Field_Colour(int value) {
    int rgb = BLOCK_CELL_WHITE;
    // The field is the raw byte minus 128, so adding 128 gives back the byte the colour scale
    // uses: -127 becomes 1, and 0 becomes 128, which is pure green.
    Get_Block_Value_Color(static_cast<unsigned char>((value + 128) & 0xFF), &rgb);
    return rgb;
}

int Afr_Colour(float afr) {
    int rgb = BLOCK_CELL_WHITE;
    Get_Air_Fuel_Ratio_Color(afr, &rgb);
    return rgb;
}

std::string Cell_Text_Of_Fields(const std::string& afr, const std::string& blm, const std::string& integrator,
                                const std::string& o2) {
    // Builds the same layout as Block_Cell_Text, so the fields land at CELL_AFR, CELL_BLM,
    // CELL_INT and CELL_O2 when each is four characters wide.
    return "AFR = " + afr + "\nBLM = " + blm + "\nINT = " + integrator + "\n O2 = " + o2;
}

} // namespace

void Get_Block_Value_Color(unsigned char value, int* rgb) {
    double v = value;
    int red = 0, green = 0, blue = 0;
    // There are four linear ramps over the byte: 0 is blue, 63 cyan, 128 green, 192 yellow and 255
    // red. For 32, green is 32/63*255 = 129 with full blue, giving 0x0081FF.
    if (value <= 63) {
        green = static_cast<int>(v / 63.0 * 255.0);
        blue = 255;
    } else if (value <= 128) {
        green = 255;
        blue = static_cast<int>((128.0 - v) / 64.0 * 255.0);
    } else if (value <= 192) {
        red = static_cast<int>((v - 128.0) / 64.0 * 255.0);
        green = 255;
    } else {
        red = 255;
        green = static_cast<int>((255.0 - v) / 62.0 * 255.0);
    }
    *rgb = red * 0x10000 + green * 0x100 + blue;
}

void Get_Air_Fuel_Ratio_Color(float afr, int* rgb) {
    // A NaN ratio has no place on the scale, so it stays white.
    if (std::isnan(afr)) {
        *rgb = BLOCK_CELL_WHITE;
        return;
    }
    if (afr > 23.38f) afr = 23.38f;
    if (afr < 7.934f) afr = 7.934f;
    // Rounded to the one decimal the cells show.
    char text[32];
    std::snprintf(text, sizeof text, "%4.1f", afr);
    // Reading the printed text back gives a live value and the same value re-read from a cell's
    // "%4.1f" text one colour; 14.74 becomes 14.7 either way.
    afr = std::strtof(text, nullptr);
    // The colour is chosen by lambda, the ratio over 14.708. For 14.7, lambda is 0.9995, in the
    // 0.986 band, so red = 128 - (0.0135/0.014)*128 = 4 and green is 255, giving 0x04FF00.
    float lambda = afr / 14.708f;
    if (lambda > 1.59f) lambda = 1.59f;
    if (lambda < 0.539f) lambda = 0.539f;

    double l = lambda;
    double red = 0, green = 0, blue = 0;
    // Above 1.054, green fades toward 0 at lambda 1.59 while blue stays full. Below 0.945, green
    // fades to 0 at 0.539 while red stays full. So the two ends of the clamp come out pure blue
    // and pure red.
    if (l >= 1.054) {
        green = 255 + (l - 1.054) / -0.537 * 255;
        blue = 255;
    } else if (l >= 1.013) {
        green = 255;
        blue = 128 + (l - 1.013) / 0.041 * 128;
    } else if (l >= 1.0) {
        green = 255;
        blue = (l - 1.0) / 0.013 * 128;
    } else if (l >= 0.986) {
        red = 128 + (l - 0.986) / -0.014 * 128;
        green = 255;
    } else if (l >= 0.945) {
        red = 255 + (l - 0.945) / -0.041 * 128;
        green = 255;
    } else {
        red = 255;
        green = (l - 0.539) / 0.408 * 255;
    }
    *rgb = static_cast<int>(red) * 0x10000 + static_cast<int>(green) * 0x100 + static_cast<int>(blue);
}

std::string Block_Cell_Text(float afr, unsigned char blm, unsigned char integrator, unsigned char o2) {
    char text[96];
    // Each raw byte is shown less 128, so 0..255 prints as -128..127 and a byte of 128 prints as "
    // 0".
    std::snprintf(text, sizeof text, "AFR = %4.1f\nBLM = %4i\nINT = %4i\n O2 = %4i", static_cast<double>(afr),
                  blm - 128, integrator - 128, o2 - 128);
    return text;
}

Block_Cell_Values Block_Cell_Fields(std::string_view text) {
    Block_Cell_Values v;
    // Each field is read on its own, so one unreadable field leaves the other three with their
    // values.
    v.has_afr = Read_Float(text, CELL_AFR, &v.afr) == Field::VALUE;
    v.has_blm = Read_Int(text, CELL_BLM, &v.blm) == Field::VALUE;
    v.has_int = Read_Int(text, CELL_INT, &v.integrator) == Field::VALUE;
    v.has_o2 = Read_Int(text, CELL_O2, &v.o2) == Field::VALUE;
    return v;
}

int Block_Cell_Colour(const Block_Cell_Values& v, int colour_mode) {
    // Any mode other than BLM, INT or O2 colours by AFR. A field without value gives white rather
    // than a colour taken from a stale number.
    switch (colour_mode) {
    case BLOCK_COLOUR_BLM:
        return v.has_blm ? Byte_Field_Colour(v.blm) : BLOCK_CELL_WHITE;
    case BLOCK_COLOUR_INT:
        return v.has_int ? Byte_Field_Colour(v.integrator) : BLOCK_CELL_WHITE;
    case BLOCK_COLOUR_O2:
        return v.has_o2 ? Byte_Field_Colour(v.o2) : BLOCK_CELL_WHITE;
    default:
        return v.has_afr ? Afr_Colour(v.afr) : BLOCK_CELL_WHITE;
    }
}

Block_File_Cell Block_Cell_From_File_Line(std::string_view line, int colour_mode) {
    // A line long enough to reach character 14, where that character is neither "A" nor "B", is
    // not a block line; its cell shows the error text on white.
    if (line.size() > LINE_FORM && line[LINE_FORM] != 'A' && line[LINE_FORM] != 'B')
        return {BLOCK_CELL_BAD_LINE, BLOCK_CELL_WHITE};

    // A line too short to name its form has no values.
    bool older = line.size() > LINE_FORM && line[LINE_FORM] == 'B';
    Block_Cell_Values v;
    if (line.size() > LINE_FORM) {
        v.has_blm = Read_Int(line, older ? OLD_LINE_BLM : LINE_BLM, &v.blm) == Field::VALUE;
        v.has_int = Read_Int(line, older ? OLD_LINE_INT : LINE_INT, &v.integrator) == Field::VALUE;
        v.has_o2 = Read_Int(line, older ? OLD_LINE_O2 : LINE_O2, &v.o2) == Field::VALUE;
        // Clamping keeps a damaged number within what the colour scale and a four-character field
        // can show.
        if (v.has_blm) v.blm = Limit_Byte_Field(v.blm);
        if (v.has_int) v.integrator = Limit_Byte_Field(v.integrator);
        if (v.has_o2) v.o2 = Limit_Byte_Field(v.o2);
        if (older) {
            // The older form has no AFR field, so the ratio is worked out from the O2 field turned
            // back into its raw byte: an O2 of 0 becomes byte 128.
            v.has_afr = v.has_o2;
            if (v.has_o2) v.afr = O2_Raw_To_AFR(static_cast<unsigned char>((v.o2 + 128) % 256));
        } else {
            v.has_afr = Read_Float(line, LINE_AFR, &v.afr) == Field::VALUE;
            if (v.has_afr) v.afr = Limit_Afr(v.afr);
        }
    }
    Block_File_Cell cell;
    cell.text = Cell_Text_Of_Fields(v.has_afr ? Format("%4.1f", static_cast<double>(v.afr)) : NO_VALUE,
                                    v.has_blm ? Format("%4i", v.blm) : NO_VALUE,
                                    v.has_int ? Format("%4i", v.integrator) : NO_VALUE,
                                    v.has_o2 ? Format("%4i", v.o2) : NO_VALUE);
    cell.colour = Block_Cell_Colour(v, colour_mode);
    return cell;
}

void Block_Cells_From_File(std::string_view content, int colour_mode, Block_File_Cell cells[BLOCK_CELLS]) {
    size_t at = 0;
    for (int i = 0; i < BLOCK_CELLS; ++i) {
        std::string_view line;
        if (at < content.size()) {
            size_t end = content.find('\n', at);
            if (end == std::string_view::npos) end = content.size();
            line = content.substr(at, end - at);
            at = end + 1;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        }
        cells[i] = Block_Cell_From_File_Line(line, colour_mode);
    }
}

int Block_File_Misplaced_Lines(std::string_view content, int* first_line, std::string* first_text) {
    int misplaced = 0;
    size_t at = 0;
    // The loop stops at the end of the content, so a file with only 40 lines counts nothing
    // against cells 41 to 60.
    for (int i = 0; i < BLOCK_CELLS && at < content.size(); ++i) {
        size_t end = content.find('\n', at);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        char head[32];
        // This is the expected head for line index i: i = 13 gives "Row:02 Col:02", the 13
        // characters compared below.
        std::snprintf(head, sizeof head, "Row:%02i Col:%02i", i / BLOCK_COLUMNS + 1, i % BLOCK_COLUMNS + 1);
        // A line with the right head that is too short to hold the form letter still counts as
        // placed.
        bool placed = line.substr(0, LINE_FORM - 1) == head &&
                      (line.size() <= LINE_FORM || line[LINE_FORM] == 'A' || line[LINE_FORM] == 'B');
        // The post-increment counts every misplaced line but lets only the first one through to
        // fill *first_line and *first_text.
        if (placed || misplaced++ > 0) continue;
        if (first_line) *first_line = i + 1;
        if (first_text) {
            first_text->clear();
            // At most 40 characters are kept, with control and non-ASCII bytes shown as "?", so
            // the text fits in a one-line message.
            for (char c : line.substr(0, 40))
                *first_text += c >= 0x20 && c < 0x7F ? c : '?';
        }
    }
    return misplaced;
}

std::string Block_File_Line(int row, int column, std::string_view cell_text) {
    Block_Cell_Values v = Block_Cell_Fields(cell_text);
    // A value too wide for its four characters would move the fields after it.
    auto field = [](bool has, std::string text) { return has && text.size() == 4 ? text : std::string(NO_VALUE); };
    char head[32];
    std::snprintf(head, sizeof head, "Row:%02i Col:%02i ", row, column);
    // The line is always in the current form, so a file read in the older form is written back
    // with AFR fields; row 2 column 3 gives "Row:02 Col:03 AFR=14.7 BLM=   0 INT=  -3 O2=  12".
    return head + ("AFR=" + field(v.has_afr, Format("%4.1f", static_cast<double>(v.afr)))) +
           " BLM=" + field(v.has_blm, Format("%4i", v.blm)) + " INT=" + field(v.has_int, Format("%4i", v.integrator)) +
           " O2=" + field(v.has_o2, Format("%4i", v.o2)) + "\n";
}
