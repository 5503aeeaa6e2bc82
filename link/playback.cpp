// Playback on the link thread: bit characters from the open log file, paced, and the deck's
// commands carried out between frames by seeking the file by whole frames.
#include "link/playback.h"

#include "app/deck.h"
#include "app/log_files.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/run_control.h"
#include "app/setup_configuration.h"
#include "app/zanth_aldl_monitor.h"
#include "link/comms_thread.h"
#include "link/ecm_loader.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <sys/types.h>
#include <thread>

std::atomic<int> Current_Deck_State{-1};
std::atomic<int> Deck_Fast_Step{0};
Playback_Frame_Seek Playback_Seek;

namespace {

// Real-time pacing: each character more than this after the one before (about 172 per second).
constexpr double REAL_TIME_CHARACTER_S = 0.0058;
// Fast pacing: a sleep of this per character.
constexpr double FAST_CHARACTER_S = 0.001;
// How often a paused deck looks at its state.
constexpr double PAUSE_POLL_S = 0.065;
// The slew step K is at least 1 (0 would stall Fast Forward, a negative K run it backwards)
// and at most this many frames.
constexpr int SLEW_SKIP_MAX = 1000000;
// In a Rally log a frame's first word follows its sync of nine characters.
constexpr off_t RALLY_SYNC_CHARS = 9;

// Real-time pacing sleeps until `busy_tail` before the deadline and waits the rest out on the
// timer, so the deadline is kept without spinning for most of the interval. A sleep wakes late
// by a varying amount; the tail follows the median of that lateness (a running quantile): about
// half the sleeps wake before the deadline and wait out the little that is left, the others
// wake a few hundredths of a millisecond after it and make their character that much late,
// never early. (A tail at a high quantile kept every character on time at the cost of
// spinning a fraction of a millisecond of every 5.8 on a busy machine.)
constexpr double TAIL_MIN_S = 0.0;
constexpr double TAIL_MAX_S = 0.002;
constexpr double TAIL_MARGIN_S = 0.0;
constexpr double LATENESS_QUANTILE = 0.5;
constexpr double LATENESS_STEP_S = 0.00001;
double sleep_lateness = 0.0002; // the running quantile
double busy_tail = 0.00023;

// The deck step's state, kept by the link thread from frame to frame.
// From a run's start until its first whole frame: its characters are not paced, and the end of
// the file then means it holds no frame. Outside a run every character is paced.
bool lead_in = false;
bool pause_after_next_frame = false;
bool sought_to_start = false;
bool final_seek_done = false;

// Where the last deck step left the file (the start of the next frame) and the deck state it
// left in force: a press that changes the state while the next frame plays gives that frame up
// and goes back there. A pause (the frame in hand is the one to show before holding) and a
// frame the deck waits for to pause after it are played out.
struct Deck_Boundary {
    Frame_Start next;
    int state = -1;
    bool interruptible = false;
};
Deck_Boundary boundary;

// A seek asked for gives up the frame in hand at once; a seek under way is played out.
bool Deck_Pressed_Meanwhile() {
    if (Playback_Seek.Under_Way()) return false;
    if (Playback_Seek.Asked()) return true;
    return boundary.interruptible && Show_Deck && Current_Deck_State != boundary.state;
}

void Pace_Real_Time(double since) {
    double deadline = since + REAL_TIME_CHARACTER_S;
    double now = Timer();
    double sleep_s = deadline - busy_tail - now;
    if (sleep_s > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(sleep_s));
        double late = Timer() - (now + sleep_s);
        sleep_lateness += late > sleep_lateness ? LATENESS_STEP_S * LATENESS_QUANTILE
                                                : -LATENESS_STEP_S * (1.0 - LATENESS_QUANTILE);
        sleep_lateness = std::clamp(sleep_lateness, 0.0, TAIL_MAX_S);
        busy_tail = std::clamp(sleep_lateness + TAIL_MARGIN_S, TAIL_MIN_S, TAIL_MAX_S);
    }
    while (Timer() <= deadline) {
    }
}

void Pace(double since) {
    if (Deck_Fast_Step) Delay(FAST_CHARACTER_S);
    else Pace_Real_Time(since);
}

