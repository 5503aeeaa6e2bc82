// Playback in the whole program against the simulator: a recording played back shows the data
// box lines of the live run frame for frame, and the user drives the deck through its buttons.
#include "app/deck.h"
#include "app/features.h"
#include "app/log_files.h"
#include "app/trip_computer.h"
#include "link/playback.h"
#include "program_test_support.h"
#include "test_playback_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

using namespace program_test;

// Rally frames in which every word changes from frame to frame.
std::string Source_Frame(int k) {
    return playback_test::Log_Record({k, k * 7 + 3, k * 13, k * 29 + 1, 0x6A ^ (k & 0x0F)});
}

using Picture = std::vector<std::string>; // the data box's 26 lines

Picture Data_Box() {
    Picture p(26);
    for (int i = 0; i < 26; ++i) GetTextBoxLine(Main_Panel_Handle, MAIN_DATA_BOX, i, &p[i]);
    return p;
}

// The frame number the elapsed-time line (line 25) names, or -1.
int Frame_Of(const Picture& p) {
    size_t at = p[25].rfind("Frame:");
    return at == std::string::npos ? -1 : std::atoi(p[25].c_str() + at + 6);
}

// Every settled picture of the data box seen, by the frame number its elapsed-time line names.
using Pictures = std::map<int, std::vector<Picture>>;

// Notes the data box's pictures of each frame number until `done` has held for a moment (so
// the last frame is drawn too): a picture counts when two looks a moment apart agree and the
// frame counter named the same frame before and after them. False when `limit_s` passed first.
bool Watch_Data_Box(Pictures* pictures, const std::function<bool()>& done, double limit_s) {
    double end = Timer() + limit_s;
    double done_since = -1;
    while (Timer() < end) {
        if (!done()) done_since = -1;
        else if (done_since < 0) done_since = Timer();
        else if (Timer() - done_since > 0.3) return true;
        int counted = Frame_Counter;
        Picture a = Data_Box();
        Delay(0.003);
        if (Data_Box() == a && Frame_Of(a) > 0 && Frame_Of(a) == counted && Frame_Counter == counted) {
            std::vector<Picture>& of_frame = (*pictures)[counted];
            if (of_frame.empty() || of_frame.back() != a) of_frame.push_back(a);
        }
    }
    return false;
}

// The words of record n (counted from 1) of a Rally log's text.
std::vector<int> Record_Words(const std::string& log, int n) {
    std::vector<int> words;
    size_t at = 1 + static_cast<size_t>(n - 1) * 54 + 9;
    for (size_t w = 0; w < 5 && at + w * 9 + 9 <= log.size(); ++w)
        words.push_back(std::stoi(log.substr(at + w * 9, 9), nullptr, 2));
    return words;
}

// True when a data box picture's word lines show these words.
bool Picture_Shows(const Picture& p, const std::vector<int>& words) {
    for (size_t i = 0; i < words.size(); ++i) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " 0x%03X ", words[i]);
        if (p[i].find(hex) == std::string::npos) return false;
    }
    return !words.empty();
}

// For each frame number, the last picture seen that shows that record of the log. The link
// thread writes the elapsed-time line as it counts a frame, just after handing the frame over,
// while the user-interface thread writes the words when it takes the frame up: a look can fall
// between the two (the words of frame n + 1 under the line of frame n, or those of frame n - 1
// before the display has taken frame n up), on a busy machine for longer than the looks take.
// Such a picture shows another record than its number and is passed over; a frame number that
// is not the record number in the log leaves its frames without a picture.
std::map<int, Picture> Pictures_Of_Records(const Pictures& seen, const std::string& log) {
    std::map<int, Picture> of_records;
    for (const auto& [frame, pictures] : seen)
        for (const Picture& p : pictures)
            if (Picture_Shows(p, Record_Words(log, frame))) of_records[frame] = p;
    return of_records;
}

// True once the frame counter has stood still for `still_s` (asked again and again).
std::function<bool()> Still_For(double still_s) {
    auto last = std::make_shared<int>(-1);
    auto since = std::make_shared<double>(Timer());
    return [=] {
        int now = Frame_Counter;
        if (now != *last) {
            *last = now;
            *since = Timer();
        }
        return Timer() - *since >= still_s;
    };
}

int Deck_Visible() {
    int v = -1;
    GetPanelAttribute(Deck_Panel_Handle, ATTR_VISIBLE, &v);
    return v;
}

class Playback_Program_Test : public Program_Test {
protected:
    void SetUp() override {
        Program_Test::SetUp();
        std::string source = "0";
        for (int k = 0; k < 200; ++k) source += Source_Frame(k);
        Start_Log_Simulator(source, 320);
        popups.file = (work / "drive.txt").string();
        Ui_Set_Popup_Provider(&popups);
    }
    void TearDown() override {
        Ui_Set_Popup_Provider(nullptr);
        Program_Test::TearDown();
    }
    playback_test::One_File_Popups popups;
};

