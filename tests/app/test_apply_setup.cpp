// Applying the setup: settings from the setup panel's controls, the gauges and labels that follow
// them, the two start-up groups, and the single try of the display resolution.
#include "../tools/test_screen_resolution_fake.h"
#include "test_setup_support.h"

#include <cmath>
#include <vector>

namespace {

using namespace Setup_Control;

// Control numbers read by the checks below: the first three are on the main panel and the last two
// are on the air-fuel blocks panel.
constexpr int MAIN_EFFICIENCY_UNIT = 122;
constexpr int MAIN_TACHOMETER = 42;
constexpr int MAIN_SPARK_GAUGE = 114;
constexpr int BLOCKS_PRESSURE_UNIT = 2;
constexpr int BLOCKS_GRID = 3;

using Points = std::vector<Ui_Color_Ramp_Point>;

// One gauge's expected state after an apply. The points are compared entry by entry by
// Expect_Ramp, and interpolate and above_last are compared with the ramp's own flag and its colour
// above the last point.
struct Gauge_Expectation {
    int control;
    const char* label;
    double min, max, default_value; // the default is checked only where the units set it
    int divisions;
    Points points;
    bool interpolate;
    int above_last;
};

// Everything a change of units is expected to set. units is the value written to the setup panel's
// UNITS control: 1 for the imperial table and 0 for the metric one.
struct Units_Expectation {
    int units;
    const char* efficiency_unit;
    const char* pressure_unit;
    // The five row labels of the blocks grid, compared in order. Expect_Units reads exactly five
    // rows.
    const char* rows[5];
    std::vector<Gauge_Expectation> gauges;
};

// Control 41 is the only gauge whose default is checked, at -40.0 in both tables. Every other
// gauge carries NAN, so Expect_Units skips its default.
const Units_Expectation kImperial{
    1,
    "MPG",
    "inHg",
    {"MAP\n0.347 - 6.163", "MAP\n6.282 - 12.322", "MAP\n12.455 - 18.623", "MAP\n18.747 - 24.916",
     "MAP\n25.038 - 31.210"},
    {
        {29, "MPH", 0.0, 120.0, NAN, 12, {{54.0, 0x000000}, {55.0, 0xFF7000}, {56.0, 0x000000}, {120.0, 0x000000}},
         false, 0x000000},
        {41, "\xB0" "F", 100.0, 280.0, -40.0, 9,
         {{150.6, 0x0080FF}, {195.0, 0x000000}, {230.0, 0x00FF00}, {240.0, 0x000000}, {250.0, 0xFFFF00},
          {280.0, 0xFF0000}},
         false, 0x000000},
        {38, "PSI", 0.0, 80.0, NAN, 8,
         {{25.0, 0xFF0000}, {30.0, 0xFFFF00}, {34.0, 0x000000}, {63.0, 0x00FF00}, {65.0, 0x000000}, {70.0, 0xFFFF00},
          {80.0, 0xFF0000}},
         false, 0x000000},
        {116, "Intake Air Temperature \xB0" "F", -40.0, 280.0, NAN, 8,
         {{0.0, 0x0080FF}, {40.0, 0x00FF00}, {180.0, 0xFFFF00}, {280.0, 0xFF0000}}, true, 0x000000},
        {113, "Manifold Pressure inHg Rel", -30.0, 10.0, NAN, 4,
         {{-28.0, 0xFFFF00}, {-8.0, 0x00FF00}, {-1.0, 0xFF8000}, {1.0, 0xFFFFFF}, {10.0, 0xFF0000}}, false, 0x000000},
    }};

// Control 41 is the only gauge whose above_last colour changes with the units: 0xFF0000 here and
// 0x000000 in kImperial. The division counts also differ, for example 10 here against 12 for
// control 29.
const Units_Expectation kMetric{
    0,
    "km/L",
    "mmHg",
    {"MAP\n8.814 - 156.5", "MAP\n159.7 - 313.0", "MAP\n316.4 - 473.0", "MAP\n476.2 - 632.9", "MAP\n636.0 - 792.7"},
    {
        {29, "km/h", 0.0, 200.0, NAN, 10, {{87.5, 0x000000}, {89.0, 0xFF7000}, {91.0, 0x000000}, {200.0, 0x000000}},
         false, 0x000000},
        {41, "\xB0" "C", 40.0, 140.0, -40.0, 5,
         {{65.6, 0x0080FF}, {90.0, 0x000000}, {112.8, 0x00FF00}, {115.6, 0x000000}, {121.1, 0xFFFF00},
          {137.8, 0xFF0000}},
         false, 0xFF0000},
        {38, "Bar", 0.0, 6.0, NAN, 6,
         {{1.7, 0xFF0000}, {2.1, 0xFFFF00}, {2.3, 0x000000}, {4.3, 0x00FF00}, {4.4, 0x000000}, {4.8, 0xFFFF00},
          {6.0, 0xFF0000}},
         false, 0x000000},
        {116, "Intake Air Temperature \xB0" "C", -40.0, 140.0, NAN, 6,
         {{-18.0, 0x0080FF}, {5.0, 0x00FF00}, {80.0, 0xFFFF00}, {140.0, 0xFF0000}}, true, 0x000000},
        {113, "Manifold Pressure mmHg Rel", -700.0, 100.0, NAN, 4,
         {{-680.0, 0xFFFF00}, {-203.0, 0x00FF00}, {-25.0, 0xFF8000}, {25.0, 0xFFFFFF}, {100.0, 0xFF0000}}, false,
         0x000000},
    }};

// ASSERT on the count stops before the loop indexes ramp.points, so a short ramp is never read
// past its end. A failed ASSERT returns only from this helper, and the calling test continues.
// Values are compared within floating-point rounding, colours exactly. The defaults suit the spark
// and tachometer ramps, which have no interpolation and colour 0 above the last point.
void Expect_Ramp(int panel, int control, const Points& points, bool interpolate = false, int above_last = 0) {
    Ui_Color_Ramp ramp;
    ASSERT_EQ(GetGaugeColorRamp(panel, control, &ramp), 0);
    ASSERT_EQ(ramp.points.size(), points.size()) << "control " << control;
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_DOUBLE_EQ(ramp.points[i].value, points[i].value) << "control " << control << " entry " << i;
        EXPECT_EQ(ramp.points[i].color, points[i].color) << "control " << control << " entry " << i;
    }
    EXPECT_EQ(ramp.interpolate, interpolate) << "control " << control;
    EXPECT_EQ(ramp.above_last_color, above_last) << "control " << control;
}

