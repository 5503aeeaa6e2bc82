// The whole program, headless, in a working folder of its own with the adapter simulator on
// its COM port. The test thread runs the program (it is the user-interface thread); a second
// thread plays the user through the model's thread-safe calls.
#pragma once

#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/program.h"
#include "app/run_control.h"
#include "link/comms_thread.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "sim/adapter_sim.h"
#include "tests/app/program_start_up.h"
#include "tests/app/test_playback_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace program_test {

namespace fs = std::filesystem;

inline bool Wait_For(const std::function<bool()>& done, double seconds) {
    double end = Timer() + seconds;
    while (!done()) {
        if (Timer() > end) return done();
        Delay(0.01);
    }
    return true;
}

inline std::string Read_File(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The first lines of a setup file, up to the ECM model (the program writes the rest).
inline std::string Setup_File_Head(int com_port) {
    std::string s;
    char line[200];
    std::snprintf(line, sizeof line, "          Comm Port : COM %i\n", com_port);
    s += line;
    s += "     Interface Type : ALDL Adapter [Adafruit Trinket M0 or Arduino UNO R3] USB/Serial V1.6.3\n";
    s += "      Display Units : Imperial\n";
    s += " Display Resolution : 1440 x 900 Pixels W x H\n";
    s += "  Resolution Change : Disable\n";
    s += "  Enable File Marks : Yes\n";
    s += " Playback Slew Skip :     10 Frames\n";
    s += "   ECM Model Number : 1227170\n";
    return s;
}

// A Rally record whose third word counts it (k & 0xFF), as the adapter sends it.
inline std::string Counted_Rally_Record(int k) { return playback_test::Log_Record({4, 0, k & 0xFF, 0, 0x6A}); }

class Program_Test : public ::testing::Test {
protected:
    static constexpr int COM = 7;

    void SetUp() override {
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
        old_dir = fs::current_path();
        work = fs::temp_directory_path() / ("program_test_" + std::to_string(getpid()));
        fs::remove_all(work);
        fs::create_directories(work);
        fs::current_path(work);
        // The splash closes on its timer's first tick: a clock a hundred times fast gets there
        // in a moment.
        Ui_Set_Clock([] { return Timer() * 100.0; });
    }

    void TearDown() override {
        simulator.reset();
        fs::current_path(old_dir);
        fs::remove_all(work);
        Ui_Set_Panel_Folder("");
        Ui_Reset_For_Tests();
        for (int i = 0; i < Panel_Set_Count; ++i) *Panel_Set[i].handle = 0;
        Current_Run_Mode = RUN_MODE_STOPPED;
        Last_Run_Mode = -1;
        Stream_Abort = 0;
    }

    void Start_Simulator(sim::Adapter_Sim_Config config = {}) {
        config.com_port = COM;
        config.ports_dir = work.string();
        simulator = std::make_unique<sim::Adapter_Sim>(config);
        std::string error;
        ASSERT_TRUE(simulator->Start(&error)) << error;
    }

    void Write_Setup_File(int com = COM) { std::ofstream(work / "Zanth_ALDL_Monitor.cfg") << Setup_File_Head(com); }

    // The setup file, and the simulator sending `log` (a log file's text) at `rate_cps`.
    void Start_Log_Simulator(const std::string& log, int rate_cps) {
        std::ofstream(work / "source.txt") << log;
        Write_Setup_File();
        sim::Adapter_Sim_Config config;
        config.source = sim::Stream_Source::Log_File;
        config.log_file = (work / "source.txt").string();
        config.rate_cps = rate_cps;
        Start_Simulator(config);
    }

    // Runs the program on this thread while `user` plays the user on another; the user's
    // last act should be Exit. A watchdog ends the program if the user never finishes, or
    // finishes (say, on a failed assertion) without the program ending. `options` may attach
    // a view (the Qt view, for a user on a desktop).
    int Run(const std::function<void()>& user, double limit_s = 120.0, const Program_Options& options = {}) {
        std::atomic<bool> user_done{false};
        std::atomic<bool> program_done{false};
        std::thread user_thread([&] {
            user();
            user_done = true;
        });
        std::thread watchdog([&] {
            double end = Timer() + limit_s;
            while (!user_done && !program_done && Timer() < end) Delay(0.1);
            if (!user_done && !program_done) {
                ADD_FAILURE() << "the user script did not finish";
                Quit_Flag = 1;
                return;
            }
            constexpr double EXIT_GRACE_S = 30.0;
            end = Timer() + EXIT_GRACE_S;
            while (!program_done && Timer() < end) Delay(0.1);
            if (!program_done) {
                ADD_FAILURE() << "the program did not end after the user script finished";
                Quit_Flag = 1;
            }
        });
        // The program's check counts copies by a name of this test process's own: the test
        // program's other tests run in processes of its executable's name, and a copy of the
        // program open elsewhere is no second copy of the one under test.
        const std::string image_name = "program_test_" + std::to_string(getpid());
        Program_Options run_options = options;
        run_options.image_name = image_name.c_str();
        static char program_name[] = "test_program";
        static char* program_argv[] = {program_name, nullptr};
        int status = run_options.start_view ? Program_Main(1, program_argv, run_options) : Program_Main(0, nullptr, run_options);
        program_done = true;
        user_thread.join();
        watchdog.join();
        return status;
    }

    // The user's side: wait until the program has started and its adapter check ended.
    static bool Wait_Started(double seconds = 30.0) { return Wait_For(Program_Start_Up_Over, seconds); }

    // A press as a user makes it: once the control takes presses (its panel shown, the control
    // visible and not dimmed), waiting up to 10 s for a panel still opening or a button dimmed
    // for a moment. A control that never takes it gets the press anyway, which is refused.
    static void Press(int panel, int control) {
        Wait_For([&] { return Ui_User_Press_Button(panel, control) >= 0; }, 10.0);
    }
    // A press at once, taken or refused as the control is now.
    static void Press_Now(int panel, int control) { Ui_User_Press_Button(panel, control); }
    static void Exit() { Press(Main_Panel_Handle, 28); }

    static int Dimmed(int control) {
        int d = -1;
        GetControlAttribute(Main_Panel_Handle, control, ATTR_DIMMED, &d);
        return d;
    }

    // The main Stop, then a wait until the run is over and `offered` (Playback unless told) takes
    // presses again: the program is ready for the next run.
    static bool Stop_Run(int offered = 17 /* Playback */) {
        Press(Main_Panel_Handle, MAIN_STOP);
        return Wait_For([offered] { return Current_Run_Mode == RUN_MODE_STOPPED && Dimmed(offered) == 0; }, 30.0);
    }

    static std::string Message_Line() {
        std::string text;
        GetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, &text);
        return text;
    }

    // The run mode indicator's label.
    static std::string Mode_Label() {
        std::string text;
        GetControlAttribute(Main_Panel_Handle, MAIN_RUN_MODE_LED, ATTR_LABEL_TEXT, &text);
        return text;
    }

    static int LED_Colour(int panel, int control) {
        int c = -1;
        GetControlAttribute(panel, control, ATTR_ON_COLOR, &c);
        return c;
    }

    fs::path old_dir, work;
    std::unique_ptr<sim::Adapter_Sim> simulator;
};

} // namespace program_test