TEST_F(Playback_Program_Test, PlayingARecordingShowsTheLiveLinesFrameForFrame) {
    Pictures live_seen, played_seen;
    std::string log;
    int records = 0;
    int paused_at = -1, resumed_to = -1, deck_after_stop = -1, playback_dimmed_after_stop = -1;
    std::string pause_image;
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        Press(Main_Panel_Handle, 15); // Record
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_RECORDING; }, 10.0));
        ASSERT_TRUE(Watch_Data_Box(&live_seen, [] { return Frame_Counter >= 12; }, 60.0));
        ASSERT_TRUE(Stop_Run());
        log = Read_File(work / "drive.txt");
        records = static_cast<int>((log.size() - 1) / 54);

        Press(Main_Panel_Handle, 17); // Playback: the deck shows, Forward at the car's pace
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_PLAYBACK; }, 10.0));
        ASSERT_TRUE(Wait_For([] { return Deck_Visible() == 1; }, 10.0));
        ASSERT_TRUE(Watch_Data_Box(&played_seen, [] { return Frame_Counter >= 3; }, 60.0));
        Press(Deck_Panel_Handle, 13); // Pause
        ASSERT_TRUE(Wait_For([] { return Current_Deck_State == DECK_PAUSE; }, 10.0));
        // The press sets the state, then the images.
        Wait_For(
            [&] {
                GetControlAttribute(Deck_Panel_Handle, 13, ATTR_IMAGE_FILE, &pause_image);
                return pause_image == Resource_Path("Images/Deck_Pause_Active.bmp");
            },
            5.0);
        // The deck holds at once (frames come every 0.31 s); the frame in hand is given up and
        // comes first when the playback goes on.
        if (Watch_Data_Box(&played_seen, Still_For(1.5), 30.0)) paused_at = Frame_Counter;
        Press(Deck_Panel_Handle, 13); // Pause again: on with Forward
        ASSERT_TRUE(Wait_For([] { return Current_Deck_State == DECK_FORWARD; }, 10.0));
        // Forward plays to the last frame, shows it and pauses there.
        Watch_Data_Box(&played_seen, [&] { return Deck_Paused == 1 && Frame_Counter == records; }, 120.0);
        resumed_to = Frame_Counter;
        Press(Deck_Panel_Handle, 7); // the deck's Stop
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 30.0));
        ASSERT_TRUE(Wait_For([] { return Dimmed(17) == 0; }, 30.0));
        deck_after_stop = Deck_Visible();
        playback_dimmed_after_stop = Dimmed(17);
        Exit();
    });
    EXPECT_EQ(status, 0);
    ASSERT_GE(records, 10);
    EXPECT_GE(paused_at, 3) << "the deck did not hold while paused";
    EXPECT_EQ(pause_image, Resource_Path("Images/Deck_Pause_Active.bmp"));
    EXPECT_EQ(resumed_to, records);
    EXPECT_EQ(deck_after_stop, 0);
    EXPECT_EQ(playback_dimmed_after_stop, 0);
    // Every frame of the recording was shown under its record's number, with the lines the live
    // run showed for it. Deltas are taken from the frame shown before: frame 1's from whatever
    // was shown before the run, which differs, and a frame the display passed over (it may, on a
    // busy machine) changes the next one's; so a frame is compared where both runs showed the
    // one before it. A live frame number that was not the record number in the log would leave
    // nothing to compare.
    const std::map<int, Picture> live = Pictures_Of_Records(live_seen, log);
    const std::map<int, Picture> played = Pictures_Of_Records(played_seen, log);
    std::string seen;
    for (const auto& [frame, picture] : played) seen += " " + std::to_string(frame);
    for (int frame = 1; frame <= records; ++frame)
        EXPECT_TRUE(played.count(frame)) << "frame " << frame << " not seen; seen:" << seen << "; paused at " << paused_at;
    int compared = 0;
    for (const auto& [frame, picture] : played) {
        auto it = live.find(frame);
        if (frame == 1 || it == live.end() || !live.count(frame - 1) || !played.count(frame - 1)) continue;
        EXPECT_EQ(picture, it->second) << "frame " << frame;
        ++compared;
    }
    EXPECT_GE(compared, records / 2);
}

// True when the data box's word lines show these words.
bool Data_Box_Shows(const std::vector<int>& words) { return Picture_Shows(Data_Box(), words); }

TEST_F(Playback_Program_Test, TheFrameNumberSeeksAPausedPlaybackAndStaysPausedShowingThatFrame) {
    struct Seek {
        int asked;             // typed in the frame number
        int frame = -1;        // the frame counted once the seek has settled
        int state = -1;        // the deck's state then
        bool shown = false;    // the data box shows that frame's words
    };
    int records = 0;
    std::vector<Seek> seeks;
    int last_after = -1;
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        Press(Main_Panel_Handle, 15); // Record
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_RECORDING; }, 10.0));
        ASSERT_TRUE(Wait_For([] { return Frame_Counter >= 12; }, 60.0));
        ASSERT_TRUE(Stop_Run());
        std::string log = Read_File(work / "drive.txt");
        records = static_cast<int>((log.size() - 1) / 54);
        // A frame in the middle, one before it, and beyond the end: the last frame, where the
        // link thread pauses by itself; the seek's own pause must not set the playback going
        // again. Each seek plays frame 1 and then the frame sought: the display must show the
        // latter, whichever of the two frame buffers it came in.
        seeks = {{6}, {3}, {8}, {records + 50}};

        Press(Main_Panel_Handle, 17); // Playback
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_PLAYBACK && Frame_Counter >= 2; }, 30.0));
        Press(Deck_Panel_Handle, 13); // Pause
        ASSERT_TRUE(Wait_For([] { return Current_Deck_State == DECK_PAUSE; }, 10.0));
        ASSERT_TRUE(Wait_For(Still_For(1.0), 30.0));

        for (Seek& seek : seeks) {
            int expected = std::min(seek.asked, records);
            Ui_User_Set_Value(Main_Panel_Handle, MAIN_FRAME_NUMBER, seek.asked);
            Wait_For([&] { return Frame_Counter == expected && Current_Deck_State == DECK_PAUSE; }, 60.0);
            Wait_For(Still_For(1.5), 30.0);
            seek.frame = Frame_Counter;
            seek.state = Current_Deck_State;
            seek.shown = Wait_For([&] { return Data_Box_Shows(Record_Words(log, expected)); }, 10.0);
        }
        Delay(1.0);
        last_after = Current_Run_Mode == RUN_MODE_PLAYBACK ? Frame_Counter.load() : -2;
        Press(Main_Panel_Handle, 13); // Stop
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 30.0));
        Exit();
    });
    EXPECT_EQ(status, 0);
    ASSERT_GE(records, 10);
    for (const Seek& seek : seeks) {
        SCOPED_TRACE("frame number " + std::to_string(seek.asked));
        EXPECT_EQ(seek.frame, std::min(seek.asked, records));
        EXPECT_EQ(seek.state, DECK_PAUSE);
        EXPECT_TRUE(seek.shown) << "the data box does not show the frame sought";
    }
    EXPECT_EQ(last_after, records) << "the playback left its last frame or stopped";
}

