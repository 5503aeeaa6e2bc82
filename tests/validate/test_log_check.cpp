// Checking and repairing log texts in memory: the report's lines, the repaired text, and the
// buffer repairs on their own.
#include "tools/log_check.h"
#include "validate_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace validate_test;

namespace {

// The three switches go into the settings, and the whole text is checked in memory. The tests
// expect repaired to stay empty whenever nothing was changed.
Log_Check_Result Check(const std::string& text, int fix_mode = VALIDATE_FIX_NONE, int fix_sync_bits = 0, int list = 0) {
    Log_Check_Settings s;
    s.fix_mode = fix_mode;
    s.fix_sync_bits = fix_sync_bits;
    s.list_every_frame = list;
    Log_Check_Result r;
    Check_And_Fix_Log_Text(text, s, &r);
    return r;
}

// Each count is printed in width 6. sync_text follows the sync bit fix count; mode_text follows
// both the short frame count and the end-of-file count.
std::string Summary(int processed, int resulting, int sync_errors, int sync_fixes, const char* sync_text,
                    int short_errors, int short_fixes, int eof_errors, int eof_fixes, const char* mode_text) {
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer,
                  "                 Total Frames Processed = %6i\n"
                  "                 Resulting Total Frames = %6i\n"
                  "   Data Words with Sync Bit Set (Error) = %6i  Fixed = %6i %s\n"
                  "    Frames with < 25 Data Words (Error) = %6i  Fixed = %6i %s\n"
                  "           File Ended Mid Frame (Error) = %6i  Fixed = %6i %s\n",
                  processed, resulting, sync_errors, sync_fixes, sync_text, short_errors, short_fixes, mode_text,
                  eof_errors, eof_fixes, mode_text);
    return buffer;
}

// This gives the text printed after the short-frame and end-of-file counts for repair modes 1 to
// 3. Mode 0 gives "".
const char* Mode_Text(int mode) {
    switch (mode) {
    case 1: return "Replaced with Prior Full Frame Data";
    case 2: return "Zeroed Full Frame Data";
    case 3: return "Removed";
    default: return "";
    }
}

} // namespace

TEST(Log_Check, A_Clean_Recording_Reports_The_Summary_Only_And_Changes_Nothing) {
    std::string log = Log_Text(3);
    for (int mode = 0; mode <= 3; ++mode) {
        // With the sync fix switched on, its text appears even when no word was fixed. In every
        // mode, a clean log gives only the summary and no repaired text.
        Log_Check_Result r = Check(log, mode, 1);
        EXPECT_EQ(r.report, Summary(3, 3, 0, 0, "Sync Bits in Data Words set to Zero", 0, 0, 0, 0, Mode_Text(mode)))
            << "mode " << mode;
        EXPECT_FALSE(r.changed);
        EXPECT_TRUE(r.repaired.empty());
        EXPECT_EQ(r.log_frame_words, 25);
    }
    Log_Check_Result listed = Check(log, VALIDATE_FIX_NONE, 0, 1);
    // The list switch adds one "Frame:" line per frame, before the summary.
    EXPECT_EQ(listed.report, "Frame:     1  Data Words:25\nFrame:     2  Data Words:25\nFrame:     3  Data Words:25\n" +
                                 Summary(3, 3, 0, 0, "", 0, 0, 0, 0, ""));
}

