// The strip chart's plotting on the real graph panel with the shipped ECM modules: segments
// per trace and frame, the merged PROM id and injector traces, trace commands by row, the
// mark strip, a full chart and memory running out, the midscale line and Seconds_To_HMS.
#include "graph_test_support.h"

#include "tests/platform/allocation_failure.h"
#include "app/air_fuel_blocks.h"
#include "tools/o2_sensor_panel.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <cstring>
#include <string>
#include <tuple>

namespace {

class Graph_Plot_Test : public Graph_Fixture {};

TEST_F(Graph_Plot_Test, FramesDrawOneSegmentPerTraceFromThePreviousValue) {
    Start(MODEL_V6_25_WORDS);
    ASSERT_EQ(Graph_Plot_Stride(), 23);
    Plot(Test_Frame(10));
    Plot(Test_Frame(40));
    const std::vector<int> plots = Plots();
    ASSERT_EQ(plots.size(), 46u);
    // Consecutive handles per frame, in word order: word 0 is row 0, words 3.. are rows 2..
    EXPECT_EQ(plots[22] - plots[0], 22);
    // The first frame after a clear is flat from x 0 to 1; the second runs on from there.
    EXPECT_EQ(Points(Trace_Plots(TRACE_MW2)[0]), (Segment{0, 10, 1, 10}));
    EXPECT_EQ(Points(Trace_Plots(TRACE_MW2)[1]), (Segment{1, 10, 2, 40}));
    EXPECT_EQ(Points(Trace_Plots(TRACE_RPM)[1]), (Segment{1, 17, 2, 47}));
    // The row's colour and line style; visibility and thickness from the row.
    const int rpm = Trace_Plots(TRACE_RPM)[1];
    EXPECT_EQ(Plot_Attribute(rpm, ATTR_PLOT_COLOR), Row(TRACE_RPM).colour);
    EXPECT_EQ(Plot_Attribute(rpm, ATTR_PLOT_LINE_STYLE), Row(TRACE_RPM).line_style);
    EXPECT_EQ(Plot_Attribute(rpm, ATTR_PLOT_VISIBLE), Row(TRACE_RPM).visible);
    EXPECT_EQ(Graph_Frames_Plotted_Count(), 2);
    // Clear starts again at x 0.
    Press(CLEAR, 1);
    EXPECT_TRUE(Plots().empty());
    EXPECT_EQ(Graph_Frames_Plotted_Count(), 0);
    Plot(Test_Frame(60));
    EXPECT_EQ(Points(Trace_Plots(TRACE_MW2)[0]), (Segment{0, 60, 1, 60}));
}

TEST_F(Graph_Plot_Test, MergedAndWideWordsArePlottedAsBytes) {
    Start(MODEL_V6_25_WORDS);
    struct Case {
        std::initializer_list<std::pair<int, uint16_t>> words;
        int row;
        double value;
    };
    const Case cases[] = {
        {{{1, 0xFF}, {2, 0xFF}}, TRACE_PROMID, 255},     // PROM id 0xFFFF
        {{{1, 0x12}, {2, 0x34}}, TRACE_PROMID, 18},      // 0x1234 / 65535 x 255 = 18.13
        {{{23, 0}, {24, 0}}, TRACE_INJ, 1},              // the injector pair 0 is plotted as 1
        {{{23, 0x01}, {24, 0x02}}, TRACE_INJ, 64},       // 258 / 1024 x 255 = 64.2
        {{{23, 0x04}, {24, 0x03}}, TRACE_INJ, 1},        // 1027 rounds to 256: low byte 0, so 1
        {{{7, 0x1A5}}, TRACE_RPM, 0xA5},                 // a start bit is dropped
    };
    for (const Case& c : cases) {
        Press(CLEAR, 1);
        Plot(Test_Frame(0, c.words));
        ASSERT_EQ(Trace_Plots(c.row).size(), 1u);
        EXPECT_EQ(Points(Trace_Plots(c.row)[0]).y1, c.value) << "row " << c.row;
    }
}

TEST_F(Graph_Plot_Test, TwentyWordTablesPlotNineteenTracesPerFrame) {
    Start(MODEL_L4_20_WORDS);
    EXPECT_EQ(Graph_Plot_Stride(), 19);
    Plot(Test_Frame(5), ECM_TEST_WORDS_SHORT);
    Plot(Test_Frame(6), ECM_TEST_WORDS_SHORT);
    EXPECT_EQ(Plots().size(), 38u);
    EXPECT_TRUE(Trace_Plots(TRACE_INJ).empty());
}

// A frame that ended early plots fewer traces; every later trace command still finds exactly
// its own plots.
TEST_F(Graph_Plot_Test, TraceCommandsActOnTheirOwnPlotsAfterAShortFrame) {
    Start(MODEL_V6_25_WORDS);
    Plot(Test_Frame(1));
    Plot(Test_Frame(2), 20);
    Plot(Test_Frame(3));
    Plot(Test_Frame(4));
    ASSERT_EQ(Plots().size(), 23u + 19u + 23u + 23u);
    Row(TRACE_INJ).visible = Row(TRACE_INJ).visible_copy = 1;
    Graph_Plot(GRAPH_PLOT_HIDE_TRACE, TRACE_INJ, 0, nullptr, nullptr);
    Graph_Plot(GRAPH_PLOT_THICK_TRACE, TRACE_IAT, 0, nullptr, nullptr);
    for (int h : Plots()) {
        int row = -1, frame = -1;
        ASSERT_TRUE(Graph_Plot_Trace(h, &row, &frame));
        EXPECT_EQ(Plot_Attribute(h, ATTR_PLOT_VISIBLE), row == TRACE_INJ ? 0 : Row(row).visible) << row;
        EXPECT_EQ(Plot_Attribute(h, ATTR_PLOT_THICKNESS), row == TRACE_IAT ? 5 : 1) << row;
    }
    EXPECT_EQ(Trace_Plots(TRACE_INJ).size(), 3u);
    // The short frame's missing traces leave a gap the frame look-up knows about.
    EXPECT_EQ(Graph_Trace_Plot(TRACE_INJ, 1), -1);
    EXPECT_EQ(Graph_Trace_Plot(TRACE_INJ, 2), Trace_Plots(TRACE_INJ)[1]);
    EXPECT_EQ(Graph_Trace_Plot(TRACE_MW2, 1), Trace_Plots(TRACE_MW2)[1]);
}

TEST_F(Graph_Plot_Test, HideAndShowChangeOnlyWhatDiffers) {
    Start(MODEL_V6_25_WORDS);
    Row(TRACE_INT).visible = Row(TRACE_INT).visible_copy = 0;
    Plot(Test_Frame(1));
    const int plot = Trace_Plots(TRACE_INT)[0];
    EXPECT_EQ(Plot_Attribute(plot, ATTR_PLOT_VISIBLE), 0); // hidden traces are plotted, invisibly
    // Hiding a hidden trace touches nothing, not even a plot made visible behind its back.
    SetPlotAttribute(Graph(), CHART, plot, ATTR_PLOT_VISIBLE, 1);
    Graph_Plot(GRAPH_PLOT_HIDE_TRACE, TRACE_INT, 0, nullptr, nullptr);
    EXPECT_EQ(Plot_Attribute(plot, ATTR_PLOT_VISIBLE), 1);
    SetPlotAttribute(Graph(), CHART, plot, ATTR_PLOT_VISIBLE, 0);
    Graph_Plot(GRAPH_PLOT_SHOW_TRACE, TRACE_INT, 0, nullptr, nullptr);
    EXPECT_EQ(Row(TRACE_INT).visible, 1);
    EXPECT_EQ(Row(TRACE_INT).visible_copy, 1);
    EXPECT_EQ(Plot_Attribute(plot, ATTR_PLOT_VISIBLE), 1);
    EXPECT_EQ(Plot_Attribute(plot, ATTR_PLOT_VISIBLE_2), 1);
    // New plots follow the row's current state, across clears.
    Graph_Plot(GRAPH_PLOT_HIDE_TRACE, TRACE_INT, 0, nullptr, nullptr);
    Press(CLEAR, 1);
    Plot(Test_Frame(2));
    EXPECT_EQ(Plot_Attribute(Trace_Plots(TRACE_INT)[0], ATTR_PLOT_VISIBLE), 0);
}

TEST_F(Graph_Plot_Test, HighlightBeforeAnyFrameSetsOnlyTheRow) {
    Start(MODEL_V6_25_WORDS);
    Graph_Plot(GRAPH_PLOT_THICK_TRACE, TRACE_TPS, 0, nullptr, nullptr);
    EXPECT_EQ(Row(TRACE_TPS).thickness, 5);
    EXPECT_TRUE(Plots().empty());
    Plot(Test_Frame(1));
    EXPECT_EQ(Plot_Attribute(Trace_Plots(TRACE_TPS)[0], ATTR_PLOT_THICKNESS), 5);
    Graph_Plot(GRAPH_PLOT_NORMAL_TRACE, TRACE_TPS, 0, nullptr, nullptr);
    EXPECT_EQ(Plot_Attribute(Trace_Plots(TRACE_TPS)[0], ATTR_PLOT_THICKNESS), 1);
    EXPECT_EQ(Row(TRACE_TPS).thickness, 1);
}

TEST_F(Graph_Plot_Test, FindTraceByColourAndLineStyle) {
    Start(MODEL_V6_25_WORDS);
    char name[GRAPH_TRACE_NAME_SIZE] = "";
    int row = -7;
    Graph_Plot(GRAPH_PLOT_FIND_TRACE, Row(TRACE_O2).colour, Row(TRACE_O2).line_style, nullptr, &row);
    EXPECT_EQ(row, -7); // no name buffer: nothing is looked up
    Graph_Plot(GRAPH_PLOT_FIND_TRACE, Row(TRACE_O2).colour, Row(TRACE_O2).line_style, name, &row);
    EXPECT_EQ(row, TRACE_O2);
    EXPECT_STREQ(name, Row(TRACE_O2).name);
    std::strcpy(name, "kept");
    Graph_Plot(GRAPH_PLOT_FIND_TRACE, 0x123456, 0, name, &row);
    EXPECT_EQ(row, TRACE_O2);
    EXPECT_STREQ(name, "kept");
}

TEST_F(Graph_Plot_Test, MarkedFramesPutAPointOnTheMarkStrip) {
    Start(MODEL_V6_25_WORDS);
    Plot(Test_Frame(1));
    Plot(Test_Frame(2), ECM_TEST_WORDS, true);
    Plot(Test_Frame(3));
    const std::vector<int> marks = Plots(MARK_STRIP);
    ASSERT_EQ(marks.size(), 1u);
    double x = 0, y = 0;
    GetPlotPoint(Graph(), MARK_STRIP, marks[0], 0, &x, &y);
    EXPECT_EQ(x, 2.0);
    EXPECT_EQ(y, 1.0);
    // The display loop's command plots the frame on show with its mark.
    std::copy_n(Test_Frame(9).begin(), ALDL_FRAME_WORDS, Displayed_Frame_Words);
    Displayed_Frame_Word_Count = ECM_TEST_WORDS;
    On_Marked_Frame = 1;
    Graph_Plot(GRAPH_PLOT_FRAME, 0, 0, nullptr, nullptr);
    On_Marked_Frame = 0;
    EXPECT_EQ(Plots().size(), 4u * 23u);
    EXPECT_EQ(Plots(MARK_STRIP).size(), 2u);
}

// The link thread clears the chart at each stream start while the user-interface thread may be
// plotting: the chart's bookkeeping and its plots stay in step.
TEST_F(Graph_Plot_Test, ClearsFromTheLinkThreadKeepTheBookkeeping) {
    Start(MODEL_V6_25_WORDS);
    std::atomic<bool> done{false};
    std::thread link([&] {
        for (int i = 0; i < 200 && !done; ++i) {
            Graph_Control(Graph_Panel_Handle, CLEAR, EVENT_COMMIT, nullptr, 1, 0);
            std::this_thread::yield();
        }
    });
    for (int k = 0; k < 600; ++k) Plot(Test_Frame(k));
    done = true;
    link.join();
    const std::vector<int> plots = Plots();
    EXPECT_EQ(plots.size(), static_cast<size_t>(Graph_Frames_Plotted_Count()) * 23u);
    for (int h : plots) {
        int row = -1, frame = -1;
        ASSERT_TRUE(Graph_Plot_Trace(h, &row, &frame)) << h;
        EXPECT_EQ(Graph_Trace_Plot(row, frame), h);
    }
}

std::string Message_Line() {
    std::string text;
    GetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, &text);
    return text;
}

