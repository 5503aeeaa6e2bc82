// VIN lookup: the VIN panel's fields, the whole VIN built from them, the check digit and the
// series list of each car line.
#include "tools/vin_lookup.h"

#include "app/panel_set.h"
#include "platform/ui/ui.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace vin_controls;

// Keeps a VIN panel's whole-VIN text, its per-field controls and its segment displays in step. A
// commit on a field copies its text to that field's segment display, and Rebuild_VIN joins the
// segments back into the whole VIN. A whole VIN typed in is normalised and split by
// VIN_Lookup_Parse_VIN, which feeds each field through the same commit handler. While
// VIN_Auto_Check_Digit is 1, the check digit is recomputed on every rebuild. Row i of
// VIN_Field_Table and entry i of VIN_Segment_Displays describe the same field, so the two arrays
// must stay in the same order.
const VIN_Field_Row VIN_Field_Table[] = {
    {0, 0, 1, 0, 23},  // 1
    {0, 1, 1, 0, 22},  // 2
    {0, 2, 1, 0, 15},  // 3
    {0, 3, 1, 0, 21},  // 4 car line
    {0, 4, 1, 0, 20},  // 5 series
    {0, 5, 2, 0, 19},  // 6-7
    {0, 7, 1, 0, 18},  // 8
    {0, 8, 1, 0, 28},  // 9 check digit
    {0, 9, 1, 0, 17},  // 10
    {0, 10, 1, 0, 16}, // 11
    {0, 11, 6, 1, 25}, // 12-17 serial number
    {-1, 0, 0, 0, 0},
};
const int VIN_Segment_Displays[] = {14, 4, 5, 13, 12, 11, 10, 9, 8, 7, 6};

int VIN_Auto_Check_Digit = 1;

