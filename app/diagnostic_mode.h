// The ECM's diagnostic mode, chosen with the main panel's ALDL mode ring: the exchange with the
// adapter that selects it, the ring's temporary items and colours, and the modes note.
// The ring's events come through Diagnostic_Mode_Event (app/zanth_aldl_monitor.h): a commit runs
// the exchange (event data 1 of 1 leaves the main panel's dimming to the caller), a left click
// removes the temporary items, a right click shows the modes note.
#pragma once

#include <atomic>

// The last mode the adapter acknowledged (ALDL_Mode 0 to 3); 0 selects the Rally frame time.
extern std::atomic<int> Current_ALDL_Mode;
// 1 after an acknowledged exchange, 0 after one that failed.
extern std::atomic<int> ALDL_Mode_Confirmed;

// Ring values of its temporary items.
inline constexpr int ALDL_RING_WAIT_VALUE = 9;
inline constexpr int ALDL_RING_FAILED_VALUE = 99; // "Retry" and "Ignition Off"

// The ring's background for a mode; red for anything but 0 to 3.
int ALDL_Mode_Colour(int mode);
