// The log file: mark file names, records as the logger writes them, the measurement of a log
// (frame kind, last full frame) on small fixtures, the Analyze dump, and the frame logger
// writing every queued frame in order and showing a write failure once.
#include "app/frame_logger.h"
#include "app/log_files.h"
#include "app/marks.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "link/ecm_loader.h"
#include "link/frame_log_queue.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "tests/platform/fifo_guard.h"
#include "tests/platform/test_utility_temp_dir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Nine characters for a word, bits 8 down to 0.
std::string Bits(uint16_t word) {
    std::string s;
    for (int bit = 8; bit >= 0; --bit) s += (word >> bit) & 1 ? '1' : '0';
    return s;
}

// One frame as a log holds it: the sync and its words.
std::string Frame(const std::vector<uint16_t>& words) {
    std::string s = "111111111";
    for (uint16_t w : words) s += Bits(w);
    return s;
}

// A recording of `count` frames of `words` words, each word's start bit 0; the first frame's
// last word is `first_last_word`.
std::string Log(int count, int words, uint16_t first_last_word = 0x070) {
    std::string s = "0";
    for (int f = 0; f < count; ++f) {
        std::vector<uint16_t> w;
        for (int i = 0; i < words; ++i) w.push_back(static_cast<uint16_t>((0x2A + 17 * i + 5 * f) & 0xFE));
        if (f == 0) w.back() = first_last_word;
        s += Frame(w);
    }
    return s;
}

// ---- Mark file names ----

struct Name_Case {
    const char* log;
    const char* mark;
};

TEST(Mark_File_Name, TrailingTxtInAnyCaseBecomesMrkAnyOtherNameGetsItAppended) {
    const Name_Case cases[] = {
        {"/logs/Run1.txt", "/logs/Run1.mrk"},
        {"/logs/Run1.TXT", "/logs/Run1.mrk"},
        {"/logs/Run1.Txt", "/logs/Run1.mrk"},
        {"/logs/Run1", "/logs/Run1.mrk"},
        {"a", "a.mrk"},
        {"a.txt", "a.mrk"},
        {"/logs/run.mrk", "/logs/run.mrk.mrk"},
        {"/data.2024/v1.2/drive", "/data.2024/v1.2/drive.mrk"},
        {"/data.2024/v1.2/drive.txt", "/data.2024/v1.2/drive.mrk"},
        {"/logs/run.txt.bak", "/logs/run.txt.bak.mrk"},
        {"txt", "txt.mrk"},
    };
    for (const Name_Case& c : cases) {
        std::string mark = Mark_File_Name_For(c.log);
        EXPECT_EQ(mark, c.mark) << c.log;
        EXPECT_NE(mark, c.log) << "a mark file never takes its log's name";
    }
}

// ---- Log records ----

TEST(Log_Record, SyncThenNineCharactersPerWordBitEightFirstInOneFlushedWrite) {
    Temp_Dir dir;
    std::string path = dir / "log.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    const uint16_t words[] = {0x1A5, 0x000, 0x1FF, 0x001, 0x100};
    ASSERT_EQ(Write_Log_Start(f), 0);
    ASSERT_EQ(Write_Log_Frame_Record(f, words, 5), 0);
    // Flushed: the file holds the record before it is closed.
    EXPECT_EQ(Read_All(path), std::string("0") + "111111111" + "110100101" + "000000000" + "111111111" + "000000001" +
                                  "100000000");
    ASSERT_EQ(Write_Log_Frame_Record(f, words, 2), 0); // a frame that ended early is shorter
    std::fclose(f);
    EXPECT_EQ(Read_All(path).size(), 1u + 54u + 27u);
}

// ---- Measuring a log ----

class Log_Measure : public ::testing::Test {
protected:
    Temp_Dir dir;
    int saved_rally = Rally_Frame_Chars, saved_test = Test_Frame_Chars;
    void SetUp() override {
        Rally_Frame_Chars = 54; // what the loader sets for 5 Rally and 25 Test words
        Test_Frame_Chars = 234;
    }
    void TearDown() override {
        Unload_ECM_DLL();
        Rally_Frame_Chars = saved_rally;
        Test_Frame_Chars = saved_test;
    }

