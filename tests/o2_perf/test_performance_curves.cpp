// The performance curves panel on the real panel file: the curves of the shipped V6 and L4
// modules in both unit systems, the panel without tables, its Close, and the RPM markers
// (rows outside the table, negative values, a panel closed and opened again).
#include "app/performance_curves.h"

#include "app/graph_panel.h"
#include "app/panel_set.h"
#include "app/program.h"
#include "app/setup_configuration.h"
#include "link/ecm_loader.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace c = performance_curves_controls;

// Divisor that turns a table power value into metric horse power, as in power(r) = t[r].power /
// PS: 60 / PS ≈ 60.83.
constexpr double PS = 0.9863200706;
// Divisor that turns a table torque value into newton meters: 220 / NM ≈ 298.28.
constexpr double NM = 0.737562149294347;

// One graph plot as read back from the panel: its point count, colour, y axis, legend, and its
// first and last points.
struct Plot {
    int handle, points, colour, axis;
    std::string legend;
    double first_x, first_y, last_x, last_y;
};

// The panel handle, module table, units and RPM resolution are globals shared with the code under
// test. SetUp and TearDown put them back to imperial units and 25 RPM per row so that each test
// starts from the same state.
class Performance_Curves_Test : public ::testing::Test {
protected:
    void SetUp() override {
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
        Register_Callbacks();
        Display_Units = UNITS_IMPERIAL;
        RPM_Resolution = 25.0;
    }
    void TearDown() override {
        // Closes the panel only if a test left it open, then drops the module and both table
        // pointers so that the next test draws nothing it did not load.
        if (Performance_Curves_Panel_Handle != 0) Close();
        Unload_ECM_DLL();
        Performance_Curves_Table = nullptr;
        Test_Data_Table = nullptr;
        Display_Units = UNITS_IMPERIAL;
        RPM_Resolution = 25.0;
        Ui_Set_Panel_Folder("");
        Ui_Reset_For_Tests();
    }

    // As the graph panel's Performance Curves button opens it.
    static void Open() {
        int panel = LoadPanelEx(0, MAIN_UIR_FILE, 22, nullptr);
        ASSERT_GT(panel, 0) << Ui_Last_Error_Detail();
        // Panel() and Close() read the global handle, so it is set before drawing.
        Performance_Curves_Panel_Handle = panel;
        ASSERT_EQ(Performance_Curves_Draw(panel), 0);
        DisplayPanel(panel);
    }
    static void Close() {
        // Goes through the panel's own callback with a commit, as a click on Close does.
        Performance_Curves_Control(Performance_Curves_Panel_Handle, c::CLOSE, EVENT_COMMIT, nullptr, 0, 0);
    }
    static int Panel() { return Performance_Curves_Panel_Handle; }

    // Reads every plot on the graph in handle order. The last point is read at index points - 1,
    // so a one-point marker gives the same first and last point.
    static std::vector<Plot> Plots() {
        std::vector<int> handles;
        GetGraphPlotHandles(Panel(), c::GRAPH, &handles);
        std::vector<Plot> plots;
        for (int h : handles) {
            Plot p{h, 0, 0, 0, "", 0, 0, 0, 0};
            GetPlotAttribute(Panel(), c::GRAPH, h, ATTR_PLOT_NUM_POINTS, &p.points);
            GetPlotAttribute(Panel(), c::GRAPH, h, ATTR_PLOT_COLOR, &p.colour);
            GetPlotAttribute(Panel(), c::GRAPH, h, ATTR_PLOT_YAXIS, &p.axis);
            GetPlotAttribute(Panel(), c::GRAPH, h, ATTR_PLOT_LEGEND_TEXT, &p.legend);
            GetPlotPoint(Panel(), c::GRAPH, h, 0, &p.first_x, &p.first_y);
            GetPlotPoint(Panel(), c::GRAPH, h, p.points - 1, &p.last_x, &p.last_y);
            plots.push_back(p);
        }
        return plots;
    }

