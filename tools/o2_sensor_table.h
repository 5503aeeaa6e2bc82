// The O2 sensor's volts and air/fuel ratio for each raw count of the O2 word.
#pragma once

struct O2_Volts_AFR_Entry {
    float volts;
    float afr;
};
// Indexed by the O2 word's data byte (0-255); written only by O2Sensor_Init.
extern O2_Volts_AFR_Entry O2_Volts_AFR_Table[256];
// The table's two columns widened to double, for the O2 sensor panel's curve and searches.
extern double O2_Plot_AFR[256];
extern double O2_Plot_Volts[256];

// Builds the table (always to the same values) and its plot columns; when the O2 sensor panel
// is loaded, draws the panel's curve, reference lines and note (units choose the note's
// temperature unit); then resets the O2 statistics. Always 0.
int O2Sensor_Init(int units);
float O2_Raw_To_AFR(unsigned char raw);