    struct Result {
        int status, offset, index, kind;
    };
    // Measures the text as a file, by name, and checks that the in-memory measurement and the
    // file read in small pieces (syncs and frames cut at every place) agree.
    Result Measure(const std::string& text) {
        std::string path = dir.Write("log.txt", text);
        Result r{};
        r.status = Get_Log_File_Info(path.c_str(), &r.offset, &r.index, &r.kind);
        Result m{};
        m.status = Measure_Log_Text(text.data(), static_cast<long>(text.size()), &m.offset, &m.index, &m.kind);
        if (!text.empty()) {
            EXPECT_EQ(m.status, r.status);
            EXPECT_EQ(m.offset, r.offset);
            EXPECT_EQ(m.index, r.index);
            EXPECT_EQ(m.kind, r.kind);
        }
        for (size_t piece : {1, 2, 8, 9, 10, 53, 54, 55, 233, 234, 235}) {
            Result p{};
            p.status = Measure_Log_File(path.c_str(), piece, &p.offset, &p.index, &p.kind);
            EXPECT_EQ(p.status, r.status) << "pieces of " << piece;
            EXPECT_EQ(p.offset, r.offset) << "pieces of " << piece;
            EXPECT_EQ(p.index, r.index) << "pieces of " << piece;
            EXPECT_EQ(p.kind, r.kind) << "pieces of " << piece;
        }
        return r;
    }
};

struct Measure_Case {
    const char* name;
    std::string text;
    int status, kind, index, offset;
};

TEST_F(Log_Measure, FixturesGiveKindLastIndexAndOffset) {
    std::string long_run_gap = "0" + std::string(9, '1') + std::string(500, '0');
    const Measure_Case cases[] = {
        {"Rally, three frames", Log(3, 5), 0, 0, 2, 109},
        {"Test, three frames", Log(3, 25), 0, 1, 2, 1 + 2 * 234},
        {"Rally, four frames", Log(4, 5), 0, 0, 3, 1 + 3 * 54},
        {"Rally, first frame ends in one 1 bit", Log(3, 5, 0x001), 0, 0, 2, 109},
        {"Rally, first frame ends in five 1 bits", Log(3, 5, 0x01F), 0, 0, 2, 109},
        {"Rally, first frame ends in eight 1 bits", Log(3, 5, 0x0FF), 0, 0, 2, 109},
        {"Test, first frame ends in eight 1 bits", Log(3, 25, 0x0FF), 0, 1, 2, 1 + 2 * 234},
        // The last whole frame, where the end of a log cut inside a frame is no frame's start.
        {"Rally with a trailing partial frame", Log(3, 5) + "1111111110101", 0, 0, 2, 109},
        {"Rally ending in a run of ones", Log(3, 5) + "11111", 0, 0, 2, 109},
        {"Test cut 117 characters into its fourth frame", Log(4, 25).substr(0, 1 + 3 * 234 + 117), 0, 1, 2, 1 + 2 * 234},
        {"Test one character short", Log(4, 25).substr(0, 4 * 234), 0, 1, 2, 1 + 2 * 234},
        {"Rally whose last frame is 20 characters long", Log(3, 5).insert(130, std::string(20, '0')), 0, 0, 2, 109},
        // (Played, that frame is lost with its sync: the last one shown is the third.)
        {"Rally whose last frame's sync is lost", Log(4, 5).replace(163, 9, std::string(9, '0')), 0, 0, 2, 109},
        {"no leading 0", Log(3, 5).substr(1), 0, 0, 2, 108},
        {"one sync only: the file's end stands for the second", long_run_gap, 0, 1, 1, 510 - 234},
        {"no sync at all", "0" + std::string(8, '1') + "0" + std::string(8, '1') + std::string(300, '0'), -1, -1, 0, 0},
        {"too short for two frames: kind already set", Log(1, 5) + "111111111", -1, 0, 0, 0},
        {"one Test frame", Log(1, 25), -1, 1, 0, 0},
        {"only the leading 0", "0", -1, -1, 0, 0},
        {"carriage returns and line ends are no ones", "0\r\n111111111\r\n" + std::string(600, '0'), 0, 1, 1, 614 - 234},
    };
    for (const Measure_Case& c : cases) {
        Result r = Measure(c.text);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.kind, c.kind) << c.name;
        EXPECT_EQ(r.index, c.index) << c.name;
        EXPECT_EQ(r.offset, c.offset) << c.name;
    }
}

