// Checking and repairing a log file's text.
//
// The repairs only ever touch the frame being scanned, which is the end of the repaired text
// built so far, so the scan copies the input into the repaired text as it goes and each
// repair grows or cuts the tail: a long log with many repairs stays linear.
#include "tools/log_check.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr long SYNC_CHARS = 9;
constexpr unsigned SYNC_WORD = 0x1FF;
constexpr unsigned START_BIT = 0x100;

bool Inside(const std::string& buffer, long position) {
    return position >= 0 && position < static_cast<long>(buffer.size());
}

int Fail(const char* function) {
    std::printf("ERROR: %s()\n", function);
    std::fflush(stdout);
    return -1;
}

void Append_Format(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append_Format(std::string* out, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0) out->append(line, static_cast<size_t>(std::min<int>(n, sizeof line - 1)));
}

const char* Short_Frame_Fix_Text(int fix_mode, int frame_number, bool end_of_file) {
    switch (fix_mode) {
    case VALIDATE_FIX_REMOVE: return "FIXED: Frame Removed";
    case VALIDATE_FIX_ZERO: return "FIXED: Frame Replaced with All Zero Data";
    case VALIDATE_FIX_REPLACE_WITH_PRIOR:
        if (frame_number == 1)
            return end_of_file ? "FIXED: 1st Frame, Replaced with Full Frame All Zero Data"
                               : "FIXED: 1st Frame, Replaced Full Frame All Zero Data";
        return "FIXED: Frame Replaced with Copy of Previous Full Frame Data";
    default: return "";
    }
}

const char* Mode_Text(int fix_mode) {
    switch (fix_mode) {
    case VALIDATE_FIX_NONE: return "";
    case VALIDATE_FIX_REPLACE_WITH_PRIOR: return "Replaced with Prior Full Frame Data";
    case VALIDATE_FIX_ZERO: return "Zeroed Full Frame Data";
    case VALIDATE_FIX_REMOVE: return "Removed";
    default: return "ERROR";
    }
}

const char* Sync_Text(int fix_sync_bits) {
    switch (fix_sync_bits) {
    case 0: return "";
    case 1: return "Sync Bits in Data Words set to Zero";
    default: return "ERROR";
    }
}

unsigned Word_Value(const char* p) {
    unsigned v = 0;
    for (long k = 0; k < LOG_CHECK_WORD_CHARS; ++k) v = (v << 1) | (p[k] == '1' ? 1u : 0u);
    return v;
}

// One pass over the text. With `keep_output` the input is copied into the repaired text as it
// is scanned and the repairs act on that copy's tail; without it nothing is copied, and the
// pass must not repair.
class Log_Scan {
public:
    Log_Scan(std::string_view in, const Log_Check_Settings& settings, bool write_report, bool keep_output,
             Log_Check_Result* result)
        : in_(in), settings_(settings), write_report_(write_report), keep_output_(keep_output), r_(*result),
          out_(result->repaired) {
        if (keep_output_) out_.reserve(in_.size() + in_.size() / 8 + LOG_CHECK_FRAME_DATA_CHARS);
    }

    void Run() {
        const long n = static_cast<long>(in_.size());
        long run = 0, sync_start = 0;
        while (i_ < n) {
            char c = in_[static_cast<size_t>(i_)];
            if (c != '0') {
                if (run == 0) sync_start = Out_Position();
                ++run;
            } else if (run >= SYNC_CHARS) {
                run = 0;
                if (!Frame(sync_start)) break;
                continue; // the frame has moved i_ on
            } else {
                run = 0;
            }
            Emit(i_, 1);
            ++i_;
        }
        r_.resulting_frames = frame_number_;
    }

    // How many frames (not cut by the end of the text) had each word count.
    const std::array<int, LOG_CHECK_FRAME_WORDS + 1>& Word_Counts() const { return word_counts_; }

private:
    long Out_Position() const { return keep_output_ ? static_cast<long>(out_.size()) : i_; }

    void Emit(long from, long count) {
        if (keep_output_) out_.append(in_.data() + from, static_cast<size_t>(count));
    }

