// Arbitrary bytes as a log file for the validator: the check never crashes, a text it does not
// repair comes back unchanged, whatever it repairs checks clean afterwards with the frame
// count it announced, and the log read in pieces of any size gives the same report and repair. Half the inputs are raw text (mostly "0" and "1" with some other bytes);
// the other half are logs of 25-word frames built from the bytes and then damaged by them, so
// the repairs are reached.
#include "tools/log_check.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Append_Word(std::string* text, unsigned value) {
    for (int bit = 8; bit >= 0; --bit) *text += (value >> bit) & 1 ? '1' : '0';
}

// "0", then frames of 25 words from the bytes; then every fourth byte damages the log:
// characters lost, a sync inserted, a character changed, or the end cut off.
std::string Damaged_Log(const uint8_t* data, size_t size) {
    std::string text = "0";
    size_t frames = size / 25;
    for (size_t f = 0; f < frames && f < 64; ++f) {
        text += "111111111";
        for (size_t w = 0; w < 25; ++w) Append_Word(&text, data[f * 25 + w] & 0xFF);
    }
    for (size_t i = 0; i + 3 < size && text.size() > 1; i += 4) {
        size_t at = 1 + (static_cast<size_t>(data[i + 1]) * 256 + data[i + 2]) % (text.size() - 1);
        switch (data[i] % 16) {
        case 0: text.erase(at, 1 + data[i + 3] % 200); break;
        case 1: text.insert(at, "111111111"); break;
        case 2: text[at] = static_cast<char>(data[i + 3]); break;
        case 3: text.resize(at); break;
        default: break; // most frames stay whole, so the log keeps its 25-word frames
        }
    }
    return text;
}

Log_Check_Result Check(const std::string& text, const Log_Check_Settings& settings) {
    Log_Check_Result r;
    Check_And_Fix_Log_Text(text, settings, &r);
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Log_Check_Settings settings;
    settings.fix_mode = data[0] & 3;
    settings.fix_sync_bits = (data[0] >> 2) & 1;
    settings.list_every_frame = (data[0] >> 3) & 1;
    std::string text;
    if (data[0] & 0x10) {
        text = Damaged_Log(data + 1, size - 1);
    } else {
        for (size_t i = 1; i < size; ++i)
            text += data[i] < 100 ? '0' : data[i] < 240 ? '1' : static_cast<char>(data[i]);
    }

    Log_Check_Result first = Check(text, settings);
    if (first.report.find("           File Ended Mid Frame (Error) = ") == std::string::npos) std::abort();
    {
        // The text in pieces whose sizes (1 to 16) come from the fuzzer's bytes.
        size_t next = 0;
        Log_Check_Text_Source source(text, [&] { return 1 + data[next++ % size] % 16; });
        Log_Check_Survey survey;
        Survey_Log(&source, &survey);
        Log_Check_Text_Sink sink;
        Log_Check_Result pieces;
        Check_And_Fix_Log(&source, settings, survey, &sink, &pieces);
        if (pieces.report != first.report || pieces.changed != first.changed) std::abort();
        if (first.changed && sink.text != first.repaired) std::abort();
    }
    bool fixes_asked = settings.fix_mode != VALIDATE_FIX_NONE || settings.fix_sync_bits == 1;
    if (!first.changed) {
        if (!first.repaired.empty()) std::abort();
        // Nothing was repaired: either nothing was asked, the log was not one of 25-word frames,
        // or there was nothing to repair.
        bool repairable_errors = (settings.fix_sync_bits == 1 && first.sync_bit_errors > 0) ||
                                 (settings.fix_mode != VALIDATE_FIX_NONE &&
                                  first.early_sync_errors + first.end_of_file_errors > 0);
        if (fixes_asked && repairable_errors && !first.repairs_withheld) std::abort();
        return 0;
    }
    if (first.repairs_withheld || first.log_frame_words != LOG_CHECK_FRAME_WORDS) std::abort();
    Log_Check_Result again = Check(first.repaired, settings);
    if (again.frames_processed != first.resulting_frames) std::abort();
    if (settings.fix_sync_bits == 1 && again.sync_bit_errors != 0) std::abort();
    if (settings.fix_mode != VALIDATE_FIX_NONE && again.early_sync_errors + again.end_of_file_errors != 0) std::abort();
    if (settings.fix_mode == VALIDATE_FIX_REMOVE &&
        first.resulting_frames != first.frames_processed - first.early_sync_errors - first.end_of_file_errors)
        std::abort();
    return 0;
}
