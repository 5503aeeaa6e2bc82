// The trip computer (not built yet: the least each caller needs).
#include "app/trip_computer.h"

double Odometer = 0.0;
double Trip_Odometer = 0.0;
double Fuel_Level = 0.0;
double Fuel_Efficiency_Instant = 0.0;
double Fuel_Efficiency_Average = 0.0;
double Fuel_Efficiency_History[100] = {};
int Fuel_Efficiency_History_Index = 0;
double Fuel_Efficiency_History_Sum = 0.0;
double Frame_Distance = 0.0;
double Frame_Fuel_Used = 0.0;
char Gear_Text[3] = "N";
int Trip_Not_In_Gear_Flag = 0;
int Trip_Stopped_Flag = 0;
double Odometer_Live = 0.0;
double Trip_Odometer_Live = 0.0;
double Fuel_Level_Live = 0.0;
Gear_RPM_Row Gear_RPM_Table[256] = {};

void Build_Gear_RPM_Table() {}
int Calculate_Gear_Distance_And_Fuel(int, int, int, int, int, double*, double*, char*, int*, int*) { return -1; }
void Display_Odometers_And_Fuel(double*, double*, double*, double*, double*) {}
void Update_Gear_Indicator(char*, int, double) {}
int Set_Gear_Indicator_Labels() { return 0; }
void Backup_Fuel_Efficiency_State() {}
void Restore_Fuel_Efficiency_State() {}