    struct Axis {
        double x_min, x_max, y_min, y_max;
        int divisions;
        std::string name;
    };
    static Axis Y_Axis(int which) {
        Axis a{};
        int active = 0, x_mode = 0, y_mode = 0;
        GetControlAttribute(Panel(), c::GRAPH, ATTR_ACTIVE_YAXIS, &active);
        // The range, divisions and name reads apply to the active y axis. The helper switches to
        // the requested axis and then restores the previous one, so later reads are not affected.
        SetControlAttribute(Panel(), c::GRAPH, ATTR_ACTIVE_YAXIS, which);
        GetAxisRange(Panel(), c::GRAPH, &x_mode, &a.x_min, &a.x_max, &y_mode, &a.y_min, &a.y_max);
        GetControlAttribute(Panel(), c::GRAPH, ATTR_YDIVISIONS, &a.divisions);
        GetControlAttribute(Panel(), c::GRAPH, ATTR_YNAME, &a.name);
        SetControlAttribute(Panel(), c::GRAPH, ATTR_ACTIVE_YAXIS, active);
        return a;
    }
};

// Runs each module in each unit system. Every case loads, opens, closes and unloads, so no plots
// carry over into the next case.
TEST_F(Performance_Curves_Test, CurvesOfEachEngineInEitherUnits) {
    const struct {
        int model;
        int units;
        int redline_row; // 240 for a V6, else 200
        double y_max;
        int divisions;
        const char *power_axis, *torque_axis;
    } cases[] = {
        {ECM_1227170, UNITS_IMPERIAL, 240, 260.0, 26, "Power: Horse Power (HP)", "Torque: Foot Pounds (Ft Lbs)"},
        {ECM_1227170, UNITS_METRIC, 240, 320.0, 16, "Power: Metric Horse Power (PS)", "Torque: Newton Meters (Nm)"},
        {ECM_1227748, UNITS_IMPERIAL, 200, 260.0, 26, "Power: Horse Power (HP)", "Torque: Foot Pounds (Ft Lbs)"},
        {ECM_1227748, UNITS_METRIC, 200, 320.0, 16, "Power: Metric Horse Power (PS)", "Torque: Newton Meters (Nm)"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(ECM_Model_Number(k.model)) + (k.units == UNITS_METRIC ? " metric" : " imperial"));
        ASSERT_EQ(Load_ECM_DLL(k.model), 0);
        Display_Units = k.units;
        Open();
        const ECM_Performance_Curve_Entry* t = Performance_Curves_Table;
        ASSERT_NE(t, nullptr);
        const bool metric = k.units == UNITS_METRIC;
        // The expected values apply the same unit conversion the panel should apply: raw table
        // values in imperial, divided by PS or NM in metric.
        auto power = [&](int r) { return metric ? t[r].power / PS : t[r].power; };
        auto torque = [&](int r) { return metric ? t[r].torque / NM : t[r].torque; };
        auto sum = [&](int r) { return power(r) + torque(r); };
        // The red stretch runs from the redline row through row 254 inclusive: 15 points for a V6
        // (240..254) and 55 for an L4 (200..254).
        const int red = k.redline_row, red_points = 254 - k.redline_row + 1;
        const struct {
            int points, colour, axis;
            const char* legend;
            int first_row, last_row;
            double first_y, last_y;
        } expected[] = {
            {241, 0x00FF00, YAXIS_LEFT, "Power", 0, 240, power(0), power(240)},
            {red_points, 0xFF0000, YAXIS_LEFT, "", red, 254, power(red), power(254)},
            {241, 0x995EBD, YAXIS_RIGHT, "Torque", 0, 240, torque(0), torque(240)},
            {red_points, 0xFF0000, YAXIS_RIGHT, "", red, 254, torque(red), torque(254)},
            {241, 0xFFFF00, YAXIS_RIGHT, "Performance (Unscaled)", 0, 240, sum(0), sum(240)},
            {red_points, 0xFF0000, YAXIS_RIGHT, "Redline", red, 254, sum(red), sum(254)},
        };
        // Each quantity is drawn as two plots: rows 0..240 in its own colour (241 points), then an
        // overlapping red stretch that only the sum's stretch names in the legend.
        std::vector<Plot> plots = Plots();
        ASSERT_EQ(plots.size(), 6u);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const Plot& p = plots[i];
            EXPECT_EQ(p.points, expected[i].points);
            EXPECT_EQ(p.colour, expected[i].colour);
            EXPECT_EQ(p.axis, expected[i].axis);
            EXPECT_EQ(p.legend, expected[i].legend);
            EXPECT_EQ(p.first_x, t[expected[i].first_row].rpm);
            EXPECT_EQ(p.last_x, t[expected[i].last_row].rpm) << "row 255 is never drawn";
            EXPECT_DOUBLE_EQ(p.first_y, expected[i].first_y);
            EXPECT_DOUBLE_EQ(p.last_y, expected[i].last_y);
        }
        // At the default 25 RPM per row the red parts start at 6000 (V6) and 5000 RPM.
        EXPECT_EQ(plots[1].first_x, k.redline_row == 240 ? 6000.0 : 5000.0);
        // Both axes alike, from 0 to at least the usual top, in its divisions, and as much
        // higher as the highest point drawn needs: the sum's peak shows.
        double highest = 0;
        // The peak is searched only over rows 0..254, because row 255 is never drawn.
        for (int r = 0; r <= 254; ++r) highest = std::max({highest, power(r), torque(r), sum(r)});
        // The step between divisions: 260 / 26 = 10 in imperial, 320 / 16 = 20 in metric.
        const double step = k.y_max / k.divisions;
        for (int which : {YAXIS_LEFT, YAXIS_RIGHT}) {
            Axis a = Y_Axis(which);
            EXPECT_EQ(a.x_min, 0.0);
            EXPECT_EQ(a.x_max, 7000.0);
            EXPECT_EQ(a.y_min, 0.0);
            // Together with the next check, the top must cover the usual top and the peak, yet lie
            // less than one step above them, so the axis grows by whole steps.
            EXPECT_GE(a.y_max, std::max(k.y_max, highest));
            EXPECT_LT(a.y_max - step, std::max(k.y_max, highest - 1e-9));
            // The division count grows with the top, so the spacing stays at one step.
            EXPECT_DOUBLE_EQ(a.y_max / a.divisions, step);
            EXPECT_EQ(a.name, which == YAXIS_LEFT ? k.power_axis : k.torque_axis);
        }
        // The V6 table's sum peaks above the usual top (the axes grow); the L4's fits it.
        EXPECT_EQ(highest > k.y_max, k.model == ECM_1227170);
        int visible = 0;
        GetPanelAttribute(Panel(), ATTR_VISIBLE, &visible);
        EXPECT_EQ(visible, 1);
        Close();
        Unload_ECM_DLL();
    }
}