    // A frame whose start bit is at i_. False when the text ended inside it.
    bool Frame(long sync_start) {
        const long n = static_cast<long>(in_.size());
        ++frame_number_;
        ++r_.frames_processed;
        const long frame_start = Out_Position();
        for (int w = 0; w < LOG_CHECK_FRAME_WORDS; ++w) {
            long available = n - i_;
            if (available < LOG_CHECK_WORD_CHARS) {
                Emit(i_, available);
                i_ = n;
                End_Of_File(available > 0 ? w + 1 : w, sync_start, frame_start);
                return false;
            }
            unsigned value = Word_Value(in_.data() + i_);
            if (value == SYNC_WORD) {
                Early_Sync(w, sync_start, frame_start);
                return true; // the scan goes on at the nine "1"s, wherever the repair moved them
            }
            if (value & START_BIT) Start_Bit_Set(w, value);
            else Emit(i_, LOG_CHECK_WORD_CHARS);
            i_ += LOG_CHECK_WORD_CHARS;
        }
        ++word_counts_[LOG_CHECK_FRAME_WORDS];
        prior_start_ = frame_start;
        if (write_report_ && settings_.list_every_frame == 1)
            Append_Format(&r_.report, "Frame:%6i  Data Words:%2i\n", frame_number_, LOG_CHECK_FRAME_WORDS);
        return true;
    }

    void Start_Bit_Set(int word_index, unsigned value) {
        bool fix = settings_.fix_sync_bits == 1;
        if (write_report_) {
            char fixed[16] = "";
            if (fix) std::snprintf(fixed, sizeof fixed, "FIXED:0x%03X", value & 0xFF);
            Append_Format(&r_.report, "Frame:%6i   Data Word:%2i ERROR: Sync Bit Set:0x%03X %s\n", frame_number_,
                          word_index, value, fixed);
        }
        ++r_.sync_bit_errors;
        if (fix && keep_output_) {
            out_ += '0';
            Emit(i_ + 1, LOG_CHECK_WORD_CHARS - 1);
            ++r_.sync_bit_fixes;
            r_.changed = true;
        } else {
            Emit(i_, LOG_CHECK_WORD_CHARS);
        }
    }

    void Early_Sync(int words, long sync_start, long frame_start) {
        if (write_report_)
            Append_Format(&r_.report, "Frame:%6i  Data Words:%2i ERROR: Early Frame Sync Found before all 25 Words %s\n",
                          frame_number_, words, Short_Frame_Fix_Text(settings_.fix_mode, frame_number_, false));
        ++r_.early_sync_errors;
        ++word_counts_[static_cast<size_t>(words)];
        if (Repair(words, sync_start, frame_start)) ++r_.early_sync_fixes;
        prior_start_ = frame_start;
    }

    void End_Of_File(int words, long sync_start, long frame_start) {
        if (write_report_)
            Append_Format(&r_.report, "Frame:%6i  Data Words:%2i ERROR: End of File Reached at Mid-Frame %s\n",
                          frame_number_, words, Short_Frame_Fix_Text(settings_.fix_mode, frame_number_, true));
        ++r_.end_of_file_errors;
        if (Repair(words, sync_start, frame_start)) ++r_.end_of_file_fixes;
    }

    // Applies the fix mode to the short frame at the end of the repaired text.
    bool Repair(int words, long sync_start, long frame_start) {
        if (!keep_output_) return false;
        long frame_end = static_cast<long>(out_.size()) - 1;
        int status = -1;
        switch (settings_.fix_mode) {
        case VALIDATE_FIX_REPLACE_WITH_PRIOR:
            status = Replace_Frame_With_Prior_Frame(frame_number_, &words, &out_, frame_start, &frame_end, prior_start_);
            break;
        case VALIDATE_FIX_ZERO: status = Zero_Frame_Data(&words, &out_, frame_start, &frame_end); break;
        case VALIDATE_FIX_REMOVE: status = Remove_Frame(&out_, &frame_number_, sync_start, frame_end); break;
        default: return false;
        }
        if (status < 0) return false;
        r_.changed = true;
        return true;
    }

    std::string_view in_;
    Log_Check_Settings settings_;
    bool write_report_;
    bool keep_output_;
    Log_Check_Result& r_;
    std::string& out_;
    long i_ = 0;
    int frame_number_ = 0;
    long prior_start_ = -1;
    std::array<int, LOG_CHECK_FRAME_WORDS + 1> word_counts_{};
};

int Commonest_Word_Count(const std::array<int, LOG_CHECK_FRAME_WORDS + 1>& counts) {
    int best = 0;
    for (int w = LOG_CHECK_FRAME_WORDS; w >= 1; --w)
        if (counts[static_cast<size_t>(w)] > counts[static_cast<size_t>(best)]) best = w;
    return best;
}

