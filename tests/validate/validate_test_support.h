// Building log texts for the validation tests: words, frames and whole logs as a recording
// writes them ("0", then per frame "111111111" and nine characters per word).
#pragma once

#include <string>
#include <vector>

namespace validate_test {

// Nine characters for a 9-bit word, start bit first.
inline std::string Word(unsigned value) {
    std::string s;
    for (int bit = 8; bit >= 0; --bit) s += (value >> bit) & 1 ? '1' : '0';
    return s;
}

// A frame's data (no sync) of `words` words whose data bytes come from `seed`; start bits 0.
// The last word ends in a 1 bit, so a following sync run starts inside it.
inline std::string Frame_Data(int seed, int words = 25) {
    std::string s;
    for (int w = 0; w < words; ++w) s += Word(w == words - 1 ? 0x0FF : static_cast<unsigned>((seed * 31 + w * 7) & 0x7F));
    return s;
}

inline std::string Sync() { return "111111111"; }

inline std::string Frame(int seed, int words = 25) { return Sync() + Frame_Data(seed, words); }

// "0" and `frames` whole frames of `words` words.
inline std::string Log_Text(int frames, int words = 25) {
    std::string s = "0";
    for (int f = 0; f < frames; ++f) s += Frame(f + 1, words);
    return s;
}

// "0", then blocks of 100 Test frames up to about `bytes`; in each block one frame ends early
// (7 words), one word has its start bit set and one frame is a Rally-length 5 words, so every
// repair mode has work in every block.
inline std::string Damaged_Log_Text(size_t bytes) {
    std::string block;
    for (int f = 1; f <= 100; ++f) {
        std::string frame = Frame(f, f == 40 ? 7 : f == 70 ? 5 : 25);
        if (f == 20) frame[9 + 9 * 3] = '1';
        block += frame;
    }
    std::string text = "0";
    text.reserve(bytes + block.size());
    while (text.size() < bytes) text += block;
    return text;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

} // namespace validate_test
