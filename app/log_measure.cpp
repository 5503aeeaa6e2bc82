// Measuring a log file's text.
#include "app/log_measure.h"

#include <algorithm>
#include <climits>

namespace {

constexpr long SYNC_ONES = 9;

int Clamp_To_Int(long v) {
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

} // namespace

// A sync ends at the last "1" of a run of nine or more: seen at the character after the run,
// or at the end of the text.
void Log_Sync_Scan::Feed(const char* piece, long length) {
    for (long i = 0; i < length && found_ < 2; ++i, ++position_) {
        if (piece[i] == '1') {
            ++ones_;
            continue;
        }
        if (ones_ >= SYNC_ONES) sync_end_[found_++] = position_ - 1;
        ones_ = 0;
    }
}

int Log_Sync_Scan::Finish(long size, int rally_chars, int test_chars, int* last_frame_offset,
                          int* last_frame_index, int* frame_kind) {
    *frame_kind = -1;
    *last_frame_offset = 0;
    *last_frame_index = 0;
    if (found_ < 2 && ones_ >= SYNC_ONES) {
        sync_end_[found_++] = position_ - 1;
        ones_ = 0;
    }
    if (size <= 0 || found_ == 0) return -1;
    long first = sync_end_[0];
    long second = found_ == 2 ? sync_end_[1] : size; // one sync only: the file's end stands for the second
    *frame_kind = second - first == rally_chars ? 0 : 1;
    long frame_length = *frame_kind == 0 ? rally_chars : test_chars;
    if (frame_length <= 0) return -1;
    long index = size / frame_length - 1;
    if (index < 1) return -1;
    *last_frame_index = Clamp_To_Int(index);
    *last_frame_offset = Clamp_To_Int(size - frame_length);
    return 0;
}

int Measure_Log_Frames(const char* text, long size, int rally_chars, int test_chars, int* last_frame_offset,
                       int* last_frame_index, int* frame_kind) {
    Log_Sync_Scan scan;
    if (text && size > 0) scan.Feed(text, size);
    return scan.Finish(text ? size : 0, rally_chars, test_chars, last_frame_offset, last_frame_index,
                       frame_kind);
}
