// The main panel's callbacks.
#include "app/zanth_aldl_monitor.h"

#include "app/log_files.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/run_control.h"
#include "link/comms_thread.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <mutex>

namespace {

// Stop may be pressed on both threads at once (the link thread at the end of a played file);
// it runs once at a time.
std::mutex stop_mutex;

void Stop() {
    std::unique_lock<std::mutex> lock(stop_mutex, std::try_to_lock);
    if (!lock.owns_lock()) return; // a Stop is already running
    Stream_Abort = 1;
    Delay(0.125);
    if (FILE* f = Log_File_Stream.exchange(nullptr)) std::fclose(f);
    Current_Run_Mode = RUN_MODE_STOPPED;
}

} // namespace

int Zanth_ALDL_Monitor_Panel(int, int, void*, int, int) { return 0; }

int Zanth_ALDL_Monitor_Control(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    if (panel == Main_Panel_Handle && control == MAIN_STOP) Stop();
    if (panel == Adapter_Error_Panel_Handle && control == ADAPTER_ERROR_CLOSE) {
        DiscardPanel(panel);
        Adapter_Error_Panel_Handle = 0;
    }
    return 0;
}
