// Playback on the link thread over real log files: the deck's commands frame by frame, the end
// of the file with and without looping, a Stop that meets the thread's own end-of-file Stop,
// and damaged logs.
#include "app/deck.h"
#include "app/log_files.h"
#include "app/setup_configuration.h"
#include "app/zanth_aldl_monitor.h"
#include "link/playback.h"
#include "link_test_support.h"

#include <cstdio>
#include <functional>
#include <set>

namespace {

const std::vector<uint16_t> kTestWords = {36, 18, 0, 30, 90, 0, 80, 32, 26, 128, 102, 0, 0,
                                          0,  130, 0, 0, 141, 128, 10, 57, 0, 150, 0, 131};

// Frame k of a fixture carries k in its word 2.
std::string Test_Frame(int k) {
    std::vector<uint16_t> w = kTestWords;
    w[2] = static_cast<uint16_t>(k & 0xFF);
    return Frame_Bits(w);
}
std::string Rally_Frame(int k) { return Frame_Bits({4, 0, static_cast<uint16_t>(k & 0xFF), 0, 0x6A}); }

// A recording: "0", then frames 0 to count - 1.
std::string Log_Text(int count, bool rally) {
    std::string s = "0";
    for (int k = 0; k < count; ++k) s += rally ? Rally_Frame(k) : Test_Frame(k);
    return s;
}

// Deck buttons by control id.
enum {
    SLEW_TO_BEGIN = 2, REWIND = 3, REVIEW = 4, REVERSE = 5, DECREMENT = 6, STOP = 7, SLEW_TO_END = 8,
    FAST_FORWARD = 9, CUE = 10, FORWARD = 11, INCREMENT = 12, PAUSE = 13,
};

uint32_t Publications() { return Frame_Buffer_A.sequence.load() + Frame_Buffer_B.sequence.load(); }

// The index a shown frame carries (word 2), or -1.
int Shown_Frame() {
    ALDL_Frame_Copy copy{};
    if (!Copy_ALDL_Frame(Latest_Frame.load(), &copy) || copy.word_count < 3) return -1;
    return copy.word[2];
}

class Playback_Test : public Link_Test {
protected:
    void SetUp() override {
        Link_Test::SetUp();
        Deck_Panel_Handle = LoadPanel(0, DECK_UIR_FILE, 1);
        ASSERT_GT(Deck_Panel_Handle, 0) << Ui_Last_Error_Detail();
        log_path = std::filesystem::temp_directory_path() / ("playback_test_" + std::to_string(getpid()) + ".txt");
        saved_skip = Playback_Slew_Skip;
        Open_And_Start();
    }
    void TearDown() override {
        if (Current_Run_Mode != RUN_MODE_STOPPED) Stop();
        EXPECT_TRUE(Settle());
        Link_Test::TearDown();
        Deck_Panel_Handle = 0;
        Playback_Slew_Skip = saved_skip;
        Loop_Playback = 0;
        Show_Deck = 1;
        Current_Deck_State = -1;
        Deck_Fast_Step = 0;
        Deck_Paused = 0;
        std::filesystem::remove(log_path);
    }

    // What the Playback button does once the file is chosen: the file opened and measured,
    // the deck shown or not, the run started with Forward pressed.
    void Start_Playback(const std::string& text, bool show_deck) {
        Open_Playback(text, show_deck);
        Begin_Playback();
    }
    void Open_Playback(const std::string& text, bool show_deck) {
        std::FILE* out = std::fopen(log_path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
        Log_File_Name = log_path.string();
        std::FILE* f = std::fopen(log_path.c_str(), "r");
        ASSERT_NE(f, nullptr);
        Log_File_Stream = f;
        int offset = 0, last = 0, kind = -1;
        Get_Log_File_Info(Log_File_Name.c_str(), &offset, &last, &kind);
        Log_File_Last_Frame_Index = last;
        Stream_Frame_Kind = kind;
        Show_Deck = show_deck ? 1 : 0;
        if (show_deck) Loop_Playback = 0;
    }
    static void Begin_Playback() {
        Frame_Counter = 0;
        Stream_Abort = 0;
        Begin_Run(RUN_MODE_PLAYBACK);
        Press(FORWARD);
    }

    static void Press(int control) {
        Zanth_ALDL_Monitor_Deck_Control(Deck_Panel_Handle, control, EVENT_COMMIT, nullptr, 0, 0);
    }
    static void Stop() { Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_STOP, EVENT_COMMIT, nullptr, 0, 0); }