// Reads back, after an apply, the efficiency unit text, every listed gauge, one fixed gauge
// attribute, the blocks panel's pressure unit and its grid's row labels.
void Expect_Units(const Units_Expectation& u) {
    int main = Main_Panel_Handle;
    std::string text;
    GetControlValue(main, MAIN_EFFICIENCY_UNIT, &text);
    EXPECT_EQ(text, u.efficiency_unit);
    for (const Gauge_Expectation& g : u.gauges) {
        // Tags any failure with the gauge's control number, since the same checks run for each
        // gauge.
        SCOPED_TRACE(g.control);
        std::string label;
        // Zero-initialised, so a read that fails leaves a known value that the comparison then
        // reports.
        double min = 0, max = 0, def = 0;
        int divisions = 0;
        GetControlAttribute(main, g.control, ATTR_LABEL_TEXT, &label);
        GetControlAttribute(main, g.control, ATTR_MIN_VALUE, &min);
        GetControlAttribute(main, g.control, ATTR_MAX_VALUE, &max);
        GetControlAttribute(main, g.control, ATTR_DEFAULT_VALUE, &def);
        GetControlAttribute(main, g.control, ATTR_DIVISIONS, &divisions);
        EXPECT_EQ(label, g.label);
        // EXPECT_EQ on doubles is exact, so each table range must match the stored value bit for
        // bit.
        EXPECT_EQ(min, g.min);
        EXPECT_EQ(max, g.max);
        // NaN in the table means the default is not checked for that gauge.
        if (!std::isnan(g.default_value)) {
            EXPECT_EQ(def, g.default_value);
        }
        EXPECT_EQ(divisions, g.divisions);
        Expect_Ramp(main, g.control, g.points, g.interpolate, g.above_last);
    }
    // Expected to be 12 in both unit systems, although the metric speed gauge has 10 divisions.
    int attribute_686 = 0;
    GetControlAttribute(main, 29, ATTR_GAUGE_686, &attribute_686);
    EXPECT_EQ(attribute_686, 12);
    GetControlValue(Air_Fuel_Blocks_Panel_Handle, BLOCKS_PRESSURE_UNIT, &text);
    EXPECT_EQ(text, u.pressure_unit);
    for (int row = 0; row < 5; ++row) {
        GetTableRowLabel(Air_Fuel_Blocks_Panel_Handle, BLOCKS_GRID, row, &text);
        EXPECT_EQ(text, u.rows[row]) << "row " << row;
    }
}

