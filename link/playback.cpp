// Playback on the link thread: bit characters from the open log file, paced.
#include "link/playback.h"

#include "app/log_files.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/run_control.h"
#include "app/zanth_aldl_monitor.h"
#include "link/comms_thread.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <chrono>
#include <thread>

std::atomic<int> Current_Deck_State{-1};
std::atomic<int> Deck_Fast_Step{0};

namespace {

// Real-time pacing: each character more than this after the one before (about 172 per second).
constexpr double REAL_TIME_CHARACTER_S = 0.0058;
// Sleep until this long before a deadline, then wait the rest out on the timer.
constexpr double BUSY_WAIT_TAIL_S = 0.0015;

void Pace(double since) {
    if (Deck_Fast_Step) {
        Delay(0.001);
        return;
    }
    double deadline = since + REAL_TIME_CHARACTER_S;
    double ahead = deadline - Timer() - BUSY_WAIT_TAIL_S;
    if (ahead > 0) std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
    while (Timer() <= deadline) {
    }
}

// The end of the file: a looping playback starts over, otherwise the run is stopped here.
int End_Of_File() {
    if (Loop_Playback) {
        std::lock_guard<std::recursive_mutex> lock(Log_File_Mutex);
        if (FILE* f = Log_File_Stream) std::rewind(f);
        Frame_Counter = 0;
        return PLAYBACK_READ_OK;
    }
    Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_STOP, EVENT_COMMIT, nullptr, 0, 0);
    Frame_Counter = 0;
    ProcessSystemEvents();
    Delay(0.05);
    return PLAYBACK_READ_STOPPED;
}

} // namespace

int Playback_Read_Character(char* c, bool reuse) {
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
    Pace(since);
    return at_end ? End_Of_File() : PLAYBACK_READ_OK;
}

int Playback_Deck_Step(bool) { return DECK_NEXT_SYNC_SEARCH; }

void Playback_Reset() {}