    // Waits until the run has stopped (by whichever Stop), the file is closed, and the link
    // thread has taken a Stopped pass, so the next run starts afresh. The end of the file
    // zeroes Frame_Counter once after its Stop; of two zeroes asked for, one is a Stopped pass.
    static ::testing::AssertionResult Settle() {
        if (!Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED && Log_File_Stream.load() == nullptr; }, 30.0))
            return ::testing::AssertionFailure() << "the run did not stop";
        for (int i = 0; i < 2; ++i) {
            Frame_Counter = -1;
            if (!Wait_For([] { return Frame_Counter == 0; }, 10.0))
                return ::testing::AssertionFailure() << "the link thread took no Stopped pass";
        }
        return ::testing::AssertionSuccess();
    }

    // Waits until the deck has paused on a newly shown frame numbered `counter`, noting every
    // frame number the display showed on the way. The link thread may be late on a busy machine; it is never
    // timed here.
    ::testing::AssertionResult Wait_Paused_At(int counter, uint32_t since, std::set<int>* seen = nullptr) {
        bool ok = Wait_For(
            [&] {
                if (seen) seen->insert(Frame_Number_Display());
                return Publications() != since && Current_Deck_State == DECK_PAUSE && Deck_Paused == 1 &&
                       Frame_Counter == counter && Frame_Number_Display() == counter && Shown_Frame() == counter - 1;
            },
            60.0);
        if (ok) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "expected a pause at frame " << counter << ", have Frame_Counter "
                                             << Frame_Counter << ", shown frame " << Shown_Frame() << ", state "
                                             << Current_Deck_State << ", run mode " << Current_Run_Mode;
    }

    // Deck presses over a log of 20 frames (below).
    void Run_Deck_Table(bool rally);

    static int Frame_Number_Display() {
        int v = -1;
        GetControlValue(Main_Panel_Handle, MAIN_FRAME_NUMBER, &v);
        return v;
    }

    std::filesystem::path log_path;
    int saved_skip = 10;
};

// Deck presses over a log of 20 frames (last index 19, K = 4). Each row starts paused and ends
// paused; moving rows may only pass through the frame numbers they are meant to show.
struct Deck_Row {
    const char* what;
    int button;
    int end_counter;
    std::set<int> may_show; // frame numbers the display may show on the way
};

std::vector<Deck_Row> Deck_Rows() {
    auto every = [](int from, int to, int step) {
        std::set<int> s;
        for (int i = from; step > 0 ? i <= to : i >= to; i += step) s.insert(i);
        return s;
    };
    std::set<int> rewind = every(20, 1, -4);
    rewind.insert(1);
    std::set<int> fast_forward = every(1, 20, 4);
    fast_forward.insert(20);
    return {
        {"slew to begin shows frame 1", SLEW_TO_BEGIN, 1, {1}},
        {"increment steps one frame", INCREMENT, 2, {2}},
        {"increment again", INCREMENT, 3, {3}},
        {"and again", INCREMENT, 4, {4}},
        {"reverse plays backwards to the first frame", REVERSE, 1, {3, 2, 1}},
        {"increment from the first frame", INCREMENT, 2, {2}},
        {"increment once more", INCREMENT, 3, {3}},
        {"decrement steps back one frame", DECREMENT, 2, {2, 3}},
        {"decrement to the first frame", DECREMENT, 1, {1, 2}},
        {"decrement at the first frame stays there", DECREMENT, 1, {1}},
        {"reverse at frame 1 stays there", REVERSE, 1, {1}},
        {"fast forward shows every K-th frame, then the last", FAST_FORWARD, 20, fast_forward},
        {"rewind shows every K-th frame back, then the first", REWIND, 1, rewind},
        {"cue plays on to the last frame", CUE, 20, every(1, 20, 1)},
        {"forward at the last frame shows it again", FORWARD, 20, {20}},
        {"increment at the last frame shows it again", INCREMENT, 20, {20}},
        {"review plays backwards to the first frame", REVIEW, 1, every(20, 1, -1)},
        {"slew to end shows the last frame", SLEW_TO_END, 20, {1, 20}},
        {"decrement from the end", DECREMENT, 19, {19, 20}},
        {"decrement again", DECREMENT, 18, {18, 19}},
        {"fast forward with fewer than K frames left goes to the last", FAST_FORWARD, 20, {18, 20}},
    };
}

