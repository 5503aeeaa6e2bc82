// The throttle position sensor setup in the whole program against the simulator, played as a
// user plays it: Setup, TPS Setup, Begin, Next as asked, the pedal moved by changing the
// throttle sensor's word in the simulated frames.
#include "../app/program_test_support.h"
#include "app/diagnostic_mode.h"
#include "link/adapter_port.h"
#include "app/setup_configuration.h"
#include "tools/tps_setup.h"

#include <algorithm>
#include <cstdio>

namespace {

using namespace program_test;
using namespace tps_controls;

constexpr int MAIN_SETUP = 18;
constexpr int SETUP_TPS = 85;
constexpr int WORD_TPS = 8;

// A Test frame of 25 words with the throttle sensor's count.
std::vector<uint8_t> Frame_With_TPS(int count) {
    std::vector<uint8_t> words(25, 0x40);
    words[WORD_TPS] = static_cast<uint8_t>(count);
    return words;
}

std::vector<std::string> TPS_Lines() {
    std::vector<std::string> lines;
    int panel = TPS_Setup_Panel_Handle;
    int count = 0;
    GetTextBoxLineCount(panel, TEXT, &count);
    for (int i = 0; i < count; ++i) {
        std::string line;
        GetTextBoxLine(panel, TEXT, i, &line);
        lines.push_back(line);
    }
    return lines;
}

std::string TPS_Text() {
    std::string all;
    for (const auto& l : TPS_Lines()) all += l + "\n";
    return all;
}

int TPS_Dimmed(int control) {
    int d = -1;
    GetControlAttribute(TPS_Setup_Panel_Handle, control, ATTR_DIMMED, &d);
    return d;
}

// Waits until the program's frames carry the pedal's new position, as a user watches the
// throttle reading settle before clicking Next.
bool Pedal_Read_As(int count) {
    return Wait_For([count] { return Latest_TPS_Raw == count; }, 60.0);
}

// The TPS Setup panel loaded and shown, so that it takes presses.
bool TPS_Panel_Shown() {
    int shown = 0;
    int panel = TPS_Setup_Panel_Handle;
    return panel != 0 && GetPanelAttribute(panel, ATTR_VISIBLE, &shown) == 0 && shown == 1;
}

// Waits until the procedure asks for Next for the n-th time since Begin.
bool Wait_For_Next_Request(int n) {
    return Wait_For(
        [n] {
            auto lines = TPS_Lines();
            int asked = static_cast<int>(std::count(lines.begin(), lines.end(), "   Click on 'Next' when ready."));
            return asked >= n && TPS_Dimmed(NEXT) == 0;
        },
        60.0);
}

// Waits until the procedure has ended and Begin and Ok take presses again.
bool Wait_For_End() {
    return Wait_For(
        [] {
            return TPS_Text().find("Click 'Begin' to try again") != std::string::npos && TPS_Dimmed(BEGIN) == 0 &&
                   TPS_Dimmed(OK) == 0;
        },
        60.0);
}

double Setup_Volts(int control) {
    double v = -1;
    GetControlValue(Setup_Panel_Handle, control, &v);
    return v;
}

std::string Volts_Line(int count) {
    char line[64];
    std::snprintf(line, sizeof line, "   TPS Voltage is %5.3lf V", TPS_Volts_Of_Count(count));
    return line;
}

class TPS_Program_Test : public Program_Test {
protected:
    void TearDown() override {
        TPS_Settle_Seconds = 4.5;
        Program_Test::TearDown();
    }

    // The setup file and a simulator sending one Test frame with the sensor at `count`, a
    // frame every 0.12 s, nothing before the identification (so that nothing piles up).
    void Start_Pedal_At(int count) {
        Write_Setup_File();
        sim::Adapter_Sim_Config config;
        config.source = sim::Stream_Source::Fixed_Frame;
        config.fixed_frame = Frame_With_TPS(count);
        config.rate_cps = 2000;
        config.stream_at_start = false;
        Start_Simulator(config);
    }

