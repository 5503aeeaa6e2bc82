// The graph panel's two cursors: their set-up, the move buttons, and the read-out lines of
// what lies under them (frame, raw count, trace and value in units, or their distance).
#pragma once

// Handles a commit of the cursor controls (38, 39, 43 to 47 and the chart 58, whose commit
// says the user moved cursor data1); false for any other control.
bool Graph_Cursor_Event(int control, int data1);

// Sets the chart's cursors up as the cursor count and mode rings show them (at start-up, so
// the cursors work before the user touches the rings); the read-outs stay as they are.
void Graph_Cursors_Follow_Controls();

// Seconds one frame of the chart takes: the chart only ever holds Test frames, so the Test
// Data Table's, whatever ALDL mode the adapter is in; 0 without tables.
double Graph_Seconds_Per_Frame();
