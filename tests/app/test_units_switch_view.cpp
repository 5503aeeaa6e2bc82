// A units switch as the user makes it (Set-Up, Units, OK) with the main panel drawn by the Qt view
// (offscreen): every gauge whose units change shows the same quantity in the new units, its
// needle and its read-out alike, with a frame on screen and before any frame.
#include "app/apply_setup.h"
#include "app/frame_display.h"
#include "app/main_panel_dimming.h"
#include "app/panel_set.h"
#include "app/program.h"
#include "app/setup_configuration.h"
#include "app/setup_panel.h"
#include "link/ecm_loader.h"
#include "platform/ui/ui.h"
#include "platform/ui_qt/qt_painted.h"
#include "platform/ui_qt/ui_qt.h"
#include "tests/platform/test_ui_qt_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int MAIN_SETUP = 18;
constexpr int SPEED = 29, PRESSURE = 38, COOLANT = 41, MAP = 113, IAT = 116;
constexpr int UNIT_GAUGES[] = {SPEED, PRESSURE, COOLANT, MAP, IAT};

// What a gauge shows: the model's value, and the view's needle and read-out.
struct Gauge_Shown {
    double value = 0, needle = 0, view_value = 0;
    double min = 0, max = 0;
    std::string readout;
};

class Units_Switch_View_Test : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
        Register_Callbacks();
        Start_Qt_View("test_units_switch_view");
        old_dir = std::filesystem::current_path();
        work = std::filesystem::temp_directory_path() / ("units_switch_view_" + std::to_string(getpid()));
        std::filesystem::create_directories(work);
        std::filesystem::current_path(work); // OK saves the setup file here
        Main_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 11);
        Setup_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 24);
        Air_Fuel_Blocks_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 2);
        ASSERT_GT(Main_Panel_Handle, 0) << Ui_Last_Error_Detail();
        ASSERT_GT(Setup_Panel_Handle, 0) << Ui_Last_Error_Detail();
        ASSERT_EQ(Load_ECM_DLL(ECM_1227170), 0);
        // As the start-up leaves the program: Imperial, the gauges at their idle values.
        First_Setup_Apply = 0;
        Display_Units = UNITS_IMPERIAL;
        SetControlValue(Setup_Panel_Handle, Setup_Control::UNITS, UNITS_IMPERIAL);
        Apply_Setup_Configuration(1);
        Apply_Setup_Configuration(2);
        Reset_Main_Panel_Indicators();
        DisplayPanel(Main_Panel_Handle);
        SetControlAttribute(Main_Panel_Handle, MAIN_SETUP, ATTR_DIMMED, 0);
        ProcessDrawEvents();
    }
    void TearDown() override {
        Ui_Qt_Stop();
        Unload_ECM_DLL();
        Main_Panel_Handle = Setup_Panel_Handle = Air_Fuel_Blocks_Panel_Handle = 0;
        Display_Units = UNITS_IMPERIAL;
        Previous_Display_Units = -1;
        std::filesystem::current_path(old_dir);
        std::filesystem::remove_all(work);
        Ui_Set_Panel_Folder("");
        Ui_Reset_For_Tests();
    }

    static void Press(int panel, int control) {
        ASSERT_EQ(Ui_User_Press_Button(panel, control), 0) << "control " << control;
        ProcessSystemEvents();
    }

    // Set-Up, the units chosen, OK.
    static void Switch_Units(int units) {
        Press(Main_Panel_Handle, MAIN_SETUP);
        ASSERT_EQ(Ui_User_Set_Value(Setup_Panel_Handle, Setup_Control::UNITS, units), 0);
        ProcessSystemEvents();
        Press(Setup_Panel_Handle, setup_panel_controls::OK);
        ASSERT_EQ(Display_Units, units);
        ProcessDrawEvents();
    }

    static Gauge_Shown Shown(int control) {
        Gauge_Shown s;
        GetControlValue(Main_Panel_Handle, control, &s.value);
        GetControlAttribute(Main_Panel_Handle, control, ATTR_MIN_VALUE, &s.min);
        GetControlAttribute(Main_Panel_Handle, control, ATTR_MAX_VALUE, &s.max);
        auto* gauge = dynamic_cast<Gauge_Widget*>(Ui_Qt_Control_Widget(Main_Panel_Handle, control));
        if (gauge == nullptr) {
            ADD_FAILURE() << "no gauge widget for control " << control;
            return s;
        }
        s.view_value = gauge->Value();
        s.needle = gauge->Needle_Value();
        s.readout = gauge->Readout_Text().toStdString();
        return s;
    }

    // The needle and the read-out show the model's value, on the scale now shown.
    static void Expect_One_Value(int control) {
        SCOPED_TRACE(control);
        const Gauge_Shown s = Shown(control);
        EXPECT_EQ(s.view_value, s.value);
        EXPECT_EQ(s.needle, std::clamp(s.value, s.min, s.max));
    }

    static void Show_Frame(const std::vector<uint16_t>& words) {
        uint16_t frame[ALDL_FRAME_WORDS] = {};
        std::copy(words.begin(), words.end(), frame);
        Display_Frame(frame, ECM_TEST_WORDS, 1);
        ProcessDrawEvents();
    }

    std::filesystem::path old_dir, work;
};