TEST_F(Log_Measure, EmptyOrMissingFileCannotBeMeasured) {
    Result r = Measure("");
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.kind, -1);
    int offset = 5, index = 5, kind = 5;
    EXPECT_EQ(Get_Log_File_Info((dir / "missing.txt").c_str(), &offset, &index, &kind), -1);
    EXPECT_EQ(kind, -1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(offset, 0);
}

TEST_F(Log_Measure, RecordsTheLoggerWroteMeasureAsTheirFrames) {
    std::string path = dir / "written.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    Write_Log_Start(f);
    const uint16_t rally[5] = {0x0FF, 0x0FF, 0x0FF, 0x0FF, 0x0FF}; // every word ends in 1 bits
    for (int i = 0; i < 6; ++i) Write_Log_Frame_Record(f, rally, 5);
    std::fclose(f);
    int offset = 0, index = 0, kind = 0;
    ASSERT_EQ(Get_Log_File_Info(path.c_str(), &offset, &index, &kind), 0);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(offset, 1 + 5 * 54);
}

TEST_F(Log_Measure, TwentyWordTestTableOfTheLoadedModuleSetsTheTestFrameLength) {
    // ECM 1227748 (model index 4) streams 20 Test words: 189 characters a frame.
    ASSERT_EQ(Load_ECM_DLL(4), 0);
    ASSERT_EQ(Test_Frame_Chars, 189);
    Result r = Measure(Log(3, 20));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.index, 2);
    EXPECT_EQ(r.offset, 1 + 2 * 189);
    // Measured with 25-word frames, the last sync that 234 characters follow is the second
    // frame's, one frame length from the start: the file holds fewer than two such frames.
    Test_Frame_Chars = 234;
    r = Measure(Log(3, 20));
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.index, 0);
    EXPECT_EQ(r.offset, 0);
}

