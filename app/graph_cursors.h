// The graph panel's two cursors: their set-up, the move buttons, and the read-out lines of
// what lies under them (frame, raw count, trace and value in units, or their distance).
#pragma once

// Handles a commit of the cursor controls (38, 39, 43 to 47 and the chart 58, whose commit
// says the user moved cursor data1); false for any other control.
bool Graph_Cursor_Event(int control, int data1);

// Seconds one frame takes: the Rally Data Table's when Current_ALDL_Mode is 0, else the Test
// Data Table's; 0 without tables.
double Graph_Seconds_Per_Frame();