    // The user's side: Setup, then TPS Setup, each waited for until it takes presses.
    static bool Open_TPS_Setup() {
        Press(Main_Panel_Handle, MAIN_SETUP);
        if (!Wait_For(
                [] {
                    int v = 0;
                    return GetPanelAttribute(Setup_Panel_Handle, ATTR_VISIBLE, &v) == 0 && v == 1;
                },
                30.0))
            return false;
        Press(Setup_Panel_Handle, SETUP_TPS);
        return Wait_For(TPS_Panel_Shown, 30.0);
    }
};

TEST_F(TPS_Program_Test, AbortsOnRequestRefusesAnIdleOutOfRangeAndSetsTheSetupFromTheMeasuredPedal) {
    Start_Pedal_At(43);
    // A settling time long enough for several frames at that rate.
    TPS_Settle_Seconds = 2.0;

    std::string aborted, idle_refused, measured;
    double tps_0_before = 0, tps_0 = 0, tps_100 = 0;
    int ring_after = -1, run_mode_after = -1, mode_after = -1;
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        ASSERT_TRUE(Open_TPS_Setup());
        tps_0_before = Setup_Volts(Setup_Control::TPS_0_VOLTS);
        int tps = TPS_Setup_Panel_Handle;

        // Abort while the procedure waits for the pedal's release.
        Press(tps, BEGIN);
        ASSERT_TRUE(Wait_For_Next_Request(1)) << TPS_Text();
        Press(tps, ABORT);
        ASSERT_TRUE(Wait_For_End()) << TPS_Text();
        aborted = TPS_Text();

        // A pedal position below the idle range.
        simulator->Set_Fixed_Frame(Frame_With_TPS(20));
        Press(tps, BEGIN);
        ASSERT_TRUE(Wait_For_Next_Request(1)) << TPS_Text();
        ASSERT_TRUE(Pedal_Read_As(20));
        Press(tps, NEXT);
        ASSERT_TRUE(Wait_For_End()) << TPS_Text();
        idle_refused = TPS_Text();

        // Released, then floored, then released.
        simulator->Set_Fixed_Frame(Frame_With_TPS(30));
        Press(tps, BEGIN);
        ASSERT_TRUE(Wait_For_Next_Request(1)) << TPS_Text();
        ASSERT_TRUE(Pedal_Read_As(30));
        Press(tps, NEXT);
        ASSERT_TRUE(Wait_For_Next_Request(2)) << TPS_Text();
        simulator->Set_Fixed_Frame(Frame_With_TPS(200));
        ASSERT_TRUE(Pedal_Read_As(200));
        Press(tps, NEXT);
        ASSERT_TRUE(Wait_For_Next_Request(3)) << TPS_Text();
        simulator->Set_Fixed_Frame(Frame_With_TPS(43));
        Press(tps, NEXT);
        ASSERT_TRUE(Wait_For_End()) << TPS_Text();
        measured = TPS_Text();
        tps_0 = Setup_Volts(Setup_Control::TPS_0_VOLTS);
        tps_100 = Setup_Volts(Setup_Control::TPS_100_VOLTS);
        GetControlValue(Main_Panel_Handle, MAIN_ALDL_MODE_RING, &ring_after);
        run_mode_after = Current_Run_Mode;
        mode_after = Current_ALDL_Mode;
        Press(tps, OK);
        ASSERT_TRUE(Wait_For([] { return TPS_Setup_Panel_Handle == 0; }, 30.0));
        Exit();
    });
    EXPECT_EQ(status, 0);

    EXPECT_NE(aborted.find("\nProcedure Aborted: The TPS 0% and 100% Position parameters have NOT been\n"),
              std::string::npos) << aborted;
    EXPECT_EQ(aborted.find("TPS Voltage is"), std::string::npos);

    EXPECT_NE(idle_refused.find(Volts_Line(20)), std::string::npos) << idle_refused;
    EXPECT_NE(idle_refused.find("ERROR: 0.399V from the TPS at Idle (IDLE) is out of specification.\n"
                                "0.500V to 0.600V is within specification for IDLE, but up to 0.900V is allowed.\n"),
              std::string::npos)
        << idle_refused;
    EXPECT_NE(idle_refused.find("Procedure Aborted"), std::string::npos);

    EXPECT_NE(measured.find(Volts_Line(30)), std::string::npos) << measured;
    EXPECT_NE(measured.find(Volts_Line(200)), std::string::npos) << measured;
    EXPECT_NE(measured.find("\nThe Setup now has the TPS 0% and 100% Position parameters set to match the TPS\n"
                            "for this vehicle.\n"),
              std::string::npos)
        << measured;
    EXPECT_EQ(measured.find("Procedure Aborted"), std::string::npos);
    EXPECT_EQ(tps_0_before, 0.85);
    EXPECT_DOUBLE_EQ(tps_0, TPS_Volts_Of_Count(30));
    EXPECT_DOUBLE_EQ(tps_100, TPS_Volts_Of_Count(200));
    EXPECT_EQ(ring_after, NORM) << "the ALDL mode before Begin";
    EXPECT_EQ(mode_after, NORM);
    EXPECT_EQ(run_mode_after, RUN_MODE_STOPPED);

    // Each run asked for ALDL mode and gave Normal mode back.
    std::vector<std::string> lines;
    for (const auto& l : simulator->Received_Lines()) lines.push_back(l.text);
    std::vector<std::string> modes;
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == "SET_DIAGNOSTIC_MODE") modes.push_back(lines[i + 1]);
    EXPECT_EQ(modes, (std::vector<std::string>{"0", "1", "0", "1", "0", "1", "0"}));
}

