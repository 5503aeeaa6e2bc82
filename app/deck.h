// The playback deck panel: twelve tape-deck buttons that steer a playback.
#pragma once

int Zanth_ALDL_Monitor_Deck_Panel(int panel, int event, void* callback_data, int data1, int data2);
int Zanth_ALDL_Monitor_Deck_Control(int panel, int control, int event, void* callback_data, int data1, int data2);
// Every button inactive, then `control` (-1: none) shows the Active image of `name`.
void Zanth_ALDL_Monitor_Deck_All_Black(int control, const char* name);
void Zanth_ALDL_Monitor_Deck_Disable_Graph(int graph_panel);
void Zanth_ALDL_Monitor_Deck_All_Grey();
void Zanth_ALDL_Monitor_Deck_All_Restore_From_Grey();
