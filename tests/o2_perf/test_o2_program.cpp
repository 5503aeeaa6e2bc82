// The O2 sensor panel and the performance curves panel in the whole program against the
// simulator: opened as the user opens them, they follow the live Test frames of ALDL mode.
#include "../app/program_test_support.h"
#include "app/diagnostic_mode.h"
#include "app/frame_display.h"
#include "app/performance_curves.h"
#include "app/program.h"
#include "app/setup_configuration.h"
#include "link/adapter_port.h"
#include "link/ecm_loader.h"
#include "tools/o2_sensor_panel.h"

#include <cstdint>
#include <vector>

namespace {

using namespace program_test;
namespace c = o2_sensor_controls;

constexpr int MAIN_MONITOR = 14, MAIN_BLOCKS = 19, MAIN_GRAPH = 25, MAIN_EXIT = 28;
constexpr int BLOCKS_O2_SENSOR = 12, GRAPH_PERFORMANCE_CURVES = 65;

int O2_Int(int control) {
    int v = -1;
    GetControlValue(O2Sensor_Panel_Handle, control, &v);
    return v;
}

bool Shown(int panel) {
    int visible = 0;
    return panel != 0 && GetPanelAttribute(panel, ATTR_VISIBLE, &visible) == 0 && visible == 1;
}

// The user's way out whatever state a failed step left: Stop a run, then Exit. Should Exit be
// refused, the program is told to quit, so a failure never leaves it running.
void Leave() {
    if (Current_Run_Mode != RUN_MODE_STOPPED) {
        Wait_For([] { return Ui_User_Press_Button(Main_Panel_Handle, MAIN_STOP) == 0; }, 10.0);
        Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 30.0);
    }
    if (Ui_User_Press_Button(Main_Panel_Handle, MAIN_EXIT) != 0) Quit_Flag = 1;
}

class Live_Panels_Test : public Program_Test {
protected:
    // The ALDL mode ring as the user works it: a click opens its list (which puts the ring back
    // on the acknowledged mode), and only once that click was served is a mode chosen from it
    // (an empty queue: its release, queued after it, has been taken).
    static void Enter_ALDL_Mode() {
        ASSERT_TRUE(Wait_Started());
        ASSERT_EQ(Ui_User_Mouse_Press(Main_Panel_Handle, MAIN_ALDL_MODE_RING, MOUSE_LEFT, false), 0);
        ASSERT_EQ(Ui_User_Mouse_Release(Main_Panel_Handle, MAIN_ALDL_MODE_RING, MOUSE_LEFT), 0);
        ASSERT_TRUE(Wait_For([] { return Ui_Pending_Event_Count() == 0; }, 10.0));
        ASSERT_EQ(Ui_User_Set_Value(Main_Panel_Handle, MAIN_ALDL_MODE_RING, DMALDL), 0);
        ASSERT_TRUE(Wait_For([] { return Current_ALDL_Mode == DMALDL && Dimmed(MAIN_MONITOR) == 0; }, 30.0));
    }
    void Start_Fast_Simulator() {
        Write_Setup_File();
        sim::Adapter_Sim_Config config;
        config.rate_cps = 640; // four times a car's pace
        Start_Simulator(config);
    }
};