void Append_Summary(const Log_Check_Settings& s, Log_Check_Result* r) {
    Append_Format(&r->report, "                 Total Frames Processed = %6i\n", r->frames_processed);
    Append_Format(&r->report, "                 Resulting Total Frames = %6i\n", r->resulting_frames);
    Append_Format(&r->report, "   Data Words with Sync Bit Set (Error) = %6i  Fixed = %6i %s\n", r->sync_bit_errors,
                  r->sync_bit_fixes, Sync_Text(s.fix_sync_bits));
    Append_Format(&r->report, "    Frames with < 25 Data Words (Error) = %6i  Fixed = %6i %s\n", r->early_sync_errors,
                  r->early_sync_fixes, Mode_Text(s.fix_mode));
    Append_Format(&r->report, "           File Ended Mid Frame (Error) = %6i  Fixed = %6i %s\n", r->end_of_file_errors,
                  r->end_of_file_fixes, Mode_Text(s.fix_mode));
}

} // namespace

void Check_And_Fix_Log_Text(std::string_view text, const Log_Check_Settings& settings, Log_Check_Result* result) {
    *result = Log_Check_Result{};
    bool fixes_asked = settings.fix_sync_bits == 1 || (settings.fix_mode >= VALIDATE_FIX_REPLACE_WITH_PRIOR &&
                                                       settings.fix_mode <= VALIDATE_FIX_REMOVE);
    // A first pass without repairs tells the frames' length; only a log of 25-word frames is
    // repaired.
    Log_Check_Result probe;
    Log_Scan measure(text, Log_Check_Settings{}, false, false, &probe);
    measure.Run();
    int frame_words = Commonest_Word_Count(measure.Word_Counts());
    bool repairable = frame_words == LOG_CHECK_FRAME_WORDS;

    Log_Check_Settings effective = settings;
    if (!repairable) {
        effective.fix_mode = VALIDATE_FIX_NONE;
        effective.fix_sync_bits = 0;
    }
    Log_Scan scan(text, effective, true, fixes_asked && repairable, result);
    scan.Run();
    result->log_frame_words = frame_words;
    result->repairs_withheld = fixes_asked && !repairable;
    if (!result->changed) result->repaired.clear();
    Append_Summary(effective, result);
    if (result->frames_processed > 0 && !repairable) {
        if (frame_words > 0)
            Append_Format(&result->report,
                          "      Frames of this Log have %i Data Words: only Logs of 25 Data Word Frames are Fixed\n",
                          frame_words);
        else
            Append_Format(&result->report, "      No Whole Frame in this Log: its Frame Size is Unknown, Nothing is Fixed\n");
    }
}

int Expand_To_Full_Frame(int* words, std::string* buffer, long frame_start, long* frame_end) {
    if (!Inside(*buffer, *frame_end) || frame_start < 0 || frame_start > *frame_end) return Fail(__func__);
    long length = *frame_end - frame_start + 1;
    if (length == LOG_CHECK_FRAME_DATA_CHARS) return 1;
    if (length > LOG_CHECK_FRAME_DATA_CHARS) return Fail(__func__);
    long missing = LOG_CHECK_FRAME_DATA_CHARS - length;
    buffer->insert(static_cast<size_t>(*frame_end + 1), static_cast<size_t>(missing), '0');
    *frame_end += missing;
    *words = LOG_CHECK_FRAME_WORDS;
    return 0;
}

int Zero_Frame_Data(int* words, std::string* buffer, long frame_start, long* frame_end) {
    if (!Inside(*buffer, *frame_end)) return Fail(__func__);
    if (Expand_To_Full_Frame(words, buffer, frame_start, frame_end) < 0) return -1;
    std::fill(buffer->begin() + frame_start, buffer->begin() + *frame_end + 1, '0');
    return 0;
}

int Replace_Frame_With_Prior_Frame(int frame_number, int* words, std::string* buffer, long frame_start,
                                   long* frame_end, long prior_start) {
    if (frame_number == 1) return Zero_Frame_Data(words, buffer, frame_start, frame_end);
    // The previous frame's 225 characters lie before this frame.
    if (!Inside(*buffer, *frame_end) || prior_start < 0 || prior_start + LOG_CHECK_FRAME_DATA_CHARS > frame_start)
        return Fail(__func__);
    if (Expand_To_Full_Frame(words, buffer, frame_start, frame_end) < 0) return -1;
    std::copy_n(buffer->begin() + prior_start, LOG_CHECK_FRAME_DATA_CHARS, buffer->begin() + frame_start);
    return 0;
}

int Remove_Frame(std::string* buffer, int* frame_number, long sync_start, long frame_end) {
    if (!Inside(*buffer, frame_end) || sync_start < 0 || sync_start > frame_end) return Fail(__func__);
    buffer->erase(static_cast<size_t>(sync_start), static_cast<size_t>(frame_end - sync_start + 1));
    --*frame_number;
    return 0;
}