// Chooses one file; the alternate exit's question (a right click on the data box) stays open
// until `Release` says its answer, No, may go.
class Held_Question_Popups : public playback_test::One_File_Popups {
public:
    std::atomic<int> asked{0};
    std::function<bool(int)> release; // by the number of the question, from 1
    int Confirm(const std::string& title, const std::string&) override {
        int n = ++asked;
        if (title.find("Alt Exit") == std::string::npos) return 1;
        Wait_For([&] { return release(n); }, 30.0);
        return 0;
    }
};

// A playback that begins in the same event pass as a question the user opened at once: the
// question holds the user-interface thread while the link thread plays the log's first frame
// (unpaced) and counts it. When the question is answered, frame n still shows record n of the
// log: the pass that served the press does not take the first frame's count back as the Stopped
// pass it began as.
TEST_F(Playback_Program_Test, APlaybackBegunWhileAQuestionIsOpenCountsFromItsFirstFrame) {
    std::string log = "0";
    for (int k = 0; k < 6; ++k) log += Source_Frame(k);
    std::ofstream(work / "short.txt") << log;
    Held_Question_Popups held;
    held.file = (work / "short.txt").string();
    std::atomic<bool> queued{false};
    // The first question holds the thread until the Playback press and a second question are
    // queued behind it; the second is open until the playback has counted its first frame.
    held.release = [&](int n) {
        return n == 1 ? queued.load() : Current_Run_Mode == RUN_MODE_PLAYBACK && Frame_Counter >= 1;
    };
    Ui_Set_Popup_Provider(&held);
    struct Shown {
        int counter = -1, elapsed_frame = -1;
        bool record_shown = false;
    };
    Shown paused;
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        ASSERT_EQ(Ui_User_Mouse_Press(Main_Panel_Handle, MAIN_DATA_BOX, MOUSE_RIGHT, false), UI_OK);
        ASSERT_TRUE(Wait_For([&] { return held.asked == 1; }, 30.0));
        ASSERT_EQ(Ui_User_Press_Button(Main_Panel_Handle, 17), UI_OK); // Playback
        ASSERT_EQ(Ui_User_Mouse_Press(Main_Panel_Handle, MAIN_DATA_BOX, MOUSE_RIGHT, false), UI_OK);
        queued = true;
        ASSERT_TRUE(Wait_For([&] { return held.asked == 2; }, 30.0));
        // On for a few frames at the car's pace, then paused: the frame shown stays.
        ASSERT_TRUE(Wait_For([] { return Frame_Counter >= 3; }, 60.0));
        Press(Deck_Panel_Handle, 13); // Pause
        ASSERT_TRUE(Wait_For([] { return Current_Deck_State == DECK_PAUSE; }, 10.0));
        ASSERT_TRUE(Wait_For(Still_For(1.0), 30.0));
        paused.record_shown = Wait_For([&] { return Data_Box_Shows(Record_Words(log, Frame_Counter)); }, 10.0);
        paused.counter = Frame_Counter;
        paused.elapsed_frame = Frame_Of(Data_Box());
        Press(Main_Panel_Handle, 13); // Stop
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 30.0));
        Exit();
    });
    EXPECT_EQ(status, 0);
    EXPECT_GE(paused.counter, 3);
    EXPECT_EQ(paused.elapsed_frame, paused.counter);
    EXPECT_TRUE(paused.record_shown) << "frame " << paused.counter << " shows another record than record "
                                     << paused.counter << " of the log";
}

// Test (ALDL mode) frames of 25 words; frame k carries k in word 2. (Word 24 ends in no run
// of seven ones, so a frame cut short never reads the next sync as a word of its own.)
std::string Marked_Test_Frame(int k) {
    return playback_test::Log_Record({0x24, 0x12, k & 0xFF, 0x1E, 0x5A, 0x00, 0x50, 0x20, 0x1A, 0x80, 0x66, 0x00, 0x00,
                                      0x00, 0x82, 0x00, 0x00, 0x8D, 0x80, 0x0A, 0x39, 0x00, 0x96, 0x00, 0x83});
}

// The frames of a Test log, before any damage.
std::vector<std::string> Marked_Test_Frames(int count) {
    std::vector<std::string> frames;
    for (int k = 0; k < count; ++k) frames.push_back(Marked_Test_Frame(k));
    return frames;
}

// Rally (Normal mode) frames of 5 words, marked the same way.
std::vector<std::string> Marked_Rally_Frames(int count) {
    std::vector<std::string> frames;
    for (int k = 0; k < count; ++k) frames.push_back(Counted_Rally_Record(k));
    return frames;
}

std::string Log_Of(const std::vector<std::string>& frames) {
    std::string text = "0";
    for (const std::string& f : frames) text += f;
    return text;
}

// Damage done to a frame: characters cut from its middle or put into it, its sync lost.
std::string Cut(std::string frame, size_t at, size_t n) { return frame.erase(at, n); }
std::string Put(std::string frame, size_t at, const std::string& more) { return frame.insert(at, more); }
std::string Without_Sync(std::string frame) { return frame.replace(0, 9, std::string(9, '0')); }

// Noise that holds a sync of its own: a frame is read out of it, and it ends before the next
// frame's sync.
std::string Noise_With_A_Sync() {
    std::string noise = "1111111111110";
    for (int i = 0; i < 60; ++i) noise += "0110";
    return noise;
}

// The marker of the frame the data box shows (word 2), or -1.
int Shown_Marker() {
    std::string line;
    GetTextBoxLine(Main_Panel_Handle, MAIN_DATA_BOX, 2, &line);
    size_t at = line.find(" 0x");
    return at == std::string::npos ? -1 : static_cast<int>(std::strtol(line.c_str() + at + 3, nullptr, 16));
}

int Frame_Number_Shown() {
    int v = -1;
    GetControlValue(Main_Panel_Handle, MAIN_FRAME_NUMBER, &v);
    return v;
}

