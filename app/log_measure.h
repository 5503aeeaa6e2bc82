// Measuring a log file's text: where its last full frame starts and which kind of frames it
// holds. Pure: the frame lengths are passed in, so the rules can be checked on their own.
#pragma once

// A log is "0", then per frame the sync "111111111" and nine characters per word. The first
// two syncs are found by the ends of their runs of "1"s (a frame whose last word ends in 1 bits
// runs into the next sync); their distance tells a Rally log (`rally_chars` per frame) from a
// Test log (`test_chars`). The last full frame's index is size / L - 1 and its offset size - L,
// L being the kind's frame length.
// Outputs start as kind -1, offset 0, index 0. Returns 0, or -1 when the text holds no sync,
// a frame length is not positive, or the text is shorter than two frames (the kind is then
// already set).
int Measure_Log_Frames(const char* text, long size, int rally_chars, int test_chars, int* last_frame_offset,
                       int* last_frame_index, int* frame_kind);

// The same measurement on text that comes in pieces, so a log of any size is measured in the
// memory of one piece: Feed the pieces in order until Syncs_Found(), then Finish with the
// text's whole size (the part never fed included).
class Log_Sync_Scan {
  public:
    void Feed(const char* piece, long length);
    // True once both syncs are known: the rest of the text changes nothing but the size.
    bool Syncs_Found() const { return found_ == 2; }
    int Finish(long size, int rally_chars, int test_chars, int* last_frame_offset, int* last_frame_index,
               int* frame_kind);

  private:
    long position_ = 0; // characters fed
    long ones_ = 0;     // the "1"s that end the text fed so far
    long sync_end_[2] = {-1, -1};
    int found_ = 0;
};
