// The O2 sensor panel on the real panel file: the statistics and their markers and numbers after
// a reset and after samples, the average searches over the table's step back at count 46, the
// test sweep, and closing the panel (also in the middle of the sweep).
#include "tools/o2_sensor_panel.h"

#include "app/panel_set.h"
#include "app/program.h"
#include "platform/ui/ui.h"
#include "tools/o2_sensor_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace c = o2_sensor_controls;

constexpr int FURNITURE_PLOTS = 7; // two reference lines and the curve's five stretches

struct Marker {
    int plot;
    double x, y;
    int colour, point_style;
    std::string legend;
};

class O2_Panel : public ::testing::Test {
protected:
    void SetUp() override {
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
        Register_Callbacks();
        Open();
    }
    void TearDown() override {
        if (O2Sensor_Panel_Handle != 0) Press(c::CLOSE);
        Ui_Set_Panel_Folder("");
        Ui_Reset_For_Tests();
    }

    // As the air/fuel blocks panel's O2 button opens it.
    static void Open() {
        O2Sensor_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 21);
        ASSERT_GT(O2Sensor_Panel_Handle, 0) << Ui_Last_Error_Detail();
        ASSERT_EQ(O2Sensor_Init(1), 0);
        DisplayPanel(O2Sensor_Panel_Handle);
    }
    static int Panel() { return O2Sensor_Panel_Handle; }
    static void Press(int control) { O2Sensor_Control(Panel(), control, EVENT_COMMIT, nullptr, 0, 0); }

    static double Number(int control) {
        double v = -999;
        GetControlValue(Panel(), control, &v);
        return v;
    }
    static int Visible(int control) {
        int v = -1;
        GetControlAttribute(Panel(), control, ATTR_VISIBLE, &v);
        return v;
    }
    static std::vector<int> Plots() {
        std::vector<int> plots;
        GetGraphPlotHandles(Panel(), c::GRAPH, &plots);
        return plots;
    }
    // The plots after the curve's furniture, in drawing order.
    static std::vector<Marker> Markers() {
        std::vector<Marker> markers;
        std::vector<int> plots = Plots();
        for (size_t k = FURNITURE_PLOTS; k < plots.size(); ++k) {
            Marker m{plots[k], 0, 0, 0, 0, ""};
            GetPlotPoint(Panel(), c::GRAPH, m.plot, 0, &m.x, &m.y);
            GetPlotAttribute(Panel(), c::GRAPH, m.plot, ATTR_PLOT_COLOR, &m.colour);
            GetPlotAttribute(Panel(), c::GRAPH, m.plot, ATTR_PLOT_POINT_STYLE, &m.point_style);
            GetPlotAttribute(Panel(), c::GRAPH, m.plot, ATTR_PLOT_LEGEND_TEXT, &m.legend);
            markers.push_back(m);
        }
        return markers;
    }
    // The marker with that legend (the minimum has none: it is the one at the minimum's count).
    static const Marker* Find(const std::vector<Marker>& markers, const std::string& legend) {
        for (const Marker& m : markers)
            if (m.legend == legend) return &m;
        return nullptr;
    }
    static void Expect_At(const Marker* m, int count) {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->x, O2_Plot_AFR[count]);
        EXPECT_EQ(m->y, O2_Plot_Volts[count]);
    }
    static void Sample(int raw, unsigned char status = 0x80, int frame = 1) {
        ASSERT_EQ(O2Sensor_Update(frame, static_cast<unsigned char>(raw), 0x00FF, status), 0);
    }
};

