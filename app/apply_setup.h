// Applying the setup: the setup panel's values into the settings variables, and everything on
// screen that depends on them (gauges, labels, the blocks grid, the display resolution).
#pragma once

// 1 until the first Apply_Setup_Configuration, which alone may change the display resolution.
extern int First_Setup_Apply;

// part 1: communication and vehicle settings; part 2: fuel and trip; any other value: both.
// Returns 0, or the status of the display resolution change tried on the first call.
int Apply_Setup_Configuration(int part);