TEST(Log_Check, A_File_Ending_Mid_Frame_Is_Reported_And_Fixed_By_Each_Mode) {
    // The same damaged log runs through every mode. Mode 1 copies frame 2's data, mode 2 writes
    // 225 zeros, and mode 3 drops the cut frame with its sync, leaving 2 frames.
    std::string whole = Log_Text(2);
    std::string cut_data = Frame_Data(3).substr(0, 100); // 11 whole words and the 12th begun
    std::string log = whole + Sync() + cut_data;
    std::string prior = Frame_Data(2);
    struct Case {
        int mode;
        const char* fix_text;
        std::string repaired;
        int resulting;
    } cases[] = {
        {0, "", "", 3},
        {1, "FIXED: Frame Replaced with Copy of Previous Full Frame Data", whole + Sync() + prior, 3},
        {2, "FIXED: Frame Replaced with All Zero Data", whole + Sync() + std::string(225, '0'), 3},
        {3, "FIXED: Frame Removed", whole, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Log_Check_Result r = Check(log, c.mode);
        // A begun word counts: 100 characters give "Data Words:12". Only modes 1 to 3 count a fix.
        EXPECT_EQ(r.report, std::string("Frame:     3  Data Words:12 ERROR: End of File Reached at Mid-Frame ") +
                                c.fix_text + "\n" +
                                Summary(3, c.resulting, 0, 0, "", 0, 0, 1, c.mode ? 1 : 0, Mode_Text(c.mode)));
        EXPECT_EQ(r.changed, c.mode != 0);
        EXPECT_EQ(r.repaired, c.repaired);
    }
    // Cut right after a whole word: the word count is the words read.
    Log_Check_Result at_word = Check(whole + Sync() + Frame_Data(3).substr(0, 9 * 7));
    // 63 characters are exactly 7 words of 9, so the count is 7.
    EXPECT_NE(at_word.report.find("Frame:     3  Data Words: 7 ERROR: End of File Reached"), std::string::npos);
}

TEST(Log_Check, An_Early_Sync_Ends_The_Frame_And_The_Next_Frame_Is_Still_Found) {
    // Frame 2 has 20 words, then frame 3 begins.
    std::string log = "0" + Frame(1) + Frame(2, 20) + Frame(3) + Frame(4);
    // Frame 2 stops at 20 words, and its error line replaces its frame line. With removal, the
    // frames after it are renumbered.
    std::string line = "Frame:     2  Data Words:20 ERROR: Early Frame Sync Found before all 25 Words ";
    struct Case {
        int mode;
        const char* fix_text;
        std::string repaired;
        std::vector<std::string> listed; // the frame lines with the list switch on
    } cases[] = {
        {0, "", "", {"Frame:     1  Data Words:25", "Frame:     3  Data Words:25", "Frame:     4  Data Words:25"}},
        {1, "FIXED: Frame Replaced with Copy of Previous Full Frame Data",
         "0" + Frame(1) + Frame(1) + Frame(3) + Frame(4),
         {"Frame:     1  Data Words:25", "Frame:     3  Data Words:25", "Frame:     4  Data Words:25"}},
        {2, "FIXED: Frame Replaced with All Zero Data",
         "0" + Frame(1) + Sync() + std::string(225, '0') + Frame(3) + Frame(4),
         {"Frame:     1  Data Words:25", "Frame:     3  Data Words:25", "Frame:     4  Data Words:25"}},
        {3, "FIXED: Frame Removed", "0" + Frame(1) + Frame(3) + Frame(4),
         {"Frame:     1  Data Words:25", "Frame:     2  Data Words:25", "Frame:     3  Data Words:25"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Log_Check_Result r = Check(log, c.mode, 0, 1);
        std::vector<std::string> lines = Lines(r.report);
        // 9 lines: three listed frames, one error line and the five summary lines.
        ASSERT_EQ(lines.size(), 9u) << r.report;
        EXPECT_EQ(lines[1], line + c.fix_text);
        // lines[1] is the error, so the listed frames sit at 0, 2 and 3. In mode 3 they read 1, 2,
        // 3, because frame 3 takes number 2.
        EXPECT_EQ((std::vector<std::string>{lines[0], lines[2], lines[3]}), c.listed);
        EXPECT_EQ(r.early_sync_errors, 1);
        EXPECT_EQ(r.early_sync_fixes, c.mode ? 1 : 0);
        EXPECT_EQ(r.resulting_frames, c.mode == 3 ? 3 : 4);
        EXPECT_EQ(r.repaired, c.repaired);
    }
}

TEST(Log_Check, Two_Short_Frames_In_A_Row_Are_Both_Removed_And_The_Frame_Before_Keeps_Its_Characters) {
    std::string log = "0" + Frame(1) + Frame(2, 10) + Frame(3, 4) + Frame(4);
    Log_Check_Result r = Check(log, VALIDATE_FIX_REMOVE, 0, 1);
    // Both short frames go with their syncs, and frame 1's 234 characters stay whole.
    EXPECT_EQ(r.repaired, "0" + Frame(1) + Frame(4));
    // Both error lines say frame 2, since a removed frame frees its number for the next one. Frame
    // 4 is then listed as 2, and the summary goes from 4 processed to 2 remaining.
    EXPECT_EQ(r.report, "Frame:     1  Data Words:25\n"
                        "Frame:     2  Data Words:10 ERROR: Early Frame Sync Found before all 25 Words FIXED: Frame Removed\n"
                        "Frame:     2  Data Words: 4 ERROR: Early Frame Sync Found before all 25 Words FIXED: Frame Removed\n"
                        "Frame:     2  Data Words:25\n" +
                            Summary(4, 2, 0, 0, "", 2, 2, 0, 0, "Removed"));
}

TEST(Log_Check, A_Set_Start_Bit_Is_Reported_With_Its_Value_And_Cleared_When_Asked) {
    std::string data = Frame_Data(7);
    // Word index 3 counts from 0, so it starts at character 27 of the data.
    data.replace(3 * 9, 9, "1" + Word(0x05).substr(1)); // word 3: start bit "1", data 0x05
    std::string log = "0" + Frame(1) + Sync() + data;
    std::string fixed_data = data;
    fixed_data[3 * 9] = '0';

    Log_Check_Result reported = Check(log, VALIDATE_FIX_NONE, 0);
    // The set start bit is reported as 0x100 added to the data, 0x05 giving 0x105. Without the
    // list switch, the error line is the whole report apart from the summary.
    EXPECT_EQ(reported.report, "Frame:     2   Data Word: 3 ERROR: Sync Bit Set:0x105 \n" +
                                   Summary(2, 2, 1, 0, "", 0, 0, 0, 0, ""));
    EXPECT_FALSE(reported.changed);

    Log_Check_Result fixed = Check(log, VALIDATE_FIX_NONE, 1, 1);
    // The error line comes before its frame's "Frame:" line. The fix shows the value with the
    // start bit cleared, and only that one character changes in the repaired text.
    EXPECT_EQ(fixed.report, "Frame:     1  Data Words:25\n"
                            "Frame:     2   Data Word: 3 ERROR: Sync Bit Set:0x105 FIXED:0x005\n"
                            "Frame:     2  Data Words:25\n" +
                                Summary(2, 2, 1, 1, "Sync Bits in Data Words set to Zero", 0, 0, 0, 0, ""));
    EXPECT_EQ(fixed.repaired, "0" + Frame(1) + Sync() + fixed_data);
}

TEST(Log_Check, A_Short_First_Frame_Is_Zeroed_By_The_Copy_Mode) {
    std::string zero = Sync() + std::string(225, '0');
    // Frame 1 has no earlier frame to copy, so the copy mode writes a sync and 225 zeros in its
    // place and says so.
    Log_Check_Result early = Check("0" + Frame(1, 6) + Frame(2), VALIDATE_FIX_REPLACE_WITH_PRIOR);
    EXPECT_EQ(Lines(early.report)[0], "Frame:     1  Data Words: 6 ERROR: Early Frame Sync Found before all 25 Words "
                                      "FIXED: 1st Frame, Replaced Full Frame All Zero Data");
    EXPECT_EQ(early.repaired, "0" + zero + Frame(2));

    // A lone frame cut short tells nothing of the log's frame size: reported, not rewritten.
    Log_Check_Result cut = Check("0" + Frame(1).substr(0, 40), VALIDATE_FIX_REPLACE_WITH_PRIOR);
    // The cut lone frame is counted and reported, but no repair follows, and a last line says why.
    EXPECT_EQ(Lines(cut.report)[0], "Frame:     1  Data Words: 4 ERROR: End of File Reached at Mid-Frame ");
    EXPECT_FALSE(cut.changed);
    EXPECT_EQ(Lines(cut.report).back(), "      No Whole Frame in this Log: its Frame Size is Unknown, Nothing is Fixed");
}

TEST(Log_Check, Logs_Of_Other_Frame_Sizes_Are_Reported_But_Never_Rewritten) {
    for (int words : {5, 20}) {
        SCOPED_TRACE(words);
        std::string log = Log_Text(4, words);
        // 1 + 9 + 9 * 2 is the start bit of data word 2 in frame 1, after the leading "0" and
        // frame 1's sync.
        log[1 + 9 + 9 * 2] = '1'; // a set start bit in word 2 of frame 1
        for (int mode = 0; mode <= 3; ++mode) {
            Log_Check_Result r = Check(log, mode, 1);
            EXPECT_FALSE(r.changed);
            EXPECT_TRUE(r.repaired.empty());
            EXPECT_EQ(r.log_frame_words, words);
            EXPECT_TRUE(r.repairs_withheld);
            std::vector<std::string> lines = Lines(r.report);
            // 11 lines: one sync bit error, three early-sync lines, one end-of-file line, five
            // summary lines, and the note that repairs are withheld.
            ASSERT_EQ(lines.size(), 1u + 4u + 5u + 1u) << r.report;
            EXPECT_EQ(lines[0].substr(0, 39), "Frame:     1   Data Word: 2 ERROR: Sync");
            char early[80];
            std::snprintf(early, sizeof early, "Frame:     1  Data Words:%2i ERROR: Early Frame Sync", words);
            EXPECT_EQ(lines[1].find(early), 0u) << lines[1];
            EXPECT_NE(lines[4].find("ERROR: End of File Reached at Mid-Frame"), std::string::npos);
            EXPECT_EQ(lines[4].back(), ' ') << "no fix text";
            // Every fix count stays 0, and the sync text is empty even though the sync fix is
            // switched on.
            EXPECT_EQ(r.report.substr(r.report.find("                 Total")),
                      Summary(4, 4, 1, 0, "", 3, 0, 1, 0, "") + "      Frames of this Log have " + std::to_string(words) +
                          " Data Words: only Logs of 25 Data Word Frames are Fixed\n");
        }
    }
}

TEST(Log_Check, Sync_Runs_Take_Any_Character_But_Zero_And_Stray_Text_Is_Not_Reported) {
    // Junk and a run of eight "1"s before the first sync; a sync run holding a line break; a
    // data word holding a character other than "0" and "1"; a trailing run after the last frame.
    std::string frame2 = Frame_Data(2);
    // A character other than "0" or "1" in a start bit reads as 0, so no sync bit error is
    // reported.
    frame2[5 * 9] = 'x'; // reads as a 0 start bit
    // Any character but "0" continues a sync run, so "\r\n" inside a run is taken in. The junk
    // before the first run, and the run after the last frame, add no report lines.
    std::string log = "0abc0" + std::string(8, '1') + "0" + Frame(1) + "111\r\n1111" + frame2 + "11\r\n";
    Log_Check_Result r = Check(log, VALIDATE_FIX_REMOVE, 1, 1);
    EXPECT_EQ(r.report, "Frame:     1  Data Words:25\nFrame:     2  Data Words:25\n" +
                            Summary(2, 2, 0, 0, "Sync Bits in Data Words set to Zero", 0, 0, 0, 0, "Removed"));
    EXPECT_FALSE(r.changed);
    // A short frame whose sync run begins with other characters is removed from its first one.
    Log_Check_Result removed = Check("0" + Frame(1) + "\r\n" + Frame(2, 3) + Frame(3), VALIDATE_FIX_REMOVE);
    // The "\r\n" that opens frame 2's sync run is removed with the frame.
    EXPECT_EQ(removed.repaired, "0" + Frame(1) + Frame(3));
}

TEST(Log_Check, Settings_Outside_The_Switches_And_The_Ring_Print_ERROR_And_Fix_Nothing) {
    std::string log = "0" + Frame(1) + Frame(2, 3) + Frame(3);
    // Mode 7 and sync fix 2 are both out of range. Each summary line ends in "ERROR" instead of
    // its fix text, and nothing is fixed.
    Log_Check_Result r = Check(log, 7, 2);
    std::vector<std::string> lines = Lines(r.report);
    // The short frame is still found and reported, but its line carries no FIXED text.
    EXPECT_EQ(lines[0], "Frame:     2  Data Words: 3 ERROR: Early Frame Sync Found before all 25 Words ");
    EXPECT_EQ(lines[3], "   Data Words with Sync Bit Set (Error) =      0  Fixed =      0 ERROR");
    EXPECT_EQ(lines[4], "    Frames with < 25 Data Words (Error) =      1  Fixed =      0 ERROR");
    EXPECT_EQ(lines[5], "           File Ended Mid Frame (Error) =      0  Fixed =      0 ERROR");
    EXPECT_FALSE(r.changed);
}

TEST(Log_Check, The_Buffer_Repairs_Refuse_Positions_Outside_The_Buffer) {
    const std::string original = "0" + Frame(1) + Frame(2, 3);
    const long size = static_cast<long>(original.size());
    // This is the start of frame 2's data: the leading "0", frame 1's 234 characters and frame 2's
    // 9-character sync.
    const long frame2 = 1 + 234 + 9;
    struct Case {
        const char* line;
        int (*repair)(std::string*, long frame_start, long frame_end);
    } cases[] = {
        {"ERROR: Expand_To_Full_Frame()\n",
         [](std::string* b, long s, long e) { int w = 0; return Expand_To_Full_Frame(&w, b, s, &e); }},
        {"ERROR: Zero_Frame_Data()\n",
         [](std::string* b, long s, long e) { int w = 0; return Zero_Frame_Data(&w, b, s, &e); }},
        {"ERROR: Replace_Frame_With_Prior_Frame()\n",
         [](std::string* b, long s, long e) {
             int w = 0;
             return Replace_Frame_With_Prior_Frame(2, &w, b, s, &e, std::string(225, '1'));
         }},
        {"ERROR: Remove_Frame()\n",
         [](std::string* b, long s, long e) { int n = 2; return Remove_Frame(b, &n, s - 9, e); }},
    };
    for (const Case& c : cases) {
        // A valid end is the last index, size - 1, as the calls below use. size itself, size + 300
        // and -1 must each be refused with the named line and the buffer left as it was.
        for (long end : {size, size + 300, -1L}) {
            std::string buffer = original;
            testing::internal::CaptureStdout();
            EXPECT_EQ(c.repair(&buffer, frame2, end), -1) << c.line << end;
            EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
            EXPECT_EQ(buffer, original);
        }
    }
    // A previous frame that is not 225 characters long is no frame to copy.
    for (size_t prior : {0, 224, 226}) {
        std::string buffer = original;
        long end = size - 1;
        int words = 3;
        testing::internal::CaptureStdout();
        EXPECT_EQ(Replace_Frame_With_Prior_Frame(2, &words, &buffer, frame2, &end, std::string(prior, '1')), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: Replace_Frame_With_Prior_Frame()\n");
        EXPECT_EQ(buffer, original);
    }
    // A frame already 225 characters long is left alone.
    std::string buffer = "0" + Frame(1);
    int words = 25;
    long end = static_cast<long>(buffer.size()) - 1;
    // Returns 1 for "nothing to do". Position 10 is frame 1's data start, after the "0" and its
    // sync.
    EXPECT_EQ(Expand_To_Full_Frame(&words, &buffer, 10, &end), 1);
    EXPECT_EQ(buffer, "0" + Frame(1));
    // A frame in the middle of the buffer grows in place and the rest moves up.
    std::string middle = "0" + Frame(1, 3) + Frame(2);
    // Frame 1 here has 3 words, so its data runs from 10 to 36 inclusive.
    long mid_end = 1 + 9 + 27 - 1;
    EXPECT_EQ(Zero_Frame_Data(&words, &middle, 10, &mid_end), 0);
    // After zeroing, the end moves to the last of 225 characters, 10 + 224, and Frame(2) follows
    // it unchanged.
    EXPECT_EQ(mid_end, 10 + 224);
    EXPECT_EQ(middle, "0" + Sync() + std::string(225, '0') + Frame(2));
}

// Damage anywhere in a long log: whatever the repair mode, the repaired log checks clean and
// holds the frames the first check said it would.
TEST(Log_Check, A_Repaired_Log_Checks_Clean) {
    // A fixed seed makes every round's damage the same on each run.
    std::mt19937 random(20240611);
    for (int round = 0; round < 40; ++round) {
        std::string log = Log_Text(30);
        for (int hit = 0; hit < 6; ++hit) {
            // Positions start at 1, so the leading "0" is never touched.
            size_t at = 1 + random() % (log.size() - 1);
            switch (random() % 4) {
            case 0: log.erase(at, 1 + random() % 120); break;                   // characters lost
            case 1: log.insert(at, Sync()); break;                              // a sync too early
            case 2: log[at] = log[at] == '0' ? '1' : '0'; break;                // a flipped bit
            // This cuts at most 200 characters. With 7000 characters and at = 100, 6800 are kept;
            // with at = 6900, the text ends at 6900.
            default: log.resize(std::max<size_t>(at, log.size() - 200)); break; // cut short
            }
        }
        for (int mode = 1; mode <= 3; ++mode) {
            SCOPED_TRACE(testing::Message() << "round " << round << " mode " << mode);
            Log_Check_Result first = Check(log, mode, 1);
            if (!first.changed) {
                // In modes 1 to 3, with the sync fix on, any error found would change the text, so
                // an unchanged log must have none.
                EXPECT_EQ(first.sync_bit_errors + first.early_sync_errors + first.end_of_file_errors, 0)
                    << first.report;
                continue;
            }
            Log_Check_Result again = Check(first.repaired, mode, 1);
            EXPECT_EQ(again.sync_bit_errors + again.early_sync_errors + again.end_of_file_errors, 0) << again.report;
            // The repaired log must have exactly the frames the first check said would remain.
            EXPECT_EQ(again.frames_processed, first.resulting_frames);
            EXPECT_FALSE(again.changed);
            // Only removal changes the count: one frame for each early-sync or end-of-file error.
            int removed = mode == 3 ? first.early_sync_errors + first.end_of_file_errors : 0;
            EXPECT_EQ(first.resulting_frames, first.frames_processed - removed);
        }
    }
}

// The report lists its first lines and says how many more there were; the totals and the
// repaired text count every one.
TEST(Log_Check, A_Long_Report_Lists_Its_First_Lines_And_Counts_The_Rest) {
    // Every word but the first (whose start bit ends the sync run) has its start bit set: 24
    // lines a frame.
    std::string data = Word(0), fixed_data = Word(0);
    // Word 0 stays plain because its start bit ends the sync run. Words 1 to 24 carry 0x100 in the
    // log and lose it in the expected text.
    for (unsigned w = 1; w < 25; ++w) {
        data += Word(0x100 | w);
        fixed_data += Word(w);
    }
    // This makes enough frames to pass the limit by between 48 and 71 error lines: for example, a
    // limit of 100 gives 7 frames and 168 errors.
    const int frames = LOG_CHECK_MOST_REPORT_LINES / 24 + 3;
    std::string log = "0", fixed = "0";
    for (int f = 0; f < frames; ++f) {
        log += Sync() + data;
        fixed += Sync() + fixed_data;
    }
    Log_Check_Result r = Check(log, VALIDATE_FIX_NONE, 1);
    const int errors = frames * 24, left_out = errors - LOG_CHECK_MOST_REPORT_LINES;
    EXPECT_EQ(r.report_lines_left_out, left_out);
    std::vector<std::string> lines = Lines(r.report);
    // The lines are the listed errors, the one "left out" line and the five summary lines. The
    // list switch is off, so there are no "Frame:" lines.
    ASSERT_EQ(lines.size(), static_cast<size_t>(LOG_CHECK_MOST_REPORT_LINES) + 1 + 5);
    const int last = LOG_CHECK_MOST_REPORT_LINES - 1, word = last % 24 + 1;
    char last_listed[100];
    std::snprintf(last_listed, sizeof last_listed, "Frame:%6i   Data Word:%2i ERROR: Sync Bit Set:0x%03X FIXED:0x%03X",
                  last / 24 + 1, word, 0x100 | word, word);
    EXPECT_EQ(lines[LOG_CHECK_MOST_REPORT_LINES - 1], last_listed);
    EXPECT_EQ(lines[LOG_CHECK_MOST_REPORT_LINES],
              "      " + std::to_string(left_out) + " more Frame Lines Left Out (the Report lists the first " +
                  std::to_string(LOG_CHECK_MOST_REPORT_LINES) + "): the Totals below count them all");
    EXPECT_EQ(r.report.substr(r.report.find("                 Total")),
              Summary(frames, frames, errors, errors, "Sync Bits in Data Words set to Zero", 0, 0, 0, 0, ""));
    // EXPECT_TRUE keeps a failure from printing both long texts.
    EXPECT_TRUE(r.repaired == fixed);
}

// The repairs act on the end of the repaired text, of which the checker keeps only the frame
// in hand: a short frame after a sync run longer than that (here 100,000 characters) is still
// repaired as the modes say, the removal taking the whole run.
TEST(Log_Check, A_Short_Frame_After_A_Long_Sync_Run_Is_Repaired_Whole) {
    const std::string run(100000, '1');
    // The run lies between frame 1 and the short frame 2, far longer than the single frame the
    // checker keeps in hand.
    const std::string log = "0" + Frame(1) + run + Frame(2, 7) + Frame(3);
    struct Case {
        int mode;
        std::string repaired;
    } cases[] = {
        {VALIDATE_FIX_REPLACE_WITH_PRIOR, "0" + Frame(1) + run + Sync() + Frame_Data(1) + Frame(3)},
        {VALIDATE_FIX_ZERO, "0" + Frame(1) + run + Sync() + std::string(225, '0') + Frame(3)},
        {VALIDATE_FIX_REMOVE, "0" + Frame(1) + Frame(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Log_Check_Result r = Check(log, c.mode);
        EXPECT_EQ(r.early_sync_fixes, 1);
        EXPECT_TRUE(r.repaired == c.repaired) << "repaired text of " << r.repaired.size() << " characters";
    }
}

namespace {

// The log in pieces of 1 to 13 characters, as a slow reader might give them; reading fails
// after `fail_after` pieces when that is not -1.
Log_Check_Text_Source Piecemeal_Source(const std::string& text, int fail_after = -1) {
    // The lambda is mutable, so the piece count and generator state carry over from call to call.
    // Once fail_after pieces have been given, every later call returns -1.
    return Log_Check_Text_Source(text, [fail_after, pieces = 0, random = std::mt19937(7)]() mutable -> long {
        if (fail_after >= 0 && pieces >= fail_after) return -1;
        ++pieces;
        return static_cast<long>(1 + random() % 13);
    });
}

} // namespace

// However the log comes in pieces, a word split between two of them included, the report and
// the repaired text are those of the whole text at once.
TEST(Log_Check, A_Log_Read_In_Any_Pieces_Gives_The_Same_Report_And_Repair) {
    // A frame cut at 100 characters is added at the end, so the end-of-file repair is split across
    // pieces too.
    const std::string log = Damaged_Log_Text(200000) + Frame(1).substr(0, 100);
    for (int mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        Log_Check_Settings settings{mode, 1, 1};
        Log_Check_Result whole;
        Check_And_Fix_Log_Text(log, settings, &whole);
        Log_Check_Text_Source source = Piecemeal_Source(log);
        Log_Check_Survey survey;
        // The survey reads the source once, and then the same source object feeds the check.
        Survey_Log(&source, &survey);
        EXPECT_TRUE(Log_Check_Will_Repair(survey, settings));
        Log_Check_Text_Sink sink;
        Log_Check_Result pieces;
        Check_And_Fix_Log(&source, settings, survey, &sink, &pieces);
        EXPECT_EQ(pieces.report, whole.report);
        // The sink's text must equal the repaired text of the one-piece check.
        EXPECT_TRUE(sink.text == whole.repaired);
        EXPECT_EQ(pieces.resulting_frames, whole.resulting_frames);
    }
}

// A check stopped by its caller, or by a read that fails, ends where it was: no summary, and it
// says which.
TEST(Log_Check, A_Check_Cut_Off_Ends_Where_It_Was_Without_A_Summary) {
    const std::string log = Damaged_Log_Text(20000);
    const Log_Check_Settings settings{VALIDATE_FIX_ZERO, 1, 0};
    int calls = 0;
    // Returns false on its fifth call, which asks the survey or check to stop.
    Log_Check_Progress stop_at_the_fifth = [&] { return ++calls < 5; };
    struct Case {
        const char* what;
        int fail_after;
        bool stop;
    } cases[] = {{"stopped", -1, true}, {"read failed", 40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log_Check_Text_Source source = Piecemeal_Source(log, c.fail_after);
        Log_Check_Survey survey;
        calls = 0;
        // An empty Log_Check_Progress asks for no stop, so only the failing read ends the survey
        // in the second case.
        Survey_Log(&source, &survey, c.stop ? stop_at_the_fifth : Log_Check_Progress{});
        EXPECT_EQ(survey.stopped, c.stop);
        EXPECT_EQ(survey.read_failed, !c.stop);

        Log_Check_Text_Source whole_source = Piecemeal_Source(log);
        // A full survey from a fresh source overwrites the cut one, so only the check itself is
        // cut off below.
        Survey_Log(&whole_source, &survey);
        Log_Check_Text_Sink sink;
        Log_Check_Result r;
        calls = 0;
        Check_And_Fix_Log(&source, settings, survey, &sink, &r, c.stop ? stop_at_the_fifth : Log_Check_Progress{});
        EXPECT_EQ(r.stopped, c.stop);
        EXPECT_EQ(r.read_failed, !c.stop);
        // A cut check ends with no summary, and the sink holds less than the whole log.
        EXPECT_EQ(r.report.find("Total Frames Processed"), std::string::npos) << r.report;
        EXPECT_LT(sink.text.size(), log.size());
    }
}
