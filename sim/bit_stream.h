// The ALDL bit-character stream as the adapter sends it in monitor mode: one
// ASCII "1" or "0" per bit, a frame being nine "1" characters of sync followed
// by each word as a "0" start bit and its eight data bits, most significant
// first.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sim {

// The sync that opens every frame.
inline constexpr const char* FRAME_SYNC = "111111111";

// Characters per frame of `words` words: the sync and nine per word.
constexpr std::size_t Frame_Characters(std::size_t words) { return 9 + 9 * words; }

// The nine characters of a 9-bit word, bit 8 (the start bit) first. 0x1FF
// gives nine "1": a sync in the middle of a frame.
std::string Encode_Word(uint16_t word9);

// A whole frame: the sync, then each data byte with a "0" start bit.
std::string Encode_Frame(std::span<const uint8_t> words);

} // namespace sim
