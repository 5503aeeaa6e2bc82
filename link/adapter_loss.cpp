// A lost adapter during a live run, shown on the message line and the standard error stream.
#include "link/adapter_loss.h"

#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "link/adapter_port.h"
#include "platform/rs232/rs232.h"
#include "platform/ui/ui.h"

#include <cstdio>
#include <string>

std::atomic<int> Adapter_Lost{0};

namespace {

// Link thread only.
double last_character_at = 0.0;
std::string shown;         // the loss message on the message line
std::string message_before; // what the message line said before it

void Lose(const std::string& why) {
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

} // namespace

void Adapter_Loss_New_Run(double now) {
    last_character_at = now;
    Adapter_Lost = 0;
    shown.clear();
    message_before.clear();
}

void Adapter_Loss_Character(double now) { last_character_at = now; }

void Adapter_Loss_Silence(double now) {
    if (Adapter_Lost || now - last_character_at < ADAPTER_SILENCE_LOST_S) return;
    char why[160];
    std::snprintf(why, sizeof why,
                  "no data for %.0f seconds. The run goes on and takes the data up again when it comes back.",
                  ADAPTER_SILENCE_LOST_S);
    Lose(why);
}

void Adapter_Loss_Read_Failed(int status) {
    std::string why = Com_Error_Text(status);
    if (status == COM_ERR_HANGUP)
        why += " Reconnect the adapter, then press Stop and Re Init on the Setup panel.";
    Lose(why);
}

void Adapter_Loss_Frame() {
    if (!Adapter_Lost) return;
    Adapter_Lost = 0;
    std::fprintf(stderr, "The ALDL Adapter on COM %i answers again.\n", static_cast<int>(Comm_Port_Number));
    std::fflush(stderr);
    // The message line goes back to what it said, unless something else was shown meanwhile.
    std::string now;
    GetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, &now);
    if (now == shown) SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, message_before);
    ProcessDrawEvents();
}