// The start of a playback measures a log from its first characters only: a file without a sync
// there is not read through (it is told from one read to its end, which holds no frame), and a
// log is measured as a whole reading measures it.
TEST_F(Log_Measure, APlaybackStartReadsNoFurtherThanItsLimit) {
    const long L = static_cast<long>(LOG_READ_PIECE_BYTES);
    const std::string zeros(3 * L, '0');
    struct Case {
        const char* name;
        std::string text;
        long limit;
        bool as_whole;  // measured as Get_Log_File_Info measures it
        bool no_frames; // otherwise: not measured (-1, kind -1), no_frames false
    };
    const Case cases[] = {
        {"empty", "", L, true, true},
        {"no sync, read to its end", zeros, 4 * L, true, true},
        {"no sync within the limit", zeros, L, false, false},
        {"a Rally log", Log(3, 5), L, true, false},
        {"one sync, the rest beyond the limit", "0" + std::string(9, '1') + zeros, L, true, false},
        {"the first sync beyond the limit", zeros + Log(3, 5), L, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.Write("play.txt", c.text);
        Result whole{};
        whole.status = Get_Log_File_Info(path.c_str(), &whole.offset, &whole.index, &whole.kind);
        Result r{};
        bool no_frames = !c.no_frames;
        r.status = Measure_Log_To_Play(path.c_str(), c.limit, &r.offset, &r.index, &r.kind, &no_frames);
        EXPECT_EQ(no_frames, c.no_frames);
        Result expected = c.as_whole ? whole : Result{-1, 0, 0, -1};
        EXPECT_EQ(r.status, expected.status);
        EXPECT_EQ(r.kind, expected.kind);
        EXPECT_EQ(r.index, expected.index);
        EXPECT_EQ(r.offset, expected.offset);
    }
    bool no_frames = true;
    int offset = 0, index = 0, kind = 0;
    EXPECT_EQ(Measure_Log_To_Play((dir / "missing.txt").c_str(), L, &offset, &index, &kind, &no_frames), -1);
    EXPECT_FALSE(no_frames) << "a file that cannot be read is not said to hold no frames";
}

// ---- The Analyze dump ----

class Analyze_Dump : public ::testing::Test {
protected:
    Temp_Dir dir;
    std::filesystem::path previous = std::filesystem::current_path();
    void SetUp() override { std::filesystem::current_path(dir.path()); }
    void TearDown() override { std::filesystem::current_path(previous); }

    // The dump of `input`; the input read in small pieces, cut at every place of lines and
    // blocks, gives the same dump.
    std::string Dump(const std::string& input) {
        dir.Write("Analyze.txt", input);
        EXPECT_EQ(Write_Today_Analyze_File("Analyze.txt"), 0);
        std::string dump = Read_All(dir / "Today_Analyze.txt");
        for (size_t piece : {1, 2, 8, 9, 10, 233, 234, 235}) {
            int reason = -1;
            EXPECT_EQ(Write_Analyze_Dump("Analyze.txt", "pieces.txt", piece, &reason), 0);
            EXPECT_EQ(reason, UTIL_SUCCESS);
            EXPECT_EQ(Read_All(dir / "pieces.txt"), dump) << "pieces of " << piece;
        }
        return dump;
    }
};

// 26 lines of nine characters from `text` at `from`, each ending "\n", and the block's blank line.
std::string Block_Lines(const std::string& text, size_t from, size_t lines) {
    std::string s;
    for (size_t i = 0; i < lines; ++i) s += text.substr(from + 9 * i, 9) + "\n";
    return s;
}

TEST_F(Analyze_Dump, OneTestFrameIsFirstCharacterBlankLineTwentySixLinesAndBlankLine) {
    std::string log = Log(1, 25);
    ASSERT_EQ(log.size(), 235u);
    std::string dump = Dump(log);
    EXPECT_EQ(dump, "0\n\n" + Block_Lines(log, 1, 26) + "\n");
    EXPECT_EQ(dump.compare(3, 10, "111111111\n"), 0);
}

TEST_F(Analyze_Dump, LastPartialBlockEndsWithTheInput) {
    std::string log = Log(1, 25) + "11111111100000011101";
    std::string expected = "0\n\n" + Block_Lines(log, 1, 26) + "\n" + "111111111\n000000111\n01\n\n";
    EXPECT_EQ(Dump(log), expected);
    EXPECT_EQ(Dump(Log(2, 25)), "0\n\n" + Block_Lines(Log(2, 25), 1, 26) + "\n" + Block_Lines(Log(2, 25), 235, 26) + "\n");
    EXPECT_EQ(Dump("0"), "0\n\n");
    EXPECT_EQ(Dump("0111"), "0\n\n111\n\n");
}

TEST_F(Analyze_Dump, EmptyInputLeavesAnEmptyDumpNotAnEarlierOne) {
    Dump(Log(1, 25));
    EXPECT_EQ(Dump(""), "");
}

// An input that cannot be read leaves the last dump as it was (and so does a dump that cannot
// be written); the dump is replaced only by a whole new one.
TEST_F(Analyze_Dump, AnInputThatCannotBeReadLeavesTheLastDump) {
    const std::string last = Dump(Log(2, 25));
    ASSERT_FALSE(last.empty());
    std::filesystem::remove(dir / "Analyze.txt");
    Fifo_Guard fifo(dir / "pipe.txt");
    std::filesystem::create_directory(dir / "folder.txt");
    struct Case {
        std::string input;
        int status, reason;
    };
    const Case cases[] = {
        {"Analyze.txt", -1, UTIL_ERR_NOT_FOUND},
        {dir / "pipe.txt", -1, UTIL_ERR_NOT_REGULAR},
        {dir / "folder.txt", -1, UTIL_ERR_IS_FOLDER},
    };
    for (const Case& c : cases) {
        int reason = 0;
        EXPECT_EQ(Write_Today_Analyze_File(c.input.c_str(), &reason), c.status) << c.input;
        EXPECT_EQ(reason, c.reason) << c.input;
        EXPECT_EQ(Read_All(dir / "Today_Analyze.txt"), last) << c.input;
    }
    EXPECT_FALSE(fifo.Rescued()) << "the dump waited on a pipe";

    // The dump's folder cannot be written: the input is read, the old dump stays.
    dir.Write("Analyze.txt", Log(1, 25));
    std::filesystem::create_directory(dir / "dumps");
    dir.Write("dumps/Today_Analyze.txt", "an older dump");
    ASSERT_EQ(::chmod((dir / "dumps").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    int reason = 0;
    int status = 0;
    pid_t child = ::fork();
    if (child == 0) {
        // As root every write is allowed: the writer runs as "nobody".
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
        ::_exit(-Write_Analyze_Dump("Analyze.txt", (dir / "dumps/Today_Analyze.txt").c_str(), 4096, &reason));
    }
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod((dir / "dumps").c_str(), 0755);
    EXPECT_EQ(WEXITSTATUS(status), 2) << "-2: the dump cannot be written";
    EXPECT_EQ(Read_All(dir / "dumps/Today_Analyze.txt"), "an older dump");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "dumps"),
                            std::filesystem::directory_iterator()),
              1);
}

