// The user's settings with their defaults, and the setup file that keeps them.
#include "app/setup_configuration.h"

#include "app/garbled_file.h"
#include "app/panel_set.h"
#include "app/setup_panel.h"
#include "app/trip_computer.h"
#include "app/unit_factors.h"
#include "link/adapter_port.h"
#include "link/ecm_loader.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

// These defaults stay in force until Load_Setup_Configuration fills the setup panel or the panel's
// own actions replace them; several are written straight here by the reader and by
// Save_Setup_Configuration, the rest only through the controls.
std::atomic<int> Display_Units{UNITS_IMPERIAL};
int Display_Resolution_Width = 1440;
int Display_Resolution_Height = 900;
int Resolution_Change = 1;
int Enable_File_Marks = 0;
std::atomic<int> Playback_Slew_Skip{10};
int Transmission = TRANSMISSION_5_SPEED_MANUAL;
double Fuel_Injector_1ms = 9.57648016471546e-06;
double Knock_Sensitivity = 0.0;
double Timing_Set_Point = 10.0;
double TPS_0_Position_Volts = 0.85;
double TPS_100_Position_Volts = 4.36;
// The counts follow the volts: Read_Line sets each count to trunc(volts / TPS_Volts_Per_Count), so
// 0.85 V gives trunc(43.35) = 43 and 4.36 V gives trunc(222.35) = 222.
double TPS_0_Position_Counts = 43.0;
double TPS_100_Position_Counts = 222.0;
double RPM_Resolution = 25.0;
double MAP_Narrow_Range = 2.0;
double Gear_Ratios[6] = {3.41, 3.5, 2.05, 1.38, 0.94, 0.72};
double Final_Drive_Ratio = 3.61;
double Front_Tire_Diameter = 24.7;
double Rear_Tire_Diameter = 25.2;
// Units_Switch converts the shown values only when this holds the opposite system, so the first
// switch after start-up converts nothing.
int Previous_Display_Units = -1;

using namespace Setup_Control;

