// VIN lookup: a vehicle identification number taken apart into its fields, with its check digit.
// The panel ("VIN_Lookup_Uir.uir", resource 1) keeps the whole VIN and its fields in step: a VIN
// typed whole sets every field, a field chosen rebuilds the VIN, and the check digit (position
// 9) is computed while the automatic check digit switch is on. The setup panel's VIN button
// opens it; its Close button discards it.
#pragma once

#include <cstddef>
#include <string>

namespace vin_controls {
inline constexpr int CLOSE = 2;
inline constexpr int VIN = 3;          // the whole VIN, at most 17 characters
inline constexpr int AUTO_CHECK_DIGIT = 24;
inline constexpr int CAR_LINE = 21;    // position 4: chooses the series list
inline constexpr int SERIES = 20;      // position 5: filled by the module
inline constexpr int CHECK_DIGIT = 28; // position 9
inline constexpr int SERIAL = 25;      // positions 12 to 17, an integer
inline constexpr int CHECK_DIGIT_SEGMENT = 9;
inline constexpr int SERIAL_SEGMENT = 6;
} // namespace vin_controls

inline constexpr std::size_t VIN_LENGTH = 17;

// One row per VIN field, in VIN order; the row with end marker -1 ends the table.
struct VIN_Field_Row {
    int end_marker; // 0 for a field, -1 for the row that ends the table
    int offset;     // 0-based offset in the VIN
    int length;
    int numeric;    // 1: the serial number, an integer shown with six digits
    int field_control;
};
extern const VIN_Field_Row VIN_Field_Table[];
// The segment display of each field (in the table's order), which shows the field's characters.
extern const int VIN_Segment_Displays[];

// 1 (the start value): the check digit is computed, and its controls are dimmed.
extern int VIN_Auto_Check_Digit;

// The check digit of the North American VIN standard for the first 17 characters of vin: a
// digit or 'X', or '-' when a position that counts holds I, O or Q. Characters that are
// neither a digit nor a letter (the '?' of an unknown position) count as 0; letters may be of
// either case. Works without the panel.
char VIN_Check_Digit(const std::string& vin);

// While the panel is not loaded these return -1 and change nothing (the check digit gives "-").
// Sets every field from a VIN (cut or padded with '?' to 17 characters), as if each were chosen.
int VIN_Lookup_Parse_VIN(const char* vin);
// Empties the whole-VIN text and joins the segment displays into out (18 bytes).
int VIN_Lookup_Build_VIN(char* out);
// out (2 bytes) := the check digit of vin, or "-" with -1.
int VIN_Lookup_Calculate_Check_Digit(const char* vin, char* out);
// Fills the series list (position 5) with the series of a car line (position 4).
int VIN_Lookup_Set_Series_List(char car_line);
// The automatic check digit switch and the dimming of the check digit's controls as
// VIN_Auto_Check_Digit holds them (the switch keeps its setting across openings of the panel).
int VIN_Lookup_Show_Auto_Check_Digit();

int VIN_Lookup_Panel(int panel, int event, void* callback_data, int data1, int data2);
int VIN_Lookup_Control(int panel, int control, int event, void* callback_data, int data1, int data2);
