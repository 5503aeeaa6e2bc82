// The Validate panel: checks a log file frame by frame, lists what is wrong and can write a
// repaired copy (tools/log_check.h has the rules). The main panel's Validate button opens it.
#pragma once

#include "tools/log_check.h"

// Control ids of the Validate panel ("Validate_Uir.uir", resource 1).
namespace validate_panel {
constexpr int RESOURCE_ID = 1;
constexpr int SELECT_FILE = 3;
constexpr int VALIDATE = 4;
constexpr int CLOSE = 5;
constexpr int OUTPUT_PATH = 6;
constexpr int INPUT_PATH = 7;
constexpr int REPORT = 8;
constexpr int FIX_SYNC_BITS = 9;
constexpr int FIX_MODE = 10;
constexpr int STATUS = 11;
constexpr int LIST_EVERY_FRAME = 14;
constexpr int STATUS_RUNNING_COLOR = 0x20A0FF;
constexpr int STATUS_DONE_COLOR = 0x808080;
} // namespace validate_panel

// 1 while a validation runs (user-interface thread only).
extern int Validate_Running;
// The frame fix ring's value read by the last run (a Validate_Fix_Modes value).
extern int Validate_Fix_Mode;

// Loads the panel on first use, its output path set to "Fixed.txt" in the working directory;
// shows it when `show` is 1. Returns 0.
int Validate(int show);
int Validate_Panel(int panel, int event, void* callback_data, int data1, int data2);
// Commits only: Select File, Validate, Close. Commits that arrive while a run is in progress
// (queued before it began) are ignored.
int Validate_Control(int panel, int control, int event, void* callback_data, int data1, int data2);

// One run of the panel: reads the input file in pieces, reports its errors (the first
// LOG_CHECK_MOST_REPORT_LINES of them, then how many more) and the summary, and when
// something was repaired saves the repaired text under the output path. The repaired text is
// written to a temporary file beside the output as the check goes, which replaces the output
// only at the end, so a failed save leaves the target as it was; "Saved" is reported only
// after the rename, and never over the log being recorded or played. Whatever stops the run
// (no input, a failed save, memory that cannot be had) is said in the report before "Done".
// The user's events are served during the check; the end of the program stops it. -1 when the
// input's size cannot be read or is 0, the save failed or the check was stopped; otherwise 0
// (also when the input cannot be read).
int Validate_Check_And_Fix_Log();

// Validates a log file in place with the panel's current settings: the repaired log replaces
// it only when something was repaired. The log is never renamed away, so a clean log or a
// failed save leaves it as it was. The panel's paths and report are put back afterwards (or
// the panel closed again when it was not open). Returns 0.
int Validate_Automatic(const char* path);
