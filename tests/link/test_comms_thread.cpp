// The link thread over a pseudo-terminal: framing, the hand-over, start and stop, failures.
#include "link_test_support.h"

#include <algorithm>
#include <cstring>

namespace {

const std::vector<uint16_t> kIdleTest = {36, 18, 52, 30, 90, 0, 80, 32, 26, 128, 102, 0, 0,
                                         0,  130, 0, 0, 141, 128, 10, 57, 0, 150, 0, 131};

struct Framing_Case {
    const char* name;
    int ring;            // ALDL mode ring: 0 Rally frames, 1-3 Test frames
    bool force_start_bit_zero;
    std::string stream;  // what the adapter sends after the run started
    std::vector<std::vector<uint16_t>> frames; // frames expected in the log queue
};

std::vector<uint16_t> With(std::vector<uint16_t> words, size_t index, uint16_t value) {
    words[index] = value;
    return words;
}

std::string Noisy(std::string bits) {
    // Every character but "1" is a 0 bit: line ends, letters and NULs among them.
    const char noise[] = {'\n', 'x', '\0', '2'};
    for (size_t i = 0, k = 0; i < bits.size(); ++i)
        if (bits[i] == '0') bits[i] = noise[k++ % sizeof noise];
    return bits;
}

// The frames the link thread has handed to the display so far: every hand-over moves a buffer's
// sequence on by two.
int Frames_Handed_Over() {
    return static_cast<int>((Frame_Buffer_A.sequence.load() + Frame_Buffer_B.sequence.load()) / 2);
}

int Frame_Number_Shown() {
    int n = -1;
    GetControlValue(Main_Panel_Handle, MAIN_FRAME_NUMBER, &n);
    return n;
}

// Ends every stream of a test: no case sends it, so once it is logged the link thread has taken
// all that came before, and with nothing after it no late frame can follow.
const std::vector<uint16_t> kEndTest = With(kIdleTest, 7, 0xEE);
const std::vector<uint16_t> kEndRally = {0x55, 0x55, 0x55, 0x55, 0x55};

std::vector<Framing_Case> Framing_Cases() {
    std::vector<uint16_t> rally = {4, 0, 2, 0, 0x6A};
    std::string early_end; // words 0 and 1, then 0x1FF in place of word 2
    early_end = "111111111" + Word_Bits(7) + Word_Bits(9) + "111111111";
    std::string forced = "111111111" + Word_Bits(7) + Word_Bits(9) + "111111111";
    for (int i = 3; i < 25; ++i) forced += Word_Bits(static_cast<uint16_t>(i));
    std::vector<uint16_t> forced_words = {7, 9, 0xFF};
    for (int i = 3; i < 25; ++i) forced_words.push_back(static_cast<uint16_t>(i));
    std::string after_rally = "010011011" + Word_Bits(1) + Word_Bits(2) + Word_Bits(3) + Word_Bits(4);
    return {
        {"nine ones then a zero is a sync; its zero is word 0's start bit", 1, false, "0" + Frame_Bits(kIdleTest),
         {kIdleTest}},
        {"eight ones then a zero is no sync", 1, false,
         "0" + std::string("11111111") + "0" + Word_Bits(0x12) + Word_Bits(0x12) + Frame_Bits(kIdleTest),
         {kIdleTest}},
        {"more than nine ones still sync", 1, false, "0" + std::string(14, '1') + Frame_Bits(kIdleTest).substr(9),
         {kIdleTest}},
        {"a 0x1FF word ends the frame early", 1, false, "0" + early_end + Frame_Bits(kIdleTest),
         {{7, 9}, kIdleTest}},
        {"forced start bits never end a frame", 1, true, "0" + forced, {forced_words}},
        {"noise characters are 0 bits", 1, false, "0" + Noisy(Frame_Bits(kIdleTest)), {kIdleTest}},
        {"a Rally frame starts at the tenth character without a sync", 0, false,
         "0" + Frame_Bits(rally) + "000000000" + after_rally, {rally, {0x9B, 1, 2, 3, 4}}},
        {"the Rally rule needs a first sync", 0, false, "0" + std::string(30, '0') + Frame_Bits(rally), {rally}},
        // Ten characters after a sync, a run of ones makes a frame start whose first word is
        // 0x1FF: three frames without a word, which are no records.
        {"a Rally frame without a word is not logged", 0, false,
         "0" + Frame_Bits(rally) + std::string(3 * 18, '1') + Frame_Bits(With(rally, 2, 3)),
         {rally, With(rally, 2, 3)}},
        {"frames follow one another", 1, false,
         "0" + Frame_Bits(kIdleTest) + Frame_Bits(With(kIdleTest, 7, 40)) + Frame_Bits(With(kIdleTest, 7, 41)),
         {kIdleTest, With(kIdleTest, 7, 40), With(kIdleTest, 7, 41)}},
    };
}

class Comms_Thread_Test : public Link_Test {
protected:
    // What a run made of a stream: the frames logged, handed over and counted.
    struct Taken {
        std::vector<std::vector<uint16_t>> logged;
        int handed_over = 0;
        int counted = 0;
    };