// The end of the file: a looping playback starts over, otherwise the run is stopped here. A
// file that ended before its first frame holds none: the run ends with the reason shown.
// Either way a frame the end cut off is no frame (a log cut inside its last frame, by a power
// cut in the car, ends as a clean log ends).
int End_Of_File() {
    if (lead_in) {
        SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, Log_Holds_No_Frames_Text(Log_File_Name));
    } else if (Loop_Playback) {
        std::lock_guard<std::recursive_mutex> lock(Log_File_Mutex);
        if (FILE* f = Log_File_Stream) std::rewind(f);
        Frame_Counter = 0;
        return PLAYBACK_READ_STARTED_OVER;
    }
    Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_STOP, EVENT_COMMIT, nullptr, 0, 0);
    Frame_Counter = 0;
    ProcessSystemEvents();
    Delay(0.05);
    return PLAYBACK_READ_STOPPED;
}

bool Run_Going() {
    return !Comms_Thread_Run_Over() && !Comms_Thread_Quit && Current_Run_Mode == RUN_MODE_PLAYBACK;
}

// F, the characters of one frame of the log played.
off_t Frame_Chars() {
    return Stream_Frame_Kind == FRAME_KIND_RALLY ? Rally_Frame_Chars.load() : Test_Frame_Chars.load();
}

long long Slew_Skip() { return std::clamp(Playback_Slew_Skip.load(), 1, SLEW_SKIP_MAX); }

// Every use of the played file holds Log_File_Mutex: the Stop closes the file under it.

// Moves the file by `chars` from where it is; false when there is no file, the position
// would be negative or the seek fails.
bool Seek_By(off_t chars) {
    std::lock_guard<std::recursive_mutex> lock(Log_File_Mutex);
    FILE* f = Log_File_Stream;
    if (!f) return false;
    off_t at = ftello(f);
    if (at < 0 || at + chars < 0) return false;
    return fseeko(f, at + chars, SEEK_SET) == 0;
}

void Rewind_File() {
    std::lock_guard<std::recursive_mutex> lock(Log_File_Mutex);
    if (FILE* f = Log_File_Stream) std::rewind(f);
}

void Pause() {
    Zanth_ALDL_Monitor_Deck_Force_Pause();
    pause_after_next_frame = false;
}

void Slew_To_Begin() {
    Rewind_File();
    Pause();
    Frame_Counter = 0;
    sought_to_start = true;
}

// Back by n frames; at or before the first frame the file starts over and the deck pauses.
void Step_Back(int n) {
    if (Seek_By(-static_cast<off_t>(n) * Frame_Chars())) {
        Frame_Counter -= n;
        if (Frame_Counter >= 1) return;
    }
    Slew_To_Begin();
}

// To the file's last full frame, measured afresh; then the deck pauses to show it.
void Final_Frame_Seek(const char* failure) {
    bool done = false;
    {
        std::lock_guard<std::recursive_mutex> lock(Log_File_Mutex);
        FILE* f = Log_File_Stream;
        int offset = 0, index = 0, kind = FRAME_KIND_UNKNOWN;
        if (f && Get_Log_File_Info(Log_File_Name.c_str(), &offset, &index, &kind) == 0 &&
            fseeko(f, offset, SEEK_SET) == 0) {
            Frame_Counter = index;
            Stream_Frame_Kind = kind;
            done = true;
        }
    }
    if (done) {
        Pause();
    } else {
        std::fputs(failure, stdout);
        std::fflush(stdout);
    }
    final_seek_done = done;
}

void Final_Frame_Seek_Near_End(long long ahead, const char* failure) {
    if (Frame_Counter + ahead > Log_File_Last_Frame_Index) Final_Frame_Seek(failure);
}