// The frame number looks paused (bold on white) and no seek is under way.
bool Frame_Number_Looks_Paused() {
    int bold = -1, background = -1;
    GetControlAttribute(Main_Panel_Handle, MAIN_FRAME_NUMBER, ATTR_TEXT_BOLD, &bold);
    GetControlAttribute(Main_Panel_Handle, MAIN_FRAME_NUMBER, ATTR_TEXT_BGCOLOR, &background);
    return bold == 1 && background == 0xFFFFFF;
}

// The markers in the order the playback counts the frames: n to m, one a frame.
std::vector<int> Markers(int n, int m) {
    std::vector<int> v;
    for (int k = n; k <= m; ++k) v.push_back(k);
    return v;
}
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The frame read out of Noise_With_A_Sync: its word 2 takes the bits "110011001" of the noise.
constexpr int NOISE_FRAME = 0x199;

// A paused playback: the frame number typed, Enter. The seek lands on the frame typed as the
// playback counts frames (a damaged frame may swallow the next one's sync, a lost sync loses
// its frame, noise may hold a frame of its own), shows it and stays paused; past the last
// frame it lands on the last. Targets lie before, at and after the damage, in one session per
// log, one after the other.
TEST_F(Playback_Program_Test, TheFrameNumberSeekCountsFramesAsThePlaybackDoesInDamagedLogs) {
    struct Damaged_Log {
        const char* what;
        std::string text;
        std::vector<int> counted; // the markers, frame by frame, as the playback counts them
        std::vector<int> typed;
    };
    std::vector<Damaged_Log> logs;
    {
        logs.push_back({"clean", Log_Of(Marked_Test_Frames(30)), Markers(0, 29),
                        {19, 3, 19, 40, 12, 1, 29, 30, 8, 0, 25}});
        // A run's start reads up to the log's first "0": here the start bit of frame 0's first
        // word, so the first frame played is frame 1.
        logs.push_back({"cut before its first sync", Log_Of(Marked_Test_Frames(30)).substr(1), Markers(1, 29), {1, 5}});
        auto f = Marked_Test_Frames(30);
        f[10] = Cut(f[10], 100, 20); // it runs into frame 11 and takes its sync
        logs.push_back({"a short frame", Log_Of(f), Markers(0, 10) + Markers(12, 29), {12, 8, 20, 11, 29, 30, 2}});
        f = Marked_Test_Frames(30);
        f[10] = Put(f[10], 100, "01001000100101000010");
        logs.push_back({"a long frame", Log_Of(f), Markers(0, 29), {12, 8, 20, 11, 30}});
        f = Marked_Test_Frames(30);
        f[10] = Without_Sync(f[10]);
        logs.push_back({"a lost sync", Log_Of(f), Markers(0, 9) + Markers(11, 29), {12, 10, 11, 20, 29, 30}});
        f = Marked_Test_Frames(30);
        f[10] += Noise_With_A_Sync();
        logs.push_back({"noise between frames", Log_Of(f), Markers(0, 10) + std::vector<int>{NOISE_FRAME} + Markers(11, 29),
                        {13, 8, 11, 12, 20, 31}});
        f = Marked_Test_Frames(45);
        f[5] = Cut(f[5], 100, 20);
        f[15] += Noise_With_A_Sync();
        f[25] = Without_Sync(f[25]);
        f[35] = Put(f[35], 100, "01001000100101000010");
        logs.push_back({"several kinds of damage", Log_Of(f),
                        Markers(0, 5) + Markers(7, 15) + std::vector<int>{NOISE_FRAME} + Markers(16, 24) + Markers(26, 44),
                        {40, 3, 20, 8, 44, 46}});
        // A Rally frame a word short reads the next sync as its last word and ends there; the
        // next frame follows at once, its sync consumed.
        f = Marked_Rally_Frames(30);
        f[10] = Cut(f[10], 36, 9);
        f[20] = Without_Sync(f[20]);
        logs.push_back({"a Rally log, a frame a word short and a lost sync", Log_Of(f), Markers(0, 19) + Markers(21, 29),
                        {12, 9, 11, 21, 20, 29, 30}});
        // A played Rally log takes a word with its start bit set as a sync: frame 2 ends on one
        // after three words, and the next such word makes a frame without a word, which is no
        // frame; frame 3 follows, its sync consumed.
        f = Marked_Rally_Frames(30);
        f[2] = playback_test::Log_Record({4, 0, 2}) + "100000000" + "100000000";
        f[3] = f[3].substr(9);
        logs.push_back({"a Rally log with a frame without a word", Log_Of(f), Markers(0, 29), {4, 3, 5, 25, 30}});
    }
    struct Landing {
        std::string where;
        int typed = 0, frame = 0, marker = 0; // the frame the seek must land on, and its marker
        bool settled = false;
        int counter = -1, shown_number = -1, shown_marker = -2, state = -1, graph = -1;
    };
    std::vector<Landing> landings;
    int status = Run(
        [&] {
            ASSERT_TRUE(Wait_Started());
            for (size_t i = 0; i < logs.size(); ++i) {
                const Damaged_Log& log = logs[i];
                std::string path = (work / ("damaged" + std::to_string(i) + ".txt")).string();
                std::ofstream(path, std::ios::binary) << log.text;
                popups.file = path;
                Press(Main_Panel_Handle, 17); // Playback: Forward at the car's pace
                ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_PLAYBACK && Frame_Counter >= 1; }, 30.0))
                    << log.what;
                Press(Deck_Panel_Handle, 13); // Pause
                ASSERT_TRUE(Wait_For([] { return Current_Deck_State == DECK_PAUSE; }, 10.0));
                ASSERT_TRUE(Wait_For(Still_For(1.0), 30.0));
                // The last frame a seek reaches: the last the playback counts, and no later
                // than the file's length in whole frames.
                int last = std::min<int>(static_cast<int>(log.counted.size()), Log_File_Last_Frame_Index + 1);
                for (int typed : log.typed) {
                    Landing l;
                    l.where = std::string(log.what) + ", typed " + std::to_string(typed);
                    l.typed = typed;
                    l.frame = std::clamp(typed, 1, last);
                    l.marker = log.counted[l.frame - 1];
                    Ui_User_Set_Value(Main_Panel_Handle, MAIN_FRAME_NUMBER, typed);
                    l.settled = Wait_For(
                        [&] {
                            return Current_Deck_State == DECK_PAUSE && Frame_Counter == l.frame &&
                                   Frame_Number_Shown() == l.frame && Frame_Number_Looks_Paused() &&
                                   Shown_Marker() == l.marker;
                        },
                        20.0);
                    Wait_For(Still_For(0.5), 10.0);
                    l.counter = Frame_Counter;
                    l.shown_number = Frame_Number_Shown();
                    l.shown_marker = Shown_Marker();
                    l.state = Current_Deck_State;
                    l.graph = Feature_Graph;
                    landings.push_back(l);
                }
                ASSERT_TRUE(Stop_Run());
                Wait_For(Still_For(0.3), 10.0);
            }
            Exit();
        },
        900.0);
    EXPECT_EQ(status, 0);
    for (const Landing& l : landings) {
        SCOPED_TRACE(l.where);
        EXPECT_TRUE(l.settled) << "frame counter " << l.counter << ", frame number " << l.shown_number
                               << ", marker shown " << l.shown_marker << ", deck state " << l.state;
        EXPECT_EQ(l.counter, l.frame);
        EXPECT_EQ(l.shown_number, l.frame);
        EXPECT_EQ(l.shown_marker, l.marker);
        EXPECT_EQ(l.state, DECK_PAUSE);
        EXPECT_EQ(l.graph, 0) << "the live graph stays on across a jump";
    }
}

