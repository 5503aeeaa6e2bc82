// Reading the ECM's flashed error codes through the adapter's error-code byte stream.
//
// With the ECM in its Diagnostics mode the Service Engine Soon (SES) lamp flashes the stored
// codes; the adapter, in its error-code mode, reports one byte per event: 0x00 alive, 0xFF lamp
// on, 0xFE lamp off, or a complete flashed code 1 to 99. The reading runs on the user-interface
// thread, inside the main panel's Error Codes handler, until the error codes panel's Close (or
// Exit) sets Error_Code_Reading_Stop or a popup reports that nothing comes.
#pragma once

#include <atomic>
#include <string>

// Error codes panel (resource 9): the controls the reading drives. The code LEDs are the
// Error Code Table's.
namespace error_codes_controls {
inline constexpr int CLOSED_LOOP_LED = 4;
inline constexpr int OPEN_LOOP_LED = 5;
inline constexpr int ENGINE_RUNNING_LED = 6;
inline constexpr int COM_LINK_LED = 7;
inline constexpr int SES_LED = 9;
inline constexpr int WAITING_INDICATOR = 10;
inline constexpr int UNLISTED_LED = 33;
inline constexpr int UNLISTED_TEXT = 34;
inline constexpr int O2_PERCENT = 44;
inline constexpr int ENGINE_RUNNING_HINT = 45;
inline constexpr int ADAPTER_LOST_NOTICE = 46;
} // namespace error_codes_controls

// 1 ends a running reading (the error codes panel's close sets it).
extern std::atomic<int> Error_Code_Reading_Stop;
extern int Error_Codes_Latch;
extern int Error_Codes_No_Blink;
// The ALDL mode ring's value and index before the reading selected Diagnostics.
extern int Saved_ALDL_Mode_Value;
extern int Saved_ALDL_Mode_Index;
// 1 once the reading asked the adapter for its error-code stream: the panel's close then puts
// the adapter back to the bit stream, whether or not the ECM confirmed Diagnostics.
extern std::atomic<int> Error_Code_Mode_Requested;

// Codes the Error Code Table does not hold: which were listed (by code 0 to 99), the list
// shown in the panel's control 34 ("EC%i " each) and whether "More..." ended it.
extern int Error_Code_Seen[100];
extern std::string Unlisted_Codes_Text;
extern int Unlisted_Codes_More;

// Thresholds of the reading.
inline constexpr int NO_SES_ACTIVITY_ALIVE_BYTES = 44; // alive bytes in a row without a lamp edge
inline constexpr int UNLISTED_TEXT_FULL = 42;          // list length that takes no more codes
inline constexpr double SES_STUCK_S = 10.0;            // no first lamp edge within this: stuck
inline constexpr double OPEN_LOOP_PHASE_S = 0.2;       // both lamp phases shorter: open loop
// Lamp changes with no code since the reading began after which the panel says what to do: a
// lamp that blinks without flashing a code shows the mixture of a running engine (the first
// code, 12, comes after six changes).
inline constexpr int LAMP_CHANGES_WITHOUT_CODE = 20;

// Runs the reading until it is stopped: 0 (also when stopped), 1 when the adapter is not
// present (a popup says so), -1 when a popup reported no activity.
int Read_Error_Codes();
// The engine-running read-out: times the lamp's phases to show open loop, closed loop and the
// rich/lean share. 0 when stopped, -1 after a no-activity popup. Called by Read_Error_Codes.
int Monitor_SES_Activity();
// Forgets the unlisted codes seen, so each is listed again when it next arrives.
void Reset_Unlisted_Error_Codes();