// Clears the screen-mode backend, so that a resolution test which returned early from a failed
// ASSERT does not leave a pointer to its destroyed local Fake_Screen.
class Apply_Setup_Test : public Setup_Panels_Test {
protected:
    void TearDown() override {
        Set_Screen_Mode_Backend(nullptr);
        Setup_Panels_Test::TearDown();
    }
    // Returns -1 when the attribute read leaves v untouched, which no visibility value equals.
    static int Visible(int panel, int control) {
        int v = -1;
        GetControlAttribute(panel, control, ATTR_VISIBLE, &v);
        return v;
    }
    static std::string Label(int panel, int control) {
        std::string s;
        GetControlAttribute(panel, control, ATTR_LABEL_TEXT, &s);
        return s;
    }
    // Reads the main panel only, as {top, left}, to match the literal pairs in the tachometer
    // test.
    static std::pair<int, int> Top_Left(int control) {
        int top = 0, left = 0;
        GetControlAttribute(Main_Panel_Handle, control, ATTR_TOP, &top);
        GetControlAttribute(Main_Panel_Handle, control, ATTR_LEFT, &left);
        return {top, left};
    }
};

TEST_F(Apply_Setup_Test, GaugesBlocksAndTextsFollowTheUnits) {
    // Metric, imperial and then metric again: the last pass shows that going back resets every
    // gauge rather than keeping imperial values. Group 1 must set both Display_Units and
    // Previous_Display_Units.
    for (const Units_Expectation* u : {&kMetric, &kImperial, &kMetric}) {
        SCOPED_TRACE(u->units == 1 ? "Imperial" : "Metric");
        SetControlValue(Setup_Panel_Handle, UNITS, u->units);
        ASSERT_EQ(Apply_Setup_Configuration(1), 0);
        EXPECT_EQ(Display_Units, u->units);
        EXPECT_EQ(Previous_Display_Units, u->units);
        Expect_Units(*u);
    }
    // Group B alone updates the units but leaves the gauges alone.
    SetControlValue(Setup_Panel_Handle, UNITS, 1);
    // Switched to imperial, yet the gauges must still match kMetric from the loop's last pass,
    // while Display_Units becomes 1.
    Apply_Setup_Configuration(2);
    EXPECT_EQ(Display_Units, 1);
    Expect_Units(kMetric);
}

