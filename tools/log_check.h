// Checking a log file's text frame by frame and repairing it (no panel, no files: the caller
// gives the log's text and takes the repaired copy), so the rules can be tested, fuzzed and
// timed on their own.
//
// A log is text: a sync run of nine or more characters other than "0" (normally "1"s), then a
// "0" that is the start bit of the frame's first word, then nine characters per word (start
// bit first; only "1" sets a bit). The checker knows frames of 25 words, the Test data
// stream's; a frame is short when an early sync (a word of nine "1"s) or the end of the text
// cuts it. Repairs clear set start bits and complete, copy or remove short frames.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

// What to do with a short frame (the Validate panel's frame fix ring).
enum Validate_Fix_Modes {
    VALIDATE_FIX_NONE = 0,                // report only
    VALIDATE_FIX_REPLACE_WITH_PRIOR = 1, // a copy of the previous frame's 25 words (frame 1: zeroed)
    VALIDATE_FIX_ZERO = 2,               // completed to 25 words, every data character "0"
    VALIDATE_FIX_REMOVE = 3,             // deleted with its sync run
};

// The checker reads the log in pieces and writes the repaired copy as it goes, so its memory
// does not grow with the log. A log larger than this (some 450 hours of Test frames, more than
// any recording) is no log and is refused rather than read.
constexpr size_t LOG_CHECK_MOST_BYTES = 256ul * 1024 * 1024;
constexpr const char* LOG_CHECK_MOST_BYTES_TEXT = "256 MB";

// The report lists the first this many lines of the scan; the rest are counted, and the summary
// lines count every error.
constexpr int LOG_CHECK_MOST_REPORT_LINES = 5000;

constexpr int LOG_CHECK_FRAME_WORDS = 25;
constexpr long LOG_CHECK_WORD_CHARS = 9;
constexpr long LOG_CHECK_FRAME_DATA_CHARS = LOG_CHECK_FRAME_WORDS * LOG_CHECK_WORD_CHARS; // 225

struct Log_Check_Settings {
    int fix_mode = VALIDATE_FIX_NONE; // a Validate_Fix_Modes value
    int fix_sync_bits = 0;            // 1: clear the start bit of every word that has it set
    int list_every_frame = 0;         // 1: a line for every frame without a short-frame error
};

struct Log_Check_Result {
    std::string report;   // the scan's lines (at most LOG_CHECK_MOST_REPORT_LINES), then the summary lines
    std::string repaired; // Check_And_Fix_Log_Text only: the whole repaired text, filled only when `changed`
    bool changed = false;
    int frames_processed = 0;
    int resulting_frames = 0; // frames in the repaired text
    int sync_bit_errors = 0;
    int sync_bit_fixes = 0;
    int early_sync_errors = 0;
    int early_sync_fixes = 0;
    int end_of_file_errors = 0;
    int end_of_file_fixes = 0;
    // The word count most frames of the text have (frames cut by the end of the text do not
    // count; 25 wins a tie); 0 when no frame tells. A text whose frames are not 25 words long
    // (a Rally log of 5-word frames, a 20-word Test table) is reported as the settings say but
    // never repaired: every frame of it would read as short.
    int log_frame_words = 0;
    bool repairs_withheld = false;
    // Scan lines counted but not in the report, which says how many.
    int report_lines_left_out = 0;
    // The check ended before the end of the log: stopped by its caller, or a read failed. The
    // report then has no summary, and the repaired copy is incomplete.
    bool stopped = false;
    bool read_failed = false;
};

// The log as the checker reads it: its characters in order, a piece at a time.
class Log_Check_Source {
public:
    virtual ~Log_Check_Source() = default;
    // Up to `most` characters into `into`: how many, 0 at the end of the log, -1 when it cannot
    // be read further.
    virtual long Read(char* into, long most) = 0;
    // Back to the first character, for the second pass. False when that cannot be done.
    virtual bool Rewind() = 0;
};