// Sets the limit of plots per graph for a test, and puts it back after.
struct Plot_Limit {
    explicit Plot_Limit(int plots) { Ui_Set_Graph_Plot_Limit(plots); }
    ~Plot_Limit() { Ui_Set_Graph_Plot_Limit(0); }
};

// A full chart takes no more frames, never part of one, and says so once on the message line;
// the O2 sensor panel is still fed. A clear makes room, and frames are taken again from x 0.
TEST_F(Graph_Plot_Test, AFullChartTakesNoMoreFramesUntilItIsCleared) {
    Start(MODEL_V6_25_WORDS);
    O2Sensor_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, block_controls::O2_SENSOR_PANEL_RESOURCE);
    O2Sensor_Init(UNITS_IMPERIAL);
    const Plot_Limit limit(4 * 23 + 24); // four frames of 23 plots, and not the room for a fifth
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Graph_Plot_Frame(Test_Frame(k).data(), ECM_TEST_WORDS, k + 1, false), 0);
    EXPECT_EQ(Graph_Plot_Frame(Test_Frame(4).data(), ECM_TEST_WORDS, 5, true), -1);
    EXPECT_EQ(Message_Line(), "Graph full: frames after 4 are not plotted");
    SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, "something else");
    EXPECT_EQ(Graph_Plot_Frame(Test_Frame(5).data(), ECM_TEST_WORDS, 6, false), -1);
    EXPECT_EQ(Message_Line(), "something else") << "said once";
    EXPECT_EQ(Plots().size(), 4u * 23u);
    EXPECT_TRUE(Plots(MARK_STRIP).empty());
    EXPECT_EQ(Graph_Frames_Plotted_Count(), 4);
    int o2_frame = 0;
    GetControlValue(O2Sensor_Panel_Handle, o2_sensor_controls::FRAME, &o2_frame);
    EXPECT_EQ(o2_frame, 6);

    Press(CLEAR, 1);
    EXPECT_EQ(Graph_Plot_Frame(Test_Frame(7).data(), ECM_TEST_WORDS, 7, false), 0);
    EXPECT_EQ(Points(Trace_Plots(TRACE_MW2)[0]), (Segment{0, 7, 1, 7}));
}

