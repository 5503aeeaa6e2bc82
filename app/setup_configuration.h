// The user's settings: the setup file "Zanth_ALDL_Monitor.cfg" and the variables that hold
// the applied values. The adapter's own settings (port, model, stream) are the link's.
#pragma once

#include <atomic>

enum Units_System { UNITS_METRIC = 0, UNITS_IMPERIAL = 1 };

enum Transmission_Type {
    TRANSMISSION_5_SPEED_MANUAL = 1,
    TRANSMISSION_4_SPEED_MANUAL = 2,
    TRANSMISSION_4_SPEED_MANUAL_ALT_R = 3,
    TRANSMISSION_3_SPEED_AUTOMATIC = 4,
};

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
