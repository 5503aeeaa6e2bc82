// The trip computer: distance and fuel per frame, odometers, fuel level and efficiency,
// and the engaged gear found from the engine speed at the road speed.
#pragma once

#include <cstdint>

// Trip_State: distances in miles (km when Metric), fuel in US gallons (litres when Metric).
extern double Odometer;
extern double Trip_Odometer;
extern double Fuel_Level;
extern double Fuel_Efficiency_Instant;
extern double Fuel_Efficiency_Average;
inline constexpr int FUEL_EFFICIENCY_HISTORY_SIZE = 100;
extern double Fuel_Efficiency_History[FUEL_EFFICIENCY_HISTORY_SIZE];
extern int Fuel_Efficiency_History_Index;
extern double Fuel_Efficiency_History_Sum;
extern double Frame_Distance;  // miles driven during the last frame period
extern double Frame_Fuel_Used; // US gallons used during it
extern char Gear_Text[3];
extern int Trip_Not_In_Gear_Flag;
extern int Trip_Stopped_Flag;

// Trip_Backup: a copy of the efficiency state.
extern double Fuel_Efficiency_Instant_Backup;
extern double Fuel_Efficiency_Average_Backup;
extern double Fuel_Efficiency_History_Backup[FUEL_EFFICIENCY_HISTORY_SIZE];
extern int Fuel_Efficiency_History_Index_Backup;
extern double Fuel_Efficiency_History_Sum_Backup;

// Trip_Live_Copy: the live distance and fuel values while a playback shows a log's.
extern double Odometer_Live;
extern double Trip_Odometer_Live;
extern double Fuel_Level_Live;

struct Gear_RPM_Row {
    int speed;
    int expected_rpm[6]; // slot 0 reverse, 1-5 the forward gears
    int tolerance;
};
extern Gear_RPM_Row Gear_RPM_Table[256];

// The controls the trip computer drives.
namespace trip_controls {
// Main panel controls of the trip computer.
inline constexpr int MAIN_FUEL_LEVEL = 40;
inline constexpr int MAIN_STOPPED_LAMP = 59;
inline constexpr int MAIN_NOT_IN_GEAR_LAMP = 61;
inline constexpr int MAIN_ODOMETER = 100;
inline constexpr int MAIN_ODOMETER_TENTHS = 101;
inline constexpr int MAIN_TRIP = 102;
inline constexpr int MAIN_TRIP_HUNDREDTHS = 108;
inline constexpr int MAIN_FUEL_EFFICIENCY_AVERAGE = 104;
inline constexpr int MAIN_FUEL_EFFICIENCY_INSTANT = 105;
inline constexpr int MAIN_GEAR_TITLE = 119;
// Setup panel: the transmission ring and the 4th and 5th gear ratios.
inline constexpr int SETUP_TRANSMISSION = 50;
inline constexpr int SETUP_GEAR_RATIO_4 = 64;
inline constexpr int SETUP_GEAR_RATIO_5 = 67;
} // namespace trip_controls

// Gear indicator colour when dark, and the colour of the no-gear and stopped lamps when lit.
inline constexpr int GEAR_INDICATOR_DARK = 0x181818;
inline constexpr int TRIP_LAMP_LIT = 0x00A0FF;

// Gear slots of a transmission (reverse included): 6, 5 or 4.
int Gear_Slot_Count(int transmission);

void Build_Gear_RPM_Table();
// 0, or -1 (nothing written) when speed is outside 0 to 255.
int Calculate_Gear_Distance_And_Fuel(int speed, int rpm_count, int injector_pulse, int integrator, int battery,
                                     double* distance, double* fuel, char* gear, int* not_in_gear, int* stopped);
// A fuel level as the trip computer holds it: an empty tank is 0, never below (driving on
// from 0 would otherwise show and save "-0.0").
double Fuel_Level_Held(double fuel_level);
// Wraps the odometer and trip and holds the fuel level in place, and shows the five values on
// the main panel.
void Display_Odometers_And_Fuel(double* odometer, double* trip, double* fuel_level, double* instant, double* average);
void Update_Gear_Indicator(char* gear, int park_neutral, double engine_rpm);
int Set_Gear_Indicator_Labels();
void Backup_Fuel_Efficiency_State();
void Restore_Fuel_Efficiency_State();

// The trip update after the last word of a full Test frame: distance, fuel and gear of the
// frame, the odometers, fuel level and efficiencies, and with the gauges on their display,
// the gear indicator and the no-gear and stopped lamps. `words` are the frame's raw words
// (words beyond word_count count as 0); engine_rpm is the displayed engine speed. Returns 0,
// or -1 when the frame was skipped (speed word above 255, or too short a frame).
int Update_Trip_Computer(const uint16_t* words, int word_count, double engine_rpm);

// Every ring entry := Fuel_Efficiency_Average, the sum their sum, the index 0.
void Seed_Fuel_Efficiency_History();
// Converts every distance, fuel and efficiency value held (on show, backup and live copy)
// from one units system to the other, then shows them.
void Convert_Trip_State_Units(int from_units, int to_units);