void Playback_Test::Run_Deck_Table(bool rally) {
    Playback_Slew_Skip = 4;
    Start_Playback(Log_Text(20, rally), true);
    EXPECT_EQ(Log_File_Last_Frame_Index, 19);
    EXPECT_EQ(Stream_Frame_Kind, rally ? FRAME_KIND_RALLY : FRAME_KIND_TEST);
    int before = 0; // the frame number shown before the press (0: none yet)
    for (const Deck_Row& row : Deck_Rows()) {
        SCOPED_TRACE(row.what);
        uint32_t since = Publications();
        std::set<int> seen;
        Press(row.button);
        ASSERT_TRUE(Wait_Paused_At(row.end_counter, since, &seen));
        for (int c : seen)
            EXPECT_TRUE(c == before || row.may_show.count(c)) << "showed frame " << c;
        before = row.end_counter;
        EXPECT_EQ(Deck_Paused, 1);
        EXPECT_EQ(Deck_Fast_Step, 0);
        std::string pause_image;
        GetControlAttribute(Deck_Panel_Handle, PAUSE, ATTR_IMAGE_FILE, &pause_image);
        EXPECT_EQ(pause_image, Resource_Path("Images/Deck_Pause_Active.bmp"));
        int bold = -1, background = -1;
        GetControlAttribute(Main_Panel_Handle, MAIN_FRAME_NUMBER, ATTR_TEXT_BOLD, &bold);
        GetControlAttribute(Main_Panel_Handle, MAIN_FRAME_NUMBER, ATTR_TEXT_BGCOLOR, &background);
        EXPECT_EQ(bold, 1);
        EXPECT_EQ(background, 0xFFFFFF);
        double percent = -1;
        GetControlValue(Main_Panel_Handle, MAIN_PROGRESS_BAR, &percent);
        EXPECT_DOUBLE_EQ(percent, row.end_counter * 100.0 / 20);
    }
    // The user's Pause resumes a deck that code paused; at the last frame Forward shows it
    // again and pauses.
    uint32_t since = Publications();
    Press(SLEW_TO_END);
    ASSERT_TRUE(Wait_Paused_At(20, since));
    since = Publications();
    Press(PAUSE);
    EXPECT_EQ(Current_Deck_State, DECK_FORWARD);
    ASSERT_TRUE(Wait_Paused_At(20, since));
    // The deck's Stop while paused ends the run (the thread may meet the end of the file
    // first and stop it itself).
    Press(STOP);
    EXPECT_EQ(Current_Deck_State, DECK_STOP);
    EXPECT_TRUE(Settle());
}

TEST_F(Playback_Test, DeckCommandsOverATestLog) { Run_Deck_Table(false); }
TEST_F(Playback_Test, DeckCommandsOverARallyLog) { Run_Deck_Table(true); }

