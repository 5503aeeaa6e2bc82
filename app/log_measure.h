// Measuring a log file's text: where its last full frame starts and which kind of frames it
// holds. Pure: the frame lengths are passed in, so the rules can be checked on their own.
#pragma once

// A log is "0", then per frame the sync "111111111" and nine characters per word. The first
// two syncs are found by the ends of their runs of "1"s (a frame whose last word ends in 1 bits
// runs into the next sync); their distance tells a Rally log (`rally_chars` per frame) from a
// Test log (`test_chars`), and so L, the kind's frame length.
// The last full frame begins at the last sync (the last nine "1"s of a run, another character
// after them) with L characters from its first "1" to the end of the text, looked for among
// the text's last 2 x L characters: at size - L in a log that ends with its last frame, before
// that in one cut inside its last frame (a power cut while recording), where size - L would lie
// inside a frame. Without such a sync it is size - L. Its index is the number of frame lengths
// before it (size / L - 1 when it is at size - L).
// Outputs start as kind -1, offset 0, index 0. Returns 0, or -1 when the text holds no sync,
// a frame length is not positive, or the text holds fewer than two full frames (the kind is
// then already set).
int Measure_Log_Frames(const char* text, long size, int rally_chars, int test_chars, int* last_frame_offset,
                       int* last_frame_index, int* frame_kind);

// How many of a text's last characters the measurement looks at for its last full frame.
long Log_Tail_Length(long size, int rally_chars, int test_chars);

// The same measurement on text that comes in pieces, so a log of any size is measured in the
// memory of one piece: Feed the pieces in order until Syncs_Found(), then Finish with the
// text's whole size (the part never fed included) and its last Log_Tail_Length characters
// (fewer, or none, when they could not be read: the last full frame is then taken at size - L).
class Log_Sync_Scan {
  public:
    void Feed(const char* piece, long length);
    // True once both syncs are known: the rest of the text changes nothing but the size.
    bool Syncs_Found() const { return found_ == 2; }
    int Finish(long size, const char* tail, long tail_length, int rally_chars, int test_chars,
               int* last_frame_offset, int* last_frame_index, int* frame_kind);

  private:
    long position_ = 0; // characters fed
    long ones_ = 0;     // the "1"s that end the text fed so far
    long sync_end_[2] = {-1, -1};
    int found_ = 0;
};