namespace {

// Eleven, the number of field rows before the end row. VIN_Lookup_Build_VIN counts with it rather
// than with the end marker.
constexpr int FIELD_COUNT = sizeof VIN_Segment_Displays / sizeof VIN_Segment_Displays[0];
constexpr int SERIAL_MAX = 999999;

struct Series {
    const char* name;
    char letter;
};
struct Car_Line_Series {
    // The row with car_line 0 must stay last, because VIN_Lookup_Set_Series_List falls back to the
    // final row.
    char car_line; // 0: the list of every other car line
    Series series[6];
    int count;
};

const Car_Line_Series SERIES_TABLE[] = {
    {'A', {{"Base", 'B'}, {"Custom", 'C'}, {"Sport", 'S'}, {"Luxury", 'L'}}, 4},
    {'B', {{"Standard", 'N'}, {"Limited", 'L'}}, 2},
    {'F', {{"Coupe", 'P'}, {"Sport Coupe", 'S'}, {"Grand Touring", 'W'}}, 3},
    {'G', {{"Base", 'A'}, {"Custom", 'C'}, {"Sport", 'S'}, {"Grand Touring", 'G'}, {"Limited", 'L'}, {"Super Sport", 'Z'}}, 6},
    {'J', {{"Base", 'B'}, {"Sport", 'S'}, {"Touring", 'T'}}, 3},
    {'N', {{"Base", 'E'}, {"Sport", 'F'}, {"Limited", 'G'}}, 3},
    {'T', {{"Base", 'B'}}, 1},
    {0, {{"Base", 'A'}, {"Standard", 'B'}, {"Deluxe", 'D'}, {"Sport", 'S'}}, 4},
};

// A letter's value in the standard's transliteration; -1 for I, O and Q, which have none.
int Letter_Value(char c) {
    static const char* const values = "12345678-12345-7-923456789"; // A..Z; '-' for I, O, Q
    return values[c - 'A'] == '-' ? -1 : values[c - 'A'] - '0';
}

// The VIN at 17 characters: cut, or padded with '?'.
std::string Seventeen(const char* vin) {
    // A null vin becomes 17 '?'. For example, "1G1" becomes "1G1" followed by 14 '?'.
    std::string s = vin ? vin : "";
    if (s.size() > VIN_LENGTH) s.resize(VIN_LENGTH);
    s.append(VIN_LENGTH - s.size(), '?');
    return s;
}

bool Loaded() { return VIN_Lookup_Panel_Handle != 0; }

std::string Text_Of(int panel, int control) {
    std::string s;
    GetControlValue(panel, control, &s);
    return s;
}

// Selects a field's text in its control. A value the list does not hold gets an item of its
// own, so that the VIN keeps every character it was given.
void Set_Field(int panel, int control, const std::string& value) {
    // A negative result means the control did not take the value, so it falls through to the list
    // handling below; only ring controls get a new item.
    if (SetControlValue(panel, control, value) >= 0) return;
    int kind = -1;
    if (GetControlKind(panel, control, &kind) < 0 || kind != KIND_RING) return;
    // True also for an empty value, since it has no character other than '?'.
    bool unknown = value.find_first_not_of('?') == std::string::npos;
    std::string label = (unknown ? "Unknown  (" : "Other  (") + value + ")";
    int count = 0;
    GetListItemCount(panel, control, &count);
    for (int i = 0; i < count; ++i) {
        std::string old;
        GetListItemLabel(panel, control, i, &old);
        // Only an earlier "Other" item is reused, so a ring holds at most one of those; "Unknown"
        // items are always inserted.
        if (old.rfind("Other  (", 0) == 0) {
            ReplaceListItem(panel, control, i, label.c_str(), value.c_str());
            SetControlValue(panel, control, value);
            return;
        }
    }
    InsertListItem(panel, control, -1, label.c_str(), value.c_str());
    SetControlValue(panel, control, value);
}

int Segment_Of(int field_control) {
    for (int i = 0; i < FIELD_COUNT; ++i)
        if (VIN_Field_Table[i].field_control == field_control) return VIN_Segment_Displays[i];
    // 0 when the control is not a field control.
    return 0;
}

void Copy_To_Segment(int panel, int field_control) {
    SetControlValue(panel, Segment_Of(field_control), Text_Of(panel, field_control));
}

void Check_Digit_Entered(int panel) {
    std::string text = Text_Of(panel, CHECK_DIGIT);
    // An empty text gives '\0', which the range test below turns into '?'.
    char c = text.empty() ? '\0' : text[0];
    if (c == 'x') c = 'X';
    if (c < '0' || (c > '9' && c != 'X')) c = '?';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const char digit[2] = {c, '\0'};
    SetControlValue(panel, CHECK_DIGIT, digit);
    SetControlValue(panel, CHECK_DIGIT_SEGMENT, digit);
}

void Set_Auto_Check_Digit_Dimming(int panel) {
    int dimmed = VIN_Auto_Check_Digit == 1 ? 1 : 0;
    // Dimmed while the digit is automatic, so the user cannot type over the computed digit.
    SetControlAttribute(panel, CHECK_DIGIT_SEGMENT, ATTR_DIMMED, dimmed);
    SetControlAttribute(panel, CHECK_DIGIT, ATTR_DIMMED, dimmed);
}

void Whole_VIN_Entered(int panel) {
    std::string vin = Seventeen(Text_Of(panel, VIN).c_str());
    for (size_t i = 0; i < vin.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(vin[i]);
        if (!std::isalnum(c)) c = '?';
        c = static_cast<unsigned char>(std::toupper(c));
        if (i >= 12 && i <= 16 && !std::isdigit(c)) c = '0';
        vin[i] = static_cast<char>(c);
    }
    SetControlValue(panel, VIN, vin);
    VIN_Lookup_Parse_VIN(vin.c_str());
}

// The VIN rebuilt into the whole-VIN text, with the check digit computed when it is automatic.
void Rebuild_VIN(int panel) {
    char vin[VIN_LENGTH + 1];
    VIN_Lookup_Build_VIN(vin);
    SetControlValue(panel, VIN, vin);
    // The first build gives the current fields. Position 9 has weight 0, so the stale digit in it
    // does not change the result. The second build puts the new digit into the VIN.
    if (VIN_Auto_Check_Digit == 1) {
        std::string shown = Text_Of(panel, VIN);
        char digit[2];
        VIN_Lookup_Calculate_Check_Digit(shown.c_str(), digit);
        char text[2];
        std::snprintf(text, sizeof text, "%c", digit[0]);
        SetControlValue(panel, CHECK_DIGIT_SEGMENT, text);
        SetControlValue(panel, CHECK_DIGIT, text);
        VIN_Lookup_Build_VIN(vin);
        SetControlValue(panel, VIN, vin);
    }
    ProcessDrawEvents();
}

} // namespace

