// A lost adapter during a live run (Monitoring, Recording, Capturing) or an error-code reading:
// the run (or the reading) and everything already received are kept, and the loss is made
// plain on the main panel's message line and on the standard error stream, naming the COM
// port. The message goes when the adapter sends again. Called by the link thread during a live
// run, and by the error-code reading on the user-interface thread (the link thread then idles
// in the Stopped mode); one of them at a time.
#pragma once

#include <atomic>
#include <string>

// The adapter sends about 160 characters a second without a pause between frames, and an alive
// byte every half second at most while it reports error codes, so a run without a single
// character for this long has lost its adapter.
inline constexpr double ADAPTER_SILENCE_LOST_S = 3.0;

// What the adapter is read for; the message tells the user what goes on and what to do.
enum class Adapter_Use { Live_Run, Error_Code_Reading };

// 1 while the loss is shown.
extern std::atomic<int> Adapter_Lost;
// The loss message shown on the message line while Adapter_Lost is 1; "" otherwise.
std::string Adapter_Loss_Message();

// A live run (or an error-code reading) begins at `now` (Timer seconds): no loss yet; a loss
// still shown from before leaves the message line, which gets back the text it had.
void Adapter_Loss_New_Run(double now, Adapter_Use use = Adapter_Use::Live_Run);
// A character came at `now`.
void Adapter_Loss_Character(double now);
// A read ended at `now` without a character: after ADAPTER_SILENCE_LOST_S of that, the adapter
// counts as lost.
void Adapter_Loss_Silence(double now);
// A read failed with a serial port status (a hang-up when the adapter is unplugged): the
// adapter counts as lost at once.
void Adapter_Loss_Read_Failed(int status);
// A frame (in an error-code reading, a byte) came: a loss shown is over, and the message line
// gets back the text it had.
void Adapter_Loss_Frame();
// The error-code reading ended: a loss it showed ends with it, and the message line gets back
// the text it had. A live run that starts next tells a loss of its own when it meets one.
void Adapter_Loss_End();
