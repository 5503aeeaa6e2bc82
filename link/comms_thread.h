// The link thread: it serves the adapter command channel while stopped, and otherwise turns
// the stream of bit characters (from the adapter or a played log) into frames of 9-bit words
// and hands each finished frame to the user-interface thread.
#pragma once

#include <atomic>
#include <cstdint>

inline constexpr int ALDL_FRAME_WORDS = 32;

// One frame: up to 32 words of 9 bits (bit 8 the start bit, bits 7-0 the data byte).
// The link thread fills one buffer while the other holds the latest frame; `sequence` is odd
// while a buffer is being filled, so a reader can tell a copy it took is whole.
struct ALDL_Frame {
    std::atomic<uint16_t> word[ALDL_FRAME_WORDS];
    std::atomic<int> word_count; // words stored when the frame was published
    std::atomic<uint32_t> sequence;
};

// A whole copy of a published frame.
struct ALDL_Frame_Copy {
    uint16_t word[ALDL_FRAME_WORDS];
    int word_count;
};
// Copies a published frame; false when the link thread has begun refilling that buffer
// (the frame is then gone: a newer one follows).
bool Copy_ALDL_Frame(const ALDL_Frame* frame, ALDL_Frame_Copy* out);

// Stream_Frame_Kind values: -1 not yet determined, 0 Rally, any other value Test.
enum Frame_Kind { FRAME_KIND_UNKNOWN = -1, FRAME_KIND_RALLY = 0, FRAME_KIND_TEST = 1 };

// The hand-over, shared with the user-interface thread.
extern ALDL_Frame Frame_Buffer_A;
extern ALDL_Frame Frame_Buffer_B;
extern std::atomic<ALDL_Frame*> Frame_Fill_Pointer;
extern std::atomic<ALDL_Frame*> Latest_Frame;       // published with release ordering
extern std::atomic<int> Latest_Frame_Word_Count;
extern std::atomic<int> Frame_Counter;
extern std::atomic<uint8_t> Latest_TPS_Raw;
extern std::atomic<ALDL_Frame*> Last_Displayed_Frame;
extern std::atomic<int> Stream_Abort;
extern std::atomic<int> Stream_Frame_Kind;
extern std::atomic<int> Force_Start_Bit_Zero;
extern std::atomic<int> On_Marked_Frame;
extern std::atomic<int> Comms_Thread_Quit;
extern std::atomic<int> Comms_Thread_Running;
extern std::atomic<int> Comms_Thread_Function_ID;
extern std::atomic<int> Thread_Pool_Handle;
// Runs whose first-pass steps are done (the graph cleared, the port's input flushed): from
// here on, what the adapter sends belongs to the run.
extern std::atomic<int> Runs_Begun;
// Runs the user-interface thread has started (Begin_Run). The link thread takes a run up by its
// number, not only by seeing the run mode leave Stopped: a Stop and the next run can both come
// and go while it is held up (a busy machine), and the new run must not go on with the last
// one's framing, frame count or frame in hand.
extern std::atomic<int> Runs_Started;

// Starts a run in `mode`: numbered first, then the run mode set.
void Begin_Run(int mode);
// On the link thread: the run its pass belongs to is over (a Stop aborts it, or another began).
bool Comms_Thread_Run_Over();

// Waits until Latest_Frame differs from `seen` or `timeout_s` passed; true when it differs.
// The polling loop sleeps here between its event passes instead of waking every millisecond.
bool Wait_For_New_Frame(const ALDL_Frame* seen, double timeout_s);
// Wakes a Wait_For_New_Frame early (a Stop, an abort).
void Wake_Frame_Waiters();

// The thread-pool function; its argument is ignored.
int Comms_Thread(void* unused);
// Schedules the link thread unless it runs; never while an old one is still ending.
int Comms_Thread_Start();
// Asks the link thread to end and waits until it has (normally well within 0.5 s).
int Comms_Thread_Stop();
// Reads and drops characters until a "0" (once per run, before the first sync search).
int Skip_To_First_Zero_Bit();

// Seconds the link thread needs at most to see its quit or abort flags while it waits for
// a character (its port reads are cut into slices of this length).
inline constexpr double LINK_READ_SLICE_S = 0.05;
// Once a character has come, the thread waits this long and then takes everything that
// arrived meanwhile in one read (in reads of up to LIVE_READ_CHUNK, without the wait while more
// is waiting), so it wakes a few dozen times a second at the car's 160 characters per second
// and keeps up with any faster source. A frame is published at most this much later.
inline constexpr double LIVE_GATHER_S = 0.025;
inline constexpr int LIVE_READ_CHUNK = 4096;
