// The mark file's lines as the reader takes them.
#include "app/mark_file_format.h"

#include "app/setup_configuration.h"
#include "app/unit_factors.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool Is_Blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

const char* Skip_Blanks(const char* p) {
    while (Is_Blank(*p)) ++p;
    return p;
}

enum Number_Status { NUMBER_NONE, NUMBER_OUT_OF_RANGE, NUMBER_OK };

// A decimal int after optional blanks and a sign; `end` is set after its digits.
Number_Status Parse_Decimal(const char* p, int* value, const char** end) {
    p = Skip_Blanks(p);
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p < '0' || *p > '9') return NUMBER_NONE;
    long long v = 0;
    bool too_big = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (!too_big) v = v * 10 + (*p - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) too_big = true;
    }
    *end = p;
    if (negative) v = -v;
    if (too_big || v < INT_MIN || v > INT_MAX) return NUMBER_OUT_OF_RANGE;
    *value = static_cast<int>(v);
    return NUMBER_OK;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

struct Header_Label {
    const char* label;
    int kind;
};
constexpr Header_Label HEADER_LABELS[] = {
    {"         Fuel Level : ", MARK_LINE_FUEL_LEVEL},
    {"Fuel Efficiency Avg : ", MARK_LINE_FUEL_EFFICIENCY},
    {"           Odometer : ", MARK_LINE_ODOMETER},
    {"      Trip Odometer : ", MARK_LINE_TRIP_ODOMETER},
};
constexpr const char* MARK_FRAME_LABEL = "         Mark Frame : ";

Mark_File_Line Header_Line(int kind, const char* p) {
    Mark_File_Line out;
    char* end = nullptr;
    double v = std::strtod(p, &end);
    if (end == p || !std::isfinite(v)) return out;
    // Only the fuel level may be below 0 (a tank run past empty); the others never are.
    if (kind != MARK_LINE_FUEL_LEVEL && v < 0) return out;
    out.kind = kind;
    out.value = v;
    const char* unit = Skip_Blanks(end);
    const char* unit_end = unit;
    while (*unit_end && !Is_Blank(*unit_end)) ++unit_end;
    out.unit.assign(unit, unit_end);
    return out;
}

Mark_File_Line Mark_Line(const char* p) {
    Mark_File_Line out;
    int frame = 0;
    const char* end = p;
    Number_Status status = Parse_Decimal(p, &frame, &end);
    if (status == NUMBER_OUT_OF_RANGE || (status == NUMBER_OK && frame < 0)) return out;
    out.kind = MARK_LINE_MARK;
    if (status == NUMBER_NONE) {
        out.frame = 0;
        out.comment = MARK_NO_COMMENT;
        return out;
    }
    out.frame = frame;
    const char* comment = Skip_Blanks(end);
    size_t length = std::strcspn(comment, "\r\n");
    // A comment is the bytes typed (UTF-8, or Windows-1252 from an older version): one too long
    // for the field is cut without cutting a character in two.
    out.comment = Ui_Text_Cut(std::string(comment, length), MARK_COMMENT_MAX);
    if (out.comment.empty()) out.comment = MARK_NO_COMMENT;
    return out;
}

} // namespace

int Read_Mark_File_Line(FILE* file, std::string* line) {
    line->clear();
    int c = std::getc(file);
    if (c == EOF) return MARK_READ_END;
    for (; c != EOF && c != '\n'; c = std::getc(file)) {
        // Room for the text and the CR of a CR LF; one character more is too long whatever follows.
        if (line->size() >= MARK_LINE_MAX) return MARK_READ_TOO_LONG;
        line->push_back(static_cast<char>(c));
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return line->size() < MARK_LINE_MAX ? MARK_READ_LINE : MARK_READ_TOO_LONG;
}

Mark_File_Line Parse_Mark_File_Line(const std::string& raw) {
    // The reader sees a line as C text: up to its first NUL.
    std::string text = raw.substr(0, raw.find('\0'));
    for (const Header_Label& h : HEADER_LABELS)
        if (text.compare(0, MARK_LABEL_CHARS, h.label) == 0) return Header_Line(h.kind, text.c_str() + MARK_LABEL_CHARS);
    if (text.compare(0, MARK_LABEL_CHARS, MARK_FRAME_LABEL) == 0) return Mark_Line(text.c_str() + MARK_LABEL_CHARS);
    // The older form: a bare frame number at the start of the line.
    Mark_File_Line out;
    int frame = 0;
    const char* end = nullptr;
    if (Parse_Decimal(text.c_str(), &frame, &end) == NUMBER_OK && frame >= 0) {
        out.kind = MARK_LINE_MARK;
        out.frame = frame;
    }
    return out;
}

double Fuel_Level_Percent(double fuel_level, bool metric) {
    double tank = metric ? MARK_TANK_US_GALLONS * LITRES_PER_US_GALLON : MARK_TANK_US_GALLONS;
    return fuel_level / tank * 100.0;
}

double Fuel_Level_From_Percent(double percent, bool metric) {
    double tank = metric ? MARK_TANK_US_GALLONS * LITRES_PER_US_GALLON : MARK_TANK_US_GALLONS;
    return percent / 100.0 * tank;
}

Mark_Header_Range Mark_Header_Value_Range(int kind) {
    int control = 0;
    switch (kind) {
    case MARK_LINE_FUEL_LEVEL: control = Setup_Control::FUEL_LEVEL; break;
    case MARK_LINE_FUEL_EFFICIENCY: control = Setup_Control::FUEL_EFFICIENCY; break;
    case MARK_LINE_ODOMETER: control = Setup_Control::ODOMETER; break;
    case MARK_LINE_TRIP_ODOMETER: control = Setup_Control::TRIP_ODOMETER; break;
    default: return {-HUGE_VAL, HUGE_VAL};
    }
    const Setup_Limits limits = Setup_Value_Limits(control);
    return {limits.lowest, limits.highest};
}

bool Mark_Header_Value_In_Units(const Mark_File_Line& line, bool metric, double* value) {
    std::string unit = Lower(line.unit);
    double v = line.value;
    switch (line.kind) {
    case MARK_LINE_FUEL_LEVEL:
        v = Fuel_Level_From_Percent(v, metric);
        break;
    case MARK_LINE_FUEL_EFFICIENCY:
        if (unit == "mpg" && metric) v *= KM_PER_MILE / LITRES_PER_US_GALLON;
        else if (unit == "km/l" && !metric) v *= LITRES_PER_US_GALLON / KM_PER_MILE;
        break;
    case MARK_LINE_ODOMETER:
    case MARK_LINE_TRIP_ODOMETER:
        if (unit == "miles" && metric) v *= KM_PER_MILE;
        else if (unit == "km" && !metric) v /= KM_PER_MILE;
        break;
    default:
        return false;
    }
    const Mark_Header_Range range = Mark_Header_Value_Range(line.kind);
    if (!std::isfinite(v) || v < range.lowest || v > range.highest) return false;
    *value = v;
    return true;
}