TEST_F(O2_Panel, ResetShowsTheStoichiometricPointEverywhere) {
    // Disturb everything a reset puts back.
    for (int raw : {3, 250, 60}) Sample(raw, 0x00);
    SetControlAttribute(Panel(), c::GRAPH_OFF_NOTICE, ATTR_VISIBLE, 1);
    for (int plot : Plots()) SetPlotAttribute(Panel(), c::GRAPH, plot, ATTR_PLOT_LEGEND_VISIBLE, 0);
    ASSERT_EQ(Visible(c::OPEN_LOOP), 1);

    Press(c::RESET);

    for (int index : O2_Point_Index) EXPECT_EQ(index, 115);
    for (float volts : O2_Moving_Ring) EXPECT_EQ(volts, 0.451f);
    EXPECT_EQ(O2_Moving_Sum, 22.55000114440918);
    EXPECT_EQ(O2_Moving_Position, 0);
    EXPECT_EQ(O2_Sample_Count, 0u);
    EXPECT_EQ(O2_Volts_Total, 0.0);

    EXPECT_EQ(Number(c::FRAME), 0);
    EXPECT_EQ(Number(c::RAW), 115);
    EXPECT_EQ(Number(c::PRESENT_VOLTS), static_cast<double>(0.451f));
    for (int control : {c::PRESENT_AFR, c::MINIMUM_AFR, c::MOVING_AFR, c::AVERAGE_AFR, c::MAXIMUM_AFR})
        EXPECT_EQ(Number(control), 14.708) << control;
    for (int control : {c::PRESENT_LAMBDA, c::MOVING_LAMBDA, c::AVERAGE_LAMBDA}) EXPECT_EQ(Number(control), 1.0) << control;
    EXPECT_EQ(Visible(c::OPEN_LOOP), 0);
    EXPECT_EQ(Visible(c::GRAPH_OFF_NOTICE), 0);
    int dimmed = -1;
    GetControlAttribute(Panel(), c::RESET, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 0);

    // The five markers at count 115, drawn after the furniture, in their styles.
    std::vector<Marker> markers = Markers();
    ASSERT_EQ(markers.size(), 5u);
    const struct {
        int colour, point_style;
        const char* legend;
    } styles[] = {{0x20A0FF, 12, "Min/Max Points"}, {0x20A0FF, 12, ""}, {0xFFFFFF, 12, "Present Reading"},
                  {0xFFFFFF, 0, "Moving Average (50 Samples)"}, {0xFFFFFF, 18, "Average"}};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        Expect_At(&markers[k], 115);
        EXPECT_EQ(markers[k].colour, styles[k].colour);
        EXPECT_EQ(markers[k].point_style, styles[k].point_style);
        EXPECT_EQ(markers[k].legend, styles[k].legend);
    }
    // The legend entries hidden above are back for the named stretches and the markers.
    std::vector<std::string> legend;
    for (int plot : Plots()) {
        int shown = 0;
        std::string text;
        GetPlotAttribute(Panel(), c::GRAPH, plot, ATTR_PLOT_LEGEND_VISIBLE, &shown);
        GetPlotAttribute(Panel(), c::GRAPH, plot, ATTR_PLOT_LEGEND_TEXT, &text);
        if (shown && !text.empty()) legend.push_back(text);
    }
    EXPECT_EQ(legend, (std::vector<std::string>{"Safe Range for 3-Way Catalyst", "Caution Range",
                                                "Catalyst/Engine Danger Range", "Min/Max Points", "Present Reading",
                                                "Moving Average (50 Samples)", "Average"}));
}

TEST_F(O2_Panel, ASampleShowsItsReadingAndTheOpenLoopIndicatorFollowsStatusBit7) {
    Sample(200, 0x7F, 77);
    EXPECT_EQ(Number(c::FRAME), 77);
    EXPECT_EQ(Number(c::RAW), 200);
    EXPECT_EQ(Number(c::PRESENT_VOLTS), O2_Plot_Volts[200]);
    EXPECT_EQ(Number(c::PRESENT_AFR), O2_Plot_AFR[200]);
    EXPECT_EQ(Number(c::PRESENT_LAMBDA), static_cast<double>(static_cast<float>(O2_Plot_AFR[200]) / 14.708f));
    EXPECT_EQ(Number(c::MAXIMUM_AFR), O2_Plot_AFR[200]);
    EXPECT_EQ(Number(c::MINIMUM_AFR), O2_Plot_AFR[115]);
    EXPECT_EQ(Visible(c::OPEN_LOOP), 1) << "bit 7 clear: open loop";
    Expect_At(Find(Markers(), "Present Reading"), 200);
    Expect_At(Find(Markers(), "Min/Max Points"), 200);

    Sample(200, 0x80);
    EXPECT_EQ(Visible(c::OPEN_LOOP), 0) << "bit 7 set: closed loop";
}