// At real-time pacing a frame takes 1.36 s (Test) or 0.31 s (Rally). A press while one is read
// acts at once: the frame in hand is given up and the deck acts from where it began, so the
// first frame shown after the press is the one the press asks for, not the one in hand.
TEST_F(Playback_Test, DeckPressesActOnTheFrameInHandAtRealTimePacing) {
    const int frames = 30, k = 4;
    struct Row {
        const char* what;
        int button;
        std::function<int(int)> first_shown; // by the index of the frame in hand; -1: none
    };
    const Row rows[] = {
        {"pause holds before the frame in hand", PAUSE, [](int) { return -1; }},
        {"fast forward jumps from the frame in hand", FAST_FORWARD, [&](int c) { return c + k - 1; }},
        {"review goes back from the frame in hand", REVIEW, [](int c) { return c - 2; }},
        {"slew to end goes to the last frame", SLEW_TO_END, [&](int) { return frames - 1; }},
    };
    for (bool rally : {false, true}) {
        SCOPED_TRACE(rally ? "Rally" : "Test");
        Playback_Slew_Skip = k;
        Start_Playback(Log_Text(frames, rally), true);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            int in_hand = 0;
            uint32_t since = 0;
            // Just after a frame is shown at real-time pacing, the next one is in hand. On a busy
            // machine this thread may wake too late, when the frame in hand is in already: the
            // press is then tried again on the next frame.
            for (int attempt = 0;; ++attempt) {
                ASSERT_LT(attempt, 5) << "no press landed while a frame was read";
                if (Current_Deck_State != DECK_FORWARD) Press(FORWARD);
                since = Publications();
                ASSERT_TRUE(
                    Wait_For([&] { return Publications() != since && Frame_Counter == Shown_Frame() + 1; }, 30.0));
                since = Publications();
                in_hand = Frame_Counter;
                if (Deck_Fast_Step != 0 || in_hand != Shown_Frame() + 1) continue;
                Press(row.button);
                if (Publications() == since) break;
            }
            // A press during the pacing of the frame's last character is seen only once the frame
            // is in: the frame is shown and the press acts from the next one, which is then the
            // frame in hand (a busy machine can wake this thread that late). A frame counts as
            // shown once its words are the latest, not when its buffer's writing begins.
            int shown = in_hand - 1;
            auto next_shown = [&] {
                bool ok = Wait_For([&] { return Shown_Frame() != shown; }, 30.0);
                shown = Shown_Frame();
                return ok;
            };
            if (row.first_shown(in_hand) < 0) {
                Delay(rally ? 1.0 : 2.0); // longer than the frame in hand takes
                if (Publications() != since) {
                    ASSERT_TRUE(next_shown());
                    ASSERT_EQ(shown, in_hand) << "another frame than the one in hand came in after the Pause";
                    ++in_hand;
                    since = Publications();
                    Delay(rally ? 1.0 : 2.0);
                }
                EXPECT_EQ(Publications(), since) << "the frame in hand came in after the Pause";
                EXPECT_EQ(Frame_Counter, in_hand);
                Press(PAUSE); // on again: the frame given up is shown first
                ASSERT_TRUE(next_shown());
                EXPECT_EQ(shown, in_hand);
                continue;
            }
            ASSERT_TRUE(next_shown());
            if (shown == in_hand) { // the press came late
                ++in_hand;
                ASSERT_TRUE(next_shown());
            }
            EXPECT_EQ(shown, row.first_shown(in_hand)) << "the frame in hand was " << in_hand;
        }
        Stop();
        ASSERT_TRUE(Settle());
    }
}

// A user's Pause that lands between an Increment and the end of its frame keeps the deck
// paused: the thread's own pause after that frame does not toggle it back to play.
TEST_F(Playback_Test, UserPauseDuringAStepStaysPaused) {
    Start_Playback(Log_Text(6, false), true);
    for (int attempt = 0; attempt < 3; ++attempt) {
        uint32_t since = Publications();
        Press(SLEW_TO_BEGIN);
        ASSERT_TRUE(Wait_Paused_At(1, since));
        since = Publications();
        Press(INCREMENT);
        Deck_Fast_Step = 0; // a frame of 1.36 s: time to press Pause while it is read
        Delay(0.3);         // the thread has left its pause (it looks every 0.065 s)
        if (Publications() != since) continue; // too late: the frame is in already
        Press(PAUSE);
        if (!Wait_For([&] { return Publications() != since; }, 10.0)) continue; // the thread never left its pause
        Delay(0.3);
        EXPECT_EQ(Current_Deck_State, DECK_PAUSE);
        EXPECT_EQ(Deck_Paused, 1);
        EXPECT_EQ(Frame_Counter, 2);
        return;
    }
    GTEST_SKIP() << "the Pause never landed while the frame was read";
}

// Logs of three whole frames, as recorded and as a power cut in the car leaves them: cut inside
// the frame after those, or after its sync (whose ones, read again with the log's leading "0"
// when it starts over, would make a sync of their own).
struct Log_End {
    const char* what;
    std::string text;
};
const Log_End kLogEnds[] = {
    {"a Test log ending with its last frame", Log_Text(3, false)},
    {"a Test log cut inside a frame", Log_Text(3, false) + Test_Frame(3).substr(0, 100)},
    {"a Rally log cut inside a frame", Log_Text(3, true) + Rally_Frame(3).substr(0, 30)},
    {"a Test log cut right after a sync", Log_Text(3, false) + "111111111"},
};

