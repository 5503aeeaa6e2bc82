// The O2 sensor's volts and air/fuel ratio for each raw count of the O2 word.
#pragma once

struct O2_Volts_AFR_Entry {
    float volts;
    float afr;
};
extern O2_Volts_AFR_Entry O2_Volts_AFR_Table[256];

// Builds the table (units only choose the O2 panel note's temperature unit). Always 0.
int O2Sensor_Init(int units);
float O2_Raw_To_AFR(unsigned char raw);
