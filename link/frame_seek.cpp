// The frame seek's request between the threads and what the link thread keeps of it.
#include "link/frame_seek.h"

void Playback_Frame_Seek::Ask(int frame) { request_ = Seek_Request{SEEK_ASKED, frame}; }

void Playback_Frame_Seek::Withdraw(int frame) {
    Seek_Request untaken{SEEK_ASKED, frame};
    request_.compare_exchange_strong(untaken, Seek_Request{SEEK_NONE, 0});
}

bool Playback_Frame_Seek::Take() {
    Seek_Request asked = request_;
    if (asked.state != SEEK_ASKED || asked.frame <= 0) return false;
    Seek_Request taken{SEEK_TAKEN, asked.frame};
    if (!request_.compare_exchange_strong(asked, taken)) return false;
    target_ = asked.frame;
    taken_ = taken;
    last_counted_ = Frame_Start{};
    return true;
}

bool Playback_Frame_Seek::Retarget_To_Last_Counted(Frame_Start* start) {
    if (last_counted_.position < 0) return false;
    *start = last_counted_;
    target_ = last_counted_.counter + 1;
    return true;
}

void Playback_Frame_Seek::End() {
    target_ = 0;
    Seek_Request taken = taken_;
    taken_ = Seek_Request{SEEK_NONE, 0};
    // A newer request asked meanwhile stays for the link thread to take.
    if (taken.state == SEEK_TAKEN) request_.compare_exchange_strong(taken, Seek_Request{SEEK_NONE, 0});
}

void Playback_Frame_Seek::Reset() {
    request_ = Seek_Request{SEEK_NONE, 0};
    target_ = 0;
    taken_ = Seek_Request{SEEK_NONE, 0};
    last_counted_ = Frame_Start{};
}
