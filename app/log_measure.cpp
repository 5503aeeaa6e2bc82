// Measuring a log file's text.
#include "app/log_measure.h"

#include <algorithm>
#include <climits>

namespace {

constexpr long SYNC_ONES = 9;

int Clamp_To_Int(long v) {
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

// Where the last full frame begins: the last sync at or before size - L, no further back than
// size - 2 x L, with its nine ones and the character after them in the text; `tail` holds the
// text's last `tail_length` characters. size - L when there is none.
long Last_Whole_Frame_Offset(const char* tail, long tail_length, long size, long frame_length) {
    const long tail_start = size - tail_length;
    const long latest = size - frame_length;
    for (long at = latest; at >= tail_start && at >= latest - frame_length; --at) {
        if (at + SYNC_ONES >= size) continue;
        const char* p = tail + (at - tail_start);
        long ones = 0;
        while (ones < SYNC_ONES && p[ones] == '1') ++ones;
        if (ones == SYNC_ONES && p[SYNC_ONES] != '1') return at;
    }
    return latest;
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

long Log_Tail_Length(long size, int rally_chars, int test_chars) {
    long longest = std::max({rally_chars, test_chars, 0});
    return std::clamp(2 * longest, 0L, std::max(size, 0L));
}

int Log_Sync_Scan::Finish(long size, const char* tail, long tail_length, int rally_chars, int test_chars,
                          int* last_frame_offset, int* last_frame_index, int* frame_kind) {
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
    if (size / frame_length - 1 < 1) return -1;
    if (!tail) tail_length = 0;
    long offset = Last_Whole_Frame_Offset(tail, std::clamp(tail_length, 0L, size), size, frame_length);
    long index = offset / frame_length;
    if (index < 1) return -1;
    *last_frame_index = Clamp_To_Int(index);
    *last_frame_offset = Clamp_To_Int(offset);
    return 0;
}

int Measure_Log_Frames(const char* text, long size, int rally_chars, int test_chars, int* last_frame_offset,
                       int* last_frame_index, int* frame_kind) {
    Log_Sync_Scan scan;
    if (!text) size = 0;
    if (size > 0) scan.Feed(text, size);
    long tail = Log_Tail_Length(size, rally_chars, test_chars);
    return scan.Finish(size, text ? text + size - tail : nullptr, tail, rally_chars, test_chars, last_frame_offset,
                       last_frame_index, frame_kind);
}