// After a seek, Forward plays on at the car's pace and ends paused on the log's last frame,
// shown with the progress at 100 %. Each character is paced to more than 5.8 ms, so a Test
// frame takes at least 1.357 s however fast the machine: the time from the press to the last
// frame has a lower bound that holds anywhere (a busy machine only adds to it), and fast
// pacing (about 0.24 s a frame) falls far below it.
TEST_F(Playback_Program_Test, AfterASeekForwardKeepsRealTimePacingAndShowsTheLastFrame) {
    struct Log {
        const char* what;
        std::string text;
        std::vector<int> counted;
    };
    auto short_frame = Marked_Test_Frames(14);
    short_frame[5] = Cut(short_frame[5], 100, 20);
    const std::vector<Log> logs = {
        {"clean", Log_Of(Marked_Test_Frames(14)), Markers(0, 13)},
        {"a short frame", Log_Of(short_frame), Markers(0, 5) + Markers(7, 13)},
    };
    constexpr int FRAMES_AFTER_SEEK = 3;
    struct Seen {
        bool landed = false, ended = false, fast = false;
        double seconds = 0;
        std::set<int> numbers; // frame numbers shown on the way
        int counter = -1, marker = -2, state = -1;
        double percent = -1;
    };
    std::vector<Seen> seen(logs.size());
    int status = Run(
        [&] {
            ASSERT_TRUE(Wait_Started());
            for (size_t i = 0; i < logs.size(); ++i) {
                const Log& log = logs[i];
                Seen& s = seen[i];
                int last = static_cast<int>(log.counted.size());
                std::string path = (work / ("paced" + std::to_string(i) + ".txt")).string();
                std::ofstream(path, std::ios::binary) << log.text;
                popups.file = path;
                Press(Main_Panel_Handle, 17); // Playback
                ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_PLAYBACK && Frame_Counter >= 1; }, 30.0));
                Press(Deck_Panel_Handle, 13); // Pause
                ASSERT_TRUE(Wait_For([] { return Current_Deck_State == DECK_PAUSE; }, 10.0));
                ASSERT_TRUE(Wait_For(Still_For(1.0), 30.0));
                int target = last - FRAMES_AFTER_SEEK;
                Ui_User_Set_Value(Main_Panel_Handle, MAIN_FRAME_NUMBER, target);
                s.landed = Wait_For(
                    [&] {
                        return Current_Deck_State == DECK_PAUSE && Frame_Counter == target && Frame_Number_Looks_Paused() &&
                               Shown_Marker() == log.counted[target - 1];
                    },
                    20.0);
                ASSERT_TRUE(Wait_For(Still_For(0.5), 10.0));
                double start = Timer();
                Press_Now(Deck_Panel_Handle, 11); // Forward
                s.ended = Wait_For(
                    [&] {
                        s.numbers.insert(Frame_Counter);
                        if (Current_Deck_State == DECK_FORWARD && Deck_Fast_Step != 0) s.fast = true;
                        return Current_Deck_State == DECK_PAUSE && Frame_Counter == last &&
                               Shown_Marker() == log.counted[last - 1];
                    },
                    60.0);
                s.seconds = Timer() - start;
                Wait_For(Still_For(1.0), 10.0);
                s.counter = Frame_Counter;
                s.marker = Shown_Marker();
                s.state = Current_Deck_State;
                GetControlValue(Main_Panel_Handle, MAIN_PROGRESS_BAR, &s.percent);
                ASSERT_TRUE(Stop_Run());
                Wait_For(Still_For(0.3), 10.0);
            }
            Exit();
        },
        300.0);
    EXPECT_EQ(status, 0);
    for (size_t i = 0; i < logs.size(); ++i) {
        SCOPED_TRACE(logs[i].what);
        const Seen& s = seen[i];
        int last = static_cast<int>(logs[i].counted.size());
        EXPECT_TRUE(s.landed) << "the seek did not land";
        EXPECT_TRUE(s.ended) << "Forward did not end paused on the last frame";
        EXPECT_FALSE(s.fast) << "Forward ran with fast pacing";
        EXPECT_GE(s.seconds, FRAMES_AFTER_SEEK * 234 * 0.0058) << "faster than the car's pace";
        std::set<int> every;
        for (int n = last - FRAMES_AFTER_SEEK; n <= last; ++n) every.insert(n);
        EXPECT_EQ(s.numbers, every) << "a frame was skipped or shown out of turn";
        EXPECT_EQ(s.counter, last);
        EXPECT_EQ(s.marker, logs[i].counted[last - 1]);
        EXPECT_EQ(s.state, DECK_PAUSE);
        EXPECT_DOUBLE_EQ(s.percent, 100.0);
    }
}

