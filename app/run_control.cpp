// Run modes of the main panel.
#include "app/run_control.h"

std::atomic<int> Current_Run_Mode{RUN_MODE_STOPPED};
std::atomic<int> Last_Run_Mode{-1};
std::atomic<int> Loop_Playback{0};
std::atomic<int> Show_Deck{1};
std::atomic<int> Graph_Only_Playback{0};

#include "app/log_files.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/zanth_aldl_monitor.h"
#include "link/comms_thread.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <mutex>

namespace {

// Stop may be pressed on both threads at once (the link thread at the end of a played file);
// it runs once at a time, and a second press while one runs returns.
std::mutex stop_mutex;

void Stop() {
    std::unique_lock<std::mutex> lock(stop_mutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    Stream_Abort = 1;
    Delay(0.125);
    if (FILE* f = Log_File_Stream.exchange(nullptr)) std::fclose(f);
    Current_Run_Mode = RUN_MODE_STOPPED;
}

} // namespace

bool Run_Control_Event(int, int control, int event, int, int) {
    if (control != MAIN_STOP) return false;
    if (event == EVENT_COMMIT) Stop();
    return true;
}
