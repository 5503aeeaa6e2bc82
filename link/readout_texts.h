// Texts that show a word's raw value in engineering units: the graph cursors' read-outs, the
// flag lists, and the unit texts the data box builds its lines from. They read the settings,
// the Test Data Table's engine text, the Equation Table, the flag tables and the O2 table;
// without tables, equations give 0 and flags have blank names. Texts are Windows-1252 (the
// degree sign is 0xB0) and grow as needed, so a wide number or a long flag name never
// overruns anything; they are the fixed-width texts whenever the numbers fit their fields.
#pragma once

#include <cstdint>
#include <string>

// Appends the value of `raw` (the trace's plotted value, 0-255) for a graph trace kind
// (Graph_Trace_Kind, 0-22). `previous` is the trace's value one frame earlier; msb and lsb the
// PROM id bytes of the last Test frame. Returns 0, or -1 for another kind (a "PGM ERROR" line
// on the standard error stream; the text is left as it was).
int Add_Raw_Values_To_Units_String(int kind, uint16_t raw, uint16_t previous, uint8_t msb, uint8_t lsb,
                                   std::string& text);

// Appends "  Flags" and one column per bit 7 down to 0 of `word`: " " and the flag's name
// padded to 7 when the bit is set, 8 blanks when clear. Flag bases up to 55 name Test Flag
// Table entries (base + bit), from 85 Rally Flag Table entries (base - 85 + bit); entries
// outside the table have blank names. Bit 2 of base 48 reads "SHIFTUP" with a manual gearbox.
void Add_Flag_Names_To_Units_String(std::string& text, uint16_t word, int flag_base);

// ---- Unit texts shared with the data box ----------------------------------------------------

// printf-style append of any length.
void Append_Format(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Truncation toward zero; 0 for a value that does not fit an int (or NaN).
int Truncated_Int(double value);

// The polynomial of an Equation Table slot at x (its degree bounded to 4); 0 without a table.
double ECM_Equation_Value(int slot, double x);

// "    %5.1lf %%                   (Closed <- 50.0 %% -> Open)" with raw / 255 x 100.
void Append_Percent_Text(std::string& text, double raw);

// The coolant (WORD_CTS) or intake air (WORD_IAT) temperature in the display units and the
// sensor's resistance ("  ~= %8.1lf Ohms", 0 when negative). *fahrenheit receives the
// temperature in degrees F; returns the temperature shown.
double Append_Temperature_Text(std::string& text, int word_position, double raw, double* fahrenheit);

// "    %3i km/h" or "    %3i MPH"; returns the speed in the display units.
double Append_Speed_Text(std::string& text, double raw);

// Absolute and relative manifold pressure (mmHg, or inHg with the sensor volts); returns the
// relative pressure shown.
double Append_MAP_Text(std::string& text, double raw);

// The throttle opening in percent between the two TPS counts of the setup. When the two
// counts are equal no percentage exists: 0 at or below the count, 100 above it.
double TPS_Percent(double raw);
// "    %5.1lf %% %s %6.3lf V       (Idle <- 50.0 %% -> WOT)" with the percent, its label
// ("IDLE", "WOT ", "LOW ", "HIGH" or blanks) and the sensor volts.
void Append_TPS_Text(std::string& text, double percent, double raw);

// "   %+4.0lf [INT] Short Term (- Decreasing <- 0 -> + Increasing)" with raw - 128.
void Append_Integrator_Text(std::string& text, double raw);
// "   %+4.0lf [BLM] Long Term      (- Narrow <- 0 -> + Wide)" with raw - 128.
void Append_Block_Learn_Text(std::string& text, double raw);
// The O2 value, volts, air/fuel ratio and lambda of O2 table row `row`.
void Append_O2_Text(std::string& text, double raw, uint8_t row);
// "     %4.1f V" with raw / 10.
void Append_Volts_Text(std::string& text, double raw);
// "   %+4i Delta from Previous Value".
void Append_Delta_Text(std::string& text, int delta);
// The spark advance (raw x -0.1), the actual advance and the timing set point; returns the
// actual advance (advance - Timing_Set_Point).
double Append_Advance_Text(std::string& text, double raw);
