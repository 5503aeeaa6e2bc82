// Every frame the link thread finishes during a recording, queued in order for the logger.
// The display may skip frames; the log must not, even while the user-interface thread is held
// up by a popup or a long callback.
#pragma once

#include "link/comms_thread.h"

#include <cstddef>
#include <cstdint>

struct Logged_Frame {
    uint16_t word[ALDL_FRAME_WORDS];
    int word_count;
    uint64_t sequence; // counts every frame the link thread has finished since it was loaded
};

// Room for about four days of Test frames; when full (nobody drained it for days) the newest
// frames are dropped and counted.
inline constexpr size_t FRAME_LOG_QUEUE_CAPACITY = 262144;

// Link thread: queue a finished frame.
void Frame_Log_Queue_Push(const uint16_t* words, int word_count);
// User-interface thread: take the oldest queued frame; false when none is waiting.
bool Frame_Log_Queue_Pop(Logged_Frame* out);
// Drop every queued frame (a new recording starts empty).
void Frame_Log_Queue_Clear();
size_t Frame_Log_Queue_Size();
// Frames dropped because the queue was full, since the last clear.
uint64_t Frame_Log_Queue_Dropped();
