// Every frame finished during a recording, queued in order for the logger.
#include "link/frame_log_queue.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace {
std::mutex queue_mutex;
// Frames are kept in the order pushed; every access below holds queue_mutex.
std::deque<Logged_Frame> queue;
uint64_t next_sequence = 0;
uint64_t dropped = 0;
} // namespace

void Frame_Log_Queue_Push(const uint16_t* words, int word_count) {
    // Counts outside 0 to ALDL_FRAME_WORDS are clamped, so the copy stays within f.word.
    Logged_Frame f{};
    f.word_count = std::clamp(word_count, 0, ALDL_FRAME_WORDS);
    std::copy(words, words + f.word_count, f.word);
    std::lock_guard<std::mutex> lock(queue_mutex);
    // A sequence number is used even by a frame that is then dropped, so gaps in the logger's
    // sequence numbers show drops.
    f.sequence = next_sequence++;
    // A full queue drops the newest frame, not the oldest.
    if (queue.size() >= FRAME_LOG_QUEUE_CAPACITY) {
        ++dropped;
        return;
    }
    queue.push_back(f);
}

bool Frame_Log_Queue_Pop(Logged_Frame* out) {
    std::lock_guard<std::mutex> lock(queue_mutex);
    if (queue.empty()) return false;
    *out = queue.front();
    queue.pop_front();
    return true;
}

void Frame_Log_Queue_Clear() {
    std::lock_guard<std::mutex> lock(queue_mutex);
    queue.clear();
    // next_sequence is not reset, so sequence numbers keep rising across clears.
    dropped = 0;
}

size_t Frame_Log_Queue_Size() {
    std::lock_guard<std::mutex> lock(queue_mutex);
    return queue.size();
}

uint64_t Frame_Log_Queue_Dropped() {
    std::lock_guard<std::mutex> lock(queue_mutex);
    return dropped;
}
