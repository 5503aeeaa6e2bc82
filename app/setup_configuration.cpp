// The user's settings with their defaults.
#include "app/setup_configuration.h"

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
