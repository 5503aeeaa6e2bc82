// How many bit characters per second the frame assembler takes when fed from memory.
#include "link/memory_char_source.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

std::string Frame_Characters(int words, int seed) {
    std::string s = "111111111";
    for (int w = 0; w < words; ++w) {
        unsigned v = static_cast<unsigned>((seed * 37 + w * 11) & 0xFF);
        s += '0';
        for (int bit = 7; bit >= 0; --bit) s += (v >> bit) & 1 ? '1' : '0';
    }
    return s;
}

} // namespace

int main() {
    std::string stream = "0";
    for (int f = 0; f < 40000; ++f) stream += Frame_Characters(25, f); // about 9.4 million characters
    double best = 0;
    long frames = 0;
    for (int round = 0; round < 5; ++round) {
        Frame_Assembler a;
        a.word_count = 25;
        Memory_Char_Source source(stream.data(), stream.size(), true);
        uint16_t words[32];
        frames = 0;
        auto start = std::chrono::steady_clock::now();
        while (a.Sync_Search(source) == Flow::Next) {
            int stored = 0;
            bool ended = false;
            if (a.Assemble(source, words, &stored, &ended) != Flow::Next) break;
            ++frames;
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, stream.size() / s);
    }
    std::printf("frame assembler: %.1f million characters per second (%ld frames of 25 words per pass; "
                "target at least 20)\n",
                best / 1e6, frames);
    return 0;
}