// ---- The frame logger ----

class Frame_Logger : public ::testing::Test {
protected:
    Temp_Dir dir;
    std::string path;

    void SetUp() override {
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
        Main_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 11);
        ASSERT_GT(Main_Panel_Handle, 0);
        Frame_Log_Queue_Clear();
        Frame_Logger_Reset();
        Mark_Requested = Mark_Comment_Wanted = Mark_Comment_Entered = 0;
        Comment_Panel_Idle = 1;
        path = dir / "drive.txt";
    }
    void TearDown() override {
        for (auto* stream : {&Log_File_Stream, &Mark_File_Stream})
            if (FILE* f = stream->exchange(nullptr)) std::fclose(f);
        Frame_Log_Queue_Clear();
        Frame_Logger_Reset();
        Mark_Requested = 0;
        Main_Panel_Handle = 0;
        Ui_Set_Panel_Folder("");
        Ui_Reset_For_Tests();
    }

    // A run's log and mark file, opened as the logger's streams.
    static void Open_Run_Files(const std::string& log_path, const std::string& mark_path) {
        FILE* log = nullptr;
        FILE* mark = nullptr;
        ASSERT_EQ(Open_File_For_Write(log_path.c_str(), &log), UTIL_SUCCESS);
        ASSERT_EQ(Open_File_For_Write(mark_path.c_str(), &mark), UTIL_SUCCESS);
        Log_File_Stream = log;
        Mark_File_Stream = mark;
        Log_File_Name = log_path;
    }

    static void Queue(int first, int count, int words = 5) {
        for (int f = first; f < first + count; ++f) {
            uint16_t w[25];
            for (int i = 0; i < words; ++i) w[i] = static_cast<uint16_t>((f * 7 + i) & 0xFF);
            Frame_Log_Queue_Push(w, words);
        }
    }
    static std::string Records(int first, int count, int words = 5) {
        std::string s;
        for (int f = first; f < first + count; ++f) {
            std::vector<uint16_t> w;
            for (int i = 0; i < words; ++i) w.push_back(static_cast<uint16_t>((f * 7 + i) & 0xFF));
            s += Frame(w);
        }
        return s;
    }
    static std::string Message() {
        std::string text;
        GetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, &text);
        return text;
    }
};

TEST_F(Frame_Logger, EveryQueuedFrameInOrderAfterOneZero) {
    Log_File_Stream = std::fopen(path.c_str(), "w");
    ASSERT_NE(Log_File_Stream.load(), nullptr);
    Queue(0, 3);
    EXPECT_EQ(Log_Queued_Frames(), 3);
    EXPECT_EQ(Log_Queued_Frames(), 0);
    Queue(3, 2);
    Queue(5, 1, 25); // a Test frame in between keeps its own length
    EXPECT_EQ(Log_Queued_Frames(), 3);
    EXPECT_EQ(Log_Records_Written(), 6);
    EXPECT_EQ(Read_All(path), "0" + Records(0, 5) + Records(5, 1, 25));

    // The next recording starts its own file with its own "0".
    std::fclose(Log_File_Stream.exchange(nullptr));
    Frame_Logger_Reset();
    std::string second = dir / "second.txt";
    Log_File_Stream = std::fopen(second.c_str(), "w");
    Queue(6, 2);
    Log_Queued_Frames();
    EXPECT_EQ(Read_All(second), "0" + Records(6, 2));
}

