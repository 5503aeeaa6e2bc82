// Arbitrary bytes as a log file: the measurement never crashes and its outputs stay inside the
// file, and measuring the text fed in pieces gives what measuring it whole gives; and logs
// built from arbitrary words, whatever 1 bits their words end in, measure as the frames they
// were built from.
#include "app/log_measure.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr int RALLY_CHARS = 54;

// Fed in pieces of `piece` characters, stopping once both syncs are known, as a file is read.
void Check_Pieces(const std::string& text, int rally_chars, int test_chars, long piece, int status,
                  int offset, int index, int kind) {
    Log_Sync_Scan scan;
    long size = static_cast<long>(text.size());
    for (long at = 0; at < size && !scan.Syncs_Found(); at += piece)
        scan.Feed(text.data() + at, std::min(piece, size - at));
    int p_offset = 0, p_index = 0, p_kind = 0;
    long tail = Log_Tail_Length(size, rally_chars, test_chars);
    int p_status = scan.Finish(size, text.data() + size - tail, tail, rally_chars, test_chars, &p_offset, &p_index,
                               &p_kind);
    if (p_status != status || p_offset != offset || p_index != index || p_kind != kind) std::abort();
}

void Check_Bounds(const std::string& text, int rally_chars, int test_chars, long piece) {
    int offset = 0, index = 0, kind = 0;
    long size = static_cast<long>(text.size());
    int status = Measure_Log_Frames(text.data(), size, rally_chars, test_chars, &offset, &index, &kind);
    Check_Pieces(text, rally_chars, test_chars, piece, status, offset, index, kind);
    if (status == 0) {
        if (kind != 0 && kind != 1) std::abort();
        long length = kind == 0 ? rally_chars : test_chars;
        // The last full frame: at size - L, or a sync further back that a whole frame follows.
        if (index < 1 || offset > size - length || offset < size - 2 * length) std::abort();
        if (offset != size - length &&
            (text.compare(static_cast<size_t>(offset), 9, "111111111") != 0 || text[offset + 9] == '1'))
            std::abort();
        if (index != offset / length || (index + 1) * length > size) std::abort();
    } else {
        if (status != -1 || offset != 0 || index != 0 || kind < -1 || kind > 1) std::abort();
        // Without a run of nine "1"s there is nothing to measure by.
        if (kind == -1 && size > 0 && text.find("111111111") != std::string::npos) std::abort();
        if (kind != -1 && text.find("111111111") == std::string::npos) std::abort();
    }
}

// "0", then frames of `words` words taken from the bytes (start bit 0, eight data bits).
void Check_Built_Log(const uint8_t* data, size_t size, int words, int test_chars) {
    size_t frames = size / static_cast<size_t>(words);
    std::string text = "0";
    for (size_t f = 0; f < frames; ++f) {
        text += "111111111";
        for (int w = 0; w < words; ++w) {
            uint8_t byte = data[f * static_cast<size_t>(words) + static_cast<size_t>(w)];
            text += '0';
            for (int bit = 7; bit >= 0; --bit) text += (byte >> bit) & 1 ? '1' : '0';
        }
    }
    int offset = 0, index = 0, kind = 0;
    int status = Measure_Log_Frames(text.data(), static_cast<long>(text.size()), RALLY_CHARS, test_chars, &offset,
                                    &index, &kind);
    if (frames == 0) {
        if (status != -1 || kind != -1) std::abort();
        return;
    }
    int length = (words + 1) * 9;
    if (frames < 2) {
        // One frame: the file's end stands for the second sync, so only the status is known.
        if (status != -1) std::abort();
        return;
    }
    if (kind != (length == RALLY_CHARS ? 0 : 1)) std::abort();
    if (status != 0 || index != static_cast<int>(frames) - 1 || offset != 1 + index * length) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int test_words = data[0] & 1 ? 20 : 25;
    int test_chars = (test_words + 1) * 9;
    if (data[0] & 2) {
        Check_Built_Log(data + 1, size - 1, data[0] & 4 ? test_words : 5, test_chars);
        return 0;
    }
    // Mostly "0" and "1" with some other bytes, so runs of ones are common.
    std::string text;
    for (size_t i = 1; i < size; ++i) text += data[i] < 100 ? '0' : data[i] < 240 ? '1' : static_cast<char>(data[i]);
    Check_Bounds(text, RALLY_CHARS, test_chars, 1 + (data[0] >> 3));
    return 0;
}
