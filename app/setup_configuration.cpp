// The user's settings with their defaults, and the setup file that keeps them.
#include "app/setup_configuration.h"

#include "app/panel_set.h"
#include "app/setup_panel.h"
#include "app/trip_computer.h"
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
#include <fstream>
#include <string>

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
double TPS_0_Position_Counts = 43.0;
double TPS_100_Position_Counts = 222.0;
double RPM_Resolution = 25.0;
double MAP_Narrow_Range = 2.0;
double Gear_Ratios[6] = {3.41, 3.5, 2.05, 1.38, 0.94, 0.72};
double Final_Drive_Ratio = 3.61;
double Front_Tire_Diameter = 24.7;
double Rear_Tire_Diameter = 25.2;
int Previous_Display_Units = -1;

using namespace Setup_Control;

namespace {

constexpr int SETUP_LINES = 30;

// The file's texts of the ECM models (by index), data streams (by index) and transmissions
// (by type - 1).
constexpr const char* MODEL_TEXT[] = {"1226869", "1227170", "1226156", "1226864", "1227748"};
constexpr const char* STREAM_TEXT[] = {"ALDL 160 Baud - C3", "ALDL 160 Baud - VN", "ALDL 160 Baud - C3/VN",
                                       "ALDL 8192 Baud - P4"};
constexpr const char* TRANSMISSION_TEXT[] = {"5 Speed Manual", "4 Speed Manual", "4 Speed Manual Alt R Position",
                                             "3 Speed Automatic"};

template <std::size_t N> int Index_Of(const char* const (&texts)[N], const std::string& text, int fallback) {
    for (std::size_t i = 0; i < N; ++i)
        if (text == texts[i]) return static_cast<int>(i);
    return fallback;
}

// A decimal integer ("%d", "%i" and "%u" without their octal and wrap-around surprises).
bool Parse_Int(const char* s, long min, long max, int* value) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (end == s || errno == ERANGE || v < min || v > max) return false;
    *value = static_cast<int>(v);
    return true;
}

