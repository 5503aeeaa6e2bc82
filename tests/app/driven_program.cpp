// The program as its main() runs it (the Qt view and the Qt popups), with a user played on a
// second thread, for the tests that end it from outside in states only a user reaches.
//
//   driven_program STATE
//
// Run it in a working folder that holds the setup file, the port map and the files STATE
// needs. It prints "READY" on the standard output once the program is in STATE, then leaves
// the program alone until something ends it. Its exit status is the program's. In the
// recording states it goes on printing "MESSAGE " and each new text of the main panel's
// message line (its first line), so a test can wait for what the program tells the user.
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/program.h"
#include "app/run_control.h"
#include "link/comms_thread.h"
#include "link/playback.h"
#include "platform/ui/ui.h"
#include "platform/ui_qt/qt_popups.h"
#include "platform/ui_qt/ui_qt.h"
#include "platform/utility/utility.h"
#include "tests/app/program_start_up.h"
#include "tools/tps_setup.h"
#include "tools/validate.h"

#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int MAIN_MONITOR = 14;
constexpr int MAIN_RECORD = 15;
constexpr int MAIN_PLAYBACK = 17;
constexpr int MAIN_SETUP = 18;
constexpr int MAIN_ERROR_CODES = 23;
constexpr int MAIN_VALIDATE = 10;
constexpr int DECK_PAUSE_BUTTON = 13;
constexpr int SETUP_TPS = 85;

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// The Qt popups, except that a file selection with an answer waiting takes it; a dialog that
// opens for real says READY once its own event loop runs, when `ready_on_dialog` is set.
class Driven_Popups : public Ui_Popup_Provider {
public:
    void Answer_Next_File(const std::string& file) {
        std::lock_guard<std::mutex> lock(mutex_);
        file_ = file;
    }
    std::atomic<bool> ready_on_dialog{false};

    void Message(const std::string& title, const std::string& text) override {
        Announce();
        Qt_Popups().Message(title, text);
    }
    int Confirm(const std::string& title, const std::string& text) override {
        Announce();
        return Qt_Popups().Confirm(title, text);
    }
    int File_Select(const Ui_File_Select_Request& r, std::string* path) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!file_.empty()) {
                *path = file_;
                file_.clear();
                return std::filesystem::exists(*path) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
            }
        }
        Announce();
        return Qt_Popups().File_Select(r, path);
    }
    int Prompt(const std::string& title, const std::string& message, std::string* reply, int max_length) override {
        Announce();
        return Qt_Popups().Prompt(title, message, reply, max_length);
    }

private:
    void Announce() {
        if (ready_on_dialog) QTimer::singleShot(0, [] { Say("READY"); });
    }
    std::mutex mutex_;
    std::string file_;
};

Driven_Popups popups;

int Start_View(int& argc, char** argv) {
    if (Ui_Qt_Start(argc, argv) == 0) return 0;
    Ui_Set_Popup_Provider(&popups);
    return 1;
}

bool Wait_For(const std::function<bool()>& done, double seconds) {
    double end = Timer() + seconds;
    while (!done()) {
        if (Timer() > end) return false;
        Delay(0.01);
    }
    return true;
}

bool Run_Going(int mode) { return Current_Run_Mode == mode && Frame_Counter > 2; }

bool Shown(int panel) {
    int v = 0;
    return panel != 0 && GetPanelAttribute(panel, ATTR_VISIBLE, &v) == 0 && v == 1;
}

bool Undimmed(int panel, int control) {
    int d = 1;
    return panel != 0 && GetControlAttribute(panel, control, ATTR_DIMMED, &d) == 0 && d == 0;
}

