// Checking a log file's text frame by frame and repairing it, on bytes in memory (no panel,
// no files), so the rules can be tested, fuzzed and timed on their own.
//
// A log is text: a sync run of nine or more characters other than "0" (normally "1"s), then a
// "0" that is the start bit of the frame's first word, then nine characters per word (start
// bit first; only "1" sets a bit). The checker knows frames of 25 words, the Test data
// stream's; a frame is short when an early sync (a word of nine "1"s) or the end of the text
// cuts it. Repairs clear set start bits and complete, copy or remove short frames.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What to do with a short frame (the Validate panel's frame fix ring).
enum Validate_Fix_Modes {
    VALIDATE_FIX_NONE = 0,                // report only
    VALIDATE_FIX_REPLACE_WITH_PRIOR = 1, // a copy of the previous frame's 25 words (frame 1: zeroed)
    VALIDATE_FIX_ZERO = 2,               // completed to 25 words, every data character "0"
    VALIDATE_FIX_REMOVE = 3,             // deleted with its sync run
};

// The checker holds the whole log and its repaired copy in memory: a log larger than this
// (some 600 hours of Test frames) is refused rather than read.
constexpr size_t LOG_CHECK_MOST_BYTES = 256ul * 1024 * 1024;
constexpr const char* LOG_CHECK_MOST_BYTES_TEXT = "256 MB";

constexpr int LOG_CHECK_FRAME_WORDS = 25;
constexpr long LOG_CHECK_WORD_CHARS = 9;
constexpr long LOG_CHECK_FRAME_DATA_CHARS = LOG_CHECK_FRAME_WORDS * LOG_CHECK_WORD_CHARS; // 225

struct Log_Check_Settings {
    int fix_mode = VALIDATE_FIX_NONE; // a Validate_Fix_Modes value
    int fix_sync_bits = 0;            // 1: clear the start bit of every word that has it set
    int list_every_frame = 0;         // 1: a line for every frame without a short-frame error
};

struct Log_Check_Result {
    std::string report;   // the scan's lines, then the summary lines
    std::string repaired; // the whole repaired text; filled only when `changed`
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
};

// Checks `text` and, as the settings ask, repairs it. The report's lines keep the texts the
// Validate panel has always shown; "Done" and the saving lines are the caller's.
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
// the 225 starting at `prior_start`, the previous frame's start.
int Replace_Frame_With_Prior_Frame(int frame_number, int* words, std::string* buffer, long frame_start,
                                   long* frame_end, long prior_start);
// Deletes the characters from the sync run's start to the frame's end; the frame number goes
// down by one, so later frames keep the numbers they have in the repaired text.
int Remove_Frame(std::string* buffer, int* frame_number, long sync_start, long frame_end);