void Act_On(int state) {
    switch (state) {
    case DECK_SLEW_TO_BEGIN: Slew_To_Begin(); break;
    case DECK_REWIND: Step_Back(static_cast<int>(Slew_Skip() + 1)); break;
    case DECK_REVIEW:
    case DECK_REVERSE: Step_Back(2); break;
    case DECK_DECREMENT_1_FRAME:
        Step_Back(2);
        if (Frame_Counter >= 1) pause_after_next_frame = true;
        break;
    case DECK_INCREMENT_1_FRAME:
        if (Frame_Counter + 1LL > Log_File_Last_Frame_Index)
            Final_Frame_Seek("ERROR: Playback Mode Increment: seek() error going to final Frame of Logfile\n");
        else pause_after_next_frame = true;
        break;
    case DECK_FORWARD:
        Final_Frame_Seek_Near_End(1, "ERROR: Playback Mode Forward: seek() error going to final Frame of Logfile\n");
        break;
    case DECK_CUE:
        Final_Frame_Seek_Near_End(1, "ERROR: Playback Mode Cue: seek() error going to final Frame of Logfile\n");
        break;
    case DECK_FAST_FORWARD: {
        long long k = Slew_Skip();
        if (Frame_Counter + k > Log_File_Last_Frame_Index) {
            Final_Frame_Seek("ERROR: Playback Mode Fast Forward: seek() error going to final Frame of Logfile\n");
        } else if (Seek_By(static_cast<off_t>(k - 1) * Frame_Chars())) {
            Frame_Counter += static_cast<int>(k - 1);
        } else {
            std::fputs("ERROR: Playback Mode Fast Forward: Lookahead seek() error to a Frame within Logfile\n", stdout);
            std::fflush(stdout);
        }
        break;
    }
    case DECK_SLEW_TO_END:
        Final_Frame_Seek("ERROR: Playback Mode Slew To End: seek() error going to final Frame of Logfile\n");
        break;
    default: break; // Pause waited already; Stop is the main Stop's; -1 and others do nothing
    }
}

// Where the next frame starts: a Test log always looks for its sync. A Rally log goes straight
// into the next frame when its sync is behind the file position: past the final frame's sync,
// or consumed as the 0x1FF word that ended the frame (unless the file went back to its start).
int Continue_After(bool ended_on_sync_word) {
    if (Stream_Frame_Kind != FRAME_KIND_RALLY) return DECK_NEXT_SYNC_SEARCH;
    if (final_seek_done) return Seek_By(RALLY_SYNC_CHARS) ? DECK_NEXT_ASSEMBLE : DECK_NEXT_SYNC_SEARCH;
    if (ended_on_sync_word && !sought_to_start) return DECK_NEXT_ASSEMBLE;
    return DECK_NEXT_SYNC_SEARCH;
}

// Where the played file is now; -1 without a file.
off_t File_Position() {
    std::lock_guard<std::recursive_mutex> lock(Log_File_Mutex);
    FILE* f = Log_File_Stream;
    return f ? ftello(f) : -1;
}

// The next frame starts at `at` with the deck state now in force.
void Note_Boundary(off_t at, bool assemble_next) {
    boundary.next = Frame_Start{at, assemble_next, Frame_Counter};
    boundary.state = Current_Deck_State;
    boundary.interruptible = at >= 0 && boundary.state != DECK_PAUSE && !pause_after_next_frame;
}

// Takes the request and starts the log over as a run starts it: from its first "0", then the
// sync search. No frame is shown, and none is paced, until the one sought.
int Start_Seek() {
    if (!Playback_Seek.Take()) return -1;
    pause_after_next_frame = false;
    sought_to_start = true;
    final_seek_done = false;
    {
        std::lock_guard<std::recursive_mutex> lock(Log_File_Mutex);
        if (FILE* f = Log_File_Stream) {
            std::rewind(f);
            int ch;
            do ch = std::fgetc(f);
            while (ch != EOF && ch != '0');
        }
    }
    Frame_Counter = 0;
    Note_Boundary(File_Position(), false);
    return DECK_NEXT_SYNC_SEARCH;
}

// After a frame on the way to the one sought: on as Forward would go on, noting where the
// frame counted began.
int Seek_On(bool ended_on_sync_word) {
    if (Frame_Counter > boundary.next.counter) Playback_Seek.Counted(boundary.next);
    sought_to_start = false;
    final_seek_done = false;
    int next = Continue_After(ended_on_sync_word);
    Note_Boundary(File_Position(), next == DECK_NEXT_ASSEMBLE);
    return next;
}

// The log ended before the frame sought: the seek goes back to the start of the last frame it
// counted and lands there. False when it counted none.
bool Seek_Back_To_Last_Frame() {
    Frame_Start last;
    if (!Playback_Seek.Retarget_To_Last_Counted(&last)) return false;
    Frame_Counter = last.counter;
    boundary.next = last;
    boundary.interruptible = false;
    return true;
}

} // namespace