// The first blank-separated word ("%s").
std::string First_Word(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t\v\f");
    if (begin == std::string::npos) return "";
    std::size_t end = text.find_first_of(" \t\v\f", begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// The value from its second character: the writer puts one blank after the ":".
std::string After_Blank(const std::string& value) { return value.size() > 1 ? value.substr(1) : ""; }

// A number of a numeric line into its control; false (nothing changed) when the text does not
// parse, the value is outside the setting's range or the control refuses it.
bool Take_Number(const std::string& value, int control, double* out) {
    double v = 0;
    if (!Parse_Setup_Number(value, &v) || !Setup_Value_Valid(control, v)) return false;
    if (SetControlValue(Setup_Panel_Handle, control, v) < 0) return false;
    *out = v;
    return true;
}

void Fill_Fuel_Efficiency_History(double v) {
    Fuel_Efficiency_History_Sum = 0.0;
    for (double& entry : Fuel_Efficiency_History) {
        entry = v;
        Fuel_Efficiency_History_Sum += v;
    }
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
    if (int control = Plain_Number_Control(line)) {
        Take_Number(value, control, &v);
        return;
    }
    switch (line) {
    case 0: { // " COM 7"
        if (value.size() <= 4) break;
        std::size_t digits = value.find_first_not_of(" \t", 4);
        int port = 0;
        if (digits != std::string::npos && value[digits] != '-' && Parse_Int(value.c_str() + digits, 0, INT_MAX, &port) &&
            Setup_Value_Valid(COM_PORT, port))
            SetControlValue(panel, COM_PORT, port);
        break;
    }
    case 1:
        if (!After_Blank(value).empty()) SetControlValue(panel, ADAPTER, After_Blank(value));
        break;
    case 2:
        SetControlValue(panel, UNITS, First_Word(value) == "Imperial" ? 1 : 0);
        break;
    case 3: { // " 1440 x 900 Pixels W x H"
        std::string text = After_Blank(value);
        int width = 0, height = 0;
        if (!Parse_Int(text.c_str(), 1, INT_MAX, &width)) break;
        Display_Resolution_Width = width;
        std::size_t x = text.find('x');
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
        if (Parse_Int(value.c_str(), 1, INT_MAX, &skip) && SetControlValue(panel, SLEW_SKIP, skip) >= 0)
            Playback_Slew_Skip = skip;
        break;
    }
    case 7: {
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
        if (!Parse_Setup_Number(value, &v) || !Setup_Value_Valid(INJECTOR_FLOW, v)) break;
        SetControlValue(panel, INJECTOR_FLOW, Injector_Flow_Text(v));
        break;
    }
    case 11:
        if (Take_Number(value, FUEL_EFFICIENCY, &v)) Fill_Fuel_Efficiency_History(v);
        break;
    case 14:
        if (Take_Number(value, KNOCK_SENSITIVITY, &v)) Knock_Sensitivity = v / 100.0;
        break;
    case 16:
    case 17: {
        bool zero = line == 16;
        // Equal 0 % and 100 % positions would leave the throttle's span empty.
        double other = zero ? TPS_100_Position_Volts : TPS_0_Position_Volts;
        double taken = 0;
        if (!Parse_Setup_Number(value, &taken) || taken == other) break;
        if (!Take_Number(value, zero ? TPS_0_VOLTS : TPS_100_VOLTS, &v)) break;
        (zero ? TPS_0_Position_Volts : TPS_100_Position_Volts) = v;
        (zero ? TPS_0_Position_Counts : TPS_100_Position_Counts) = std::trunc(v / TPS_Volts_Per_Count);
        break;
    }
    case 18:
        if (Take_Number(value, RPM_RESOLUTION, &v)) RPM_Resolution = v;
        break;
    case 20:
        SetControlValue(panel, TRANSMISSION,
                        Index_Of(TRANSMISSION_TEXT, After_Blank(value), TRANSMISSION_5_SPEED_MANUAL - 1) + 1);
        break;
    default:
        break;
    }
}

// Control values for the writer; a control that cannot be read gives the variable in force.
int Int_Of(int control, int fallback) {
    int v = fallback;
    return GetControlValue(Setup_Panel_Handle, control, &v) < 0 ? fallback : v;
}
double Double_Of(int control, double fallback) {
    double v = fallback;
    return GetControlValue(Setup_Panel_Handle, control, &v) < 0 ? fallback : v;
}

void Append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* out, const char* format, ...) {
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
    double v = std::strtod(s, &end);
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
    case COM_PORT: return v >= 1 && v <= 255;
    case SLEW_SKIP: return v >= 1;
    case FUEL_EFFICIENCY:
    case ODOMETER:
    case TRIP_ODOMETER:
    case TPS_0_VOLTS:
    case TPS_100_VOLTS: return v >= 0;
    case KNOCK_SENSITIVITY: return v >= 0 && v <= 100;
    case RPM_RESOLUTION:
    case FINAL_DRIVE:
    case FRONT_TIRE:
    case REAR_TIRE:
    case INJECTOR_FLOW: return v > 0;
    default:
        for (int c : GEAR_RATIO)
            if (c == setup_control) return v > 0;
        return true;
    }
}

int Load_Setup_Configuration() {
    std::ifstream file(SETUP_CONFIGURATION_FILE, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "ERROR: %s %s() Line %i: Failed to open Configuration File for read: %s\n", __FILE__,
                     "Load_Setup_Configuration", __LINE__, SETUP_CONFIGURATION_FILE);
        return -4;
    }
    // Whole lines, however long: a setting is known by its line number alone.
    std::string text;
    for (int line = 0; line < SETUP_LINES && std::getline(file, text); ++line) {
        std::size_t colon = text.find(':');
        if (colon == std::string::npos) continue;
        std::string value = text.substr(colon + 1);
        value = value.substr(0, value.find_first_of("\r\n"));
        if (value.empty()) continue;
        Read_Line(line, value);
    }
    return 0;
}