TEST_F(O2_Panel, AnInvalidSampleChangesNothing) {
    Sample(90);
    const std::vector<int> plots = Plots();
    const int index_before[5] = {O2_Point_Index[0], O2_Point_Index[1], O2_Point_Index[2], O2_Point_Index[3],
                                 O2_Point_Index[4]};
    const double sum = O2_Moving_Sum, total = O2_Volts_Total;
    const int position = O2_Moving_Position;

    EXPECT_EQ(O2Sensor_Update(5, 240, 0, 0x00), 1);

    for (int k = 0; k < 5; ++k) EXPECT_EQ(O2_Point_Index[k], index_before[k]) << k;
    EXPECT_EQ(O2_Moving_Sum, sum);
    EXPECT_EQ(O2_Volts_Total, total);
    EXPECT_EQ(O2_Moving_Position, position);
    EXPECT_EQ(O2_Sample_Count, 1u);
    EXPECT_EQ(Plots(), plots) << "no marker drawn again";
    EXPECT_EQ(Number(c::FRAME), 1);
    EXPECT_EQ(Number(c::RAW), 90);
    EXPECT_EQ(Visible(c::OPEN_LOOP), 0);
}

TEST_F(O2_Panel, TheExtremesMoveOnlyOutwardFromTheStartCount) {
    const int maximum_plot = Markers()[0].plot;
    Sample(100);
    EXPECT_EQ(O2_Point_Index[O2_POINT_MINIMUM], 100);
    EXPECT_EQ(O2_Point_Index[O2_POINT_MAXIMUM], 115);
    EXPECT_EQ(Find(Markers(), "Min/Max Points")->plot, maximum_plot) << "the maximum marker stays where it was";
    EXPECT_EQ(Number(c::MINIMUM_AFR), O2_Plot_AFR[100]);
    EXPECT_EQ(Number(c::MAXIMUM_AFR), O2_Plot_AFR[115]);

    Sample(130);
    EXPECT_EQ(O2_Point_Index[O2_POINT_MINIMUM], 100);
    EXPECT_EQ(O2_Point_Index[O2_POINT_MAXIMUM], 130);
    Expect_At(Find(Markers(), "Min/Max Points"), 130);
    EXPECT_EQ(Number(c::MAXIMUM_AFR), O2_Plot_AFR[130]);

    Sample(110); // inside the range: neither moves
    EXPECT_EQ(O2_Point_Index[O2_POINT_MINIMUM], 100);
    EXPECT_EQ(O2_Point_Index[O2_POINT_MAXIMUM], 130);
    // Always exactly five markers, however many samples came.
    EXPECT_EQ(Markers().size(), 5u);
}

TEST_F(O2_Panel, AveragesFindTheFirstCountWhoseVoltageReachesThem) {
    // Fifty steady samples of 115: the ring's start values leave a float sum a hair above
    // 115's voltage, so the moving average lands on 116; the running average on 115.
    for (int k = 0; k < 50; ++k) Sample(115);
    EXPECT_EQ(O2_Moving_Position, 0) << "the ring wrapped";
    EXPECT_EQ(O2_Point_Index[O2_POINT_MOVING_AVERAGE], 116);
    EXPECT_EQ(O2_Point_Index[O2_POINT_AVERAGE], 115);
    EXPECT_EQ(Number(c::MOVING_AFR), O2_Plot_AFR[116]);
    EXPECT_EQ(Number(c::MOVING_LAMBDA), static_cast<double>(static_cast<float>(O2_Plot_AFR[116]) / 14.708f));
    EXPECT_EQ(Number(c::AVERAGE_AFR), O2_Plot_AFR[115]);

    // The ring forgets: fifty samples of 255 make the moving average 1 V, the running one less.
    for (int k = 0; k < 50; ++k) Sample(255);
    EXPECT_EQ(O2_Moving_Volts, 1.0f);
    EXPECT_EQ(O2_Point_Index[O2_POINT_MOVING_AVERAGE], 255);
    EXPECT_EQ(O2_Sample_Count, 100u);
    EXPECT_LT(O2_Point_Index[O2_POINT_AVERAGE], 255);
    Expect_At(Find(Markers(), "Moving Average (50 Samples)"), 255);
    Expect_At(Find(Markers(), "Average"), O2_Point_Index[O2_POINT_AVERAGE]);
}

