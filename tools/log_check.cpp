// Checking and repairing a log file's text.
//
// The log is read a piece at a time. The repairs only ever touch the frame being scanned, which
// is the end of the repaired text built so far, so the scan copies the input into the repaired
// text as it goes and each repair grows or cuts the tail; the text before the frame in hand is
// handed to the sink in pieces. Only the previous frame's data is kept for the copy repair.
// Memory stays the same whatever the log's length, and a long log with many repairs stays
// linear.
#include "tools/log_check.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr long SYNC_CHARS = 9;
constexpr unsigned SYNC_WORD = 0x1FF;
constexpr unsigned START_BIT = 0x100;
// The log is read in pieces of this size; the caller's progress function is called before each.
constexpr long READ_PIECE_CHARS = 256 * 1024;
// The repaired text goes to the sink in pieces of about this size.
constexpr size_t WRITE_PIECE_CHARS = 64 * 1024;

bool Inside(const std::string& buffer, long position) {
    return position >= 0 && position < static_cast<long>(buffer.size());
}

int Fail(const char* function) {
    std::printf("ERROR: %s()\n", function);
    std::fflush(stdout);
    return -1;
}

void Append_VFormat(std::string* out, const char* format, va_list args) {
    char line[256];
    int n = std::vsnprintf(line, sizeof line, format, args);
    if (n > 0) out->append(line, static_cast<size_t>(std::min<int>(n, sizeof line - 1)));
}

