// The flag notes file: a note for each flag, status LED and error code, attached to the
// table entries by name, and shown on the note panel while an LED is held.
#pragma once

#include "link/ecm_tables.h"

inline constexpr const char* FLAG_NOTES_FILE = "Zanth_ALDL_Monitor_Flag_Notes.txt";

// The status LEDs of the error codes panel, with notes like error codes.
extern ECM_Error_Code_Entry Status_LED_Table[7];
// The whole notes file and a terminating NUL; every note pointer points into it.
extern char* Flag_Notes_Buffer;

// Reads the notes file (from the working folder, else the resources folder) and attaches
// its notes: 0, -1 (empty file), -2 (cannot open), -3 (no memory).
int Read_Flag_Notes_File();
// Frees the notes and clears every note pointer that pointed into them.
void Free_Flag_Notes();
// The note of a Test flag / an error code or status LED, on the note panel.
int Show_Flag_Note(int panel_resource_id, int control);
int Show_Error_Code_Note(int panel_resource_id, int control);
