// Operating-system services: the process list, the left Control key's state
// and a short warning tone.
#pragma once

#include <functional>
#include <string>

// Counts running processes whose executable's file name equals `name`
// exactly. The name comes from the <pid>/exe link (minus " (deleted)"), or,
// when that link cannot be read (another user's process), from argv[0] in
// <pid>/cmdline; never from the kernel's 15-character "comm" name. Returns
// -1 when the process list (proc_root) cannot be read. With owner_uid >= 0
// only the processes of that user count (the owner of the <pid> folder).
int Count_Processes_By_Name(const char* name, const char* proc_root = "/proc", long owner_uid = -1);

// The executable's file name of the calling process, told as Count_Processes_By_Name tells
// every other's: a copy started through a link carries the link's name. "" when it cannot be
// told.
std::string Own_Image_Name();

// The user the calling process runs as.
long Current_User_Id();

// One line per running process, "Process (<pid>) <executable's file name>", on the standard
// output; -1 when the process list cannot be read.
int Print_Process_List(const char* proc_root = "/proc");

// The left Control key's state, kept by the user-interface view from its key
// events and read by the program when it handles a mouse event.
void Set_Left_Control_Held(bool held);
bool Left_Control_Held();

// The longest tone the tone calls play, in seconds.
constexpr double TONE_MAX_SECONDS = 0.3;

// Plays a tone of hz for `seconds` (cut to TONE_MAX_SECONDS) and returns when
// it has ended. Best effort, never fails: the sound card's "default" device
// when the ALSA library loads, else the terminal bell on stderr.
void Play_Tone(double hz, double seconds);

// Starts a tone that sounds until Stop_Tone() (at most TONE_MAX_SECONDS) and
// returns at once; Stop_Tone() ends it and waits for the player. A second
// Start_Tone() stops the first tone; Stop_Tone() without a tone does nothing.
void Start_Tone(double hz);
void Stop_Tone();

// Sends every tone to `sink` (hz, seconds) instead of the sound card; an
// empty function restores the sound card. A started tone reaches the sink at
// Stop_Tone() with the time it sounded (cut to TONE_MAX_SECONDS). For tests.
void Set_Tone_Sink(std::function<void(double hz, double seconds)> sink);