uint32_t Publications() { return Frame_Buffer_A.sequence.load() + Frame_Buffer_B.sequence.load(); }

// A log cut inside its last frame (a power cut in the car leaves one) ends as a clean log ends:
// Forward plays on to the last whole frame and pauses there, +1 Frame steps to it frame by frame
// and, pressed there, shows it again; the frame number, the elapsed-time line and the progress
// say which frame is shown, and the playback goes on (no message, no Stop).
TEST_F(Playback_Program_Test, ACutLogEndsOnItsLastWholeFrameAsACleanLogDoes) {
    struct Log {
        const char* what;
        std::string text;
        int last; // the number of its last whole frame, which carries the marker last - 1
    };
    const std::string test_log = Log_Of(Marked_Test_Frames(93));
    const std::string rally_log = Log_Of(Marked_Rally_Frames(40));
    const std::vector<Log> logs = {
        {"a clean Test log", test_log, 93},
        {"a Test log cut 117 characters into its last frame", test_log.substr(0, 1 + 92 * 234 + 117), 92},
        {"a Test log one character short", test_log.substr(0, test_log.size() - 1), 92},
        {"a Rally log cut inside its last frame", rally_log.substr(0, 1 + 39 * 54 + 30), 39},
    };
    struct Step {
        std::string what, path;
        int expected = 0, last = 0;
        bool settled = false;
        int counter = -1, number = -1, elapsed_frame = -1, marker = -2, state = -1, mode = -1;
        double percent = -1;
        std::string message;
    };
    std::vector<Step> steps;
    int status = Run(
        [&] {
            ASSERT_TRUE(Wait_Started());
            for (size_t i = 0; i < logs.size(); ++i) {
                const Log& log = logs[i];
                const std::string path = (work / ("cut" + std::to_string(i) + ".txt")).string();
                std::ofstream(path, std::ios::binary) << log.text;
                popups.file = path;
                Press(Main_Panel_Handle, 17); // Playback
                ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_PLAYBACK && Frame_Counter >= 1; }, 30.0));
                Press(Deck_Panel_Handle, 13); // Pause
                ASSERT_TRUE(Wait_For([] { return Current_Deck_State == DECK_PAUSE; }, 10.0));
                ASSERT_TRUE(Wait_For(Still_For(1.0), 30.0));
                // Waits for the deck to pause on frame `n`, newly shown, and notes what is on show;
                // false when it did not (the log's later steps are then left out).
                auto pause_on = [&](const std::string& what, int n, uint32_t since) {
                    Step s;
                    s.what = std::string(log.what) + ": " + what;
                    s.path = path;
                    s.expected = n;
                    s.last = log.last;
                    s.settled = Wait_For(
                        [&] {
                            return Publications() != since && Current_Deck_State == DECK_PAUSE && Frame_Counter == n &&
                                   Frame_Number_Shown() == n && Frame_Number_Looks_Paused() &&
                                   Shown_Marker() == n - 1 && Frame_Of(Data_Box()) == n;
                        },
                        60.0);
                    Wait_For(Still_For(0.5), 10.0);
                    s.counter = Frame_Counter;
                    s.number = Frame_Number_Shown();
                    s.elapsed_frame = Frame_Of(Data_Box());
                    s.marker = Shown_Marker();
                    s.state = Current_Deck_State;
                    s.mode = Current_Run_Mode;
                    GetControlValue(Main_Panel_Handle, MAIN_PROGRESS_BAR, &s.percent);
                    s.message = Message_Line();
                    steps.push_back(s);
                    return s.settled;
                };
                auto seek = [&](int n) {
                    uint32_t since = Publications();
                    Ui_User_Set_Value(Main_Panel_Handle, MAIN_FRAME_NUMBER, n);
                    return pause_on("frame number " + std::to_string(n), n, since);
                };
                auto press = [&](int control, const std::string& what, int n) {
                    uint32_t since = Publications();
                    Press_Now(Deck_Panel_Handle, control);
                    return pause_on(what, n, since);
                };
                [&] {
                    if (!seek(log.last - 4)) return;
                    // Forward, at the car's pace.
                    if (!press(11, "Forward from " + std::to_string(log.last - 4), log.last)) return;
                    if (!seek(log.last - 2)) return;
                    for (int n : {log.last - 1, log.last, log.last})
                        if (!press(12, "+1 Frame to " + std::to_string(n), n)) return;
                }();
                ASSERT_TRUE(Stop_Run());
                Wait_For(Still_For(0.3), 10.0);
            }
            Exit();
        },
        600.0);
    EXPECT_EQ(status, 0);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_TRUE(s.settled) << "frame counter " << s.counter << ", frame number " << s.number << ", elapsed line's "
                               << s.elapsed_frame << ", marker " << s.marker << ", deck state " << s.state
                               << ", run mode " << s.mode;
        EXPECT_EQ(s.mode, RUN_MODE_PLAYBACK);
        EXPECT_EQ(s.state, DECK_PAUSE);
        EXPECT_EQ(s.counter, s.expected);
        EXPECT_EQ(s.number, s.expected);
        EXPECT_EQ(s.elapsed_frame, s.expected);
        EXPECT_EQ(s.marker, s.expected - 1);
        EXPECT_DOUBLE_EQ(s.percent, s.expected * 100.0 / s.last) << "the progress of a clean log of " << s.last << " frames";
        EXPECT_EQ(s.message, s.path) << "the message line names the log played, and nothing else";
    }
}

