// Frame assembly: sync search and 9-bit words.
#include "link/frame_assembler.h"

// Clears the sync and run state only; the settings, in_hand and last_word are kept. The next
// Sync_Search skips to the first zero again.
void Frame_Assembler::Reset_Run() {
    pending = false;
    ones = 0;
    since_frame_start = 0;
    synced_once = false;
    start_skip_done = false;
    aborted = false;
}

Flow Frame_Assembler::Sync_Search(Char_Source& source) {
    ones = 0;
    // Ones counted before this call never join this search.
    for (;;) {
        if (source.Aborted()) return Flow::Top;
        if (source.Quitting()) return Flow::Quit;
        if (!start_skip_done) {
            source.Skip_To_First_Zero_Bit();
            start_skip_done = true;
            if (source.Aborted()) return Flow::Top;
        }
        switch (source.Read(&in_hand, false)) {
        case Got::Character: break;
        case Got::Abort:
        case Got::Port_Closed: return Flow::Top;
        case Got::Quit: return Flow::Quit;
        case Got::Stopped_At_End:
            aborted = true;
            return Flow::Deck;
        case Got::Deck_Changed: return Flow::Deck_Changed;
        case Got::Started_Over:
            ones = 0; // the ones before the end do not join those at the start
            continue;
        }
        // Only a live stream counts characters for the Rally rule below.
        if (live) ++since_frame_start;
        if (in_hand == '1') {
            ++ones;
        } else if (ones >= 9) {
            pending = true;
            since_frame_start = 0;
            synced_once = true;
            return Flow::Next;
        } else {
            ones = 0;
        }
        // A live Rally stream may leave out a sync: after one, a frame starts at the tenth
        // character that the sync search reads without finding another.
        if (live && rally && synced_once && since_frame_start > 9) {
            since_frame_start = 0;
            pending = true;
            return Flow::Next;
        }
    }
}

Flow Frame_Assembler::Assemble(Char_Source& source, uint16_t* words, int* stored, bool* ended_on_sync_word) {
    int w = 0;
    *stored = 0;
    *ended_on_sync_word = false;
    while (w < word_count) {
        if (source.Aborted()) return Flow::Top;
        if (source.Quitting()) return Flow::Quit;
        uint16_t word = 0, mask = 0x100;
        for (int bit = 0; bit < 9; ++bit) {
            if (source.Aborted()) return Flow::Top;
            if (source.Quitting()) return Flow::Quit;
            // Only the first read after a sync reuses the character in hand.
            bool reuse = pending;
            pending = false;
            switch (source.Read(&in_hand, reuse)) {
            case Got::Character: break;
            case Got::Abort:
            case Got::Port_Closed: return Flow::Top;
            case Got::Quit: return Flow::Quit;
            case Got::Stopped_At_End:
            // The end of a played file marks the frame in hand as no frame; *stored still reports
            // the words read before it.
            case Got::Started_Over: aborted = true; break;
            case Got::Deck_Changed: pending = false; return Flow::Deck_Changed;
            }
            if (aborted) break;
            // When start bits are forced to zero, a word never has 0x100 set, so it is never 0x1FF
            // and never ends the frame early.
            char c = (bit == 0 && force_start_bit_zero) ? '0' : in_hand;
            if (c == '1') word |= mask;
            // Bits come in most significant first: mask runs 0x100, 0x80, down to 0x01, then 0.
            mask = (mask >> 1) & 0xFF;
        }
        if (aborted) break;
        // In a played Rally log, any word with a 1 start bit counts as the sync word.
        if (!live && rally && (word & 0x100)) word = 0x1FF;
        last_word = word;
        if (word == 0x1FF) {
            *ended_on_sync_word = true;
            break;
        }
        words[w++] = word;
    }
    *stored = w;
    return Flow::Next;
}