// With no module loaded the table pointer is null. The panel then draws no curves but keeps the
// default metric axes, and an RPM mark adds no plots.
TEST_F(Performance_Curves_Test, WithoutTablesThePanelShowsItsAxesAlone) {
    Display_Units = UNITS_METRIC;
    Open();
    EXPECT_TRUE(Plots().empty());
    EXPECT_EQ(Y_Axis(YAXIS_LEFT).name, "Power: Metric Horse Power (PS)");
    EXPECT_EQ(Y_Axis(YAXIS_RIGHT).y_max, 320.0);
    Performance_Curves_Plot_RPM(3000.0);
    EXPECT_TRUE(Plots().empty());
}

TEST_F(Performance_Curves_Test, CloseDiscardsThePanelAndOtherEventsAreIgnored) {
    ASSERT_EQ(Load_ECM_DLL(ECM_1227170), 0);
    Open();
    const int panel = Panel();
    // Only a commit on Close acts. A left click on Close, or a commit on the graph, leaves the
    // panel and its handle as they were.
    Performance_Curves_Control(panel, c::CLOSE, EVENT_LEFT_CLICK, nullptr, 0, 0);
    Performance_Curves_Control(panel, c::GRAPH, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(Performance_Curves_Panel_Handle, panel);
    // The window's close box presses Close.
    Ui_User_Close_Panel(panel);
    ProcessSystemEvents();
    EXPECT_EQ(Performance_Curves_Panel_Handle, 0);
    EXPECT_FALSE(Ui_Panel_Exists(panel));
    // Closing sets every marker handle back to -1. A mark after that must find no panel and do
    // nothing.
    for (int marker : Performance_Curves_Markers) EXPECT_EQ(marker, -1);
    Performance_Curves_Plot_RPM(3000.0); // nothing to mark
}

// A table of known rows: row r at r x 25 RPM, negative values around row 10.
class Performance_Markers_Test : public Performance_Curves_Test {
protected:
    void SetUp() override {
        Performance_Curves_Test::SetUp();
        // With these rows, row 120 is at 3000 RPM with power 60, torque 220 and sum 280, which
        // gives the marker values expected below.
        for (int r = 0; r < ECM_PERFORMANCE_CURVE_ROWS; ++r) rows[r] = {r * 25, 0.5f * r, 100.0f + r};
        rows[10] = {250, -3.0f, 1.0f};
        rows[11] = {275, 2.0f, -7.0f};
        Performance_Curves_Table = rows;
        Open();
    }
    struct Point {
        double x, y;
        int colour, style;
        bool operator==(const Point&) const = default;
    };
    static std::vector<Point> Markers() {
        std::vector<Point> points;
        for (const Plot& p : Plots())
            if (p.points == 1) {
                int style = -1;
                GetPlotAttribute(Panel(), c::GRAPH, p.handle, ATTR_PLOT_POINT_STYLE, &style);
                // The legend is checked here for every marker, so every marker test also checks
                // it.
                EXPECT_EQ(p.legend, "") << "markers stay out of the legend";
                points.push_back({p.first_x, p.first_y, p.colour, style});
            }
        return points;
    }
    // The fixture owns the rows the table pointer refers to. TearDown clears the pointer before
    // the fixture goes away.
    ECM_Performance_Curve_Entry rows[ECM_PERFORMANCE_CURVE_ROWS];
};

TEST_F(Performance_Markers_Test, ThreeMarkersAtTheRowOfTheRPM) {
    // 3010.9 / 25 = 120.44, truncated to row 120. The markers come in torque, power, sum order and
    // take their curves' colours.
    Performance_Curves_Plot_RPM(3010.9); // row 120 (3010 / 25)
    EXPECT_EQ(Markers(), (std::vector<Point>{{3000, 220.0, 0x995EBD, 12}, {3000, 60.0, 0x00FF00, 12},
                                             {3000, 280.0, 0xFFFF00, 12}}));
    for (int marker : Performance_Curves_Markers) EXPECT_GT(marker, 0);

    // Marking again after a units change replaces the three markers with converted ones. The total
    // of 9 plots is 6 curve stretches plus 3 markers.
    Display_Units = UNITS_METRIC;
    Performance_Curves_Plot_RPM(3000.0);
    EXPECT_EQ(Markers(), (std::vector<Point>{{3000, 220.0 / NM, 0x995EBD, 12},
                                             {3000, 60.0 / PS, 0x00FF00, 12},
                                             {3000, 60.0 / PS + 220.0 / NM, 0xFFFF00, 12}}))
        << "the earlier markers are gone";
    EXPECT_EQ(Plots().size(), 6u + 3u);
}

TEST_F(Performance_Markers_Test, NegativeValuesAreMarkedAtZero) {
    // Each value is clamped to zero on its own. The sum of -3 and 1 is -2, so it is marked at 0,
    // while torque keeps its 1.
    Performance_Curves_Plot_RPM(250.0); // power -3, torque 1, sum -2
    EXPECT_EQ(Markers(), (std::vector<Point>{{250, 1.0, 0x995EBD, 12}, {250, 0.0, 0x00FF00, 12},
                                             {250, 0.0, 0xFFFF00, 12}}));
    Performance_Curves_Plot_RPM(275.0); // power 2, torque -7, sum -5
    EXPECT_EQ(Markers(), (std::vector<Point>{{275, 0.0, 0x995EBD, 12}, {275, 2.0, 0x00FF00, 12},
                                             {275, 0.0, 0xFFFF00, 12}}));
}

TEST_F(Performance_Markers_Test, AnRPMOutsideTheTableRemovesTheMarkers) {
    const struct {
        double rpm, resolution;
    } outside[] = {
        {6400.0, 25.0},  // row 256
        {-30.0, 25.0},   // row -1
        {3000.0, 0.9},   // a resolution that truncates to 0
        {std::numeric_limits<double>::quiet_NaN(), 25.0},
        {1e300, 25.0},
        {-1e300, 25.0},
    };
    // Each case first places three markers at 1000 RPM (row 40). It then checks that an RPM
    // mapping to no row removes them all and resets their handles.
    for (const auto& o : outside) {
        SCOPED_TRACE(o.rpm);
        RPM_Resolution = 25.0;
        Performance_Curves_Plot_RPM(1000.0);
        ASSERT_EQ(Markers().size(), 3u);
        RPM_Resolution = o.resolution;
        Performance_Curves_Plot_RPM(o.rpm);
        EXPECT_TRUE(Markers().empty());
        for (int marker : Performance_Curves_Markers) EXPECT_EQ(marker, -1);
    }
    RPM_Resolution = 25.0;
    // 6399 / 25 = 255.96, truncated to row 255, the last table row.
    Performance_Curves_Plot_RPM(6399.0); // row 255: marked, though never drawn as a curve
    EXPECT_EQ(Markers().size(), 3u);
    EXPECT_EQ(Markers()[0].x, 255 * 25);
}

TEST_F(Performance_Curves_Test, AReopenedPanelKeepsItsCurvesWhenMarked) {
    // Opened before any module is loaded, so the graph holds no curves. After the load, the three
    // markers take the lowest plot handles.
    Open(); // no module yet: no curves, so the markers below take the first plot handles
    ASSERT_EQ(Load_ECM_DLL(ECM_1227170), 0);
    Performance_Curves_Plot_RPM(3000.0);
    ASSERT_EQ(Plots().size(), 3u);
    Close();
    // The reopened panel draws the six curves first. The old markers' stored handles could equal
    // those curve handles, so the check makes sure marking removes none of the new curves.
    Open();
    Performance_Curves_Plot_RPM(2000.0);
    std::vector<Plot> plots = Plots();
    ASSERT_EQ(plots.size(), 9u) << "the old panel's markers deleted nothing on the new graph";
    EXPECT_EQ(plots[0].legend, "Power");
    EXPECT_EQ(plots[0].points, 241);
}

// The graph panel's Performance Curves button opens and draws the panel once; the setup's
// apply closes it and presses the button again, which draws it in the new units.
TEST_F(Performance_Curves_Test, TheGraphPanelsButtonDrawsOnceAndAReopenFollowsTheUnits) {
    constexpr int GRAPH_PERFORMANCE_CURVES = 65;
    // The graph panel is loaded directly; its button callback opens the curves panel.
    Graph_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 14);
    ASSERT_GT(Graph_Panel_Handle, 0) << Ui_Last_Error_Detail();
    ASSERT_EQ(Load_ECM_DLL(ECM_1227170), 0);
    auto press = [] { Graph_Control(Graph_Panel_Handle, GRAPH_PERFORMANCE_CURVES, EVENT_COMMIT, nullptr, 0, 0); };

    press();
    const int panel = Panel();
    ASSERT_GT(panel, 0);
    int visible = 0;
    GetPanelAttribute(panel, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 1);
    Performance_Curves_Plot_RPM(2000.0);
    std::vector<Plot> before = Plots();
    ASSERT_EQ(before.size(), 6u + 3u);
    EXPECT_EQ(Y_Axis(YAXIS_LEFT).name, "Power: Horse Power (HP)");

    // Hiding the panel and pressing again must show the same panel with the same plot handles, so
    // it is not drawn a second time.
    HidePanel(panel);
    press(); // shown again, not drawn again
    EXPECT_EQ(Panel(), panel);
    GetPanelAttribute(panel, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 1);
    std::vector<Plot> after = Plots();
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < after.size(); ++k) EXPECT_EQ(after[k].handle, before[k].handle) << k;

    Display_Units = UNITS_METRIC;
    // Close discards the panel, so the next press loads and draws a new one in the metric units
    // just set.
    Close();
    press();
    ASSERT_GT(Panel(), 0);
    EXPECT_NE(Panel(), panel);
    std::vector<Plot> metric = Plots();
    ASSERT_EQ(metric.size(), 6u) << "curves only: the markers went with the old panel";
    // The table pointer is read through load() here.
    EXPECT_DOUBLE_EQ(metric[0].last_y, Performance_Curves_Table.load()[240].power / PS);
    EXPECT_EQ(Y_Axis(YAXIS_LEFT).name, "Power: Metric Horse Power (PS)");
    EXPECT_EQ(Y_Axis(YAXIS_RIGHT).name, "Torque: Newton Meters (Nm)");
    // Metric axes keep a step of 320 / 16 = 20 per division.
    EXPECT_EQ(Y_Axis(YAXIS_RIGHT).y_max / Y_Axis(YAXIS_RIGHT).divisions, 20.0);
    // TearDown closes only the curves panel, so the graph panel is discarded here.
    DiscardPanel(Graph_Panel_Handle);
    Graph_Panel_Handle = 0;
}

} // namespace