    // Sends the pieces of a stream of a Recording (each once the link thread has logged the
    // frames the pieces before it make, then after `pause_s`), then the end frame, and returns
    // what the link thread made of it all once it has taken the end frame too (the end frame
    // itself left out of the figures).
    Taken Take(const std::vector<std::string>& pieces, const std::vector<size_t>& frames_before_piece,
               bool rally, double pause_s = 0.0) {
        const std::vector<uint16_t>& end = rally ? kEndRally : kEndTest;
        Taken t;
        const int handed_over_before = Frames_Handed_Over();
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0) {
                size_t want = frames_before_piece[i] > t.logged.size() ? frames_before_piece[i] - t.logged.size() : 0;
                auto more = Logged_Frames(want, 30.0);
                t.logged.insert(t.logged.end(), more.begin(), more.end());
                Delay(pause_s);
            }
            adapter.Send(pieces[i]);
        }
        adapter.Send(Frame_Bits(end));
        Wait_For(
            [&] {
                Logged_Frame f;
                while (Frame_Log_Queue_Pop(&f)) t.logged.emplace_back(f.word, f.word + f.word_count);
                return !t.logged.empty() && t.logged.back() == end;
            },
            30.0);
        EXPECT_EQ(t.logged.empty() ? std::vector<uint16_t>{} : t.logged.back(), end) << "the end frame never came";
        if (!t.logged.empty() && t.logged.back() == end) t.logged.pop_back();
        // The end frame is queued before it is counted and shown; once the counter has passed
        // the frames with words logged and its number shows, it has its last value (a frame
        // counted too many is in it already).
        const int real = static_cast<int>(
            std::count_if(t.logged.begin(), t.logged.end(), [](const auto& f) { return !f.empty(); }));
        Wait_For([&] { return Frame_Counter >= real + 1 && Frame_Number_Shown() == Frame_Counter; }, 30.0);
        t.counted = Frame_Counter - 1;
        t.handed_over = Frames_Handed_Over() - handed_over_before - 1;
        return t;
    }
};

TEST_F(Comms_Thread_Test, FramingOverAPseudoTerminal) {
    Open_And_Start();
    for (const auto& c : Framing_Cases()) {
        SCOPED_TRACE(c.name);
        Force_Start_Bit_Zero = c.force_start_bit_zero ? 1 : 0;
        Start_Run(RUN_MODE_RECORDING, c.ring);
        Taken t = Take({c.stream}, {0}, c.ring == 0);
        EXPECT_EQ(t.logged, c.frames);
        // Each frame logged is a frame shown and counted, and nothing else is.
        EXPECT_EQ(t.handed_over, static_cast<int>(c.frames.size()));
        EXPECT_EQ(t.counted, static_cast<int>(c.frames.size()));
        Stop_Run();
    }
}

TEST_F(Comms_Thread_Test, FirstFrameShowsItsNumberAndElapsedTime) {
    Open_And_Start();
    Start_Run(RUN_MODE_MONITORING, 1);
    adapter.Send("0" + Frame_Bits(kIdleTest));
    ASSERT_TRUE(Wait_For([] { return Frame_Counter == 1; }, 10.0));
    ALDL_Frame* latest = Latest_Frame.load();
    ALDL_Frame_Copy copy{};
    ASSERT_TRUE(Copy_ALDL_Frame(latest, &copy));
    EXPECT_EQ(std::vector<uint16_t>(copy.word, copy.word + copy.word_count), kIdleTest);
    EXPECT_EQ(Latest_Frame_Word_Count, 25);
    EXPECT_EQ(Latest_TPS_Raw, 26);
    ASSERT_TRUE(Wait_For(
        [] {
            int n = 0;
            GetControlValue(Main_Panel_Handle, MAIN_FRAME_NUMBER, &n);
            return n == 1;
        },
        30.0));
    std::string line;
    ASSERT_EQ(GetTextBoxLine(Main_Panel_Handle, MAIN_DATA_BOX, 25, &line), 0);
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "%45sElapsed Time: %17.6lf seconds H:M:S %02i:%02i:%02i  Frame: %10i", "", 1.4625, 0, 0, 1, 1);
    EXPECT_EQ(line, expected);
    EXPECT_EQ(Frame_Log_Queue_Size(), 0u) << "monitoring queues nothing for a log";
    Stop_Run();
}

