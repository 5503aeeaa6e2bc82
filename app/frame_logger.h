// Writes the frames of a recording to its log file, every one in order, with the marks due
// before each. Frames come from the link thread's queue, so none is lost while the
// user-interface thread is held up.
#pragma once

// The longest one call of Log_Queued_Frames writes: a flood of frames (a fast source, noise)
// never holds the user-interface thread; what is left waits for the next call.
inline constexpr double LOG_PASS_MOST_S = 0.05;

// Writes the frames queued so far, oldest first, for at most LOG_PASS_MOST_S (each record, then
// a pending mark, which names a record in the log). Frames handled for the open log: written, or left out when the
// write failed.
int Log_Queued_Frames();
// The same without a time limit: every frame queued (at Stop, before the log closes).
int Log_All_Queued_Frames();
// A new recording: the next frame written starts the file with its single "0".
void Frame_Logger_Reset();
// Records written whole to the current log file (a failed write counts none).
int Log_Records_Written();
// A mark file write that failed (a full disk): shown on the message line like a failed log
// write, once per recording, naming the source file, function and line given.
void Show_Mark_File_Write_Failure(const char* file, const char* function, int line);
