// The main control callback, `Zanth_ALDL_Monitor_Control`, serves the main panel and most
// sub-panels of the main panel file. Each feature handles its own panels' events in its own
// file; the callback hands an event to them in turn.
#pragma once

int Zanth_ALDL_Monitor_Panel(int panel, int event, void* callback_data, int data1, int data2);
int Zanth_ALDL_Monitor_Control(int panel, int control, int event, void* callback_data, int data1, int data2);

// Each returns true when the event was its own (it then acted on it, or chose not to).
// Sub-panels: error codes, notes, help, info, reference cards, adapter error, flags, message.
bool Sub_Panels_Event(int panel, int control, int event, int data1, int data2);
// The air/fuel blocks and knocks panels.
bool Blocks_Knocks_Event(int panel, int control, int event, int data1, int data2);
// The setup panel.
bool Setup_Panel_Event(int panel, int control, int event, int data1, int data2);
// The main panel's ALDL mode ring (the ECM's diagnostic mode).
bool Diagnostic_Mode_Event(int panel, int control, int event, int data1, int data2);
// The main panel's run controls: Stop, Monitor, Record, Capture, Playback and their switches.
bool Run_Control_Event(int panel, int control, int event, int data1, int data2);
// The main panel's other controls.
bool Main_Panel_Other_Event(int panel, int control, int event, int data1, int data2);