int Playback_Read_Character(char* c, bool reuse) {
    if (Deck_Pressed_Meanwhile()) return PLAYBACK_READ_DECK;
    double since = Timer();
    bool at_end = false;
    {
        // The Stop closes the file under this lock, so it never goes away mid-read.
        std::lock_guard<std::recursive_mutex> lock(Log_File_Mutex);
        FILE* f = Log_File_Stream;
        if (!f) return PLAYBACK_READ_STOPPED;
        if (!reuse) {
            int ch = std::fgetc(f);
            if (ch != EOF) *c = static_cast<char>(ch);
        }
        at_end = std::feof(f) != 0;
    }
    if (at_end && Playback_Seek.Under_Way()) {
        // The frame in hand is given up and the deck step runs again where the last frame
        // counted began.
        if (Seek_Back_To_Last_Frame()) return PLAYBACK_READ_DECK;
        Playback_Seek.End();
    }
    if (!lead_in && !Playback_Seek.Under_Way()) Pace(since);
    return at_end ? End_Of_File() : PLAYBACK_READ_OK;
}

namespace {

int Deck_Step(bool ended_on_sync_word) {
    boundary.interruptible = false;
    // A Stop under way (or the end of the file) ends the run: nothing more to do here.
    if (!Run_Going()) return DECK_NEXT_SYNC_SEARCH;
    if (Playback_Seek.Under_Way()) {
        if (!Playback_Seek.Reached(Frame_Counter)) return Seek_On(ended_on_sync_word);
        Playback_Seek.End(); // landed: the frame sought is shown, and the deck holds it (it is paused)
    } else if (Playback_Seek.Asked()) {
        int next = Start_Seek();
        if (next >= 0) return next;
    }
    if (pause_after_next_frame) Pause();
    if (Current_Deck_State == DECK_PAUSE) {
        while (Current_Deck_State == DECK_PAUSE && Run_Going()) {
            if (Playback_Seek.Asked()) {
                int next = Start_Seek();
                if (next >= 0) return next;
            }
            ProcessSystemEvents();
            Delay(PAUSE_POLL_S);
        }
        Deck_Show_Frame_Number_Paused(false);
        if (!Run_Going()) return DECK_NEXT_SYNC_SEARCH;
    }
    sought_to_start = false;
    final_seek_done = false;
    int state = Current_Deck_State;
    if (state >= DECK_SLEW_TO_BEGIN && state <= DECK_SLEW_TO_END && state != DECK_PAUSE)
        Deck_Show_Frame_Number_Paused(false);
    Act_On(state);
    int next = Continue_After(ended_on_sync_word);
    Note_Boundary(File_Position(), next == DECK_NEXT_ASSEMBLE);
    return next;
}

} // namespace

int Playback_Deck_Step(bool ended_on_sync_word) {
    lead_in = false;
    return Deck_Step(ended_on_sync_word);
}

int Playback_Deck_Interrupt() {
    boundary.interruptible = false;
    if (!Run_Going()) return DECK_NEXT_SYNC_SEARCH;
    {
        std::lock_guard<std::recursive_mutex> lock(Log_File_Mutex);
        FILE* f = Log_File_Stream;
        if (!f || fseeko(f, boundary.next.position, SEEK_SET) != 0) return DECK_NEXT_SYNC_SEARCH;
    }
    return Deck_Step(boundary.next.assemble);
}

void Playback_Frame_Without_Deck_Step() {
    lead_in = false;
    boundary.interruptible = false;
    // The deck hidden: the seek lands all the same, and with no deck step to hold the frame
    // the playback goes on from there.
    if (Playback_Seek.Reached(Frame_Counter)) Playback_Seek.End();
}

bool Playback_Passing_Over_Frame() { return Playback_Seek.Passing_Over(Frame_Counter); }

void Playback_Reset() {
    lead_in = true;
    Playback_Seek.Reset();
    pause_after_next_frame = false;
    sought_to_start = false;
    final_seek_done = false;
    // The first frame plays from the file's start with the state the Playback start set.
    Note_Boundary(0, false);
}

std::string Log_Holds_No_Frames_Text(const std::string& path) {
    return path + " holds no ALDL frames: there is nothing to play back.";
}
