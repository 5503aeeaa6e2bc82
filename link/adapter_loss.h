// A lost adapter during a live run (Monitoring, Recording, Capturing): the run and every frame
// already received are kept, and the loss is made plain on the main panel's message line and on
// the standard error stream, naming the COM port. The message goes when frames flow again.
// Called by the link thread only.
#pragma once

#include <atomic>

// The adapter sends about 160 characters a second without a pause between frames, so a live
// run without a single character for this long has lost its adapter.
inline constexpr double ADAPTER_SILENCE_LOST_S = 3.0;

// 1 while the loss is shown.
extern std::atomic<int> Adapter_Lost;

// A live run begins at `now` (Timer seconds): no loss yet.
void Adapter_Loss_New_Run(double now);
// A character came at `now`.
void Adapter_Loss_Character(double now);
// A read ended at `now` without a character: after ADAPTER_SILENCE_LOST_S of that, the adapter
// counts as lost.
void Adapter_Loss_Silence(double now);
// A read failed with a serial port status (a hang-up when the adapter is unplugged): the
// adapter counts as lost at once.
void Adapter_Loss_Read_Failed(int status);
// A frame came: a loss shown is over, and the message line gets back the text it had.
void Adapter_Loss_Frame();