// A setup file whose trip lines hold the car's values: fuel 12.0 US gallons, 20.0 MPG average,
// odometer 5000.0 and trip 100.00 miles (every other line at its default).
std::string Setup_File_With_Trip(int com_port) {
    char injector[80];
    std::snprintf(injector, sizeof injector, "  Fuel Injector 1ms : %27.16le US Gallons\n", 9.57648016471546e-06);
    return Setup_File_Head(com_port) + "   ECM  Data Stream : ALDL 160 Baud - VN\n" + injector +
           "         Fuel Level :     12.0 %\n"
           "Fuel Efficiency Avg :     20.0 MPG\n"
           "           Odometer :   5000.0 Miles\n"
           "      Trip Odometer :    100.00 Miles\n"
           "  Knock Sensitivity :      0.0 %\n"
           "   Timing Set Point :     10.0 Degrees BTDC\n"
           "  TPS   0% Position :      0.850 V\n"
           "  TPS 100% Position :      4.360 V\n"
           "     RPM Resolution :     25.000 RPM\n"
           "   MAP Narrow Range :      2.000 V\n"
           "       Transmission : 5 Speed Manual\n"
           " Reverse Gear Ratio :      3.410 : 1\n"
           "     1st Gear Ratio :      3.500 : 1\n"
           "     2nd Gear Ratio :      2.050 : 1\n"
           "     3rd Gear Ratio :      1.380 : 1\n"
           "     4th Gear Ratio :      0.940 : 1\n"
           "     5th Gear Ratio :      0.720 : 1\n"
           "  Final Drive Ratio :      3.610 : 1\n"
           "Front Tire Diameter :     24.700 inches\n"
           " Rear Tire Diameter :     25.200 inches\n";
}

struct Trip_Values {
    double odometer, trip, fuel, average;
    std::string odometer_shown; // the main panel's odometer, whole miles
    bool operator==(const Trip_Values& o) const {
        return odometer == o.odometer && trip == o.trip && fuel == o.fuel && average == o.average &&
               odometer_shown == o.odometer_shown;
    }
};
std::ostream& operator<<(std::ostream& out, const Trip_Values& v) {
    return out << "{odometer " << v.odometer << " (shown " << v.odometer_shown << "), trip " << v.trip << ", fuel "
               << v.fuel << ", average " << v.average << "}";
}
Trip_Values Trip_On_Show() {
    Trip_Values v{Odometer, Trip_Odometer, Fuel_Level, Fuel_Efficiency_Average, ""};
    GetControlValue(Main_Panel_Handle, trip_controls::MAIN_ODOMETER, &v.odometer_shown);
    return v;
}

// The program's own path for the live trip values around playbacks: a log's mark file puts its
// values on show; playing again (with or without a mark file) never takes a log's values for the
// car's; Monitor brings the car's back, and they are what the setup file keeps at exit.
TEST_F(Playback_Program_Test, LiveTripValuesComeBackAfterPlaybacksAtMonitor) {
    std::ofstream(work / "Zanth_ALDL_Monitor.cfg") << Setup_File_With_Trip(COM);
    std::string log = "0";
    for (int k = 0; k < 8; ++k) log += Source_Frame(k); // Rally frames: they move no trip value
    std::ofstream(work / "marked.txt") << log;
    std::ofstream(work / "marked.mrk") << "         Fuel Level :     50.0 %\n"
                                          "Fuel Efficiency Avg :     15.0 MPG\n"
                                          "           Odometer :    777.0 Miles\n"
                                          "      Trip Odometer :      7.00 Miles\n";
    std::ofstream(work / "plain.txt") << log;
    const Trip_Values car{5000.0, 100.0, 12.0, 20.0, "005000"};
    const Trip_Values marked{777.0, 7.0, 5.25, 15.0, "000777"};
    std::vector<std::pair<std::string, Trip_Values>> seen;
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        // The setup's trip values are applied once the adapter has been identified.
        Wait_For([&] { return Trip_On_Show() == car; }, 10.0);
        seen.emplace_back("at start", Trip_On_Show());
        for (const char* file : {"marked.txt", "marked.txt", "plain.txt", "marked.txt"}) {
            popups.file = (work / file).string();
            Press(Main_Panel_Handle, 17); // Playback
            ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_PLAYBACK && Frame_Counter >= 2; }, 30.0));
            seen.emplace_back(std::string("playing ") + file, Trip_On_Show());
            ASSERT_TRUE(Stop_Run(14));
            seen.emplace_back(std::string("stopped after ") + file, Trip_On_Show());
        }
        Press(Main_Panel_Handle, 14); // Monitor
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_MONITORING; }, 10.0));
        seen.emplace_back("monitoring", Trip_On_Show());
        Press(Main_Panel_Handle, 13);
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 30.0));
        Exit();
    });
    EXPECT_EQ(status, 0);
    const std::vector<std::pair<std::string, Trip_Values>> expected = {
        {"at start", car},
        {"playing marked.txt", marked},       {"stopped after marked.txt", marked},
        {"playing marked.txt", marked},       {"stopped after marked.txt", marked},
        {"playing plain.txt", car},           {"stopped after plain.txt", car},
        {"playing marked.txt", marked},       {"stopped after marked.txt", marked},
        {"monitoring", car},
    };
    EXPECT_EQ(seen, expected);
    std::string setup = Read_File(work / "Zanth_ALDL_Monitor.cfg");
    EXPECT_NE(setup.find("           Odometer :   5000.0 Miles\n"), std::string::npos) << setup;
    EXPECT_NE(setup.find("      Trip Odometer :    100.00 Miles\n"), std::string::npos) << setup;
    EXPECT_NE(setup.find("         Fuel Level :     12.0 %\n"), std::string::npos) << setup;
}

