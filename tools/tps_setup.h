// Throttle position sensor setup: the guided measurement of the sensor's closed and open volts.
// The procedure runs inside the TPS Setup panel's Begin callback: it puts the ECM into ALDL mode
// and starts Monitoring as a user would, takes the sensor's count from the frames at idle and
// at wide open throttle, then stops, restores the ALDL mode and writes both voltages into the
// setup panel's TPS 0 % and 100 % fields (they take effect with the setup panel's OK).
#pragma once

namespace tps_controls {
inline constexpr int ABORT = 2;
inline constexpr int NEXT = 3;
inline constexpr int BEGIN = 4;
inline constexpr int OK = 5;
inline constexpr int TEXT = 6;
} // namespace tps_controls

// Set by the Abort and Next buttons, polled by the procedure.
extern int TPS_Abort_Flag;
extern int TPS_Next_Flag;
// The voltages of the last measurement.
extern double TPS_Idle_Volts;
extern double TPS_WOT_Volts;
// Seconds the procedure lets the sensor's reading settle before it takes it (tests shorten it).
extern double TPS_Settle_Seconds;

// The sensor's voltage of a count, by the fixed calibration of 43 counts at 0.85 V (never the
// setup's): (count - 43) x 0.019608938547486035 + 0.85.
double TPS_Volts_Of_Count(int count);
// The limits: idle from 0.500 V up to 0.900 V, wide open throttle above 3.800 V.
bool TPS_Idle_In_Specification(double volts);
bool TPS_WOT_In_Specification(double volts);

// Opens the TPS Setup panel (loading it and its introduction on first use); 0.
int TPS_Set_Limits();
// Waits for Next (0) or Abort (1), processing events; Abort also when the program is ending.
int TPS_Setup_Wait_For_Next();
int TPS_Setup_Panel(int panel, int event, void* callback_data, int data1, int data2);
int TPS_Setup_Control(int panel, int control, int event, void* callback_data, int data1, int data2);