char VIN_Check_Digit(const std::string& vin) {
    static const int weights[VIN_LENGTH] = {8, 7, 6, 5, 4, 3, 2, 10, 0, 9, 8, 7, 6, 5, 4, 3, 2};
    int sum = 0;
    for (size_t i = 0; i < VIN_LENGTH && i < vin.size(); ++i) {
        // Weight 0 falls on index 8, the check digit itself.
        if (weights[i] == 0) continue;
        unsigned char c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(vin[i])));
        int value = 0;
        // Any character that is neither a digit nor a letter, such as '?', keeps value 0.
        if (std::isdigit(c)) value = c - '0';
        else if (c >= 'A' && c <= 'Z') value = Letter_Value(static_cast<char>(c));
        // I, O or Q in a counted position makes the digit undefined.
        if (value < 0) return '-';
        sum += value * weights[i];
    }
    // A remainder of 10 is written as 'X'.
    int digit = sum % 11;
    return digit == 10 ? 'X' : static_cast<char>('0' + digit);
}

int VIN_Lookup_Parse_VIN(const char* vin) {
    if (!Loaded()) return -1;
    int panel = VIN_Lookup_Panel_Handle;
    std::string text = Seventeen(vin);
    for (int i = 0; VIN_Field_Table[i].end_marker == 0; ++i) {
        const VIN_Field_Row& f = VIN_Field_Table[i];
        // The table's offsets and lengths stay within 17, so substr never runs past the padded
        // text.
        std::string field = text.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.length));
        if (f.numeric) {
            for (char& c : field)
                if (!std::isdigit(static_cast<unsigned char>(c))) c = '0';
            // For example, "0012a4" becomes "001204", which gives 1204. The SERIAL commit below
            // pads it back to six digits.
            SetControlValue(panel, f.field_control, static_cast<int>(std::strtoul(field.c_str(), nullptr, 10)));
        } else {
            Set_Field(panel, f.field_control, field);
        }
        // The commit is run as if the user had chosen the field, which also rebuilds the whole VIN
        // after each field.
        VIN_Lookup_Control(panel, f.field_control, EVENT_COMMIT, nullptr, 0, 0);
        // The loop stops if the panel was discarded while the handler ran.
        if (!Loaded()) return -1;
    }
    ProcessDrawEvents();
    return 0;
}

int VIN_Lookup_Build_VIN(char* out) {
    if (!Loaded()) return -1;
    int panel = VIN_Lookup_Panel_Handle;
    // The whole-VIN text is emptied first. The caller writes the joined result back.
    SetControlValue(panel, VIN, "");
    std::string vin;
    for (int i = 0; i < FIELD_COUNT; ++i) {
        // Each segment gives exactly its field's characters.
        std::string segment = Text_Of(panel, VIN_Segment_Displays[i]);
        // Each segment is cut or padded with '?' to its field's length. The lengths add up to 17,
        // so out needs 18 bytes with the terminator.
        segment.resize(static_cast<size_t>(VIN_Field_Table[i].length), '?');
        vin += segment;
    }
    std::memcpy(out, vin.c_str(), vin.size() + 1);
    return 0;
}