// Loop Playback is offered only while the deck is hidden, from the start on: with the deck
// hidden and the switch on, a played file starts over at its end instead of stopping.
TEST_F(Playback_Program_Test, LoopPlaybackIsOfferedOnlyWithTheDeckHiddenFromTheStart) {
    std::string log = "0";
    for (int k = 0; k < 6; ++k) log += Source_Frame(k);
    std::ofstream(work / "short.txt") << log;
    popups.file = (work / "short.txt").string();
    auto Value = [](int control) {
        int v = -1;
        GetControlValue(Main_Panel_Handle, control, &v);
        return v;
    };
    int start_show = -1, start_loop = -1, start_loop_dimmed = -1;
    int hidden_loop_dimmed = -1, shown_loop = -1, shown_loop_dimmed = -1;
    bool looped = false;
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        // The switches are offered at the end of the start-up.
        ASSERT_TRUE(Wait_For([] { return Dimmed(33) == 0; }, 10.0));
        start_show = Value(33);
        start_loop = Value(32);
        start_loop_dimmed = Dimmed(32);
        Ui_User_Set_Value(Main_Panel_Handle, 33, 0); // Show Deck off
        ASSERT_TRUE(Wait_For([] { return Show_Deck == 0; }, 10.0));
        hidden_loop_dimmed = Dimmed(32);
        Ui_User_Set_Value(Main_Panel_Handle, 32, 1); // Loop Playback on
        ASSERT_TRUE(Wait_For([] { return Loop_Playback == 1; }, 10.0));
        Press(Main_Panel_Handle, 17); // Playback
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_PLAYBACK && Frame_Counter >= 5; }, 30.0));
        // Past the last frame the file starts over: the frame count goes back to its start.
        looped = Wait_For([] { return Current_Run_Mode == RUN_MODE_PLAYBACK && Frame_Counter <= 2; }, 30.0);
        Ui_User_Set_Value(Main_Panel_Handle, 33, 1); // Show Deck on again
        ASSERT_TRUE(Wait_For([] { return Show_Deck == 1; }, 10.0));
        shown_loop = Value(32);
        shown_loop_dimmed = Dimmed(32);
        Press(Main_Panel_Handle, 13);
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 30.0));
        Exit();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(start_show, 1);
    EXPECT_EQ(start_loop, 0);
    EXPECT_EQ(start_loop_dimmed, 1) << "with the deck shown, Loop Playback is not offered";
    EXPECT_EQ(hidden_loop_dimmed, 0);
    EXPECT_TRUE(looped) << "the playback did not start over at the end of its file";
    EXPECT_EQ(shown_loop, 0);
    EXPECT_EQ(shown_loop_dimmed, 1);
}

} // namespace

// Files in which no frame can be found: the playback ends at once (or, for a file too long for
// the start to read through, as soon as the link thread has read it) with the reason on the
// message line, looping or not. A file of two frames is no such file: it plays (with the deck
// hidden, to its end).
TEST_F(Playback_Program_Test, AFileWithoutFramesEndsThePlaybackWithTheReason) {
    std::string random(1 << 20, '\0');
    std::mt19937 generator(18);
    for (char& c : random) c = static_cast<char>(generator() & 0xFF);
    ASSERT_EQ(random.find("111111111"), std::string::npos);
    struct Row {
        const char* name;
        std::string text;
        int switches;   // 0: the deck shown; 1: the deck hidden; 2: hidden and Loop Playback on
        bool no_frames; // the message says the file holds none; otherwise it names the file
    };
    const std::vector<Row> rows = {
        {"empty", "", 0, true},
        {"random bytes", random, 0, true},
        {"NULs", std::string(64 * 1024, '\0'), 0, true},
        {"a setup file", Setup_File_Head(COM), 0, true},
        {"a sync and less than a frame after it", "0111111111010101", 0, true},
        {"no sync in more than the start reads", std::string(LOG_PLAY_SCAN_BYTES + 64 * 1024, '0'), 0, true},
        {"two frames", "0" + Source_Frame(1) + Source_Frame(2), 1, false},
        // Told only by the link thread, which would start the file over.
        {"a sync and less than a frame, looping", "0111111111010101", 2, true},
    };
    struct Seen {
        bool ended = false;
        std::string message, mode;
        int deck = -1;
    };
    std::vector<Seen> seen(rows.size());
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        ASSERT_TRUE(Wait_For([] { return Dimmed(33) == 0; }, 10.0));
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            std::string path = (work / ("file" + std::to_string(i) + ".txt")).string();
            std::ofstream(path, std::ios::binary) << row.text;
            popups.file = path;
            // The switches only go from shown to hidden to looping down the rows.
            if (row.switches >= 1 && Show_Deck == 1) {
                Ui_User_Set_Value(Main_Panel_Handle, 33, 0); // Show Deck off: Loop Playback is offered
                ASSERT_TRUE(Wait_For([] { return Show_Deck == 0 && Dimmed(32) == 0; }, 10.0));
            }
            if (row.switches == 2) {
                Ui_User_Set_Value(Main_Panel_Handle, 32, 1); // Loop Playback on
                ASSERT_TRUE(Wait_For([] { return Loop_Playback == 1; }, 10.0));
            }
            const std::string before = "before " + std::to_string(i);
            SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, before);
            Press(Main_Panel_Handle, 17); // Playback
            seen[i].ended = Wait_For(
                [&] {
                    return Message_Line() != before && Current_Run_Mode == RUN_MODE_STOPPED && Dimmed(17) == 0 &&
                           Mode_Label() == "Stopped";
                },
                30.0);
            seen[i].message = Message_Line();
            seen[i].mode = Mode_Label();
            seen[i].deck = Deck_Visible();
            if (!seen[i].ended) {
                Stop_Run();
            }
            // The link thread ends a run it stopped at the file's end a moment after the panel
            // shows Stopped: the next run starts once its frame counter has stood still.
            Wait_For(Still_For(0.3), 10.0);
        }
        Exit();
    });
    EXPECT_EQ(status, 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        std::string path = (work / ("file" + std::to_string(i) + ".txt")).string();
        EXPECT_TRUE(seen[i].ended) << "the playback did not end by itself; mode " << seen[i].mode;
        EXPECT_EQ(seen[i].message, rows[i].no_frames ? path + " holds no ALDL frames: there is nothing to play back."
                                                     : path);
        EXPECT_EQ(seen[i].deck, 0);
    }
}