// The deck hidden: the run goes to the end of the file, where it stops with the last whole
// frame on show and its number kept; a frame the end cut off is no frame.
TEST_F(Playback_Test, DeckHiddenEndOfFile) {
    for (const Log_End& c : kLogEnds) {
        SCOPED_TRACE(c.what);
        Start_Playback(c.text, false);
        Press(CUE);
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 60.0));
        EXPECT_EQ(Log_File_Stream.load(), nullptr);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Frame_Number_Display(), 3);
        EXPECT_EQ(Shown_Frame(), 2);
    }
}

// Looping (the deck hidden), the end of the file starts the playback over with frame 0, counted
// as frame 1, whether the log ends with its last frame or inside one.
TEST_F(Playback_Test, LoopingStartsOverWithFrameZero) {
    Loop_Playback = 1;
    for (const Log_End& c : kLogEnds) {
        SCOPED_TRACE(c.what);
        Start_Playback(c.text, false);
        Press(CUE);
        ASSERT_TRUE(Wait_For([] { return Frame_Counter == 3 && Shown_Frame() == 2; }, 60.0));
        // Every frame shown from there to frame 1 of the second round.
        std::set<int> shown;
        bool second_round = Wait_For(
            [&] {
                if (Shown_Frame() >= 0) shown.insert(Shown_Frame());
                return Frame_Counter == 2 && Shown_Frame() == 1;
            },
            60.0);
        EXPECT_TRUE(second_round) << "no second round";
        EXPECT_EQ(shown, (std::set<int>{2, 0, 1})) << "a frame cut off by the end was shown";
        EXPECT_EQ(Current_Run_Mode, RUN_MODE_PLAYBACK);
        Stop();
        EXPECT_EQ(Current_Run_Mode, RUN_MODE_STOPPED);
        ASSERT_TRUE(Settle());
    }
}

// The link thread stops the run at the end of the file while the user presses Stop too: one
// Stop runs, the file is closed once, and the next playback runs normally.
TEST_F(Playback_Test, StopMeetsTheEndOfFileStop) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        Start_Playback(Log_Text(2, false), false);
        Press(CUE);
        ASSERT_TRUE(Wait_For([] { return Frame_Counter == 2; }, 60.0));
        if (round % 2 == 1) {
            ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 30.0));
        }
        Stop(); // at once, or after the thread's own Stop; one of the two runs
        ASSERT_TRUE(Settle());
    }
}

// Damaged logs play on. The seeks to the ends still land on whole frames, measured from the
// file's end and start, whatever lies between; everything else may lose and find the framing.
TEST_F(Playback_Test, DamagedLogsPlayWithoutACrash) {
    std::string garbage = std::string("11111111111111\n") + '\0' + "x2111111111" + std::string(40, '1') + "abc\r\n";
    garbage += std::string("\0\0\xff", 3);
    auto paused_or_stopped = [](uint32_t since) {
        return Wait_For([&] {
            return Current_Run_Mode == RUN_MODE_STOPPED || (Publications() != since && Current_Deck_State == DECK_PAUSE);
        }, 60.0);
    };
    for (bool rally : {false, true}) {
        SCOPED_TRACE(rally ? "Rally" : "Test");
        std::string text = Log_Text(10, rally) + garbage;
        for (int k = 10; k < 20; ++k) text += rally ? Rally_Frame(k) : Test_Frame(k);
        Start_Playback(text, true);
        uint32_t since = Publications();
        Press(SLEW_TO_END);
        EXPECT_TRUE(Wait_For([&] { return Current_Deck_State == DECK_PAUSE && Shown_Frame() == 19; }, 60.0))
            << "the last frame, found from the file's end";
        since = Publications();
        Press(SLEW_TO_BEGIN);
        ASSERT_TRUE(Wait_Paused_At(1, since));
        for (int button : {FAST_FORWARD, REWIND, CUE, REVIEW, FAST_FORWARD, FORWARD}) {
            if (Current_Run_Mode == RUN_MODE_STOPPED) break;
            since = Publications();
            Press(button);
            ASSERT_TRUE(paused_or_stopped(since)) << "button " << button;
        }
        Stop();
        ASSERT_TRUE(Settle());

        // Cut off inside its last frame: Cue ends paused on the last whole frame.
        Start_Playback(Log_Text(10, rally) + (rally ? Rally_Frame(10) : Test_Frame(10)).substr(0, 40), true);
        since = Publications();
        Press(CUE);
        ASSERT_TRUE(Wait_Paused_At(10, since));
        Stop();
        ASSERT_TRUE(Settle());
    }
}

