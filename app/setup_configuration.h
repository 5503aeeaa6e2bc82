// The user's settings: the setup file "Zanth_ALDL_Monitor.cfg" and the variables that hold
// the applied values. The adapter's own settings (port, model, stream) are the link's.
#pragma once

#include <atomic>
#include <limits>
#include <string>

enum Units_System { UNITS_METRIC = 0, UNITS_IMPERIAL = 1 };

enum Transmission_Type {
    TRANSMISSION_5_SPEED_MANUAL = 1,
    TRANSMISSION_4_SPEED_MANUAL = 2,
    TRANSMISSION_4_SPEED_MANUAL_ALT_R = 3,
    TRANSMISSION_3_SPEED_AUTOMATIC = 4,
};

// The setup panel's controls (resource 24) that hold the settings.
namespace Setup_Control {
inline constexpr int COM_PORT = 4;
inline constexpr int ADAPTER = 9;
inline constexpr int SIMULATION = 13;
inline constexpr int UNITS = 15;
inline constexpr int RESOLUTION = 16;
inline constexpr int FILE_MARKS = 18;
inline constexpr int ECM_MODEL = 19;
inline constexpr int DATA_STREAM = 20;
inline constexpr int FUEL_LEVEL = 22;
inline constexpr int SLEW_SKIP = 24;
inline constexpr int FUEL_EFFICIENCY = 25;
inline constexpr int ODOMETER = 28;
inline constexpr int TRIP_ODOMETER = 30;
inline constexpr int KNOCK_SENSITIVITY = 32;
inline constexpr int TIMING_SET_POINT = 35;
inline constexpr int TPS_0_VOLTS = 38;
inline constexpr int TPS_100_VOLTS = 41;
inline constexpr int RPM_RESOLUTION = 44;
inline constexpr int MAP_NARROW_RANGE = 47;
inline constexpr int TRANSMISSION = 50;
inline constexpr int GEAR_RATIO[6] = {52, 55, 58, 61, 64, 67}; // reverse, 1st to 5th
inline constexpr int FINAL_DRIVE = 70;
inline constexpr int FRONT_TIRE = 73;
inline constexpr int REAR_TIRE = 76;
inline constexpr int INJECTOR_FLOW = 87;
inline constexpr int RESOLUTION_CHANGE = 88;
} // namespace Setup_Control

// The knocks panel's notice that knock counting is off (resource 17).
inline constexpr int KNOCKS_OFF_NOTICE = 3;

inline constexpr const char* SETUP_CONFIGURATION_FILE = "Zanth_ALDL_Monitor.cfg";
inline constexpr double TPS_Volts_Per_Count = 0.019608938547486035;

extern std::atomic<int> Display_Units;
extern int Display_Resolution_Width;
extern int Display_Resolution_Height;
extern int Resolution_Change;
extern int Enable_File_Marks;
extern std::atomic<int> Playback_Slew_Skip;
extern int Transmission;
extern double Fuel_Injector_1ms; // US gallons per 1 ms of injector opening, whatever the units
extern double Knock_Sensitivity; // fraction 0..1; 0 switches knock counting off
extern double Timing_Set_Point;
extern double TPS_0_Position_Volts;
extern double TPS_100_Position_Volts;
extern double TPS_0_Position_Counts;
extern double TPS_100_Position_Counts;
extern double RPM_Resolution;
extern double MAP_Narrow_Range;
extern double Gear_Ratios[6]; // reverse, 1st to 5th
extern double Final_Drive_Ratio;
extern double Front_Tire_Diameter;
extern double Rear_Tire_Diameter;

// The unit system the values shown on the setup panel are in (-1 before the first apply);
// the setup panel's units switch converts the shown values when it differs from the new choice.
extern int Previous_Display_Units;

// Reads "Zanth_ALDL_Monitor.cfg" from the working folder into the setup panel's controls (and a
// few values straight into their variables), loading the ECM module its model line names.
// Settings are matched by line number. A value that does not parse, is not finite or is out
// of its range leaves the setting as it was. Returns 0, or -4 when the file cannot be opened.
int Load_Setup_Configuration();
// Writes the setup file from the setup panel's controls (through a temporary file that
// replaces the old one only once it is whole). Returns 0, or -1 when it cannot be written.
int Save_Setup_Configuration();

// The least and the greatest value a numeric setting may take.
struct Setup_Limits {
    double lowest, highest;
};
// The setup panel's numeric fields and their limits. The panel file gives each field the same
// range (a test holds the two equal); the setup file's reader, the apply and the mark file's
// header take no value outside it.
struct Setup_Field_Limits {
    int control;
    Setup_Limits limits;
};
inline constexpr Setup_Field_Limits SETUP_FIELD_LIMITS[] = {
    {Setup_Control::FUEL_LEVEL, {-9999.0, 9999.0}}, // a tank may run below empty
    {Setup_Control::SLEW_SKIP, {1.0, 100000.0}},
    {Setup_Control::FUEL_EFFICIENCY, {0.0, 999.9}},
    {Setup_Control::ODOMETER, {0.0, 99999999.0}},
    {Setup_Control::TRIP_ODOMETER, {0.0, 9999999.0}},
    {Setup_Control::KNOCK_SENSITIVITY, {0.0, 100.0}},
    {Setup_Control::TIMING_SET_POINT, {0.0, 40.0}},
    {Setup_Control::TPS_0_VOLTS, {0.0, 2.4}},
    {Setup_Control::TPS_100_VOLTS, {2.5, 5.1}},
    {Setup_Control::RPM_RESOLUTION, {1.0, 100.0}},
    {Setup_Control::MAP_NARROW_RANGE, {0.1, 5.0}},
    {Setup_Control::GEAR_RATIO[0], {0.1, 10.0}},
    {Setup_Control::GEAR_RATIO[1], {0.1, 10.0}},
    {Setup_Control::GEAR_RATIO[2], {0.1, 10.0}},
    {Setup_Control::GEAR_RATIO[3], {0.1, 10.0}},
    {Setup_Control::GEAR_RATIO[4], {0.1, 10.0}},
    {Setup_Control::GEAR_RATIO[5], {0.1, 10.0}},
    {Setup_Control::FINAL_DRIVE, {0.5, 10.0}},
    {Setup_Control::FRONT_TIRE, {5.0, 2500.0}}, // inches or mm
    {Setup_Control::REAR_TIRE, {5.0, 2500.0}},
};
// A setup control's limits; the whole line of numbers for a control that is no numeric field.
constexpr Setup_Limits Setup_Value_Limits(int setup_control) {
    for (const Setup_Field_Limits& f : SETUP_FIELD_LIMITS)
        if (f.control == setup_control) return f.limits;
    return {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
}

// Whether a value may stand for the setting of a setup panel control (finite and inside the
// setting's limits); the setup file's reader and the apply take nothing else.
bool Setup_Value_Valid(int setup_control, double value);
// A number as the setup file's readers take it ("%lf", "%le": leading blanks, then a number with
// a two- or three-digit exponent); false when none parses or it is not finite.
bool Parse_Setup_Number(const std::string& text, double* value);
// Shows the knocks panel's notice while knock counting is off (Knock_Sensitivity 0).
void Show_Knocks_Notice();