TEST_F(O2_Panel, AnAverageBetweenCounts46And45FindsCount45) {
    // The knee ends a little above the straight line: count 45's voltage is above count 46's.
    ASSERT_GT(O2_Plot_Volts[45], O2_Plot_Volts[46]);
    Sample(45);
    Sample(46);
    ASSERT_GT(O2_Average_Volts, O2_Plot_Volts[46]);
    ASSERT_LT(O2_Average_Volts, O2_Plot_Volts[45]);
    EXPECT_EQ(O2_Point_Index[O2_POINT_AVERAGE], 45);
    EXPECT_EQ(Number(c::AVERAGE_AFR), O2_Plot_AFR[45]);
}

TEST_F(O2_Panel, TheTestSweepEndsOnTheStoichiometricPointInClosedLoop) {
    Sample(7, 0x00, 900); // what the sweep's reset wipes out

    Press(c::TEST);

    EXPECT_EQ(O2_Sample_Count, 1472u);
    EXPECT_EQ(O2_Point_Index[O2_POINT_MINIMUM], 0);
    EXPECT_EQ(O2_Point_Index[O2_POINT_MAXIMUM], 255);
    EXPECT_EQ(O2_Point_Index[O2_POINT_PRESENT], 115);
    EXPECT_EQ(Number(c::FRAME), 1472);
    EXPECT_EQ(Number(c::RAW), 115);
    EXPECT_EQ(Number(c::AVERAGE_AFR), 14.708);
    EXPECT_EQ(Number(c::MOVING_AFR), 14.708);
    EXPECT_EQ(Visible(c::OPEN_LOOP), 0);
    int dimmed = -1;
    GetControlAttribute(Panel(), c::TEST, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 0);
    EXPECT_EQ(Markers().size(), 5u);
}

// The extremes are those of the sensor's counts (its voltage), and a low voltage is a lean
// mixture: the lowest count's ratio is labelled the leanest, the highest count's the richest,
// so after the sweep the leanest ratio reads the higher number.
TEST_F(O2_Panel, TheExtremesAreLabelledByTheMixtureTheyShow) {
    Press(c::TEST);
    auto label = [](int control) {
        std::string text;
        GetControlAttribute(Panel(), control, ATTR_LABEL_TEXT, &text);
        return text;
    };
    EXPECT_EQ(label(c::MINIMUM_AFR), "Leanest");
    EXPECT_EQ(label(c::MAXIMUM_AFR), "Richest");
    EXPECT_DOUBLE_EQ(Number(c::MINIMUM_AFR), O2_Plot_AFR[0]);
    EXPECT_DOUBLE_EQ(Number(c::MAXIMUM_AFR), O2_Plot_AFR[255]);
    EXPECT_GT(Number(c::MINIMUM_AFR), 23.0);
    EXPECT_LT(Number(c::MAXIMUM_AFR), 8.0);
}

TEST_F(O2_Panel, ClosingDuringTheSweepEndsIt) {
    const int panel = Panel();
    // The user's Close, waiting in the queue: the sweep takes it after its first sample.
    Ui_Post_Event(panel, c::CLOSE, EVENT_COMMIT);
    Press(c::TEST);
    EXPECT_EQ(O2Sensor_Panel_Handle, 0);
    EXPECT_FALSE(Ui_Panel_Exists(panel));
    EXPECT_EQ(O2_Sample_Count, 1u) << "no sample after the close";
    // Later samples leave the statistics alone while the panel is closed.
    EXPECT_EQ(O2Sensor_Update(2, 30, 0xFFFF, 0x80), 1);
    EXPECT_EQ(O2_Sample_Count, 1u);
}

TEST_F(O2_Panel, ClosingKeepsTheStatisticsAndOpeningAgainResetsThem) {
    Sample(20);
    Sample(240);
    Press(c::CLOSE);
    EXPECT_EQ(O2Sensor_Panel_Handle, 0);
    EXPECT_EQ(O2_Sample_Count, 2u);
    EXPECT_EQ(O2_Point_Index[O2_POINT_MINIMUM], 20);
    EXPECT_EQ(O2Sensor_Reset(), 0) << "a reset with the panel closed touches no control";

    Open();
    EXPECT_EQ(O2_Point_Index[O2_POINT_MAXIMUM], 115);
    // The new graph holds its furniture and exactly the five markers.
    EXPECT_EQ(Plots().size(), static_cast<size_t>(FURNITURE_PLOTS + 5));
    Sample(140);
    EXPECT_EQ(Plots().size(), static_cast<size_t>(FURNITURE_PLOTS + 5));
    Expect_At(Find(Markers(), "Min/Max Points"), 140);
}

} // namespace