TEST_F(Comms_Thread_Test, StartTwiceSchedulesOneThreadAndStopWhenStoppedIsHarmless) {
    EXPECT_EQ(Comms_Thread_Stop(), 0) << "not running";
    Open_And_Start();
    int id = Comms_Thread_Function_ID;
    EXPECT_GT(id, 0);
    EXPECT_EQ(Comms_Thread_Start(), 0);
    EXPECT_EQ(Comms_Thread_Function_ID, id);
    EXPECT_EQ(Comms_Thread_Stop(), 0);
    EXPECT_EQ(Comms_Thread_Running, 0);
    EXPECT_EQ(Comms_Thread_Function_ID, 0);
    EXPECT_EQ(Comms_Thread_Stop(), 0);
    ASSERT_EQ(Comms_Thread_Start(), 0);
    EXPECT_GT(Comms_Thread_Function_ID, id) << "a new thread after a full stop";
}

TEST_F(Comms_Thread_Test, StopEndsTheThreadWhileItWaitsOnASilentAdapter) {
    Open_And_Start();
    Start_Run(RUN_MODE_MONITORING, 1);
    Delay(0.3); // the thread now waits for characters that never come
    double start = Timer();
    EXPECT_EQ(Comms_Thread_Stop(), 0);
    EXPECT_LT(Timer() - start, 2.0) << "the read was not cut short";
    EXPECT_EQ(Frame_Counter, 0) << "a silent adapter gives no frames";
    EXPECT_EQ(Latest_Frame.load(), nullptr);
}

TEST_F(Comms_Thread_Test, AHungUpAdapterInventsNoBitsAndLightsTheLinkRed) {
    Open_And_Start();
    Start_Run(RUN_MODE_RECORDING, 1);
    std::string half = "0" + Frame_Bits(kIdleTest);
    adapter.Send(half.substr(0, half.size() / 2));
    Delay(0.3);
    ::close(adapter.master); // unplugged: reads now fail at once
    adapter.master = -1;
    ASSERT_TRUE(Wait_For(
        [] {
            int colour = 0;
            GetControlAttribute(Main_Panel_Handle, MAIN_COM_LED, ATTR_ON_COLOR, &colour);
            return colour == 0xFF0000;
        },
        30.0));
    Delay(0.5);
    EXPECT_EQ(Frame_Counter, 0) << "no frame made of repeated characters";
    EXPECT_EQ(Frame_Log_Queue_Size(), 0u);
    int colour = 0;
    GetControlAttribute(Setup_Panel_Handle, SETUP_COM_LED, ATTR_ON_COLOR, &colour);
    EXPECT_EQ(colour, 0xFF0000);
    double start = Timer();
    EXPECT_EQ(Comms_Thread_Stop(), 0);
    EXPECT_LT(Timer() - start, 2.0);
}

TEST_F(Comms_Thread_Test, RecordingQueuesEveryFrameWhileTheReaderIsBusy) {
    // The display may skip frames; the log must not. Nobody reads Latest_Frame here, as
    // when the user-interface thread is held up by a popup.
    Open_And_Start();
    Start_Run(RUN_MODE_RECORDING, 1);
    std::string stream = "0";
    std::vector<std::vector<uint16_t>> expected;
    for (uint16_t k = 0; k < 40; ++k) {
        expected.push_back(With(kIdleTest, 7, k));
        stream += Frame_Bits(expected.back());
    }
    adapter.Send(stream);
    auto frames = Logged_Frames(expected.size(), 20.0);
    EXPECT_EQ(frames, expected);
    Stop_Run();
}

// A frame without a word is no frame: it is not logged, not counted in the frame number and not
// handed to the display, so the frame number on screen is the record number in the log. Here
// the noise comes more than a Rally frame period after the frame before it, as on a slow noisy
// line, and then as a flood (every 18 characters) as from a fast source; the real frames around
// it all come through.
TEST_F(Comms_Thread_Test, FramesWithoutAWordAreNeitherLoggedCountedNorShown) {
    const std::vector<uint16_t> rally = {4, 0, 2, 0, 0x6A};
    const std::string after_pause = std::string(3 * 18, '1') + Frame_Bits(With(rally, 2, 3));
    const std::string flood = std::string(5000 * 18, '1') + Frame_Bits(With(rally, 2, 4));
    Open_And_Start();
    Start_Run(RUN_MODE_RECORDING, 0);
    Taken t = Take({"0" + Frame_Bits(rally), after_pause, flood}, {0, 1, 2}, true, 0.5);
    const std::vector<std::vector<uint16_t>> frames = {rally, With(rally, 2, 3), With(rally, 2, 4)};
    EXPECT_EQ(t.logged, frames) << "not logged";
    EXPECT_EQ(t.counted, 3) << "not counted";
    EXPECT_EQ(t.handed_over, 3) << "not shown";
    std::string line;
    ASSERT_EQ(GetTextBoxLine(Main_Panel_Handle, MAIN_DATA_BOX, 25, &line), 0);
    EXPECT_NE(line.find("Frame:          4"), std::string::npos) << line << " (the end frame is the fourth)";
    Stop_Run();
}

} // namespace
