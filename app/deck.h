// The playback deck panel: twelve tape-deck buttons that steer a playback. A press sets the
// deck state and the pacing that the link thread carries out between frames, shows which
// button is active and, for the buttons that jump or run backwards, switches the live graph off.
#pragma once

#include <atomic>

// 1 while the Pause button is latched (only this module writes it).
extern std::atomic<int> Deck_Paused;

int Zanth_ALDL_Monitor_Deck_Panel(int panel, int event, void* callback_data, int data1, int data2);
int Zanth_ALDL_Monitor_Deck_Control(int panel, int control, int event, void* callback_data, int data1, int data2);
// Every button inactive, then `control` (-1: none) shows the Active image of `name`.
void Zanth_ALDL_Monitor_Deck_All_Black(int control, const char* name);
// The graph panel's graph-off look, and every plot of its chart and mark strip deleted.
void Zanth_ALDL_Monitor_Deck_Disable_Graph(int graph_panel);
// Dims all twelve buttons, keeping each one's dimmed state; and puts the kept states back.
void Zanth_ALDL_Monitor_Deck_All_Grey();
void Zanth_ALDL_Monitor_Deck_All_Restore_From_Grey();

// A pause asked for by code: always ends paused (state 5, latch set, Pause image, the frame
// number bold on white), whatever the latch was. Only the user's Pause button toggles.
// Safe on the link thread.
void Zanth_ALDL_Monitor_Deck_Force_Pause();

// The live graph goes off for the rest of the run, as after a jump: its plots deleted, the
// Features panel's graph checkbox off and dimmed, the graph-off notices shown. Only the main
// Stop brings the user's choice back.
void Deck_Switch_Graph_Off();

// The main panel's frame number: bold on white while paused, plain on grey otherwise; drawn.
void Deck_Show_Frame_Number_Paused(bool paused);
