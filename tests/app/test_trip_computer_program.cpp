// The trip computer in the whole program against the simulator: a Test log played after a start
// in Normal mode moves the odometer and the trip by the time its frames took.
#include "app/deck.h"
#include "app/diagnostic_mode.h"
#include "app/trip_computer.h"
#include "link/ecm_loader.h"
#include "program_test_support.h"

#include <cmath>
#include <vector>

namespace {

using namespace program_test;

class Trip_Computer_Program_Test : public Program_Test {
protected:
    void SetUp() override {
        Program_Test::SetUp();
        Write_Setup_File(); // Imperial, the 25-word V6 module: 1.4625 s a Test frame
        Start_Simulator();
        Ui_Set_Popup_Provider(&popups);
    }
    void TearDown() override {
        Ui_Set_Popup_Provider(nullptr);
        Program_Test::TearDown();
    }
    playback_test::One_File_Popups popups;
};

// The start-up leaves the adapter in Normal mode, whose Rally frames take 0.3375 s; the log's
// Test frames took 1.4625 s each, and that is what the trip counts: 0.024375 miles a frame at
// 60 MPH, not 0.005625.
TEST_F(Trip_Computer_Program_Test, ATestLogPlayedAfterANormalStartCountsTheTestFrameTime) {
    constexpr int FRAMES = 3;
    std::vector<int> words(ECM_TEST_WORDS, 0);
    words[WORD_VSS] = 60;
    std::string log = "0";
    for (int k = 0; k < FRAMES; ++k) log += playback_test::Log_Record(words);
    std::ofstream(work / "cruise.txt") << log;
    popups.file = (work / "cruise.txt").string();

    int mode_at_playback = -1;
    double test_frame_s = 0, frame_distance = 0, trip = 0;
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        ASSERT_TRUE(Wait_For([] { return ALDL_Mode_Confirmed == 1; }, 10.0));
        const ECM_Data_Table* test = Test_Data_Table.load();
        ASSERT_NE(test, nullptr);
        test_frame_s = test->seconds_per_frame;
        mode_at_playback = Current_ALDL_Mode;
        Press(Main_Panel_Handle, 17); // Playback: Forward to the last frame, paused there
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_PLAYBACK; }, 10.0));
        ASSERT_TRUE(Wait_For([] { return Deck_Paused == 1 && Frame_Counter == FRAMES; }, 60.0));
        // The last frame is counted once the user-interface thread has shown it.
        Wait_For([&] { return Trip_Odometer >= FRAMES * 60 / 3600.0 * test_frame_s - 1e-9; }, 10.0);
        frame_distance = Frame_Distance;
        trip = Trip_Odometer;
        Press(Main_Panel_Handle, 13); // Stop
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 30.0));
        Exit();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(mode_at_playback, 0) << "the start-up selects Normal mode";
    ASSERT_DOUBLE_EQ(test_frame_s, 1.4625);
    const double per_frame = 60 / 3600.0 * test_frame_s;
    EXPECT_DOUBLE_EQ(frame_distance, per_frame);
    // Every frame shown moved the trip by as much (a frame may go unshown on a loaded machine).
    const double shown = trip / per_frame;
    EXPECT_NEAR(shown, std::round(shown), 1e-9) << "trip " << trip;
    EXPECT_GE(std::round(shown), 1.0);
    EXPECT_LE(std::round(shown), FRAMES);
}

} // namespace