// Runs `what` while no file of this process may grow beyond `bytes`: writes then fail as on a
// full disk (the part that fits is taken, the rest refused). False when the limit cannot be set.
bool With_File_Size_Limit(rlim_t bytes, const std::function<void()>& what) {
    struct rlimit old_limit {};
    if (::getrlimit(RLIMIT_FSIZE, &old_limit) != 0) return false;
    struct rlimit small = old_limit;
    small.rlim_cur = bytes;
    auto old_signal = std::signal(SIGXFSZ, SIG_IGN);
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return false;
    what();
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_signal);
    return true;
}

// The disk fills during a recording and is freed again: the records that did not fit are left
// out whole (none cut at the disk's last byte), the log goes on with the next, and a mark
// taken afterwards numbers records written, not frames tried. A log whose "0" did not fit
// gets it before its first record.
TEST_F(Frame_Logger, AFullDiskLeavesWholeRecordsOutAndMarksCountOnlyThoseWritten) {
    std::string marks = dir / "drive.mrk";
    ASSERT_NO_FATAL_FAILURE(Open_Run_Files(path, marks));
    SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, "drive.txt");
    Queue(0, 2);
    Log_Queued_Frames();
    // Room for 45 characters of the next record, as the last page of a full disk gives.
    ASSERT_TRUE(With_File_Size_Limit(1 + 2 * 54 + 45, [] {
        Queue(2, 3);
        EXPECT_EQ(Log_Queued_Frames(), 3);
    }));
    EXPECT_NE(Message().find("Failed to write Log File: " + path + "\n"), std::string::npos) << Message();
    Mark_Requested = 1;
    Queue(5, 2);
    Log_Queued_Frames();
    EXPECT_EQ(Log_Records_Written(), 4);
    EXPECT_EQ(Read_All(path), "0" + Records(0, 2) + Records(5, 2));
    EXPECT_EQ(Read_All(marks), "         Mark Frame :      2\n") << "the third record written";
    std::fclose(Log_File_Stream.exchange(nullptr));
    std::fclose(Mark_File_Stream.exchange(nullptr));

    // Full from the start: not even the "0" fits.
    Frame_Logger_Reset();
    std::string second = dir / "second.txt";
    FILE* log = nullptr;
    ASSERT_EQ(Open_File_For_Write(second.c_str(), &log), UTIL_SUCCESS);
    Log_File_Stream = log;
    ASSERT_TRUE(With_File_Size_Limit(0, [] {
        Queue(0, 2);
        Log_Queued_Frames();
    }));
    Queue(2, 1);
    Log_Queued_Frames();
    EXPECT_EQ(Read_All(second), "0" + Records(2, 1));
    EXPECT_EQ(Log_Records_Written(), 1);
}

