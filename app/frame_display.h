// The per-frame display of the words of a frame: the data box lines, the gauges, lamps and
// notices, and after a full Test frame the flag panels, trip computer, blocks, knocks, graph
// and performance-curve marker.
#pragma once

#include "link/comms_thread.h"

#include <cstdint>

// Shows one frame on the user-interface thread. `words` is a copy of the whole frame buffer
// (ALDL_FRAME_WORDS words: a Rally frame's bad-sync test reads the slot after its last word),
// `word_count` the words the frame holds and `frame_number` Frame_Counter when it was taken.
// A frame shorter than the Test Data Table's, and every full-length frame after one shown as
// Rally in the same run, is shown as a Rally frame.
void Display_Frame(const uint16_t* words, int word_count, int frame_number);

// Forgets that this run showed a Rally frame (every Stopped pass of the polling loop).
void Clear_Rally_Carry_Flag();

// The frame being shown (or last shown): its words and the count it was shown with (5 or 11
// for a Rally display of a full-length frame). The flag panels read their words here.
extern uint16_t Displayed_Frame_Words[ALDL_FRAME_WORDS];
extern int Displayed_Frame_Word_Count;

// Kept between frames, on the user-interface thread.
extern double Engine_RPM;           // word 7 x RPM_Resolution of the last Test frame
extern uint8_t Latest_PROMID_MSB;   // data bytes of words 1 and 2 of the last Test frame
extern uint8_t Latest_PROMID_LSB;
extern double Pressure_Estimate;    // PSI estimated from the engine speed