// A warm engine at idle on the move: coolant 93.5 F, intake air 61.4 F, 50 MPH, manifold
// pressure -18.153 inHg, 800 RPM (an estimated 50 PSI).
const std::vector<uint16_t> FRAME = {36, 18, 52, 30, 90, 50, 80, 32, 26, 128, 102, 0, 0,
                                     0,  130, 0, 0, 141, 128, 10, 57, 0, 150, 0, 131};

TEST_F(Units_Switch_View_Test, AFrameOnScreenIsShownInTheNewUnits) {
    Show_Frame(FRAME);
    std::vector<Gauge_Shown> imperial;
    for (int control : UNIT_GAUGES) imperial.push_back(Shown(control));

    Switch_Units(UNITS_METRIC);
    const struct {
        int control;
        const char* readout;
    } metric_readouts[] = {{SPEED, "80"}, {PRESSURE, "3.45"}, {COOLANT, "34"}, {MAP, "-461"}, {IAT, "16"}};
    std::vector<Gauge_Shown> switched;
    for (const auto& m : metric_readouts) {
        Expect_One_Value(m.control);
        switched.push_back(Shown(m.control));
        EXPECT_EQ(switched.back().readout, m.readout) << "control " << m.control;
    }
    // The same as the frame shown afresh in Metric.
    Show_Frame(FRAME);
    for (size_t i = 0; i < std::size(UNIT_GAUGES); ++i) {
        const Gauge_Shown fresh = Shown(UNIT_GAUGES[i]);
        EXPECT_NEAR(switched[i].value, fresh.value, 1e-9) << "control " << UNIT_GAUGES[i];
        EXPECT_EQ(switched[i].readout, fresh.readout) << "control " << UNIT_GAUGES[i];
    }

    Switch_Units(UNITS_IMPERIAL);
    for (size_t i = 0; i < std::size(UNIT_GAUGES); ++i) {
        Expect_One_Value(UNIT_GAUGES[i]);
        const Gauge_Shown back = Shown(UNIT_GAUGES[i]);
        EXPECT_NEAR(back.value, imperial[i].value, 1e-9) << "control " << UNIT_GAUGES[i];
        EXPECT_EQ(back.readout, imperial[i].readout) << "control " << UNIT_GAUGES[i];
    }
}

// Before any frame the gauges rest at 0 in Imperial: 0 F is -17.8 C, and back again.
TEST_F(Units_Switch_View_Test, TheIdleGaugesBeforeAnyFrameAreShownInTheNewUnits) {
    const struct {
        int control;
        double imperial, metric;
        const char* imperial_readout;
        const char* metric_readout;
    } gauges[] = {
        {SPEED, 0.0, 0.0, "0", "0"},
        {PRESSURE, 0.0, 0.0, "0.0", "0.00"},
        {COOLANT, 0.0, -160.0 / 9.0, "0", "-18"},
        {MAP, 0.0, 0.0, "0.0", "0"},
        {IAT, 0.0, -160.0 / 9.0, "0", "-18"},
    };
    // As the start-up left them, then switched to Metric and back.
    for (int units : {UNITS_IMPERIAL, UNITS_METRIC, UNITS_IMPERIAL}) {
        if (units != Display_Units) Switch_Units(units);
        SCOPED_TRACE(units == UNITS_METRIC ? "Metric" : "Imperial");
        for (const auto& g : gauges) {
            Expect_One_Value(g.control);
            const Gauge_Shown s = Shown(g.control);
            // (The two systems' atmospheres differ by 6e-6 mmHg: 0 inHg Rel is -0.000006 mmHg Rel.)
            EXPECT_NEAR(s.value, units == UNITS_METRIC ? g.metric : g.imperial, 1e-5) << "control " << g.control;
            EXPECT_EQ(s.readout, units == UNITS_METRIC ? g.metric_readout : g.imperial_readout)
                << "control " << g.control;
        }
    }
}

} // namespace