int VIN_Lookup_Calculate_Check_Digit(const char* vin, char* out) {
    // out holds "-" before any return, including the one for an unloaded panel.
    out[0] = '-';
    out[1] = '\0';
    if (!Loaded()) return -1;
    char digit = VIN_Check_Digit(Seventeen(vin));
    out[0] = digit;
    return digit == '-' ? -1 : 0;
}

int VIN_Lookup_Set_Series_List(char car_line) {
    if (!Loaded()) return -1;
    int panel = VIN_Lookup_Panel_Handle;
    ClearListControl(panel, SERIES);
    // The default is the last row. A car line of '\0' also matches that row by its 0 key.
    const Car_Line_Series* list = &SERIES_TABLE[sizeof SERIES_TABLE / sizeof SERIES_TABLE[0] - 1];
    for (const Car_Line_Series& s : SERIES_TABLE)
        if (s.car_line == car_line) {
            list = &s;
            break;
        }
    for (int i = 0; i < list->count; ++i) {
        char label[64];
        // For example, a label reads "Sport  (S)" and its value is "S".
        std::snprintf(label, sizeof label, "%s  (%c)", list->series[i].name, list->series[i].letter);
        const char value[2] = {list->series[i].letter, '\0'};
        InsertListItem(panel, SERIES, -1, label, value);
    }
    SetControlIndex(panel, SERIES, 0);
    ProcessDrawEvents();
    return 0;
}

int VIN_Lookup_Show_Auto_Check_Digit() {
    if (!Loaded()) return -1;
    int panel = VIN_Lookup_Panel_Handle;
    SetControlValue(panel, AUTO_CHECK_DIGIT, VIN_Auto_Check_Digit);
    Set_Auto_Check_Digit_Dimming(panel);
    return 0;
}

int VIN_Lookup_Panel(int, int, void*, int, int) { return 0; }

int VIN_Lookup_Control(int panel, int control, int event, void*, int, int) {
    // Commits from other panels, and every other event, are ignored.
    if (event != EVENT_COMMIT || panel == 0 || panel != VIN_Lookup_Panel_Handle) return 0;
    switch (control) {
    case VIN: Whole_VIN_Entered(panel); break;
    // These are the fields whose text is copied unchanged to their segment display.
    case 23: case 22: case 15: case 19: case 18: case 17: case 16: case SERIES:
        Copy_To_Segment(panel, control);
        break;
    case CAR_LINE: {
        std::string line = Text_Of(panel, CAR_LINE);
        VIN_Lookup_Set_Series_List(line.empty() ? '\0' : line[0]);
        // The series list has just been refilled with index 0 selected, so its segment is
        // refreshed as well.
        Copy_To_Segment(panel, CAR_LINE);
        Copy_To_Segment(panel, SERIES);
        break;
    }
    case SERIAL: {
        int serial = 0;
        GetControlValue(panel, SERIAL, &serial);
        // The value is clamped to 0..999999 and shown with six digits, so 42 becomes "000042".
        if (serial < 0) serial = 0;
        if (serial > SERIAL_MAX) serial = SERIAL_MAX;
        char text[16];
        std::snprintf(text, sizeof text, "%06i", serial);
        SetControlValue(panel, SERIAL_SEGMENT, text);
        break;
    }
    case CHECK_DIGIT: Check_Digit_Entered(panel); break;
    case AUTO_CHECK_DIGIT:
        GetControlValue(panel, AUTO_CHECK_DIGIT, &VIN_Auto_Check_Digit);
        Set_Auto_Check_Digit_Dimming(panel);
        break;
    case CLOSE:
        // The handle is zeroed so that every exported function reports the panel as not loaded.
        // The function returns before Rebuild_VIN, which would use the discarded panel.
        DiscardPanel(panel);
        VIN_Lookup_Panel_Handle = 0;
        return 0;
    default: return 0; // the segment displays
    }
    Rebuild_VIN(panel);
    return 0;
}