// A played Rally log takes a word with its start bit set as the next frame's sync. Here frame 2
// ends on such a word and the next word has its start bit set too: a frame without a word,
// which is no frame. Stepping through, every frame number shows the frame of that number in
// the log, and the frame after the wordless one, whose sync that one consumed, is not skipped.
TEST_F(Playback_Test, AFrameWithoutAWordIsNoFrameOfThePlayback) {
    const std::string start_bit_word = "100000000";
    std::string text = "0" + Rally_Frame(0) + Rally_Frame(1);
    text += "111111111" + Word_Bits(4) + Word_Bits(0) + Word_Bits(2) + start_bit_word + start_bit_word;
    text += Rally_Frame(3).substr(9); // its words only
    for (int k = 4; k < 20; ++k) text += Rally_Frame(k);
    Start_Playback(text, true);
    ASSERT_EQ(Stream_Frame_Kind, FRAME_KIND_RALLY);
    uint32_t since = Publications();
    Press(SLEW_TO_BEGIN);
    ASSERT_TRUE(Wait_Paused_At(1, since));
    for (int counter = 2; counter <= 6; ++counter) {
        SCOPED_TRACE(counter);
        since = Publications();
        Press(INCREMENT);
        ASSERT_TRUE(Wait_Paused_At(counter, since)); // frame counter - 1 on show
        EXPECT_EQ(Latest_Frame_Word_Count, counter == 3 ? 3 : 5);
    }
    Stop();
    EXPECT_TRUE(Settle());
}

// A frame seek as the link thread takes it up (Playback_Seek): the log is played from its
// start and its frames are counted, but only the frame sought is handed to the display, and the
// deck stays paused on it: the next frame handed over is the one +1 Frame asks for. With the
// deck hidden the seek lands all the same, and the playback then goes on from there at the
// car's pace. Each character is paced to more than 5.8 ms, so from the request to the second
// frame after the landing at least two Test frames' time passes however fast the machine (a
// busy one only adds to it), while a seek that ran on unpaced would take a moment.
TEST_F(Playback_Test, ASeekHandsOverOnlyTheFrameSought) {
    Start_Playback(Log_Text(30, false), true);
    uint32_t since = Publications();
    Press(SLEW_TO_BEGIN);
    ASSERT_TRUE(Wait_Paused_At(1, since));
    for (int target : {20, 4}) {
        SCOPED_TRACE(target);
        since = Publications();
        Playback_Seek.Ask(target);
        ASSERT_TRUE(Wait_For([] { return Playback_Seek.State() == SEEK_NONE; }, 30.0));
        ASSERT_TRUE(Wait_Paused_At(target, since));
        EXPECT_EQ(Publications() - since, 2u) << "frames passed over were handed to the display (2 a frame)";
        Press(INCREMENT);
        ASSERT_TRUE(Wait_Paused_At(target + 1, since + 2));
        EXPECT_EQ(Publications() - since, 4u) << "a frame was handed over while the deck held the frame sought";
    }
    Show_Deck = 0;
    since = Publications();
    double asked_at = Timer();
    Playback_Seek.Ask(10);
    ASSERT_TRUE(Wait_For([&] { return Publications() != since; }, 30.0));
    EXPECT_EQ(Shown_Frame(), 9);
    EXPECT_EQ(Frame_Counter, 10);
    EXPECT_EQ(Playback_Seek.State(), SEEK_NONE);
    ASSERT_TRUE(Wait_For([] { return Shown_Frame() == 11; }, 60.0)) << "the playback did not go on";
    EXPECT_GE(Timer() - asked_at, 2 * 234 * 0.0058) << "the playback went on faster than the car's pace";
    EXPECT_EQ(Current_Run_Mode, RUN_MODE_PLAYBACK);
}