TEST_F(Live_Panels_Test, TheO2PanelFollowsTheLiveTestFrames) {
    Start_Fast_Simulator();
    int first_frame = -1, later_frame = -1, raw = -1;
    uint32_t samples = 0;
    size_t plots = 0;
    auto steps = [&] {
        ASSERT_NO_FATAL_FAILURE(Enter_ALDL_Mode());
        Press(Main_Panel_Handle, MAIN_BLOCKS); // the blocks panel, loaded at start-up, is shown
        ASSERT_TRUE(Wait_For([] { return Shown(Air_Fuel_Blocks_Panel_Handle); }, 10.0));
        ASSERT_EQ(Ui_User_Press_Button(Air_Fuel_Blocks_Panel_Handle, BLOCKS_O2_SENSOR), 0);
        ASSERT_TRUE(Wait_For([] { return Shown(O2Sensor_Panel_Handle); }, 10.0));
        Press(Main_Panel_Handle, MAIN_MONITOR);
        ASSERT_TRUE(Wait_For([] { return O2_Int(c::FRAME) >= 2; }, 60.0));
        first_frame = O2_Int(c::FRAME);
        ASSERT_TRUE(Wait_For([&] { return O2_Int(c::FRAME) >= first_frame + 3; }, 60.0));
        Press(Main_Panel_Handle, MAIN_STOP);
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 30.0));
        // Read once the run has stopped, so nothing moves while it is read.
        later_frame = O2_Int(c::FRAME);
        raw = O2_Int(c::RAW);
        samples = O2_Sample_Count;
        std::vector<int> handles;
        GetGraphPlotHandles(O2Sensor_Panel_Handle, c::GRAPH, &handles);
        plots = handles.size();
    };
    int status = Run([&] {
        steps();
        Leave();
    });
    EXPECT_EQ(status, 0);
    EXPECT_GT(later_frame, first_frame);
    EXPECT_GE(raw, 0);
    EXPECT_LE(raw, 255);
    EXPECT_GE(samples, 4u) << "a sample per frame shown";
    EXPECT_EQ(plots, 7u + 5u) << "the curve's furniture and the five markers, never more";
    EXPECT_EQ(O2Sensor_Panel_Handle, 0) << "shutdown discards the panel";
}

TEST_F(Live_Panels_Test, ThePerformanceCurvesMarkTheLiveEngineSpeed) {
    Start_Fast_Simulator();
    struct Plot {
        int points = 0;
        double x = -1, y = -1;
    };
    std::vector<Plot> plots;
    double rpm = -1;
    auto steps = [&] {
        ASSERT_NO_FATAL_FAILURE(Enter_ALDL_Mode());
        Press(Main_Panel_Handle, MAIN_GRAPH);
        ASSERT_TRUE(Wait_For([] { return Shown(Graph_Panel_Handle); }, 10.0));
        ASSERT_EQ(Ui_User_Press_Button(Graph_Panel_Handle, GRAPH_PERFORMANCE_CURVES), 0);
        ASSERT_TRUE(Wait_For([] { return Shown(Performance_Curves_Panel_Handle); }, 10.0));
        Press(Main_Panel_Handle, MAIN_MONITOR);
        // The simulated engine idles: markers appear once a frame with an engine speed is shown.
        ASSERT_TRUE(Wait_For([] { return Performance_Curves_Markers[2] > 0 && Engine_RPM > 0; }, 60.0));
        Press(Main_Panel_Handle, MAIN_STOP);
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 30.0));
        rpm = Engine_RPM;
        std::vector<int> handles;
        GetGraphPlotHandles(Performance_Curves_Panel_Handle, performance_curves_controls::GRAPH, &handles);
        for (int h : handles) {
            Plot p;
            GetPlotAttribute(Performance_Curves_Panel_Handle, performance_curves_controls::GRAPH, h,
                             ATTR_PLOT_NUM_POINTS, &p.points);
            GetPlotPoint(Performance_Curves_Panel_Handle, performance_curves_controls::GRAPH, h, 0, &p.x, &p.y);
            plots.push_back(p);
        }
    };
    int status = Run([&] {
        steps();
        Leave();
    });
    EXPECT_EQ(status, 0);
    // The six curve parts of the V6 module, then the three markers of the last frame shown.
    ASSERT_EQ(plots.size(), 9u);
    for (int k = 0; k < 6; ++k) EXPECT_GT(plots[k].points, 1) << k;
    const double row_rpm = static_cast<int>(rpm) / 25 * 25.0;
    for (int k = 6; k < 9; ++k) {
        EXPECT_EQ(plots[k].points, 1);
        EXPECT_EQ(plots[k].x, row_rpm) << "at the row of " << rpm << " RPM";
    }
}

} // namespace
