// Playback on the link thread: bit characters from the open log file, paced, and the deck's
// commands carried out between frames.
#pragma once

#include "link/frame_seek.h"

#include <atomic>
#include <cstdint>
#include <string>

enum Deck_State {
    DECK_SLEW_TO_BEGIN = 0,
    DECK_REWIND = 1,
    DECK_REVIEW = 2,
    DECK_REVERSE = 3,
    DECK_DECREMENT_1_FRAME = 4,
    DECK_PAUSE = 5,
    DECK_INCREMENT_1_FRAME = 6,
    DECK_FORWARD = 7,
    DECK_CUE = 8,
    DECK_FAST_FORWARD = 9,
    DECK_SLEW_TO_END = 10,
    DECK_STOP = 11,
};

extern std::atomic<int> Current_Deck_State; // -1 before the first use
extern std::atomic<int> Deck_Fast_Step;     // 1: fast pacing; 0: real time
// The frame seek of a paused deck (frame_seek.h): asked for by the user-interface thread,
// carried out by the link thread; a new run clears a seek that a Stop cut short.
extern Playback_Frame_Seek Playback_Seek;

// What a character read gave.
enum Playback_Read {
    PLAYBACK_READ_OK = 0,
    PLAYBACK_READ_STOPPED = 1, // the end of the file ended the run
    PLAYBACK_READ_DECK = 2,    // the deck was pressed: nothing read, the frame in hand given up
    PLAYBACK_READ_STARTED_OVER = 3, // the end of the file: a looping playback starts it over
};

// Reads the next character of the log into *c (or, with reuse, paces the one in hand) and
// handles the end of the file: looping rewinds (nothing read: the frame in hand is given up and
// the sync looked for from the start), otherwise the run is stopped. Until the run's
// first frame the characters are not paced (nothing is on show to pace), and a file that ends
// before one ends the run, looping or not, with Log_Holds_No_Frames_Text on the message line. Before each
// character it looks at the deck: a press while a frame plays on (any state but a pause, and
// no frame the deck waits for to pause after it) gives PLAYBACK_READ_DECK at once, so the
// press takes effect within a character's time instead of at the end of the frame.
int Playback_Read_Character(char* c, bool reuse);

// What the link thread does after the deck step.
enum Deck_Next { DECK_NEXT_SYNC_SEARCH = 0, DECK_NEXT_ASSEMBLE = 1 };
// The deck step after a frame; `ended_on_sync_word` when the frame ended on a 0x1FF word.
int Playback_Deck_Step(bool ended_on_sync_word);
// After PLAYBACK_READ_DECK: the file goes back to where the last deck step left it (the start
// of the frame given up), and the deck step runs again there with the new state, as if the
// press had come at the end of the frame before.
int Playback_Deck_Interrupt();
// A frame played without the deck step (the deck hidden): no press can interrupt the next one.
void Playback_Frame_Without_Deck_Step();
// A new run: forget the deck step's state.
void Playback_Reset();
// True while a frame seek passes over frames on its way to the frame sought: the frame just
// finished is counted but not shown. Asked by the link thread after each frame.
bool Playback_Passing_Over_Frame();

// The message line's words for a played file in which no ALDL frame can be found.
std::string Log_Holds_No_Frames_Text(const std::string& path);
