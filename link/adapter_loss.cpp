// A lost adapter during a live run or an error-code reading, shown on the message line and the
// standard error stream.
#include "link/adapter_loss.h"

#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "link/adapter_port.h"
#include "platform/rs232/rs232.h"
#include "platform/ui/ui.h"

#include <cstdio>
#include <mutex>
#include <string>

std::atomic<int> Adapter_Lost{0};

namespace {

// The link thread and the user-interface thread take turns (a live run, an error-code
// reading); the lock orders their use of the texts.
std::mutex loss_mutex;
std::atomic<double> last_character_at{0.0};
std::atomic<Adapter_Use> use{Adapter_Use::Live_Run};
std::string shown;          // the loss message on the message line
std::string message_before; // what the message line said before it

void Lose(const std::string& why) {
    std::lock_guard<std::mutex> lock(loss_mutex);
    if (Adapter_Lost) return;
    // The flag and the standard error line come before the message line, so whoever sees
    // the message sees the whole loss.
    Adapter_Lost = 1;
    int port = Comm_Port_Number;
    shown = "The ALDL Adapter on COM " + std::to_string(port) + " stopped answering: " + why;
    std::fprintf(stderr, "ERROR: %s\n", shown.c_str());
    std::fflush(stderr);
    message_before.clear();
    GetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, &message_before);
    SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, shown);
    ProcessDrawEvents();
}

// The loss is over: the message line goes back to what it said, unless something else was
// shown meanwhile.
void Unshow_Locked() {
    Adapter_Lost = 0;
    std::string now;
    GetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, &now);
    if (now == shown) SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, message_before);
    ProcessDrawEvents();
}

} // namespace

std::string Adapter_Loss_Message() {
    std::lock_guard<std::mutex> lock(loss_mutex);
    return Adapter_Lost ? shown : std::string();
}

void Adapter_Loss_New_Run(double now, Adapter_Use new_use) {
    std::lock_guard<std::mutex> lock(loss_mutex);
    last_character_at = now;
    use = new_use;
    if (Adapter_Lost) Unshow_Locked();
    shown.clear();
    message_before.clear();
}

void Adapter_Loss_Character(double now) { last_character_at = now; }

void Adapter_Loss_Silence(double now) {
    if (Adapter_Lost || now - last_character_at < ADAPTER_SILENCE_LOST_S) return;
    char why[200];
    std::snprintf(why, sizeof why,
                  use == Adapter_Use::Live_Run
                      ? "no data for %.0f seconds. The run goes on and takes the data up again when it comes back."
                      : "no data for %.0f seconds. The error-code reading goes on and takes the codes up again when "
                        "they come back.",
                  ADAPTER_SILENCE_LOST_S);
    Lose(why);
}

void Adapter_Loss_Read_Failed(int status) {
    if (Adapter_Lost) return;
    std::string why = Com_Error_Text(status);
    if (status == COM_ERR_HANGUP)
        why += use == Adapter_Use::Live_Run
                   ? " Reconnect the adapter, then press Stop and Re Init on the Setup panel."
                   : " Reconnect the adapter, then close the Error Codes panel and press Re Init on the Setup panel.";
    Lose(why);
}

void Adapter_Loss_Frame() {
    if (!Adapter_Lost) return;
    std::lock_guard<std::mutex> lock(loss_mutex);
    if (!Adapter_Lost) return;
    Adapter_Lost = 0;
    std::fprintf(stderr, "The ALDL Adapter on COM %i answers again.\n", static_cast<int>(Comm_Port_Number));
    std::fflush(stderr);
    Unshow_Locked();
}

void Adapter_Loss_End() {
    if (!Adapter_Lost) return;
    std::lock_guard<std::mutex> lock(loss_mutex);
    if (Adapter_Lost) Unshow_Locked();
}