// Plays the user up to the state; false when it was not reached.
bool Reach(const std::string& state) {
    if (state == "identification") {
        // The splash has gone and the adapter is being asked who it is.
        return Wait_For([] { return About_Panel_Handle == 0 && Main_Panel_Dimming_Hold == 1; }, 30.0);
    }
    if (!Wait_For(Program_Start_Up_Over, 30.0)) return false;
    if (state == "monitoring") {
        Ui_User_Press_Button(Main_Panel_Handle, MAIN_MONITOR);
        return Wait_For([] { return Run_Going(RUN_MODE_MONITORING); }, 30.0);
    }
    if (state == "recording" || state == "recording_question") {
        popups.Answer_Next_File("drive.txt");
        Ui_User_Press_Button(Main_Panel_Handle, MAIN_RECORD);
        if (!Wait_For([] { return Run_Going(RUN_MODE_RECORDING); }, 30.0)) return false;
        if (state == "recording") return true;
        // The alternate exit's question holds the user-interface thread; the link thread goes on.
        popups.ready_on_dialog = true;
        return Ui_User_Mouse_Press(Main_Panel_Handle, MAIN_DATA_BOX, MOUSE_RIGHT, false) == 0;
    }
    if (state == "playback" || state == "paused_playback") {
        popups.Answer_Next_File("played.txt");
        Ui_User_Press_Button(Main_Panel_Handle, MAIN_PLAYBACK);
        if (!Wait_For([] { return Run_Going(RUN_MODE_PLAYBACK); }, 30.0)) return false;
        if (state == "playback") return true;
        Ui_User_Press_Button(Deck_Panel_Handle, DECK_PAUSE_BUTTON);
        return Wait_For([] { return Current_Deck_State == DECK_PAUSE; }, 30.0);
    }
    if (state == "error_codes") {
        Ui_User_Press_Button(Main_Panel_Handle, MAIN_ERROR_CODES);
        if (!Wait_For([] { return Error_Codes_Panel_Handle != 0; }, 30.0)) return false;
        Delay(1.0); // well into the reading
        return true;
    }
    if (state == "tps_next") {
        // The throttle sensor procedure waits for the user's Next.
        Ui_User_Press_Button(Main_Panel_Handle, MAIN_SETUP);
        if (!Wait_For([] { return Shown(Setup_Panel_Handle); }, 30.0)) return false;
        Ui_User_Press_Button(Setup_Panel_Handle, SETUP_TPS);
        if (!Wait_For([] { return Shown(TPS_Setup_Panel_Handle); }, 30.0)) return false;
        Ui_User_Press_Button(TPS_Setup_Panel_Handle, tps_controls::BEGIN);
        return Wait_For([] { return Undimmed(TPS_Setup_Panel_Handle, tps_controls::NEXT); }, 30.0);
    }
    if (state == "validating") {
        // Validate repairs big.txt into Fixed.txt (zeroing short frames, clearing start bits).
        Ui_User_Press_Button(Main_Panel_Handle, MAIN_VALIDATE);
        if (!Wait_For([] { return Shown(Validate_Panel_Handle); }, 30.0)) return false;
        const int panel = Validate_Panel_Handle;
        SetControlValue(panel, validate_panel::INPUT_PATH, "big.txt");
        SetControlValue(panel, validate_panel::OUTPUT_PATH, "Fixed.txt");
        SetControlValue(panel, validate_panel::FIX_MODE, VALIDATE_FIX_ZERO);
        SetControlValue(panel, validate_panel::FIX_SYNC_BITS, 1);
        Ui_User_Press_Button(panel, validate_panel::VALIDATE);
        return Wait_For(
            [panel] {
                std::string label;
                return GetControlAttribute(panel, validate_panel::STATUS, ATTR_LABEL_TEXT, &label) == 0 &&
                       label == "Running";
            },
            30.0);
    }
    if (state == "file_dialog") {
        popups.ready_on_dialog = true;
        return Ui_User_Press_Button(Main_Panel_Handle, MAIN_PLAYBACK) == 0;
    }
    if (state == "confirm_popup") {
        popups.ready_on_dialog = true; // the alternate exit asks first
        return Ui_User_Mouse_Press(Main_Panel_Handle, MAIN_DATA_BOX, MOUSE_RIGHT, false) == 0;
    }
    return false;
}

// Prints each new text of the message line until the program is asked to end (the shutdown
// that follows takes far longer than one look, so no look meets a discarded panel).
void Report_Messages() {
    std::string shown;
    while (!Quit_Flag) {
        std::string text;
        if (GetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, &text) == 0 && text != shown) {
            shown = text;
            Say(("MESSAGE " + text.substr(0, text.find('\n'))).c_str());
        }
        Delay(0.01);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: driven_program STATE\n");
        return 2;
    }
    const std::string state = argv[1];
    // The splash closes on its timer's first tick: a clock a hundred times fast gets there in a
    // moment.
    Ui_Set_Clock([] { return Timer() * 100.0; });
    std::thread user([state] {
        bool dialog = state == "file_dialog" || state == "confirm_popup" || state == "recording_question";
        if (!Reach(state)) {
            Say("NOT REACHED");
            return;
        }
        if (!dialog) Say("READY");
        if (state.rfind("recording", 0) == 0) Report_Messages();
    });
    user.detach();
    Program_Options options;
    options.start_view = Start_View;
    options.stop_view = Ui_Qt_Stop;
    int program_argc = 1;
    return Program_Main(program_argc, argv, options);
}
