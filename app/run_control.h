// Run modes of the main panel and the switches that shape a run.
#pragma once

#include <atomic>

enum Run_Mode {
    RUN_MODE_STOPPED = 0,
    RUN_MODE_PLAYBACK = 1,
    RUN_MODE_MONITORING = 2,
    RUN_MODE_RECORDING = 3,
    RUN_MODE_CAPTURING = 4,
};

// Changed only by the main control callback; read by the link thread.
extern std::atomic<int> Current_Run_Mode;
// The last started run mode, -1 before the first.
extern std::atomic<int> Last_Run_Mode;

// Main panel switches 32-34.
extern std::atomic<int> Loop_Playback;
extern std::atomic<int> Show_Deck;
extern std::atomic<int> Graph_Only_Playback;

// The Show Deck switch's rule for the Loop Playback switch: while Show Deck is on, Loop
// Playback is dimmed and off (a played file loops only without the deck); with Show Deck off
// it is offered. The Show Deck switch applies it when pressed; start-up applies it once, so the
// switches start in the state the rule gives.
void Apply_Show_Deck_Switch();