int Save_Setup_Configuration() {
    int panel = Setup_Panel_Handle;
    bool imperial = Display_Units == UNITS_IMPERIAL;
    std::string out;
    Append(&out, "          Comm Port : COM %i\n", Int_Of(COM_PORT, Comm_Port_Number));
    std::string adapter;
    if (GetControlValue(panel, ADAPTER, &adapter) < 0) adapter = ADAPTER_NAME_V1_6_3;
    Append(&out, "     Interface Type : %s\n", adapter.c_str());
    Append(&out, "      Display Units : %s\n", Int_Of(UNITS, Display_Units) == 1 ? "Imperial" : "Metric");
    Append(&out, " Display Resolution : %i x %i Pixels W x H\n", Display_Resolution_Width, Display_Resolution_Height);
    Append(&out, "  Resolution Change : %s\n", Resolution_Change == 1 ? "Enable" : "Disable");
    Append(&out, "  Enable File Marks : %s\n", Enable_File_Marks == 1 ? "Yes" : "No");
    Append(&out, " Playback Slew Skip :    %3i Frames\n", Playback_Slew_Skip.load());
    int model = Int_Of(ECM_MODEL, ECM_Model_Index);
    Append(&out, "   ECM Model Number : %s\n", MODEL_TEXT[model >= 0 && model <= 4 ? model : ECM_1227170]);
    int stream = Int_Of(DATA_STREAM, ECM_Data_Stream_Index);
    Append(&out, "   ECM  Data Stream : %s\n", STREAM_TEXT[stream >= 0 && stream <= 3 ? stream : C3_OR_VN]);
    // The injector text that does not parse is written as the quantity in force.
    double injector = Fuel_Injector_1ms * (imperial ? 1.0 : 3.785411784);
    std::string injector_text;
    double shown = 0;
    if (GetControlValue(panel, INJECTOR_FLOW, &injector_text) >= 0 && Parse_Setup_Number(injector_text, &shown) &&
        Setup_Value_Valid(INJECTOR_FLOW, shown))
        injector = shown;
    Append(&out, "  Fuel Injector 1ms : %27.16le %s\n", injector, imperial ? "US Gallons" : "Liters");
    Append(&out, "         Fuel Level :    %5.1lf %%\n", Double_Of(FUEL_LEVEL, Fuel_Level));
    Append(&out, "Fuel Efficiency Avg :     %4.1lf %s\n", Double_Of(FUEL_EFFICIENCY, Fuel_Efficiency_Average),
           imperial ? "MPG" : "km/L");
    Append(&out, "           Odometer : %8.1lf %s\n", Double_Of(ODOMETER, Odometer), imperial ? "Miles" : "km");
    Append(&out, "      Trip Odometer :    %6.2lf %s\n", Double_Of(TRIP_ODOMETER, Trip_Odometer),
           imperial ? "Miles" : "km");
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
    int transmission = Int_Of(TRANSMISSION, Transmission);
    Append(&out, "       Transmission : %s\n",
           TRANSMISSION_TEXT[transmission >= 1 && transmission <= 4 ? transmission - 1 : 0]);
    static const char* const RATIO_LABEL[6] = {" Reverse Gear Ratio", "     1st Gear Ratio", "     2nd Gear Ratio",
                                               "     3rd Gear Ratio", "     4th Gear Ratio", "     5th Gear Ratio"};
    for (int i = 0; i < 6; ++i)
        Append(&out, "%s :   %8.3lf : 1\n", RATIO_LABEL[i], Double_Of(GEAR_RATIO[i], Gear_Ratios[i]));
    Append(&out, "  Final Drive Ratio :   %8.3lf : 1\n", Double_Of(FINAL_DRIVE, Final_Drive_Ratio));
    Append(&out, "Front Tire Diameter :   %8.3lf %s\n", Double_Of(FRONT_TIRE, Front_Tire_Diameter),
           imperial ? "inches" : "mm");
    Append(&out, " Rear Tire Diameter :   %8.3lf %s\n", Double_Of(REAR_TIRE, Rear_Tire_Diameter),
           imperial ? "inches" : "mm");

    if (Write_File_Atomically(SETUP_CONFIGURATION_FILE, out) < 0) {
        std::fprintf(stderr, "ERROR: %s %s() Line %i: Failed to open Configuration File for write: %s\n", __FILE__,
                     "Save_Setup_Configuration", __LINE__, SETUP_CONFIGURATION_FILE);
        return -1;
    }
    // The writer also puts four of the values it wrote in force.
    Knock_Sensitivity = knock / 100.0;
    Show_Knocks_Notice();
    TPS_0_Position_Volts = tps_0;
    TPS_100_Position_Volts = tps_100;
    RPM_Resolution = rpm_resolution;
    return 0;
}
