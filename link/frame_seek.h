// The frame seek of a paused playback. The user-interface thread asks for a frame by its number
// (frames counted from 1, as the playback counts them); the link thread takes the request,
// plays the log from its start without pacing, counting every frame as a playback does but
// showing none before the frame sought, shows that frame (or the last one, when the log ends
// first), pauses there and answers the request.
#pragma once

#include <atomic>
#include <cstdint>
#include <sys/types.h>

// Where a frame of the played file begins.
struct Frame_Start {
    off_t position = -1;   // the file position (-1: none)
    bool assemble = false; // its words follow at once (a Rally frame whose sync is consumed)
    int counter = 0;       // Frame_Counter there
};

// A request on its way between the two threads.
enum Seek_Request_State : int32_t {
    SEEK_NONE = 0,  // none asked, or the last one landed (the frame shown, the deck paused)
    SEEK_ASKED = 1, // asked for; the link thread has not taken it yet
    SEEK_TAKEN = 2, // the link thread seeks
};

struct Seek_Request {
    Seek_Request_State state;
    int32_t frame; // the frame asked for
    bool operator==(const Seek_Request&) const = default;
};

class Playback_Frame_Seek {
public:
    // ---- The user-interface thread
    // Asks for `frame` (at least 1). A newer request replaces one not yet landed: the link
    // thread takes it once the older has landed.
    void Ask(int frame);
    Seek_Request_State State() const { return request_.load().state; }
    // The request for `frame` waits and nobody has taken it.
    bool Untaken(int frame) const { return request_.load() == Seek_Request{SEEK_ASKED, frame}; }
    // Withdraws the request for `frame` when nobody has taken it.
    void Withdraw(int frame);

    // ---- The link thread
    // A request waits, and no seek is under way.
    bool Asked() const { return target_ == 0 && State() == SEEK_ASKED; }
    // Takes the request: the seek is under way. False when there is none (or it was withdrawn).
    bool Take();
    bool Under_Way() const { return target_ > 0; }
    // With `counter` frames counted, the next frame is passed over: counted, not shown.
    bool Passing_Over(int counter) const { return Under_Way() && counter + 1 < target_; }
    // With `counter` frames counted, the frame sought has been counted.
    bool Reached(int counter) const { return Under_Way() && counter >= target_; }
    // A frame on the way was counted; it began at `start`.
    void Counted(const Frame_Start& start) { last_counted_ = start; }
    // The log ended before the frame sought: the seek is to land on the last frame it counted,
    // which began at *start. False when it counted none.
    bool Retarget_To_Last_Counted(Frame_Start* start);
    // The seek ends, landed or not; a request taken is answered.
    void End();
    // A new run: no request, no seek.
    void Reset();

private:
    std::atomic<Seek_Request> request_{Seek_Request{SEEK_NONE, 0}};
    // Kept by the link thread.
    int target_ = 0; // the frame the seek lands on; 0: no seek under way
    Seek_Request taken_{SEEK_NONE, 0};
    Frame_Start last_counted_;
};

static_assert(std::atomic<Seek_Request>::is_always_lock_free);
