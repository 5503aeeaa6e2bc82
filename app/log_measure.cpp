// Measuring a log file's text.
#include "app/log_measure.h"

#include <algorithm>
#include <climits>

namespace {

constexpr long SYNC_ONES = 9;

// The index of the last "1" of the first run of nine or more "1"s at or after `from`, or -1.
long Sync_End(const char* text, long size, long from) {
    long ones = 0;
    for (long i = from; i < size; ++i) {
        if (text[i] == '1') {
            ++ones;
            continue;
        }
        if (ones >= SYNC_ONES) return i - 1;
        ones = 0;
    }
    return ones >= SYNC_ONES ? size - 1 : -1;
}

int Clamp_To_Int(long v) { return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX)); }

} // namespace

int Measure_Log_Frames(const char* text, long size, int rally_chars, int test_chars, int* last_frame_offset,
                       int* last_frame_index, int* frame_kind) {
    *frame_kind = -1;
    *last_frame_offset = 0;
    *last_frame_index = 0;
    if (!text || size <= 0) return -1;
    long first = Sync_End(text, size, 0);
    if (first < 0) return -1;
    long second = Sync_End(text, size, first + 1);
    if (second < 0) second = size; // one sync only: the file's end stands for the second
    *frame_kind = second - first == rally_chars ? 0 : 1;
    long frame_length = *frame_kind == 0 ? rally_chars : test_chars;
    if (frame_length <= 0) return -1;
    long index = size / frame_length - 1;
    if (index < 1) return -1;
    *last_frame_index = Clamp_To_Int(index);
    *last_frame_offset = Clamp_To_Int(size - frame_length);
    return 0;
}
