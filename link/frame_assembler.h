// Frame assembly: finds the sync in a stream of bit characters and assembles 9-bit words.
// The link thread feeds it from the adapter's port or a played log; tests, the fuzzer and
// the benchmark feed it from memory.
#pragma once

#include <cstdint>

// What asking a source for a character gave.
enum class Got {
    Character,      // a character is in hand
    Abort,          // the run was aborted (Stop)
    Quit,           // the link thread is asked to end
    Port_Closed,    // the live port is closed: the pass ends
    Stopped_At_End, // the end of a played file ended the run
    Started_Over,   // the end of a played file started a looping playback over: nothing read
    Deck_Changed,   // a playback's deck was pressed: the frame in hand is given up
};

// Where a step sends the link thread's pass next.
enum class Flow {
    Next, // carry on with the next step
    Top,  // back to the top of the loop (aborted, or the port is closed)
    Quit, // to the quit check
    Deck, // to the deck step (the run stopped at the end of the played file)
    Deck_Changed, // to the deck step at once, the frame in hand given up (a deck press)
};

class Char_Source {
public:
    virtual ~Char_Source() = default;
    // The next character into *c; with reuse, the character in hand again (a playback paces it).
    virtual Got Read(char* c, bool reuse) = 0;
    virtual bool Aborted() = 0;
    virtual bool Quitting() = 0;
    // Reads and drops characters until a "0" (once per run, before the first sync search).
    virtual void Skip_To_First_Zero_Bit() = 0;
};

struct Frame_Assembler {
    // Settings of the run.
    int word_count = 25;           // N: words per frame of the active table
    bool live = true;              // a live stream (not a played log)
    bool rally = false;            // Rally frames
    bool force_start_bit_zero = false;

    // State kept across passes.
    char in_hand = '0';
    bool pending = false; // the character in hand is word 0's start bit
    int ones = 0;
    int since_frame_start = 0; // characters the sync searches read since the last frame start
    bool synced_once = false;
    bool start_skip_done = false;
    bool aborted = false; // the end of the played file cut the frame in hand off: it is no frame
    uint16_t last_word = 0;

    // A new run.
    void Reset_Run();
    // Looks for a sync: a "0" after nine or more "1"s, which becomes word 0's start bit.
    Flow Sync_Search(Char_Source& source);
    // Assembles up to word_count words into words[]; *stored receives how many. A 0x1FF word
    // ends the frame early (not stored) and sets *ended_on_sync_word.
    Flow Assemble(Char_Source& source, uint16_t* words, int* stored, bool* ended_on_sync_word);
};
