// The mark file's lines as the reader takes them: the header's trip values with their unit
// words, the mark lines with their comments and the older bare-number marks. Pure: no panel,
// no program state, so the rules can be checked on their own.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// A comment is one line of at most 255 characters.
inline constexpr int MARK_COMMENT_MAX = 255;
// A mark file line holds at most 285 characters, its newline included (a CR LF counts as the
// newline).
inline constexpr std::size_t MARK_LINE_MAX = 285;
// The marks a played log may have: a mark is a press of the Mark button during the recording,
// so a file with more is no mark file of ours, and the rest of it is not read.
inline constexpr std::size_t MARK_FILE_MOST_MARKS = 100000;
// Every label is 22 characters; its value follows.
inline constexpr std::size_t MARK_LABEL_CHARS = 22;
inline constexpr const char* MARK_NO_COMMENT = "<No Comment>";

// The header keeps the fuel level as a share of a 10.5 US gallon tank.
inline constexpr double MARK_TANK_US_GALLONS = 10.5;

enum Mark_Read_Status { MARK_READ_LINE = 0, MARK_READ_END = 1, MARK_READ_TOO_LONG = -1 };

// Reads one line into `line`, without its "\n" or "\r\n". MARK_READ_END at the end of the file
// with nothing read; MARK_READ_TOO_LONG when the line has more than MARK_LINE_MAX characters
// (the rest of it is left unread).
int Read_Mark_File_Line(FILE* file, std::string* line);

enum Mark_Line_Kind {
    MARK_LINE_NONE = 0, // nothing the reader takes (also a number it refuses)
    MARK_LINE_FUEL_LEVEL,
    MARK_LINE_FUEL_EFFICIENCY,
    MARK_LINE_ODOMETER,
    MARK_LINE_TRIP_ODOMETER,
    MARK_LINE_MARK,
};

struct Mark_File_Line {
    int kind = MARK_LINE_NONE;
    double value = 0.0; // header lines: the number as written (fuel level: a percentage)
    std::string unit;   // header lines: the word after the number ("" when there is none)
    int frame = 0;      // marks: the frame, counted from 0 in the log
    std::string comment; // marks: "<No Comment>" for a Mark Frame line without one, "" for a bare number
};

// Takes one line (without its line end). Header lines by their 22-character labels; a header
// value that is not a finite number, or a negative efficiency or distance, is no value
// (MARK_LINE_NONE). "         Mark Frame : " lines give the frame (0 when no number follows)
// and the comment (up to its first CR, at most 255 characters); any other line starting with a
// number is a mark of that frame without comment. Frames are decimal ("017" is 17); a frame
// below 0 or beyond the int range is refused (MARK_LINE_NONE).
Mark_File_Line Parse_Mark_File_Line(const std::string& line);

// The header's fuel level share for a level held in the units on show (US gallons, or litres
// when `metric`), and back.
double Fuel_Level_Percent(double fuel_level, bool metric);
double Fuel_Level_From_Percent(double percent, bool metric);

// The range a header value may take in the units on show: the limits of the setup panel's
// field for the same setting (Setup_Value_Limits), whose file refuses what the field refuses. A
// line kind without a value gives the whole line of numbers.
struct Mark_Header_Range {
    double lowest, highest;
};
Mark_Header_Range Mark_Header_Value_Range(int kind);

// A header line's value in the units on show (metric: km, km/L, litres; else miles, MPG, US
// gallons), converted by the line's unit word; a value without a known unit word is taken as
// it stands. False when the line is no header value or the result is not finite or outside
// Mark_Header_Value_Range.
bool Mark_Header_Value_In_Units(const Mark_File_Line& line, bool metric, double* value);