// The frame seek's request between the two threads: a number typed while a seek runs replaces
// it and is taken once that one has landed; only a request nobody took can be withdrawn; and a
// log that ends first lands the seek on the last frame it counted.
TEST(Frame_Seek_Request, AskTakeLandAndWithdraw) {
    Playback_Frame_Seek seek;
    EXPECT_EQ(seek.State(), SEEK_NONE);
    EXPECT_FALSE(seek.Take());
    seek.Ask(20);
    EXPECT_TRUE(seek.Untaken(20));
    EXPECT_TRUE(seek.Asked());
    ASSERT_TRUE(seek.Take());
    EXPECT_EQ(seek.State(), SEEK_TAKEN);
    EXPECT_FALSE(seek.Asked()) << "a seek under way takes no other";
    seek.Withdraw(20);
    EXPECT_EQ(seek.State(), SEEK_TAKEN) << "a request taken cannot be withdrawn";
    EXPECT_TRUE(seek.Passing_Over(18));
    EXPECT_FALSE(seek.Passing_Over(19)) << "frame 20 is the one shown";
    EXPECT_FALSE(seek.Reached(19));
    EXPECT_TRUE(seek.Reached(20));

    seek.Ask(7); // typed while frame 20 is sought
    seek.End();
    EXPECT_TRUE(seek.Untaken(7)) << "the newer request was lost when the older landed";
    ASSERT_TRUE(seek.Take());
    Frame_Start last;
    EXPECT_FALSE(seek.Retarget_To_Last_Counted(&last)) << "no frame counted yet";
    seek.Counted(Frame_Start{1000, true, 4});
    ASSERT_TRUE(seek.Retarget_To_Last_Counted(&last));
    EXPECT_EQ(last.position, 1000);
    EXPECT_TRUE(last.assemble);
    EXPECT_EQ(last.counter, 4);
    EXPECT_FALSE(seek.Passing_Over(4)) << "the frame after the fourth is the one shown";
    EXPECT_TRUE(seek.Reached(5));
    seek.End();
    EXPECT_EQ(seek.State(), SEEK_NONE);
    EXPECT_FALSE(seek.Under_Way());

    seek.Ask(3);
    seek.Withdraw(4);
    EXPECT_TRUE(seek.Untaken(3)) << "another number's withdrawal took this request";
    seek.Withdraw(3);
    EXPECT_EQ(seek.State(), SEEK_NONE);
}

// A playback begun the moment a live run stops, before the link thread has seen that run stop
// (it waits on the silent adapter here; a busy machine can hold it anywhere): the playback does
// not go on in the live run's framing, frame count or frame in hand, but plays the log from its
// first frame, counted 1.
TEST_F(Playback_Test, APlaybackBegunBeforeTheLinkThreadSawTheLastRunStopPlaysFromItsStart) {
    int begun = Runs_Begun;
    Begin_Run(RUN_MODE_MONITORING);
    ASSERT_TRUE(Wait_For([&] { return Runs_Begun > begun; }, 30.0)) << "the link thread began no live run";
    Open_Playback(Log_Text(6, true), true);
    Stream_Abort = 1; // the Stop, and at once the Playback
    Current_Run_Mode = RUN_MODE_STOPPED;
    Begin_Playback();
    EXPECT_TRUE(Wait_For([] { return Frame_Counter == 2 && Shown_Frame() == 1 && Frame_Number_Display() == 2; }, 60.0))
        << "frame counter " << Frame_Counter << ", shown frame " << Shown_Frame() << ", run mode " << Current_Run_Mode;
}

// A slew step below 1 from the setup file neither stalls Fast Forward nor runs it backwards.
TEST_F(Playback_Test, SlewSkipBelowOneStillMovesForward) {
    for (int skip : {0, -5}) {
        SCOPED_TRACE(skip);
        Playback_Slew_Skip = skip;
        Start_Playback(Log_Text(6, false), true);
        uint32_t since = Publications();
        Press(SLEW_TO_BEGIN);
        ASSERT_TRUE(Wait_Paused_At(1, since));
        since = Publications();
        Press(FAST_FORWARD);
        ASSERT_TRUE(Wait_Paused_At(6, since));
        since = Publications();
        Press(REWIND);
        ASSERT_TRUE(Wait_Paused_At(1, since));
        Stop();
        ASSERT_TRUE(Settle());
    }
}

} // namespace