TEST_F(TPS_Program_Test, WithoutAnAcknowledgedAldlModeNoVoltageIsTakenAndOnlyRealModesAreRestored) {
    Start_Pedal_At(30);
    TPS_Settle_Seconds = 1.0;

    std::string first, second;
    double tps_0 = 0;
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        // The ignition goes off: the adapter can switch no mode any more.
        simulator->Set_Diag_Reply(sim::Diag_Reply::Nak);
        ASSERT_TRUE(Open_TPS_Setup());
        int tps = TPS_Setup_Panel_Handle;
        for (std::string* text : {&first, &second}) {
            Press(tps, BEGIN);
            ASSERT_TRUE(Wait_For_Next_Request(1)) << TPS_Text();
            Press(tps, NEXT);
            ASSERT_TRUE(Wait_For_End()) << TPS_Text();
            *text = TPS_Text();
        }
        tps_0 = Setup_Volts(Setup_Control::TPS_0_VOLTS);
        Exit();
    });
    EXPECT_EQ(status, 0);

    for (const std::string* text : {&first, &second}) {
        EXPECT_NE(text->find("ERROR: No ALDL Data came from the ECM in ALDL Mode"), std::string::npos) << *text;
        EXPECT_EQ(text->find("   TPS Voltage is "), std::string::npos) << "the frames of another mode are no reading";
        EXPECT_NE(text->find("The ALDL Mode could not be restored"), std::string::npos) << "said, not claimed";
        EXPECT_NE(text->find("Procedure Aborted"), std::string::npos);
    }
    EXPECT_EQ(tps_0, 0.85);
    // The ring showed "Ignition Off" when the second run began: Normal mode is what it asks back for.
    std::vector<std::string> lines;
    for (const auto& l : simulator->Received_Lines()) lines.push_back(l.text);
    std::vector<std::string> modes;
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == "SET_DIAGNOSTIC_MODE") modes.push_back(lines[i + 1]);
    EXPECT_EQ(modes, (std::vector<std::string>{"0", "1", "1", "0", "0", "1", "1", "0", "0"}));
}

