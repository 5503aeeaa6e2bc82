// The flag panels and the error-code reading in the whole program against the simulator, as
// the user drives them from the main panel: flags of live ALDL frames and their blink, then the
// stored codes read with the engine off, and the panel's Close putting the adapter and the mode
// back.
#include "../app/program_test_support.h"

#include "app/diagnostic_mode.h"
#include "link/adapter_port.h"
#include "link/comms_thread.h"
#include "link/error_codes.h"

#include <algorithm>
#include <vector>

namespace {

using namespace program_test;

constexpr int MAIN_MONITOR = 14, MAIN_FLAGS_A = 21, MAIN_FLAGS_B = 22, MAIN_ERROR_CODES = 23;
constexpr int FLAGS_B_LATCH = 31;

// Frames whose publication to the display is complete.
int Frames_Published() {
    return static_cast<int>((Frame_Buffer_A.sequence.load() + Frame_Buffer_B.sequence.load()) / 2);
}

int Value(int panel, int control) {
    int v = -1;
    GetControlValue(panel, control, &v);
    return v;
}

class Flags_Program_Test : public Program_Test {
protected:
    // An ECM with the key on and the engine off, holding code 23, flashing codes quickly.
    void Start_Key_On_Simulator() {
        sim::Adapter_Sim_Config config;
        config.start_phase = sim::Scenario_Phase::Key_On;
        config.hold_phase = true;
        config.stored_codes = {23};
        config.error_timing.flash_scale = 0.05;
        Start_Simulator(config);
    }
};

TEST_F(Flags_Program_Test, FlagPanelsShowTheLiveFlagsOfAnAldlStream) {
    Write_Setup_File();
    Start_Key_On_Simulator();
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        ASSERT_EQ(Ui_User_Set_Value(Main_Panel_Handle, MAIN_ALDL_MODE_RING, DMALDL), 0);
        ASSERT_TRUE(Wait_For([] { return Current_ALDL_Mode == DMALDL && Dimmed(MAIN_MONITOR) == 0; }, 30.0));
        Press(Main_Panel_Handle, MAIN_MONITOR);
        Press(Main_Panel_Handle, MAIN_FLAGS_A);
        Press(Main_Panel_Handle, MAIN_FLAGS_B);
        // ALDL position (MW2 bit 5); no reference pulse (code 12) and code 23 (MALF1 bits 7, 1).
        EXPECT_TRUE(Wait_For(
            [] {
                return Value(Flags_A_Panel_Handle, 55) == 1 && Value(Flags_B_Panel_Handle, 57) == 1 &&
                       Value(Flags_B_Panel_Handle, 51) == 1;
            },
            40.0));
        EXPECT_EQ(Value(Flags_B_Panel_Handle, 50), 0) << "no vehicle speed sensor code";

        // Latched with blink: the no-reference LED, set in every frame, goes dark at a frame and
        // the polling loop lights it again before the next frame comes.
        Press(Flags_B_Panel_Handle, FLAGS_B_LATCH);
        // Frames are told apart by their publication to the display, which comes before the
        // frame counter moves: a sample counts only if no frame was published while it was taken.
        int blinks = 0, dark_frame = -1;
        std::vector<int> lit_again_frames;
        const double end = Timer() + 30.0;
        while (blinks < 3 && Timer() < end) {
            const int frame = Frames_Published();
            const int lit = Value(Flags_B_Panel_Handle, 57);
            if (Frames_Published() != frame) continue;
            if (lit == 0 && dark_frame < 0) dark_frame = frame;
            if (lit == 1 && dark_frame >= 0) {
                ++blinks;
                lit_again_frames.push_back(frame - dark_frame);
                dark_frame = -1;
            }
            Delay(0.001);
        }
        EXPECT_EQ(lit_again_frames, (std::vector<int>{0, 0, 0}));
        Press(Main_Panel_Handle, MAIN_STOP);
        Exit();
    });
    EXPECT_EQ(status, 0);
}

TEST_F(Flags_Program_Test, ErrorCodesAreReadWithTheEngineOffAndCloseRestoresTheMode) {
    Write_Setup_File();
    Start_Key_On_Simulator();
    std::vector<int> lit;
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        Press(Main_Panel_Handle, MAIN_ERROR_CODES);
        ASSERT_TRUE(Wait_For([] { return Error_Codes_Panel_Handle != 0; }, 30.0));
        EXPECT_TRUE(Wait_For([] { return Value(Error_Codes_Panel_Handle, 123) == 1; }, 60.0));
        for (int c : {112, 212, 312, 113, 123, 124}) lit.push_back(Value(Error_Codes_Panel_Handle, c));
        EXPECT_EQ(Dimmed(MAIN_ALDL_MODE_RING), 1) << "the mode stays Diagnostics while codes are read";
        Press(Error_Codes_Panel_Handle, 42);
        EXPECT_TRUE(Wait_For([] { return Error_Codes_Panel_Handle == 0 && Dimmed(MAIN_ALDL_MODE_RING) == 0; }, 30.0));
        Exit();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lit, (std::vector<int>{1, 1, 1, 0, 1, 0}));
    EXPECT_EQ(simulator->Diagnostic_Mode(), NORM);
    EXPECT_EQ(simulator->Data(), sim::Data_Mode::Aldl_Data);
    std::vector<std::string> lines;
    for (const auto& l : simulator->Received_Lines()) lines.push_back(l.text);
    auto codes = std::find(lines.begin(), lines.end(), "MODE_GET_ERROR_CODES");
    ASSERT_NE(codes, lines.end());
    EXPECT_EQ(*(codes - 1), "3") << "Diagnostics was asked for first";
    EXPECT_NE(std::find(codes, lines.end(), "MODE_GET_ALDL_DATA"), lines.end());
}

} // namespace
