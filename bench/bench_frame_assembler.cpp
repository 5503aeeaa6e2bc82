// How many bit characters per second the frame assembler takes when fed from memory: the best
// of five passes over a stream of 25-word Test frames. The target is at least 20 million.
//
// Usage: bench_frame_assembler [frames per pass, default 40000]
#include "bench/bench_line.h"
#include "link/memory_char_source.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

constexpr double TARGET_MILLION_PER_S = 20.0;

int main(int argc, char** argv) {
    const int frame_count = std::max(100, argc > 1 ? std::atoi(argv[1]) : 40000);
    std::string stream = "0";
    for (int f = 0; f < frame_count; ++f) stream += Frame_Characters(25, f); // 234 characters a frame
    double best = 0;
    long frames = frame_count;
    for (int round = 0; round < 5 && frames == frame_count; ++round) {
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
    // A pass that did not assemble every frame timed something else.
    if (frames != frame_count) {
        const std::string why =
            "a pass assembled " + std::to_string(frames) + " of " + std::to_string(frame_count) + " frames";
        std::printf("frame assembler: %s\n", why.c_str());
        Bench_Error("bench_frame_assembler", "frame assembly from memory", why);
        return 1;
    }
    const double million = best / 1e6;
    std::printf("frame assembler: %.1f million characters per second (%ld frames of 25 words per pass; "
                "target at least 20)\n",
                million, frames);
    Bench_Line("bench_frame_assembler", "frame assembly from memory", Bench_Value(million, 1, "M chars/s"),
               ">= 20 M chars/s", million >= TARGET_MILLION_PER_S);
    return 0;
}
