// Graph-only playback: a whole log decoded and plotted at once on the user-interface thread.
#pragma once

#include <cstdio>
#include <string>

// The progress label shown on the main panel's mode indicator ("Graphing...%i%%").
extern std::string Graph_Progress_Text;

// Reads the log at `stream` (from its current position; `path` names it for its size and for
// messages) a chunk at a time, plots every frame on the graph (hidden until the end) until the
// graph is full, feeds the air/fuel blocks, the knock counts and the O2 sensor panel, and shows
// its progress on the main panel's mode indicator; events are served at least every 0.05 s.
// Stop (Stream_Abort) ends it early. 0 when the file was read (also when stopped, or ended by
// a lack of memory, which the message line tells), -1 for an empty file or a failed
// allocation of its read buffer. The frame hand-over of the link thread is left alone: frames
// are parsed into a buffer of their own.
int Fast_Playback_Graph(const char* path, FILE* stream);
