// The graph panel's controls on the real panel file: trace checkboxes and highlight, the
// buttons that act on all traces, Clear and its question, the axes (span, default, scaling,
// Fit, zoom and pan), the zoom hints, the midscale switch and the graph help.
#include "graph_test_support.h"

#include "app/panel_set.h"

#include <fstream>

namespace {

class Graph_Panel_Test : public Graph_Fixture {
protected:
    int Checkbox(int row) { return Row(row).checkbox_control; }
    void Event(int control, int event) { Graph_Control(Graph(), control, event, nullptr, 0, 0); }
};

TEST_F(Graph_Panel_Test, CheckboxesShowAndHideTheirTrace) {
    Start(MODEL_V6_25_WORDS);
    Plot(Test_Frame(1));
    Plot(Test_Frame(2));
    for (int value : {1, 0, 1}) {
        Set_And_Press(Checkbox(TRACE_EGR), value);
        for (int h : Trace_Plots(TRACE_EGR)) EXPECT_EQ(Plot_Attribute(h, ATTR_PLOT_VISIBLE), value);
        EXPECT_EQ(Row(TRACE_EGR).visible, value);
    }
    // A control no row names does nothing.
    Press(26);
    Press(3);
}

TEST_F(Graph_Panel_Test, RightButtonHeldOnACheckboxThickensItsTrace) {
    Start(MODEL_V6_25_WORDS);
    Plot(Test_Frame(1));
    Event(Checkbox(TRACE_MAP), EVENT_RIGHT_CLICK);
    EXPECT_EQ(Graph_Trace_Highlight_Active, 1);
    EXPECT_EQ(Graph_Highlighted_Row, TRACE_MAP);
    for (int h : Plots()) {
        int row = -1, frame = -1;
        Graph_Plot_Trace(h, &row, &frame);
        EXPECT_EQ(Plot_Attribute(h, ATTR_PLOT_THICKNESS), row == TRACE_MAP ? 5 : 1);
    }
    Event(Checkbox(TRACE_MAP), EVENT_RIGHT_CLICK_UP);
    EXPECT_EQ(Plot_Attribute(Trace_Plots(TRACE_MAP)[0], ATTR_PLOT_THICKNESS), 1);
    EXPECT_EQ(Graph_Trace_Highlight_Active, 0);
    EXPECT_EQ(Graph_Highlighted_Row, -1);
    // A release without a press changes nothing; without tables the flag still ends.
    Event(Checkbox(TRACE_MAP), EVENT_RIGHT_CLICK_UP);
    Unload_ECM_DLL();
    Event(9, EVENT_RIGHT_CLICK);
    EXPECT_EQ(Graph_Trace_Highlight_Active, 1);
    Event(9, EVENT_RIGHT_CLICK_UP);
    EXPECT_EQ(Graph_Trace_Highlight_Active, 0);
}

TEST_F(Graph_Panel_Test, HideAllThenClearKeepsNewPlotsHidden) {
    Start(MODEL_V6_25_WORDS);
    Plot(Test_Frame(1));
    Press(HIDE_ALL);
    for (int r = 0; r < ECM_GRAPH_ROWS; ++r) EXPECT_EQ(Value(Checkbox(r)), 0) << r;
    Press(CLEAR, 1);
    Plot(Test_Frame(2));
    for (int h : Plots()) EXPECT_EQ(Plot_Attribute(h, ATTR_PLOT_VISIBLE), 0);
    Press(SHOW_ALL);
    for (int h : Plots()) EXPECT_EQ(Plot_Attribute(h, ATTR_PLOT_VISIBLE), 1);
    // The flag toggle turns rows 0 and 10 to 15 over, checkbox and trace alike.
    Press(FLAG_TRACES);
    for (int r = 0; r < ECM_GRAPH_ROWS; ++r) {
        const int expected = r == 0 || (r >= 10 && r <= 15) ? 0 : 1;
        EXPECT_EQ(Value(Checkbox(r)), expected) << r;
        EXPECT_EQ(Plot_Attribute(Trace_Plots(r)[0], ATTR_PLOT_VISIBLE), expected) << r;
    }
    // Normal all leaves the checkboxes alone.
    Graph_Plot(GRAPH_PLOT_THICK_TRACE, TRACE_CTS, 0, nullptr, nullptr);
    Press(NORMAL_ALL);
    EXPECT_EQ(Plot_Attribute(Trace_Plots(TRACE_CTS)[0], ATTR_PLOT_THICKNESS), 1);
    EXPECT_EQ(Value(Checkbox(TRACE_MW2)), 0);
    // Nothing is left dimmed.
    EXPECT_EQ(Visible(BUSY_NOTICE), 0);
    int dimmed = -1;
    GetControlAttribute(Graph(), CHART, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 0);
}

TEST_F(Graph_Panel_Test, ClearAsksUnlessPressedFromCode) {
    Start(MODEL_V6_25_WORDS);
    Plot(Test_Frame(1));
    popups.answers = {0};
    Press(CLEAR);
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(popups.shown[0], "Zanth GT ALDL Monitor: Graph - Clear Graph|Traces will be erased and cannot be "
                               "recovered after clearing the Graph.\nClear the Graph now?");
    EXPECT_EQ(Plots().size(), 23u);
    popups.answers = {1};
    Press(CLEAR);
    EXPECT_TRUE(Plots().empty());
    Plot(Test_Frame(1));
    Press(CLEAR, 1);
    EXPECT_TRUE(Plots().empty());
    EXPECT_EQ(popups.shown.size(), 2u);
}

TEST_F(Graph_Panel_Test, AxesFromSpanDefaultScalingAndFit) {
    Start(MODEL_V6_25_WORDS);
    Set_And_Press(X_SPAN, 500);
    Ranges r = Axes();
    EXPECT_EQ(std::make_tuple(r.x_min, r.x_max, r.y_min, r.y_max), std::make_tuple(0.0, 500.0, -5.0, 260.0));
    EXPECT_EQ(Axes(MARK_STRIP).x_max, 500.0);
    EXPECT_EQ(Visible(MIDSCALE_LINE), 1);

    // Fit: the visible data's bounds with one fifty-first of the span at each end.
    Press(HIDE_ALL);
    Set_And_Press(Checkbox(TRACE_TPS), 1);
    Plot(Test_Frame(0, {{8, 10}}));
    for (int i = 1; i < 51; ++i) Plot(Test_Frame(0, {{8, 61}}));
    Press(FIT);
    r = Axes();
    EXPECT_NEAR(r.y_min, 9.0, 1e-9);
    EXPECT_NEAR(r.y_max, 62.0, 1e-9);
    EXPECT_NEAR(r.x_min, -1.0, 1e-9);
    EXPECT_NEAR(r.x_max, 52.0, 1e-9);
    EXPECT_NEAR(Axes(MARK_STRIP).x_min, -1.0, 1e-9);
    EXPECT_EQ(Value(SCALING), 0);
    EXPECT_EQ(Visible(MIDSCALE_LINE), 0); // 128 is outside 9..62
    EXPECT_EQ(Visible(DEFAULT_X_BADGE), 0);
    EXPECT_EQ(Value(X_SPAN), 500) << "Fit changes the chart, not the user's span";

    // Default range: x 0 to the user's span, y -5 to 260, the badges and the line shown.
    Press(DEFAULT_RANGE);
    r = Axes();
    EXPECT_EQ(std::make_tuple(r.x_min, r.x_max, r.y_min, r.y_max), std::make_tuple(0.0, 500.0, -5.0, 260.0));
    EXPECT_EQ(Visible(DEFAULT_X_BADGE), 1);
    EXPECT_EQ(Visible(DEFAULT_Y_BADGE), 1);
    EXPECT_EQ(Visible(MIDSCALE_LINE), 1);

    // The scaling ring keeps the ranges in the mode chosen.
    Set_And_Press(SCALING, 1);
    int mode = -1;
    double lo = 0, hi = 0;
    GetAxisScalingMode(Graph(), CHART, 1, &mode, &lo, &hi);
    EXPECT_EQ(mode, SCALE_AUTO);
    EXPECT_EQ(Visible(DEFAULT_X_BADGE), 0);

    // Fit with nothing visible leaves the axes alone.
    Press(DEFAULT_RANGE);
    Press(HIDE_ALL);
    Press(FIT);
    r = Axes();
    EXPECT_EQ(std::make_tuple(r.x_min, r.x_max, r.y_min, r.y_max), std::make_tuple(0.0, 500.0, -5.0, 260.0));

    // A span of 0 still gives an axis one frame wide.
    SetControlAttribute(Graph(), X_SPAN, ATTR_MIN_VALUE, 0.0);
    SetControlValue(Graph(), X_SPAN, 0);
    Press(X_SPAN);
    EXPECT_EQ(Axes().x_max, 1.0);
}

TEST_F(Graph_Panel_Test, ZoomAndPanMoveTheMarkStripAndTheMidscaleLine) {
    Start(MODEL_V6_25_WORDS);
    DisplayPanel(Graph());
    Set_And_Press(X_SPAN, 500);
    ASSERT_EQ(Ui_User_Set_Axis_Range(Graph(), CHART, 100, 200, 150, 200), 0);
    ProcessSystemEvents();
    const Ranges strip = Axes(MARK_STRIP);
    EXPECT_EQ(std::make_tuple(strip.x_min, strip.x_max, strip.y_min, strip.y_max), std::make_tuple(100.0, 200.0, 0.0, 2.0));
    EXPECT_EQ(Visible(MIDSCALE_LINE), 0);
    ASSERT_EQ(Ui_User_Set_Axis_Range(Graph(), CHART, 120.4, 190.8, 150, 200), 0); // a pan and a zoom
    ProcessSystemEvents();
    EXPECT_EQ(Value(X_SPAN), 500) << "a zoom or a pan changes the chart, not the user's span";
    ASSERT_EQ(Ui_User_Set_Axis_Range(Graph(), CHART, 100, 200, 0, 255), 0);
    ProcessSystemEvents();
    EXPECT_EQ(Visible(MIDSCALE_LINE), 1);
    // Switched off, the line stays hidden whatever the range.
    Set_And_Press(MIDSCALE_SWITCH, 0);
    EXPECT_EQ(Graph_Midscale_Line_Enabled, 0);
    EXPECT_EQ(Visible(MIDSCALE_LINE), 0);
    Press(DEFAULT_RANGE);
    EXPECT_EQ(Visible(MIDSCALE_LINE), 0);
    // Default range after the zooms goes back to the user's span.
    const Ranges r = Axes();
    EXPECT_EQ(std::make_tuple(r.x_min, r.x_max, r.y_min, r.y_max), std::make_tuple(0.0, 500.0, -5.0, 260.0));
    Set_And_Press(MIDSCALE_SWITCH, 1);
    EXPECT_EQ(Visible(MIDSCALE_LINE), 1);
}

TEST_F(Graph_Panel_Test, ZoomStyleRingSetsZoomAndItsHint) {
    const char* pan = "\nZoom Out: <Ctrl><Right Click>   Pan:<Ctrl><Shift><Left Click><Drag>";
    const std::pair<int, std::string> cases[] = {
        {0, std::string("  Zoom In: <Ctrl><Left Click>") + pan},
        {1, std::string("  Zoom In: <Ctrl><Left Click><Draw Box>") + pan},
        {2, std::string("  Zoom In: <Ctrl><Left Click><Slide Left/Right>") + pan},
        {3, std::string("  Zoom In: <Ctrl><Left Click><Slide Up/Down>") + pan},
        {7, std::string("  Zoom In: <Ctrl><Left Click><Draw Box>") + pan},
        {4, ""},
    };
    for (const auto& [style, hint] : cases) {
        ReplaceListItem(Graph(), ZOOM_STYLE, 4, "Off", style); // a ring may carry any value
        SetControlValue(Graph(), ZOOM_STYLE, style);
        Press(ZOOM_STYLE);
        EXPECT_EQ(Text(ZOOM_HINT), hint) << style;
        EXPECT_EQ(Text(CLICK_HINT), "Left Click on any point of any Trace for details.");
        int enabled = -1, z = -1;
        GetControlAttribute(Graph(), CHART, ATTR_ENABLE_ZOOM_AND_PAN, &enabled);
        GetControlAttribute(Graph(), CHART, ATTR_ZOOM_STYLE, &z);
        EXPECT_EQ(enabled, style == 4 ? 0 : 1) << style;
        if (style != 4) {
            EXPECT_EQ(z, style);
        }
    }
    Set_And_Press(GRAPH_OPTION, 1);
    int option = -1;
    GetControlAttribute(Graph(), CHART, ATTR_GRAPH_1146, &option);
    EXPECT_EQ(option, 1);
}

TEST_F(Graph_Panel_Test, GraphHelpIsReadOnceAndShown) {
    std::ofstream(GRAPH_HELP_FILE, std::ios::binary) << "Line one\r\nLine two\r\n";
    Press(HELP);
    const int panel = Graph_Help_Panel_Handle;
    ASSERT_GT(panel, 0);
    std::string title, label, line;
    GetPanelAttribute(panel, ATTR_TITLE, &title);
    GetControlAttribute(panel, HELP_TEXT, ATTR_LABEL_TEXT, &label);
    GetTextBoxLine(panel, HELP_TEXT, 1, &line);
    EXPECT_EQ(title, "Zanth GT ALDL Monitor - Graph Help");
    EXPECT_EQ(label, "Graph Help");
    EXPECT_EQ(line, "Line two");
    int visible = 0;
    GetPanelAttribute(panel, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 1);
    // A second press shows the same panel and text without reading the file again.
    std::ofstream(GRAPH_HELP_FILE, std::ios::binary) << "Changed\r\n";
    Press(HELP);
    EXPECT_EQ(Graph_Help_Panel_Handle, panel);
    GetTextBoxLine(panel, HELP_TEXT, 0, &line);
    EXPECT_EQ(line, "Line one");
}

TEST_F(Graph_Panel_Test, CloseHidesThePanel) {
    DisplayPanel(Graph());
    Press(CLOSE);
    int visible = -1;
    GetPanelAttribute(Graph(), ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 0);
    EXPECT_TRUE(Ui_Panel_Exists(Graph()));
}

} // namespace
