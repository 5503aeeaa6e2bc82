// Arbitrary characters into the frame assembler: no crash, never more words than the table's.
#include "link/memory_char_source.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte picks the run's settings; the rest is the stream.
    Frame_Assembler a;
    a.word_count = 1 + data[0] % 32;
    a.live = data[0] & 0x20;
    a.rally = data[0] & 0x40;
    a.force_start_bit_zero = data[0] & 0x80;
    Memory_Char_Source source(reinterpret_cast<const char*>(data + 1), size - 1, a.live);
    uint16_t words[32];
    while (!source.Done()) {
        a.aborted = false;
        if (a.Sync_Search(source) != Flow::Next) break;
        int stored = -1;
        bool ended = false;
        if (a.Assemble(source, words, &stored, &ended) != Flow::Next) break;
        if (stored < 0 || stored > a.word_count) std::abort();
        for (int i = 0; i < stored; ++i)
            if (words[i] > 0x1FF || words[i] == 0x1FF) std::abort();
    }
    return 0;
}