void Append_Format(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append_Format(std::string* out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Append_VFormat(out, format, args);
    va_end(args);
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

// One pass over the log. With a sink the input is copied into the repaired text as it is
// scanned and the repairs act on that text's tail; without one nothing is copied, and the pass
// does not repair. Positions in the input and in the repaired text count from the start of each.
class Log_Scan {
public:
    Log_Scan(Log_Check_Source* source, const Log_Check_Settings& settings, bool write_report, Log_Check_Sink* sink,
             Log_Check_Result* result, const Log_Check_Progress& keep_going)
        : source_(source), settings_(settings), write_report_(write_report), sink_(sink), r_(*result),
          keep_going_(keep_going), in_(static_cast<size_t>(READ_PIECE_CHARS + SYNC_CHARS)) {
        if (sink_) out_.reserve(WRITE_PIECE_CHARS + 2 * LOG_CHECK_FRAME_DATA_CHARS);
    }

    void Run() {
        long run = 0, sync_start = 0;
        while (Have(1)) {
            char c = in_[static_cast<size_t>(i_ - in_base_)];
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
            if (sink_ && out_.size() >= WRITE_PIECE_CHARS) Hand_Over();
        }
        if (sink_) Hand_Over();
        r_.resulting_frames = frame_number_;
    }

    // How many frames (not cut by the end of the text) had each word count.
    const std::array<int, LOG_CHECK_FRAME_WORDS + 1>& Word_Counts() const { return word_counts_; }

private:
    // True when the input from i_ on holds `count` characters, reading on as needed; false when
    // the log ends before, a read fails or the caller stops the check.
    bool Have(long count) {
        if (in_end_ - i_ >= count) return true;
        if (ended_) return false;
        long kept = in_end_ - i_;
        std::memmove(in_.data(), in_.data() + (i_ - in_base_), static_cast<size_t>(kept));
        in_base_ = i_;
        while (in_end_ - i_ < count) {
            if (keep_going_ && !keep_going_()) {
                r_.stopped = true;
                ended_ = true;
                return false;
            }
            long held = in_end_ - in_base_;
            long got = source_->Read(in_.data() + held, static_cast<long>(in_.size()) - held);
            if (got <= 0) {
                if (got < 0) r_.read_failed = true;
                ended_ = true;
                return false;
            }
            in_end_ += got;
        }
        return true;
    }

    // Ended by the caller or a failed read, not by the end of the log.
    bool Cut_Off() const { return r_.stopped || r_.read_failed; }

    long Out_Position() const { return sink_ ? out_base_ + static_cast<long>(out_.size()) : i_; }

    void Emit(long from, long count) {
        if (sink_) out_.append(in_.data() + (from - in_base_), static_cast<size_t>(count));
    }

    // The repaired text in hand goes to the sink (outside a frame, which stays in hand whole).
    void Hand_Over() {
        if (out_.empty()) return;
        sink_->Write(out_);
        out_base_ += static_cast<long>(out_.size());
        out_.clear();
    }

    // A frame whose start bit is at i_. False when the text ended inside it.
    bool Frame(long sync_start) {
        ++frame_number_;
        ++r_.frames_processed;
        const long frame_start = Out_Position();
        for (int w = 0; w < LOG_CHECK_FRAME_WORDS; ++w) {
            if (!Have(LOG_CHECK_WORD_CHARS)) {
                if (Cut_Off()) return false;
                long available = in_end_ - i_;
                Emit(i_, available);
                i_ = in_end_;
                End_Of_File(available > 0 ? w + 1 : w, sync_start, frame_start);
                return false;
            }
            unsigned value = Word_Value(in_.data() + (i_ - in_base_));
            if (value == SYNC_WORD) {
                Early_Sync(w, sync_start, frame_start);
                return true; // the scan goes on at the nine "1"s, wherever the repair moved them
            }
            if (value & START_BIT) Start_Bit_Set(w, value);
            else Emit(i_, LOG_CHECK_WORD_CHARS);
            i_ += LOG_CHECK_WORD_CHARS;
        }
        ++word_counts_[LOG_CHECK_FRAME_WORDS];
        Keep_As_Prior(frame_start);
        if (settings_.list_every_frame == 1) Line("Frame:%6i  Data Words:%2i\n", frame_number_, LOG_CHECK_FRAME_WORDS);
        return true;
    }

    // A line of the report, while it has room; the rest are only counted.
    [[gnu::format(printf, 2, 3)]] void Line(const char* format, ...) {
        if (!write_report_) return;
        if (report_lines_ >= LOG_CHECK_MOST_REPORT_LINES) {
            ++r_.report_lines_left_out;
            return;
        }
        ++report_lines_;
        va_list args;
        va_start(args, format);
        Append_VFormat(&r_.report, format, args);
        va_end(args);
    }

    void Start_Bit_Set(int word_index, unsigned value) {
        bool fix = settings_.fix_sync_bits == 1;
        if (write_report_) {
            char fixed[16] = "";
            if (fix) std::snprintf(fixed, sizeof fixed, "FIXED:0x%03X", value & 0xFF);
            Line("Frame:%6i   Data Word:%2i ERROR: Sync Bit Set:0x%03X %s\n", frame_number_, word_index, value, fixed);
        }
        ++r_.sync_bit_errors;
        if (fix && sink_) {
            out_ += '0';
            Emit(i_ + 1, LOG_CHECK_WORD_CHARS - 1);
            ++r_.sync_bit_fixes;
            r_.changed = true;
        } else {
            Emit(i_, LOG_CHECK_WORD_CHARS);
        }
    }

    void Early_Sync(int words, long sync_start, long frame_start) {
        Line("Frame:%6i  Data Words:%2i ERROR: Early Frame Sync Found before all 25 Words %s\n", frame_number_, words,
             Short_Frame_Fix_Text(settings_.fix_mode, frame_number_, false));
        ++r_.early_sync_errors;
        ++word_counts_[static_cast<size_t>(words)];
        if (Repair(words, sync_start, frame_start)) ++r_.early_sync_fixes;
        Keep_As_Prior(frame_start);
    }

    void End_Of_File(int words, long sync_start, long frame_start) {
        Line("Frame:%6i  Data Words:%2i ERROR: End of File Reached at Mid-Frame %s\n", frame_number_, words,
             Short_Frame_Fix_Text(settings_.fix_mode, frame_number_, true));
        ++r_.end_of_file_errors;
        if (Repair(words, sync_start, frame_start)) ++r_.end_of_file_fixes;
    }

    // The frame's data (after any repair) for the copy repair of the frame after it.
    void Keep_As_Prior(long frame_start) {
        if (!sink_) return;
        long at = frame_start - out_base_;
        if (at < 0 || at >= static_cast<long>(out_.size())) {
            prior_.clear(); // removed
            return;
        }
        prior_.assign(out_, static_cast<size_t>(at),
                      std::min<size_t>(LOG_CHECK_FRAME_DATA_CHARS, out_.size() - static_cast<size_t>(at)));
    }

    // Applies the fix mode to the short frame at the end of the repaired text.
    bool Repair(int words, long sync_start, long frame_start) {
        if (!sink_) return false;
        long frame_end = static_cast<long>(out_.size()) - 1;
        long start = frame_start - out_base_;
        int status = -1;
        switch (settings_.fix_mode) {
        case VALIDATE_FIX_REPLACE_WITH_PRIOR:
            status = Replace_Frame_With_Prior_Frame(frame_number_, &words, &out_, start, &frame_end, prior_);
            break;
        case VALIDATE_FIX_ZERO: status = Zero_Frame_Data(&words, &out_, start, &frame_end); break;
        case VALIDATE_FIX_REMOVE:
            status = sync_start >= out_base_ ? Remove_Frame(&out_, &frame_number_, sync_start - out_base_, frame_end)
                                             : Remove_Handed_Over_Frame(sync_start);
            break;
        default: return false;
        }
        if (status < 0) return false;
        r_.changed = true;
        return true;
    }

    // Removal of a frame whose sync run began in text the sink has already: the sink drops it
    // from the run's start on, and the frame's data in hand goes too.
    int Remove_Handed_Over_Frame(long sync_start) {
        sink_->Truncate(static_cast<size_t>(sync_start));
        out_.clear();
        out_base_ = sync_start;
        --frame_number_;
        return 0;
    }

    Log_Check_Source* source_;
    Log_Check_Settings settings_;
    bool write_report_;
    Log_Check_Sink* sink_;
    Log_Check_Result& r_;
    const Log_Check_Progress& keep_going_;
    // The input in hand: in_ holds the characters from in_base_ to in_end_.
    std::vector<char> in_;
    long in_base_ = 0, in_end_ = 0;
    bool ended_ = false;
    long i_ = 0;
    // The repaired text in hand, from out_base_ on.
    std::string out_;
    long out_base_ = 0;
    std::string prior_;
    int frame_number_ = 0;
    int report_lines_ = 0;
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

void Survey_Log(Log_Check_Source* source, Log_Check_Survey* survey, const Log_Check_Progress& keep_going) {
    *survey = Log_Check_Survey{};
    Log_Check_Result counts;
    Log_Scan scan(source, Log_Check_Settings{}, false, nullptr, &counts, keep_going);
    scan.Run();
    survey->frame_words = Commonest_Word_Count(scan.Word_Counts());
    survey->sync_bit_errors = counts.sync_bit_errors;
    survey->short_frames = counts.early_sync_errors + counts.end_of_file_errors;
    survey->stopped = counts.stopped;
    survey->read_failed = counts.read_failed;
}

bool Log_Check_Will_Repair(const Log_Check_Survey& survey, const Log_Check_Settings& settings) {
    if (survey.frame_words != LOG_CHECK_FRAME_WORDS) return false;
    bool fix_mode = settings.fix_mode >= VALIDATE_FIX_REPLACE_WITH_PRIOR && settings.fix_mode <= VALIDATE_FIX_REMOVE;
    return (settings.fix_sync_bits == 1 && survey.sync_bit_errors > 0) || (fix_mode && survey.short_frames > 0);
}

void Check_And_Fix_Log(Log_Check_Source* source, const Log_Check_Settings& settings, const Log_Check_Survey& survey,
                       Log_Check_Sink* sink, Log_Check_Result* result, const Log_Check_Progress& keep_going) {
    *result = Log_Check_Result{};
    bool fixes_asked = settings.fix_sync_bits == 1 || (settings.fix_mode >= VALIDATE_FIX_REPLACE_WITH_PRIOR &&
                                                       settings.fix_mode <= VALIDATE_FIX_REMOVE);
    // Only a log of 25-word frames is repaired.
    bool repairable = survey.frame_words == LOG_CHECK_FRAME_WORDS;
    Log_Check_Settings effective = settings;
    if (!repairable) {
        effective.fix_mode = VALIDATE_FIX_NONE;
        effective.fix_sync_bits = 0;
    }
    result->log_frame_words = survey.frame_words;
    result->repairs_withheld = fixes_asked && !repairable;
    if (!source->Rewind()) {
        result->read_failed = true;
        return;
    }
    Log_Scan scan(source, effective, true, Log_Check_Will_Repair(survey, settings) ? sink : nullptr, result,
                  keep_going);
    scan.Run();
    if (result->stopped || result->read_failed) return;
    if (result->report_lines_left_out > 0)
        Append_Format(&result->report,
                      "      %i more Frame Lines Left Out (the Report lists the first %i): the Totals below "
                      "count them all\n",
                      result->report_lines_left_out, LOG_CHECK_MOST_REPORT_LINES);
    Append_Summary(effective, result);
    if (result->frames_processed > 0 && !repairable) {
        if (survey.frame_words > 0)
            Append_Format(&result->report,
                          "      Frames of this Log have %i Data Words: only Logs of 25 Data Word Frames are Fixed\n",
                          survey.frame_words);
        else
            Append_Format(&result->report, "      No Whole Frame in this Log: its Frame Size is Unknown, Nothing is Fixed\n");
    }
}

long Log_Check_Text_Source::Read(char* into, long most) {
    long piece = next_piece_ ? next_piece_() : most;
    if (piece < 0) return -1;
    size_t n = std::min({text_.size() - at_, static_cast<size_t>(most), static_cast<size_t>(piece)});
    std::memcpy(into, text_.data() + at_, n);
    at_ += n;
    return static_cast<long>(n);
}

bool Log_Check_Text_Source::Rewind() {
    at_ = 0;
    return true;
}

bool Log_Check_Text_Sink::Write(std::string_view bytes) {
    text.append(bytes);
    return true;
}

bool Log_Check_Text_Sink::Truncate(size_t size) {
    if (size < text.size()) text.resize(size);
    return true;
}

void Check_And_Fix_Log_Text(std::string_view text, const Log_Check_Settings& settings, Log_Check_Result* result) {
    Log_Check_Text_Source source(text);
    Log_Check_Survey survey;
    Survey_Log(&source, &survey);
    Log_Check_Text_Sink sink;
    Check_And_Fix_Log(&source, settings, survey, &sink, result);
    if (result->changed) result->repaired = std::move(sink.text);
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
                                   long* frame_end, std::string_view prior_frame) {
    if (frame_number == 1) return Zero_Frame_Data(words, buffer, frame_start, frame_end);
    if (!Inside(*buffer, *frame_end) || prior_frame.size() != static_cast<size_t>(LOG_CHECK_FRAME_DATA_CHARS))
        return Fail(__func__);
    if (Expand_To_Full_Frame(words, buffer, frame_start, frame_end) < 0) return -1;
    std::copy_n(prior_frame.begin(), LOG_CHECK_FRAME_DATA_CHARS, buffer->begin() + frame_start);
    return 0;
}

int Remove_Frame(std::string* buffer, int* frame_number, long sync_start, long frame_end) {
    if (!Inside(*buffer, frame_end) || sync_start < 0 || sync_start > frame_end) return Fail(__func__);
    buffer->erase(static_cast<size_t>(sync_start), static_cast<size_t>(frame_end - sync_start + 1));
    --*frame_number;
    return 0;
}