// Going from 10 to 1, the first three points each move up by 9, the difference between the two set
// points. The last point stays at 0.0 in all three cases.
TEST_F(Apply_Setup_Test, SparkAdvanceBandsFollowTheTimingSetPoint) {
    const struct {
        double tsp;
        Points points;
    } cases[] = {
        {10.0, {{-35.535, 0xFF8000}, {-11.0, 0x00FF00}, {-9.0, 0xFFFFFF}, {0.0, 0xFF0000}}},
        {1.0, {{-26.535, 0xFF8000}, {-2.0, 0x00FF00}, {0.0, 0xFFFFFF}, {0.0, 0xFF0000}}},
        {0.5, {{-25.535, 0xFF8000}, {-2.0, 0x0FF000}, {-0.5, 0xFFFFFF}, {0.0, 0xFFFFFF}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tsp);
        // A refused value would leave the previous case's set point in force and make the ramp
        // check meaningless, hence ASSERT.
        ASSERT_EQ(SetControlValue(Setup_Panel_Handle, TIMING_SET_POINT, c.tsp), 0);
        Apply_Setup_Configuration(1);
        EXPECT_EQ(Timing_Set_Point, c.tsp);
        Expect_Ramp(Main_Panel_Handle, MAIN_SPARK_GAUGE, c.points);
    }
}

// Both ramps share their first five points and differ in the last seven. The no-module case
// expects the same as L4, and labels 107 and 103 move with the engine.
TEST_F(Apply_Setup_Test, TachometerBandsAndMarksFollowTheEngineAndFlagLabelTheTransmission) {
    const Points common = {{0.0, 0x000000}, {0.6, 0xFF0000}, {0.8, 0xFF9900}, {1.0, 0xFFFFFF}, {2.0, 0x0099FF}};
    Points v6 = common, other = common;
    v6.insert(v6.end(), {{3.425, 0x000000}, {3.75, 0x995EBD}, {4.075, 0x000000}, {4.375, 0x00FF00}, {5.5, 0x000000},
                         {6.0, 0xFF9900}, {7.0, 0xFF0000}});
    other.insert(other.end(), {{3.175, 0x000000}, {3.475, 0x995EBD}, {3.625, 0x000000}, {3.925, 0x00FF00},
                               {4.5, 0x000000}, {5.0, 0xFF9900}, {7.0, 0xFF0000}});
    const struct {
        const char* name;
        int model; // -1: no module loaded
        bool v6;
    } engines[] = {{"no module", -1, false}, {"V6", ECM_1227170, true}, {"L4", ECM_1227748, false}};
    for (const auto& e : engines) {
        SCOPED_TRACE(e.name);
        // Nothing in the loop unloads a module, so the no-module case has to come first.
        if (e.model >= 0) {
            ASSERT_EQ(Load_ECM_DLL(e.model), 0);
        }
        Apply_Setup_Configuration(1);
        Expect_Ramp(Main_Panel_Handle, MAIN_TACHOMETER, e.v6 ? v6 : other);
        EXPECT_EQ(Top_Left(107), (e.v6 ? std::pair{535, 556} : std::pair{535, 571}));
        EXPECT_EQ(Top_Left(103), (e.v6 ? std::pair{531, 578} : std::pair{535, 588}));
    }
    // Apply 0 takes the transmission. Only type 4 gives the automatic TCC label on Flags A control
    // 33; types 1 to 3 give the manual SHIFTUP label.
    for (int type = 1; type <= 4; ++type) {
        SetControlValue(Setup_Panel_Handle, TRANSMISSION, type);
        Apply_Setup_Configuration(0);
        EXPECT_EQ(Transmission, type);
        EXPECT_EQ(Label(Flags_A_Panel_Handle, 33),
                  type == 4 ? "Transmission Converter/Clutch Locked (TCC) [Automatic Transmission]"
                            : "Shift Up to a Higher Gear is Recommended (SHIFTUP) [Manual Transmission]")
            << "transmission " << type;
    }
}

TEST_F(Apply_Setup_Test, EachStartUpGroupTakesOnlyItsOwnSettings) {
    SetControlValue(Setup_Panel_Handle, COM_PORT, 9);
    SetControlValue(Setup_Panel_Handle, GEAR_RATIO[1], 3.9);
    SetControlValue(Setup_Panel_Handle, REAR_TIRE, 27.0);
    SetControlValue(Setup_Panel_Handle, TPS_0_VOLTS, 0.85);
    SetControlValue(Setup_Panel_Handle, TPS_100_VOLTS, 4.36);
    SetControlValue(Setup_Panel_Handle, INJECTOR_FLOW, "2.0000000000000000e-05");
    SetControlValue(Setup_Panel_Handle, ODOMETER, 1500.5);
    SetControlValue(Setup_Panel_Handle, TRIP_ODOMETER, 12.25);
    SetControlValue(Setup_Panel_Handle, FUEL_LEVEL, 8.5);
    SetControlValue(Setup_Panel_Handle, FUEL_EFFICIENCY, 24.0);
    // Zeroed so that 43 and 222 can only come from the apply converting 0.85 V and 4.36 V.
    TPS_0_Position_Counts = TPS_100_Position_Counts = 0;

    // A sensitivity of 0 before group 1 shows the knocks-off notice.
    Knock_Sensitivity = 0.0;
    ASSERT_EQ(Apply_Setup_Configuration(1), 0);
    EXPECT_EQ(Comm_Port_Number, 9);
    EXPECT_EQ(Gear_Ratios[1], 3.9);
    EXPECT_EQ(Rear_Tire_Diameter, 27.0);
    EXPECT_EQ(TPS_0_Position_Counts, 43.0);
    EXPECT_EQ(TPS_100_Position_Counts, 222.0);
    // Group 1 does not take the injector text of 2e-05; that value reaches Fuel_Injector_1ms only
    // in group 2 below.
    EXPECT_EQ(Fuel_Injector_1ms, 9.57648016471546e-06) << "group B's";
    EXPECT_EQ(Odometer, 0.0) << "group B's";
    EXPECT_EQ(Visible(Knocks_Panel_Handle, KNOCKS_OFF_NOTICE), 1);

    // These panel changes are made before group 2, which must leave group 1's port and gear ratio
    // at 9 and 3.9.
    SetControlValue(Setup_Panel_Handle, COM_PORT, 4);
    SetControlValue(Setup_Panel_Handle, GEAR_RATIO[1], 3.1);
    SetControlValue(Setup_Panel_Handle, KNOCK_SENSITIVITY, 0.0);
    // The panel holds 0 while the variable holds 0.3, and the notice is then hidden.
    Knock_Sensitivity = 0.3; // the notice follows the sensitivity in force, not the panel's
    ASSERT_EQ(Apply_Setup_Configuration(2), 0);
    EXPECT_EQ(Comm_Port_Number, 9) << "group A's";
    EXPECT_EQ(Gear_Ratios[1], 3.9) << "group A's";
    EXPECT_EQ(Fuel_Injector_1ms, 2e-05);
    EXPECT_EQ(Odometer, 1500.5);
    EXPECT_EQ(Trip_Odometer, 12.25);
    EXPECT_EQ(Fuel_Level, 8.5);
    EXPECT_EQ(Fuel_Efficiency_Average, 24.0);
    // Each _Live copy must equal the value group 2 just took.
    EXPECT_EQ(Odometer_Live, 1500.5);
    EXPECT_EQ(Trip_Odometer_Live, 12.25);
    EXPECT_EQ(Fuel_Level_Live, 8.5);
    EXPECT_EQ(Visible(Knocks_Panel_Handle, KNOCKS_OFF_NOTICE), 0);
}

// With metric units, the typed text is about 3.785 times the stored quantity (3.625e-05 against
// 9.576e-06).
TEST_F(Apply_Setup_Test, TheInjectorTextIsLitresWhileMetricAndABadOneKeepsTheQuantityInForce) {
    SetControlValue(Setup_Panel_Handle, UNITS, 0);
    SetControlValue(Setup_Panel_Handle, INJECTOR_FLOW, "3.6250920864756160e-05");
    Fuel_Injector_1ms = 1.0;
    Apply_Setup_Configuration(2);
    EXPECT_DOUBLE_EQ(Fuel_Injector_1ms, 9.57648016471546e-06);
    // Each of these texts (empty, words, infinite, NaN, negative, zero) must leave the 7e-06 set
    // just before the apply.
    for (const char* bad : {"", "a drop", "inf", "nan", "-1e-05", "0"}) {
        SCOPED_TRACE(bad);
        Fuel_Injector_1ms = 7e-06;
        SetControlValue(Setup_Panel_Handle, INJECTOR_FLOW, bad);
        Apply_Setup_Configuration(0);
        EXPECT_EQ(Fuel_Injector_1ms, 7e-06);
    }
}

TEST_F(Apply_Setup_Test, ThePerformanceCurvesPanelIsReopenedOnlyWhenItIsOpen) {
    // A handle of 0 means the panel is closed, and the apply must not open it.
    Apply_Setup_Configuration(0);
    EXPECT_EQ(Performance_Curves_Panel_Handle, 0) << "a closed panel stays closed";
    Performance_Curves_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 22);
    ASSERT_GT(Performance_Curves_Panel_Handle, 0);
    Apply_Setup_Configuration(0);
    EXPECT_GT(Performance_Curves_Panel_Handle, 0) << "an open panel is open again afterwards";
    // Discarded here so the panel outlives neither the test nor the handle.
    if (Performance_Curves_Panel_Handle > 0) DiscardPanel(Performance_Curves_Panel_Handle);
}

