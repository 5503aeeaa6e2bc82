/*
 * Turns a frame's data bytes into the adapter's character stream: the nine-character sync, then
 * nine characters per word, start bit first.
 */
#include "sim/bit_stream.h"

namespace sim {

std::string Encode_Word(uint16_t word9) {
    std::string out(9, '0');
    for (int bit = 8; bit >= 0; --bit)
        if (word9 & (1u << bit)) out[8 - bit] = '1';
    return out;
}

std::string Encode_Frame(std::span<const uint8_t> words) {
    std::string out;
    out.reserve(Frame_Characters(words.size()));
    out += FRAME_SYNC;
    for (uint8_t w : words) out += Encode_Word(w);
    return out;
}

} // namespace sim