// A user who works in ALDL mode gets ALDL mode back: the procedure gives back the mode chosen
// on the ring, not the one the adapter was first put in.
TEST_F(TPS_Program_Test, TheUsersAldlChoiceIsTheModeTheProcedureGivesBack) {
    Start_Pedal_At(30);
    TPS_Settle_Seconds = 1.0;

    int ring_after = -1, mode_after = -1;
    std::string text;
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        // The ring as the user works it: a click opens its list, then ALDL is chosen from it.
        ASSERT_EQ(Ui_User_Mouse_Press(Main_Panel_Handle, MAIN_ALDL_MODE_RING, MOUSE_LEFT, false), 0);
        ASSERT_EQ(Ui_User_Mouse_Release(Main_Panel_Handle, MAIN_ALDL_MODE_RING, MOUSE_LEFT), 0);
        ASSERT_TRUE(Wait_For([] { return Ui_Pending_Event_Count() == 0; }, 10.0));
        ASSERT_EQ(Ui_User_Set_Value(Main_Panel_Handle, MAIN_ALDL_MODE_RING, DMALDL), 0);
        ASSERT_TRUE(Wait_For([] { return Current_ALDL_Mode == DMALDL && Dimmed(MAIN_SETUP) == 0; }, 30.0));
        ASSERT_TRUE(Open_TPS_Setup());
        int tps = TPS_Setup_Panel_Handle;
        Press(tps, BEGIN);
        for (int n = 1; n <= 3; ++n) {
            ASSERT_TRUE(Wait_For_Next_Request(n)) << TPS_Text();
            if (n == 2) {
                simulator->Set_Fixed_Frame(Frame_With_TPS(200));
                ASSERT_TRUE(Pedal_Read_As(200));
            }
            Press(tps, NEXT);
        }
        ASSERT_TRUE(Wait_For_End()) << TPS_Text();
        text = TPS_Text();
        GetControlValue(Main_Panel_Handle, MAIN_ALDL_MODE_RING, &ring_after);
        mode_after = Current_ALDL_Mode;
        Press(tps, OK);
        ASSERT_TRUE(Wait_For([] { return TPS_Setup_Panel_Handle == 0; }, 30.0));
        Exit();
    });
    EXPECT_EQ(status, 0);
    EXPECT_NE(text.find("The Setup now has the TPS 0% and 100% Position"), std::string::npos) << text;
    EXPECT_EQ(ring_after, DMALDL);
    EXPECT_EQ(mode_after, DMALDL);
    std::vector<std::string> lines;
    for (const auto& l : simulator->Received_Lines()) lines.push_back(l.text);
    std::vector<std::string> modes;
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == "SET_DIAGNOSTIC_MODE") modes.push_back(lines[i + 1]);
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.back(), "1");
}

// Exit while the procedure waits for Next ends it as an abort: the setup file written at the
// exit keeps the sensor's voltages, not the half-finished measurement's.
TEST_F(TPS_Program_Test, ExitWhileWaitingForNextChangesNoVoltage) {
    for (int waits : {1, 2}) {
        SCOPED_TRACE(waits);
        if (waits > 1) {
            TearDown();
            SetUp();
        }
        Start_Pedal_At(30);
        TPS_Settle_Seconds = 1.0;
        int status = Run([&] {
            ASSERT_TRUE(Wait_Started());
            ASSERT_TRUE(Open_TPS_Setup());
            Press(TPS_Setup_Panel_Handle, BEGIN);
            ASSERT_TRUE(Wait_For_Next_Request(1)) << TPS_Text();
            if (waits == 2) {
                Press(TPS_Setup_Panel_Handle, NEXT);
                ASSERT_TRUE(Wait_For_Next_Request(2)) << TPS_Text();
            }
            Exit();
        });
        EXPECT_EQ(status, 0);
        std::string cfg = Read_File(work / "Zanth_ALDL_Monitor.cfg");
        EXPECT_NE(cfg.find("  TPS   0% Position :      0.850 V\n"), std::string::npos) << cfg;
        EXPECT_NE(cfg.find("  TPS 100% Position :      4.360 V\n"), std::string::npos) << cfg;
    }
}

} // namespace