TEST_F(Apply_Setup_Test, TheDisplayResolutionIsTriedOnceAtTheFirstApply) {
    struct Case {
        const char* name;
        int change;        // Resolution_Change
        int width, height; // the configured size
        int test_status;   // the display's answer to the test
        int result;
        std::vector<std::string> calls; // after the start-up read
        std::pair<int, int> current;
    };
    // The cases take 1920x1080 as the size the fake reports at start-up: the same-size case makes
    // no call and ends there, and a refused or too-small size leaves Current at it. With the
    // change disabled, Current stays {0, 0}. A width of 639 fails with -1 before any test call.
    const Case cases[] = {
        {"another size", 1, 1440, 900, 0, 0, {"test 1440x900", "set 1440x900"}, {1440, 900}},
        {"the same size", 1, 1920, 1080, 0, 0, {}, {1920, 1080}},
        {"change disabled", 0, 1440, 900, 0, 0, {}, {0, 0}},
        {"a refused size", 1, 1366, 768, -2, -1, {"test 1366x768"}, {1920, 1080}},
        {"too small", 1, 639, 480, 0, -1, {}, {1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake_Screen screen;
        screen.test_status = c.test_status;
        Set_Screen_Mode_Backend(&screen);
        // Reads the start-up size through the fake before calls is cleared, so calls holds only
        // what the apply does.
        ASSERT_EQ(Screen_Resoultion_Get(&Saved_Screen_Width, &Saved_Screen_Height), 0);
        screen.calls.clear();
        Current_Screen_Width = Current_Screen_Height = 0;
        Resolution_Change = c.change;
        Display_Resolution_Width = c.width;
        Display_Resolution_Height = c.height;
        // Arms the one try. The apply must clear it even when the try fails.
        First_Setup_Apply = 1;
        EXPECT_EQ(Apply_Setup_Configuration(1), c.result);
        EXPECT_EQ(First_Setup_Apply, 0);
        EXPECT_EQ(screen.calls, c.calls);
        EXPECT_EQ(std::pair(Current_Screen_Width, Current_Screen_Height), c.current);
        // Later applies (the setup panel's OK) never try again.
        screen.calls.clear();
        // A new width followed by apply 0 must still make no screen call.
        Display_Resolution_Width = 1280;
        EXPECT_EQ(Apply_Setup_Configuration(0), 0);
        EXPECT_TRUE(screen.calls.empty());
        // Reset on each pass, since screen is destroyed at the end of the iteration.
        Set_Screen_Mode_Backend(nullptr);
    }
}

} // namespace