namespace {

// Lines past the 30th are never read, and LINE_LABEL is indexed by the same zero-based line number
// the reader counts.
constexpr int SETUP_LINES = 30;
// A setup file is about 1 KB; a larger one is no setup file and is left alone.
constexpr size_t SETUP_FILE_MOST_BYTES = 1024 * 1024;

// The label of each line as the writer puts it, blanks around it dropped.
constexpr const char* LINE_LABEL[SETUP_LINES] = {
    "Comm Port",          "Interface Type",      "Display Units",
    "Display Resolution", "Resolution Change",   "Enable File Marks",
    "Playback Slew Skip", "ECM Model Number",    "ECM  Data Stream",
    "Fuel Injector 1ms",  "Fuel Level",          "Fuel Efficiency Avg",
    "Odometer",           "Trip Odometer",       "Knock Sensitivity",
    "Timing Set Point",   "TPS   0% Position",   "TPS 100% Position",
    "RPM Resolution",     "MAP Narrow Range",    "Transmission",
    "Reverse Gear Ratio", "1st Gear Ratio",      "2nd Gear Ratio",
    "3rd Gear Ratio",     "4th Gear Ratio",      "5th Gear Ratio",
    "Final Drive Ratio",  "Front Tire Diameter", "Rear Tire Diameter"};

// The file read last had lines whose labels are not theirs: its settings were taken by line
// all the same, so before it is first replaced the original is kept as "<name>.bad".
Garbled_File_Keeper Setup_File_Keeper{SETUP_CONFIGURATION_FILE};

// The file's texts of the ECM models (by index), data streams (by index) and transmissions
// (by type - 1).
constexpr const char* MODEL_TEXT[] = {"1226869", "1227170", "1226156", "1226864", "1227748"};
// The writer clamps a data stream index outside 0..3 to C3_OR_VN, so it never indexes past this
// table.
constexpr const char* STREAM_TEXT[] = {"ALDL 160 Baud - C3", "ALDL 160 Baud - VN", "ALDL 160 Baud - C3/VN",
                                       "ALDL 8192 Baud - P4"};
// A type outside 1..4 is written as the first text, and an unknown text is read back as type 1.
constexpr const char* TRANSMISSION_TEXT[] = {"5 Speed Manual", "4 Speed Manual", "4 Speed Manual Alt R Position",
                                             "3 Speed Automatic"};

// The match is exact, trailing blanks included; the first equal text wins, and none gives the
// fallback. For example, "1226156" gives 2.
template <std::size_t N> int Index_Of(const char* const (&texts)[N], const std::string& text, int fallback) {
    for (std::size_t i = 0; i < N; ++i)
        if (text == texts[i]) return static_cast<int>(i);
    return fallback;
}

// A decimal integer ("%d", "%i" and "%u" without their octal and wrap-around surprises).
bool Parse_Int(const char* s, long min, long max, int* value) {
    // strtol skips leading blanks, takes a sign and stops at the first non-digit, so "1440 x 900"
    // gives 1440. The range is checked on the long before the narrowing, and errno is cleared
    // first because strtol only sets it on overflow.
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (end == s || errno == ERANGE || v < min || v > max) return false;
    *value = static_cast<int>(v);
    return true;
}

// The first blank-separated word ("%s").
std::string First_Word(const std::string& text) {
    // Only space, tab, vertical tab and form feed separate words here; the reader has already cut
    // the value at "\r". A value of blanks alone gives "".
    std::size_t begin = text.find_first_not_of(" \t\v\f");
    if (begin == std::string::npos) return "";
    std::size_t end = text.find_first_of(" \t\v\f", begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// The value from its second character: the writer puts one blank after the ":".
std::string After_Blank(const std::string& value) { return value.size() > 1 ? value.substr(1) : ""; }

// A label as compared: runs of blanks count as one, blanks at either end as none.
std::string Plain_Label(std::string_view text) {
    // For example, " TPS   0% Position " gives "TPS 0% Position". A blank only sets the flag once
    // something has been copied, and the flag only adds a space before a later character, so
    // blanks at either end never reach the result.
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// A label fit for a message: blanks at either end dropped, at most 40 characters, anything but
// printable ASCII as "?".
std::string Shown_Label(std::string_view text) {
    // A label of blanks alone gives an empty view; otherwise end - begin + 1 keeps both end
    // characters.
    size_t begin = text.find_first_not_of(" \t\r");
    size_t end = text.find_last_not_of(" \t\r");
    text = begin == std::string_view::npos ? std::string_view() : text.substr(begin, end - begin + 1);
    std::string out;
    // At most the first 40 characters are copied, and the "..." is added only when the trimmed
    // label was longer.
    for (char c : text.substr(0, 40))
        out += c >= 0x20 && c < 0x7F ? c : '?';
    return text.size() > 40 ? out + "..." : out;
}

// The injector's unit as its line names it: 1 US gallons, 0 litres, -1 none named.
int Injector_Unit(const std::string& value) {
    const char* s = value.c_str();
    char* end = nullptr;
    // Only the end of the number matters: the rest of the text is the unit word. For " 9.5e-06 US
    // Gallons", end points at " US Gallons", which Plain_Label turns into "US Gallons". When no
    // number parses, end is the start, and the whole text is compared.
    std::strtod(s, &end);
    std::string unit = end ? Plain_Label(end) : "";
    if (unit == "US Gallons") return 1;
    if (unit == "Liters") return 0;
    return -1;
}

// The units the setup panel's units control selects.
bool Units_Shown_Imperial() {
    int units = UNITS_IMPERIAL;
    // units starts as imperial, so that is the answer when the read leaves it unchanged.
    GetControlValue(Setup_Panel_Handle, UNITS, &units);
    return units == UNITS_IMPERIAL;
}

// Line 9's number is in the unit its line names (a number without a unit word is in the file's
// units); without the line, the control keeps its value in the units it was shown in before the
// file was read (its US-gallon default at start-up). The control gets it in the units read.
void Take_Injector_In_Units_Read(bool line_read, int named_unit, bool imperial_before) {
    bool imperial = Units_Shown_Imperial();
    int unit = line_read ? (named_unit < 0 ? (imperial ? 1 : 0) : named_unit) : (imperial_before ? 1 : 0);
    // The text is converted only when its unit differs from the units shown once all lines are
    // read.
    if ((unit == 1) == imperial) return;
    std::string text;
    double v = 0;
    if (GetControlValue(Setup_Panel_Handle, INJECTOR_FLOW, &text) < 0 || !Parse_Setup_Number(text, &v))
        return;
    // Converting to imperial divides litres by LITRES_PER_US_GALLON; converting to metric
    // multiplies US gallons by it. Fuel_Injector_1ms is not touched here.
    v = imperial ? v / LITRES_PER_US_GALLON : v * LITRES_PER_US_GALLON;
    char converted[64];
    // The text is written back in exponent form, which Parse_Setup_Number reads again.
    std::snprintf(converted, sizeof converted, "%.16le", v);
    SetControlValue(Setup_Panel_Handle, INJECTOR_FLOW, converted);
}

// A number of a numeric line into its control; false (nothing changed) when the text does not
// parse, the value is outside the setting's range or the control refuses it.
bool Take_Number(const std::string& value, int control, double* out) {
    double v = 0;
    // On any failure *out keeps its value, so callers only use it when true comes back.
    if (!Parse_Setup_Number(value, &v) || !Setup_Value_Valid(control, v)) return false;
    if (SetControlValue(Setup_Panel_Handle, control, v) < 0) return false;
    *out = v;
    return true;
}

void Fill_Fuel_Efficiency_History(double v) {
    // Each entry is set to the value read, so the running average starts equal to it; the sum is
    // rebuilt to match the entries.
    Fuel_Efficiency_History_Sum = 0.0;
    for (double& entry : Fuel_Efficiency_History) {
        entry = v;
        Fuel_Efficiency_History_Sum += v;
    }
    // Filling starts again from the first entry.
    Fuel_Efficiency_History_Index = 0;
}

// The line numbers whose value is one number for one control, with nothing else to set.
int Plain_Number_Control(int line) {
    switch (line) {
    case 10: return FUEL_LEVEL;
    case 12: return ODOMETER;
    case 13: return TRIP_ODOMETER;
    case 15: return TIMING_SET_POINT;
    case 19: return MAP_NARROW_RANGE;
    case 21: case 22: case 23: case 24: case 25: case 26: return GEAR_RATIO[line - 21];
    case 27: return FINAL_DRIVE;
    case 28: return FRONT_TIRE;
    case 29: return REAR_TIRE;
    default: return 0;
    }
}

void Read_Line(int line, const std::string& value) {
    int panel = Setup_Panel_Handle;
    double v = 0;
    // These lines change only their control; their variables are not set here.
    if (int control = Plain_Number_Control(line)) {
        Take_Number(value, control, &v);
        return;
    }
    switch (line) {
    case 0: { // " COM 7"
        // The value begins " COM", so the number starts after its first four characters.
        if (value.size() <= 4) break;
        // A minus sign is refused before strtol can see it; the port must also pass
        // Setup_Value_Valid, that is 1 to 255.
        std::size_t digits = value.find_first_not_of(" \t", 4);
        int port = 0;
        if (digits != std::string::npos && value[digits] != '-' && Parse_Int(value.c_str() + digits, 0, INT_MAX, &port) &&
            Setup_Value_Valid(COM_PORT, port))
            SetControlValue(panel, COM_PORT, port);
        break;
    }
    case 1:
        // Any text after the one blank is taken as the adapter's name.
        if (!After_Blank(value).empty()) SetControlValue(panel, ADAPTER, After_Blank(value));
        break;
    case 2:
        // Anything but "Imperial" selects metric, 0, including a value with no word.
        SetControlValue(panel, UNITS, First_Word(value) == "Imperial" ? 1 : 0);
        break;
    case 3: { // " 1440 x 900 Pixels W x H"
        std::string text = After_Blank(value);
        int width = 0, height = 0;
        if (!Parse_Int(text.c_str(), 1, INT_MAX, &width)) break;
        Display_Resolution_Width = width;
        // The width is kept even when no height follows. The height is parsed just past the first
        // "x": " 1440 x 900 Pixels W x H" gives 1440 and 900.
        std::size_t x = text.find('x');
        // The field is set only when both numbers parse.
        if (x == std::string::npos || !Parse_Int(text.c_str() + x + 1, 1, INT_MAX, &height)) break;
        Display_Resolution_Height = height;
        char field[32];
        std::snprintf(field, sizeof field, "%i x %i", width, height);
        SetControlValue(panel, RESOLUTION, field);
        break;
    }
    case 4:
        Resolution_Change = First_Word(value) == "Enable" ? 1 : 0;
        SetControlValue(panel, RESOLUTION_CHANGE, Resolution_Change);
        break;
    case 5:
        Enable_File_Marks = First_Word(value) == "Yes" ? 1 : 0;
        SetControlValue(panel, FILE_MARKS, Enable_File_Marks);
        break;
    case 6: {
        int skip = 0;
        // strtol skips the padding the writer puts before the number ("    10 Frames" gives 10);
        // the variable changes only when the control takes the value.
        if (Parse_Int(value.c_str(), 1, INT_MAX, &skip) && SetControlValue(panel, SLEW_SKIP, skip) >= 0)
            Playback_Slew_Skip = skip;
        break;
    }
    case 7: {
        // An unknown model text falls back to ECM_1227170, and that model is loaded.
        int index = Index_Of(MODEL_TEXT, After_Blank(value), ECM_1227170);
        ECM_Model_Index = index;
        Load_ECM_DLL(index);
        Set_Flag_Labels();
        Set_Graph_Trace_Labels();
        SetControlValue(panel, ECM_MODEL, index);
        Fill_Data_Stream_List(index);
        break;
    }
    case 8:
        SetControlValue(panel, DATA_STREAM, Index_Of(STREAM_TEXT, After_Blank(value), C3_OR_VN));
        break;
    case 9: {
        // The number is shown as written; its unit is settled after the loop by
        // Take_Injector_In_Units_Read.
        if (!Parse_Setup_Number(value, &v) || !Setup_Value_Valid(INJECTOR_FLOW, v)) break;
        SetControlValue(panel, INJECTOR_FLOW, Injector_Flow_Text(v));
        break;
    }
    case 11:
        if (Take_Number(value, FUEL_EFFICIENCY, &v)) Fill_Fuel_Efficiency_History(v);
        break;
    case 14:
        // The file holds a percentage and the variable a fraction: 50 gives 0.5.
        if (Take_Number(value, KNOCK_SENSITIVITY, &v)) Knock_Sensitivity = v / 100.0;
        break;
    case 16:
    case 17: {
        bool zero = line == 16;
        // Equal 0 % and 100 % positions would leave the throttle's span empty.
        double other = zero ? TPS_100_Position_Volts : TPS_0_Position_Volts;
        double taken = 0;
        // The value is compared with the other end's variable in force, not its control; a value
        // equal to it is ignored.
        if (!Parse_Setup_Number(value, &taken) || taken == other) break;
        // After passing the control's range, the volts and their count (see the defaults) are set
        // together.
        if (!Take_Number(value, zero ? TPS_0_VOLTS : TPS_100_VOLTS, &v)) break;
        (zero ? TPS_0_Position_Volts : TPS_100_Position_Volts) = v;
        (zero ? TPS_0_Position_Counts : TPS_100_Position_Counts) = std::trunc(v / TPS_Volts_Per_Count);
        break;
    }
    case 18:
        if (Take_Number(value, RPM_RESOLUTION, &v)) RPM_Resolution = v;
        break;
    case 20:
        // The ring's values are types 1 to 4, so the index found is raised by one; an unknown text
        // gives type 1.
        SetControlValue(panel, TRANSMISSION,
                        Index_Of(TRANSMISSION_TEXT, After_Blank(value), TRANSMISSION_5_SPEED_MANUAL - 1) + 1);
        break;
    default:
        break;
    }
}

// Control values for the writer; a control that cannot be read gives the variable in force.
int Int_Of(int control, int fallback) {
    // v starts at the fallback, and the fallback is also returned when the read reports an error.
    int v = fallback;
    return GetControlValue(Setup_Panel_Handle, control, &v) < 0 ? fallback : v;
}
double Double_Of(int control, double fallback) {
    double v = fallback;
    return GetControlValue(Setup_Panel_Handle, control, &v) < 0 ? fallback : v;
}

void Append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* out, const char* format, ...) {
    // Each formatted piece is cut to 511 characters by vsnprintf.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    *out += line;
}

} // namespace

bool Parse_Setup_Number(const std::string& text, double* value) {
    const char* s = text.c_str();
    char* end = nullptr;
    // strtod skips leading blanks and ignores text after the number, so " 2.05 : 1" gives 2.05.
    double v = std::strtod(s, &end);
    // Text with no number, and "inf" or "nan", which strtod accepts, leave *value unchanged.
    if (end == s || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

void Show_Knocks_Notice() {
    SetControlAttribute(Knocks_Panel_Handle, KNOCKS_OFF_NOTICE, ATTR_VISIBLE, Knock_Sensitivity == 0.0 ? 1 : 0);
}

bool Setup_Value_Valid(int setup_control, double v) {
    if (!std::isfinite(v)) return false;
    switch (setup_control) {
    // The port and the injector quantity have no entry in SETUP_FIELD_LIMITS, so their rules are
    // stated here.
    case COM_PORT: return v >= 1 && v <= 255;
    // The injector quantity has no upper bound; zero and below are refused.
    case INJECTOR_FLOW: return v > 0;
    // A control without limits gets infinite ones, so any finite value passes.
    default: {
        const Setup_Limits limits = Setup_Value_Limits(setup_control);
        return v >= limits.lowest && v <= limits.highest;
    }
    }
}

int Load_Setup_Configuration() {
    // Cleared first, so an earlier read's garbled state does not carry over into this one.
    Setup_File_Keeper.Reset();
    std::string content;
    int status = Read_Whole_File(SETUP_CONFIGURATION_FILE, &content, SETUP_FILE_MOST_BYTES);
    if (status != UTIL_SUCCESS) {
        std::fprintf(stderr, "ERROR: %s %s() Line %i: Failed to open Configuration File for read: %s\n", __FILE__,
                     "Load_Setup_Configuration", __LINE__, SETUP_CONFIGURATION_FILE);
        // A missing file gets no second line; other failures add the utility's reason.
        if (status != UTIL_ERR_NOT_FOUND) std::fprintf(stderr, "       %s\n", Utility_Error_Text(status));
        return -4;
    }
    // Whole lines, however long: a setting is known by its line number alone. The labels are
    // only compared, to tell a file whose lines have moved.
    int wrong_labels = 0, first_wrong = -1;
    std::string first_label;
    bool injector_read = false;
    int injector_unit = -1;
    const bool imperial_before = Units_Shown_Imperial();
    size_t at = 0;
    // A file with fewer lines leaves the settings of the missing lines as they were. A final "\n"
    // makes at equal the size, so no empty 31st line is read.
    for (int line = 0; line < SETUP_LINES && at < content.size(); ++line) {
        size_t end = content.find('\n', at);
        if (end == std::string::npos) end = content.size();
        std::string_view text(content.data() + at, end - at);
        // Past a last line without "\n", at goes beyond the size and the loop ends.
        at = end + 1;
        size_t colon = text.find(':');
        // Without a colon, the whole line is the label, so it counts as wrong.
        std::string_view label = text.substr(0, colon);
        if (Plain_Label(label) != Plain_Label(LINE_LABEL[line]) && wrong_labels++ == 0) {
            first_wrong = line;
            first_label = Shown_Label(label);
        }
        // A line without a colon sets nothing.
        if (colon == std::string_view::npos) continue;
        std::string value(text.substr(colon + 1));
        // Cuts a "\r" left by CR LF line ends.
        value = value.substr(0, value.find_first_of("\r\n"));
        // A value of only the writer's blank is not empty and still goes to Read_Line, which
        // ignores what it cannot parse.
        if (value.empty()) continue;
        Read_Line(line, value);
        if (line == 9) {
            double v = 0;
            injector_read = Parse_Setup_Number(value, &v) && Setup_Value_Valid(INJECTOR_FLOW, v);
            injector_unit = Injector_Unit(value);
        }
    }
    // Run after the loop, so the units line, wherever it is, is already in force.
    Take_Injector_In_Units_Read(injector_read, injector_unit, imperial_before);
    if (wrong_labels > 0) {
        Setup_File_Keeper.Found_Garbled();
        std::fprintf(
            stderr,
            "ERROR: %s %s() Line %i: Configuration File line %i reads \"%s\" where \"%s\" belongs (%i of its "
            "lines are not where they belong); settings are taken by line, and the file is kept as %s.bad "
            "before it is written: %s\n",
            __FILE__, "Load_Setup_Configuration", __LINE__, first_wrong + 1, first_label.c_str(),
            LINE_LABEL[first_wrong], wrong_labels, SETUP_CONFIGURATION_FILE, SETUP_CONFIGURATION_FILE);
    }
    return 0;
}

int Save_Setup_Configuration() {
    int panel = Setup_Panel_Handle;
    // The unit words written follow Display_Units, while the Display Units line follows the
    // control.
    bool imperial = Display_Units == UNITS_IMPERIAL;
    std::string out;
    Append(&out, "          Comm Port : COM %i\n", Int_Of(COM_PORT, Comm_Port_Number));
    std::string adapter;
    // When the control cannot be read, the adapter's name falls back to ADAPTER_NAME_V1_6_3.
    if (GetControlValue(panel, ADAPTER, &adapter) < 0) adapter = ADAPTER_NAME_V1_6_3;
    Append(&out, "     Interface Type : %s\n", adapter.c_str());
    Append(&out, "      Display Units : %s\n", Int_Of(UNITS, Display_Units) == 1 ? "Imperial" : "Metric");
    Append(&out, " Display Resolution : %i x %i Pixels W x H\n", Display_Resolution_Width, Display_Resolution_Height);
    Append(&out, "  Resolution Change : %s\n", Resolution_Change == 1 ? "Enable" : "Disable");
    Append(&out, "  Enable File Marks : %s\n", Enable_File_Marks == 1 ? "Yes" : "No");
    // The padding before the number is skipped again by strtol when the file is read.
    Append(&out, " Playback Slew Skip :    %3i Frames\n", Playback_Slew_Skip.load());
    int model = Int_Of(ECM_MODEL, ECM_Model_Index);
    // A model outside 0..4 is written as the fallback model, which keeps the index inside
    // MODEL_TEXT.
    Append(&out, "   ECM Model Number : %s\n", MODEL_TEXT[model >= 0 && model <= 4 ? model : ECM_1227170]);
    int stream = Int_Of(DATA_STREAM, ECM_Data_Stream_Index);
    Append(&out, "   ECM  Data Stream : %s\n", STREAM_TEXT[stream >= 0 && stream <= 3 ? stream : C3_OR_VN]);
    // The injector text that does not parse is written as the quantity in force.
    double injector = Fuel_Injector_1ms * (imperial ? 1.0 : LITRES_PER_US_GALLON);
    std::string injector_text;
    // Fuel_Injector_1ms is in US gallons, so the fallback is multiplied by LITRES_PER_US_GALLON
    // for metric; a control text that parses and is valid replaces it.
    double shown = 0;
    if (GetControlValue(panel, INJECTOR_FLOW, &injector_text) >= 0 && Parse_Setup_Number(injector_text, &shown) &&
        Setup_Value_Valid(INJECTOR_FLOW, shown))
        injector = shown;
    // %27.16le keeps sixteen fraction digits, and Injector_Unit reads the unit word after the
    // number back.
    Append(&out, "  Fuel Injector 1ms : %27.16le %s\n", injector, imperial ? "US Gallons" : "Liters");
    Append(&out, "         Fuel Level :    %5.1lf %%\n", Double_Of(FUEL_LEVEL, Fuel_Level));
    Append(&out, "Fuel Efficiency Avg :     %4.1lf %s\n", Double_Of(FUEL_EFFICIENCY, Fuel_Efficiency_Average),
           imperial ? "MPG" : "km/L");
    Append(&out, "           Odometer : %8.1lf %s\n", Double_Of(ODOMETER, Odometer), imperial ? "Miles" : "km");
    Append(&out, "      Trip Odometer :    %6.2lf %s\n", Double_Of(TRIP_ODOMETER, Trip_Odometer),
           imperial ? "Miles" : "km");
    // The fallback is in percent, as the control and the file hold it.
    double knock = Double_Of(KNOCK_SENSITIVITY, Knock_Sensitivity * 100.0);
    Append(&out, "  Knock Sensitivity :    %5.1lf %%\n", knock);
    Append(&out, "   Timing Set Point :     %4.1lf Degrees BTDC\n", Double_Of(TIMING_SET_POINT, Timing_Set_Point));
    double tps_0 = Double_Of(TPS_0_VOLTS, TPS_0_Position_Volts);
    double tps_100 = Double_Of(TPS_100_VOLTS, TPS_100_Position_Volts);
    Append(&out, "  TPS   0%% Position :   %8.3lf V\n", tps_0);
    Append(&out, "  TPS 100%% Position :   %8.3lf V\n", tps_100);
    double rpm_resolution = Double_Of(RPM_RESOLUTION, RPM_Resolution);
    Append(&out, "     RPM Resolution :    %7.3lf RPM\n", rpm_resolution);
    Append(&out, "   MAP Narrow Range :   %8.3lf V\n", Double_Of(MAP_NARROW_RANGE, MAP_Narrow_Range));
    // A type outside 1..4 is written as the 5 speed manual text.
    int transmission = Int_Of(TRANSMISSION, Transmission);
    Append(&out, "       Transmission : %s\n",
           TRANSMISSION_TEXT[transmission >= 1 && transmission <= 4 ? transmission - 1 : 0]);
    // Padded to 19 characters so that their colons line up with the other lines, and Plain_Label
    // still matches LINE_LABEL.
    static const char* const RATIO_LABEL[6] = {" Reverse Gear Ratio", "     1st Gear Ratio", "     2nd Gear Ratio",
                                               "     3rd Gear Ratio", "     4th Gear Ratio", "     5th Gear Ratio"};
    for (int i = 0; i < 6; ++i)
        Append(&out, "%s :   %8.3lf : 1\n", RATIO_LABEL[i], Double_Of(GEAR_RATIO[i], Gear_Ratios[i]));
    Append(&out, "  Final Drive Ratio :   %8.3lf : 1\n", Double_Of(FINAL_DRIVE, Final_Drive_Ratio));
    Append(&out, "Front Tire Diameter :   %8.3lf %s\n", Double_Of(FRONT_TIRE, Front_Tire_Diameter),
           imperial ? "inches" : "mm");
    Append(&out, " Rear Tire Diameter :   %8.3lf %s\n", Double_Of(REAR_TIRE, Rear_Tire_Diameter),
           imperial ? "inches" : "mm");

    // When the old file cannot be kept as "<name>.bad", nothing is written and none of the values
    // below are put in force.
    if (int kept = Setup_File_Keeper.Keep_Before_Save(); kept != UTIL_SUCCESS) {
        std::fprintf(
            stderr,
            "ERROR: %s %s() Line %i: Failed to keep the Configuration File as %s, so it is left as it "
            "was: %s\n       %s\n",
            __FILE__, "Save_Setup_Configuration", __LINE__, Setup_File_Keeper.Bad_Path().c_str(),
            SETUP_CONFIGURATION_FILE, Utility_Error_Text(kept));
        return -1;
    }
    // The old file is replaced only by a complete new one; on failure it stays, and -1 comes back.
    if (int saved = Write_File_Atomically(SETUP_CONFIGURATION_FILE, out); saved < 0) {
        std::fprintf(stderr, "ERROR: %s %s() Line %i: Failed to open Configuration File for write: %s\n       %s\n",
                     __FILE__, "Save_Setup_Configuration", __LINE__, SETUP_CONFIGURATION_FILE, Utility_Error_Text(saved));
        return -1;
    }
    // The writer also puts four of the values it wrote in force.
    Knock_Sensitivity = knock / 100.0;
    Show_Knocks_Notice();
    // Only after a successful write: a knock value of 50 here gives 0.5, and the notice shows
    // again only at 0.
    TPS_0_Position_Volts = tps_0;
    TPS_100_Position_Volts = tps_100;
    RPM_Resolution = rpm_resolution;
    return 0;
}
