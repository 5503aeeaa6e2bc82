// The per-frame display of the words of a frame: the data box lines, the gauges, lamps and
// notices, and after a full Test frame the flag panels, trip computer, blocks, knocks, graph
// and performance-curve marker.
#pragma once

#include <cstdint>

// Shows one frame (a copy of its words). `frame_number` is Frame_Counter when it was taken.
void Display_Frame(const uint16_t* words, int word_count, int frame_number);