// Memory running out at any allocation of a frame's plotting never ends the program: the chart
// either took the frame whole or stops taking frames and says so, until a clear. A frame it
// could not take leaves nothing behind, not one trace's plot nor its mark, so every plot in
// the graph is one the chart knows (and hides or highlights with its trace). The ninth frame
// after a clear grows every trace's lists, the summary's and the chart's own.
TEST_F(Graph_Plot_Test, MemoryRunningOutInAFramesPlottingStopsTheChart) {
    Start(MODEL_V6_25_WORDS);
    int stops = 0;
    for (long n = 0;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n + 1) + " fails");
        Press(CLEAR, 1);
        SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, "");
        for (int k = 0; k < 8; ++k)
            ASSERT_EQ(Graph_Plot_Frame(Test_Frame(k).data(), ECM_TEST_WORDS, k + 1, true), 0);
        allocation_failure::Fail_After(n);
        const int taken = Graph_Plot_Frame(Test_Frame(8).data(), ECM_TEST_WORDS, 9, true);
        const bool failed = allocation_failure::Failed();
        allocation_failure::Disarm();
        if (!failed) {
            EXPECT_EQ(taken, 0);
            break;
        }
        if (taken == 0) { // the failure missed the chart (the O2 panel's update, say)
            EXPECT_EQ(Plots().size(), 9u * 23u);
            continue;
        }
        ++stops;
        EXPECT_EQ(Message_Line(), "Out of memory for the graph: frames after 8 are not plotted");
        EXPECT_EQ(Graph_Plot_Frame(Test_Frame(9).data(), ECM_TEST_WORDS, 10, true), -1);
        const std::vector<int> plots = Plots();
        EXPECT_EQ(plots.size(), 8u * 23u);
        EXPECT_EQ(Plots(MARK_STRIP).size(), 8u);
        EXPECT_EQ(Graph_Frames_Plotted_Count(), 8);
        int unknown = 0;
        for (int h : plots) {
            int row = -1, frame = -1;
            if (!Graph_Plot_Trace(h, &row, &frame) || frame >= 8) ++unknown;
        }
        EXPECT_EQ(unknown, 0) << "plots the chart does not know";
        EXPECT_EQ(Graph_Trace_Plot(TRACE_INJ, 8), -1) << "the chart keeps a plot the graph does not hold";
    }
    EXPECT_GT(stops, 23) << "every trace's growth is a point of failure";
    Press(CLEAR, 1);
    EXPECT_EQ(Graph_Plot_Frame(Test_Frame(0).data(), ECM_TEST_WORDS, 1, false), 0);
}