// A mark names a record that is in the log. While the disk is full the frame a mark is taken
// at is not written: the mark names the last record the log holds, never the one that did not
// fit. A log that holds no record yet gets the mark at its first record.
TEST_F(Frame_Logger, AMarkWhileTheDiskIsFullNamesARecordInTheLog) {
    std::string marks = dir / "drive.mrk";
    ASSERT_NO_FATAL_FAILURE(Open_Run_Files(path, marks));
    // Room for the "0" and three records only: the next ones are refused.
    ASSERT_TRUE(With_File_Size_Limit(1 + 3 * 54, [] {
        Queue(0, 5);
        Log_Queued_Frames();
        Mark_Requested = 1;
        Queue(5, 2);
        Log_Queued_Frames();
    }));
    EXPECT_EQ(Read_All(path), "0" + Records(0, 3));
    EXPECT_EQ(Read_All(marks), "         Mark Frame :      2\n") << "the last record in the log";
    std::fclose(Log_File_Stream.exchange(nullptr));
    std::fclose(Mark_File_Stream.exchange(nullptr));

    // Full from the first record (room for the "0" and a mark line): the mark waits for the
    // first record that reaches the log.
    Frame_Logger_Reset();
    std::string second = dir / "second.txt";
    std::string second_marks = dir / "second.mrk";
    ASSERT_NO_FATAL_FAILURE(Open_Run_Files(second, second_marks));
    ASSERT_TRUE(With_File_Size_Limit(40, [&] {
        Mark_Requested = 1;
        Queue(0, 2);
        Log_Queued_Frames();
    }));
    EXPECT_EQ(Read_All(second_marks), "") << "no record to name yet";
    Queue(2, 2);
    Log_Queued_Frames();
    EXPECT_EQ(Read_All(second), "0" + Records(2, 2));
    EXPECT_EQ(Read_All(second_marks), "         Mark Frame :      0\n");
}

TEST_F(Frame_Logger, FramesQueuedAfterTheLogClosedAreDropped) {
    Queue(0, 2);
    EXPECT_EQ(Log_Queued_Frames(), 0);
    EXPECT_EQ(Frame_Log_Queue_Size(), 0u);
}

TEST_F(Frame_Logger, MarkNumbersTheRecordItPrecedes) {
    Log_File_Stream = std::fopen(path.c_str(), "w");
    std::string marks = dir / "drive.mrk";
    Mark_File_Stream = std::fopen(marks.c_str(), "w");
    Queue(0, 4);
    Log_Queued_Frames();
    Mark_Requested = 1;
    Queue(4, 3);
    Log_Queued_Frames();
    // On the disk at once: a crash before the Stop keeps it.
    EXPECT_EQ(Read_All(marks), "         Mark Frame :      4\n");
    std::fclose(Mark_File_Stream.exchange(nullptr));
    EXPECT_EQ(Mark_Requested, 0);
}

TEST_F(Frame_Logger, MarkWriteFailureIsShownOnceOnTheMessageLineLikeTheLogs) {
    FILE* full = std::fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "no /dev/full here";
    Log_File_Stream = std::fopen(path.c_str(), "w");
    Mark_File_Stream = full;
    Mark_File_Name = dir / "drive.mrk";
    SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, "drive.txt");
    Queue(0, 2);
    Mark_Requested = 1;
    Queue(2, 2);
    Log_Queued_Frames();
    std::string shown = Message();
    EXPECT_EQ(shown.rfind("ERROR: ", 0), 0u) << shown;
    EXPECT_NE(shown.find("Log_Queued_Frames() Line "), std::string::npos) << shown;
    EXPECT_NE(shown.find("Failed to write Mark File: " + Mark_File_Name + "\n"), std::string::npos) << shown;
    EXPECT_EQ(Read_All(path), "0" + Records(0, 4)) << "the log goes on";

    SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, "drive.txt");
    Mark_Requested = 1;
    Queue(4, 1);
    Log_Queued_Frames();
    EXPECT_EQ(Message(), "drive.txt") << "shown once per recording";
    std::fclose(Mark_File_Stream.exchange(nullptr));
}

TEST_F(Frame_Logger, WriteFailureIsShownOnceOnTheMessageLine) {
    FILE* full = std::fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "no /dev/full here";
    Log_File_Stream = full;
    SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, "drive.txt");
    Queue(0, 3);
    EXPECT_EQ(Log_Queued_Frames(), 3);
    std::string shown = Message();
    EXPECT_EQ(shown.rfind("ERROR: ", 0), 0u) << shown;
    EXPECT_NE(shown.find("Failed to write Log File: "), std::string::npos) << shown;

    SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, "drive.txt");
    Queue(3, 3);
    Log_Queued_Frames();
    EXPECT_EQ(Message(), "drive.txt") << "the failure is shown once per recording";

    // A new recording on a device that fails again says so again.
    Frame_Logger_Reset();
    Queue(6, 1);
    Log_Queued_Frames();
    EXPECT_NE(Message().find("Failed to write Log File"), std::string::npos);
}

} // namespace