// A log held as text, read as a source. Each read gives as much as the checker asks, or, with
// `next_piece`, at most the size that function gives (called before every read; 1 or more), so
// a log can come in pieces cut anywhere, as a slow reader would give it; a negative size is a
// read that fails. The text must outlive the source.
class Log_Check_Text_Source : public Log_Check_Source {
public:
    explicit Log_Check_Text_Source(std::string_view text, std::function<long()> next_piece = {})
        : text_(text), next_piece_(std::move(next_piece)) {}
    long Read(char* into, long most) override;
    bool Rewind() override;

private:
    std::string_view text_;
    std::function<long()> next_piece_;
    size_t at_ = 0;
};

// Where the repaired log goes as it is built, in order.
class Log_Check_Sink {
public:
    virtual ~Log_Check_Sink() = default;
    // Appends. False when the bytes could not be kept (the check goes on, its report whole).
    virtual bool Write(std::string_view bytes) = 0;
    // Drops everything from `size` bytes on: a frame removed with its sync run, when part of that
    // run has been written already.
    virtual bool Truncate(size_t size) = 0;
};

// The repaired log kept in memory, in `text`.
class Log_Check_Text_Sink : public Log_Check_Sink {
public:
    bool Write(std::string_view bytes) override;
    bool Truncate(size_t size) override;
    std::string text;
};

// Called between pieces of the log (some every 256 KB): false stops the check there.
using Log_Check_Progress = std::function<bool()>;

// The first pass: the frames' length and the errors there are, so the caller knows whether the
// check will repair anything before it opens somewhere to save it.
struct Log_Check_Survey {
    int frame_words = 0;    // as Log_Check_Result::log_frame_words
    int sync_bit_errors = 0;
    int short_frames = 0;   // early syncs and a frame cut by the end of the log
    bool stopped = false;   // as in Log_Check_Result
    bool read_failed = false;
};
void Survey_Log(Log_Check_Source* source, Log_Check_Survey* survey, const Log_Check_Progress& keep_going = {});

// True when a check with these settings will repair the surveyed log: it is one of 25-word
// frames and has errors the settings fix.
bool Log_Check_Will_Repair(const Log_Check_Survey& survey, const Log_Check_Settings& settings);

// The second pass: checks the log from its first character and, when the survey says it will
// repair it and a sink is given, writes the whole repaired log to the sink as it goes. Without a
// sink the report is the same, but nothing is repaired or counted as fixed. The report's lines
// keep the texts the Validate panel has always shown; "Done" and the saving lines are the
// caller's.
void Check_And_Fix_Log(Log_Check_Source* source, const Log_Check_Settings& settings, const Log_Check_Survey& survey,
                       Log_Check_Sink* sink, Log_Check_Result* result, const Log_Check_Progress& keep_going = {});

// Both passes on a text in memory; the repaired text goes to result->repaired.
void Check_And_Fix_Log_Text(std::string_view text, const Log_Check_Settings& settings, Log_Check_Result* result);

// The buffer repairs. Positions are character indexes into the buffer: the frame's start (the
// start bit of its first word), its end (the last character of its data as far as it goes)
// and its sync run's start. Each returns 0, or -1 with "ERROR: <name>()" on the standard
// output and the buffer unchanged when the positions do not lie inside the buffer.

// 1 and no change when the frame's data already spans 225 characters; otherwise inserts the
// missing characters (their content is left to the caller) right after the frame's end,
// moves the end to the new last character and sets *words to 25.
int Expand_To_Full_Frame(int* words, std::string* buffer, long frame_start, long* frame_end);
// Expands the frame, then sets every data character to "0".
int Zero_Frame_Data(int* words, std::string* buffer, long frame_start, long* frame_end);
// Frame 1 is zeroed; any other frame is expanded and its 225 data characters become a copy of
// `prior_frame`, the previous frame's 225 data characters (anything else is refused).
int Replace_Frame_With_Prior_Frame(int frame_number, int* words, std::string* buffer, long frame_start,
                                   long* frame_end, std::string_view prior_frame);
// Deletes the characters from the sync run's start to the frame's end; the frame number goes
// down by one, so later frames keep the numbers they have in the repaired text.
int Remove_Frame(std::string* buffer, int* frame_number, long sync_start, long frame_end);