TEST_F(Graph_Plot_Test, NoTablesNoPlots) {
    Plot(Test_Frame(1));
    Graph_Plot(GRAPH_PLOT_SHOW_TRACE, 3, 0, nullptr, nullptr);
    EXPECT_TRUE(Plots().empty());
    EXPECT_EQ(Graph_Plot_Stride(), 0);
}

TEST_F(Graph_Plot_Test, MidscaleLineFollowsTheYRange) {
    Start(MODEL_V6_25_WORDS);
    SetAxisRange(Graph(), CHART, SCALE_MANUAL, 0, 500, SCALE_MANUAL, -5, 260);
    Position_Graph_Midscale_Line();
    EXPECT_EQ(Visible(MIDSCALE_LINE), 1);
    int top_full = 0;
    GetControlAttribute(Graph(), MIDSCALE_LINE, ATTR_TOP, &top_full);
    SetAxisRange(Graph(), CHART, SCALE_MANUAL, 0, 500, SCALE_MANUAL, 100, 300);
    Position_Graph_Midscale_Line();
    int top_high = 0;
    GetControlAttribute(Graph(), MIDSCALE_LINE, ATTR_TOP, &top_high);
    EXPECT_GT(top_high, top_full); // 128 is nearer the bottom of 100..300
    SetAxisRange(Graph(), CHART, SCALE_MANUAL, 0, 500, SCALE_MANUAL, 150, 200);
    Position_Graph_Midscale_Line();
    EXPECT_EQ(Visible(MIDSCALE_LINE), 0);
}

// The seconds are rounded before they are split, so a half second up carries into the minutes
// and the hours: no read-out ever shows 60 seconds or 60 minutes.
TEST(Seconds_To_HMS, RoundsTheSecondsThenSplitsThem) {
    const std::tuple<double, int, int, int> cases[] = {
        {0.0, 0, 0, 0},        {59.49, 0, 0, 59},        {59.5, 0, 1, 0},      {119.925, 0, 2, 0},
        {3599.49, 0, 59, 59},  {3599.6, 1, 0, 0},        {-3725.2, 1, 2, 5},   {86400.0, 24, 0, 0},
        {1e300, 555555, 33, 20}, {NAN, 0, 0, 0},
    };
    for (auto [seconds, h, m, s] : cases) {
        int hh = -1, mm = -1, ss = -1;
        Seconds_To_HMS(seconds, &hh, &mm, &ss);
        EXPECT_EQ(std::make_tuple(hh, mm, ss), std::make_tuple(h, m, s)) << seconds;
    }
}

} // namespace
