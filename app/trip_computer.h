// The trip computer: distance and fuel per frame, odometers, fuel level and efficiency,
// and the engaged gear found from the engine speed at the road speed.
#pragma once

// Trip_State: distances in miles (km when Metric), fuel in US gallons (litres when Metric).
extern double Odometer;
extern double Trip_Odometer;
extern double Fuel_Level;
extern double Fuel_Efficiency_Instant;
extern double Fuel_Efficiency_Average;
extern double Fuel_Efficiency_History[100];
extern int Fuel_Efficiency_History_Index;
extern double Fuel_Efficiency_History_Sum;
extern double Frame_Distance;  // miles driven during the last frame period
extern double Frame_Fuel_Used; // US gallons used during it
extern char Gear_Text[3];
extern int Trip_Not_In_Gear_Flag;
extern int Trip_Stopped_Flag;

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

void Build_Gear_RPM_Table();
int Calculate_Gear_Distance_And_Fuel(int speed, int rpm_count, int injector_pulse, int integrator, int battery,
                                     double* distance, double* fuel, char* gear, int* not_in_gear, int* stopped);
void Display_Odometers_And_Fuel(double* odometer, double* trip, double* fuel_level, double* instant, double* average);
void Update_Gear_Indicator(char* gear, int park_neutral, double engine_rpm);
int Set_Gear_Indicator_Labels();
void Backup_Fuel_Efficiency_State();
void Restore_Fuel_Efficiency_State();
