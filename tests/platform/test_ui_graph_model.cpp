// The graph API of the panel model, headless: plot handles, plot attributes, axes, autoscale,
// cursors and the events a user's cursor move or zoom queues.
#include "test_ui_graph_common.h"

#include "platform/ui/ui_graph_support.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

using namespace graph_test;

namespace {

using Graph_Model = Graph_Panel_Test;

// Reads one integer plot attribute through GetPlotAttribute. The output starts at -12345, so a
// call that fails without writing shows up as that value in the caller's check. EXPECT is used
// rather than ASSERT so that one bad read does not end the test.
int Int_Attr(int panel, int control, int plot, int attribute) {
    int v = -12345;
    EXPECT_EQ(GetPlotAttribute(panel, control, plot, attribute, &v), UI_OK) << "attribute " << attribute;
    return v;
}

// Holds what GetAxisScalingMode reports for one axis: its scaling mode and its low and high ends.
struct Range {
    int mode;
    double lo, hi;
};

// Reads axis 0 (x) or axis 1 (y). The tests below show that axis 1 is whichever y axis is active
// at the time. The value-initialised Range leaves zeros if the call fails.
Range Axis(int panel, int control, int axis) {
    Range r{};
    EXPECT_EQ(GetAxisScalingMode(panel, control, axis, &r.mode, &r.lo, &r.hi), UI_OK);
    return r;
}

// Handles start at 1 on each graph and only ever count upward. Deleting one plot or clearing the
// whole graph never rewinds the count.
TEST_F(Graph_Model, PlotHandlesAreConsecutivePerGraphAndNeverReused) {
    // Two graphs filled in turns each count on their own.
    std::vector<int> chart, curves;
    for (int i = 0; i < 5; ++i) {
        chart.push_back(Segment(CHART, i, 10, 20, 0xFF0000));
        curves.push_back(Line(CURVES, i, 1, i + 1, 2));
    }
    EXPECT_EQ(chart, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(curves, (std::vector<int>{1, 2, 3, 4, 5}));

    // Deleting one plot or all of them never gives a handle out again.
    ASSERT_EQ(DeleteGraphPlot(panel, CHART, 5, REDRAW_DELAYED), UI_OK);
    // Handle 5 was just deleted, yet the next plot gets 6.
    EXPECT_EQ(Segment(CHART, 5, 1, 2, 0xFF0000), 6);
    // Handle -1 deletes every plot on the graph.
    ASSERT_EQ(DeleteGraphPlot(panel, CHART, -1, REDRAW_IMMEDIATE), UI_OK);
    int count = -1;
    ASSERT_EQ(GetGraphPlotCount(panel, CHART, &count), UI_OK);
    EXPECT_EQ(count, 0);
    const int first = Segment(CHART, 0, 1, 2, 0xFF0000);
    // Even after the clear, counting goes on from the highest handle ever given, so the next
    // handle is 7.
    EXPECT_EQ(first, 7);
    EXPECT_EQ(Segment(CHART, 1, 1, 2, 0xFF0000), 8);
    std::vector<int> handles;
    ASSERT_EQ(GetGraphPlotHandles(panel, CHART, &handles), UI_OK);
    EXPECT_EQ(handles, (std::vector<int>{7, 8}));
    ASSERT_EQ(GetGraphPlotCount(panel, CURVES, &count), UI_OK);
    EXPECT_EQ(count, 5) << "the other graph keeps its plots";
}

// Sets the limit of plots per graph for a test, and puts it back after.
struct Plot_Limit {
    // The limit is set on construction and reset on destruction. The destructor also runs when an
    // ASSERT leaves the test body early, so no later test inherits the limit.
    explicit Plot_Limit(int plots) { Ui_Set_Graph_Plot_Limit(plots); }
    ~Plot_Limit() { Ui_Set_Graph_Plot_Limit(0); }
};

// Room is counted in plot units. A multi-point curve costs more than one unit. Deletion gives room
// back only partly, and a clear gives all of it back.
TEST_F(Graph_Model, AGraphTakesPlotsUpToItsLimitAndAClearGivesItsRoomBack) {
    const Plot_Limit limit(10);
    auto room = [&](int control) {
        int n = -1;
        EXPECT_EQ(GetGraphPlotRoom(panel, control, &n), UI_OK);
        return n;
    };
    ASSERT_EQ(room(CHART), 10);
    // A curve of five points takes the room of three plots; a segment or a point, one.
    const double cx[5] = {0, 1, 2, 3, 4}, cy[5] = {5, 6, 7, 8, 9};
    const int curve = PlotXY(panel, CHART, cx, cy, 5, PLOT_DOUBLE, PLOT_DOUBLE, PLOT_STYLE_THIN_LINE,
                             POINT_EMPTY_SQUARE, LINE_SOLID, 0x00FF00);
    ASSERT_EQ(curve, 1);
    // The five-point curve takes 10 - 7 = 3 units.
    EXPECT_EQ(room(CHART), 7);
    std::vector<int> segments;
    for (int f = 0; f < 7; ++f) segments.push_back(Segment(CHART, f, 1, 2, 0xFF0000));
    // The curve has handle 1, so the seven segments get handles 2 to 8 and use up the last 7
    // units.
    EXPECT_EQ(segments.back(), 8);
    EXPECT_EQ(room(CHART), 0);
    // Full: plots are refused, and what the graph holds is untouched.
    EXPECT_EQ(Segment(CHART, 7, 2, 3, 0xFF0000), UI_ERR_GRAPH_FULL);
    // A single point is refused once the graph is full, the same as a segment.
    EXPECT_EQ(PlotPoint(panel, CHART, 1, 1, POINT_X, 0), UI_ERR_GRAPH_FULL);
    int count = -1;
    ASSERT_EQ(GetGraphPlotCount(panel, CHART, &count), UI_OK);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(room(CURVES), 10) << "each graph has a limit of its own";

    // A deleted segment keeps its room until the clear; a deleted curve gives its points' back.
    ASSERT_EQ(DeleteGraphPlot(panel, CHART, segments[2], REDRAW_DELAYED), UI_OK);
    // Deleting a segment leaves the room at 0.
    EXPECT_EQ(room(CHART), 0);
    ASSERT_EQ(DeleteGraphPlot(panel, CHART, curve, REDRAW_DELAYED), UI_OK);
    // Deleting the curve raises the room from 0 to 2, which is less than the 3 units it took.
    EXPECT_EQ(room(CHART), 2);
    EXPECT_EQ(Segment(CHART, 7, 2, 3, 0xFF0000), 9);
    EXPECT_EQ(Segment(CHART, 8, 3, 4, 0xFF0000), 10);
    // The two units freed by the curve are gone after two segments, handles 9 and 10.
    EXPECT_EQ(Segment(CHART, 9, 4, 5, 0xFF0000), UI_ERR_GRAPH_FULL);

    // A clear gives all the room back; handles go on where they were.
    ASSERT_EQ(DeleteGraphPlot(panel, CHART, -1, REDRAW_IMMEDIATE), UI_OK);
    EXPECT_EQ(room(CHART), 10);
    // The clear restores all 10 units, but handles go on at 11 and not at 1.
    EXPECT_EQ(Segment(CHART, 0, 1, 2, 0xFF0000), 11);
}

// Markers deleted and drawn again at every frame (the O2 sensor panel's present reading and
// averages) take no more room however long it goes on: the newest plots' room comes back as
// they are deleted. The extremes, drawn again only when one moves, keep at most one record per
// move. Handles are still never used twice, every plot held reads back as it was drawn, and a
// snapped cursor finds the markers where they are now.
TEST_F(Graph_Model, MarkersDrawnAgainAndAgainTakeNoMoreRoom) {
    // A limit of 1000 units against 5000 frames of redrawn markers: if deletions gave no room
    // back, the graph would fill well before the end.
    const Plot_Limit limit(1000);
    ASSERT_EQ(SetControlAttribute(panel, CHART, ATTR_NUM_CURSORS, 1), UI_OK);
    ASSERT_EQ(SetCursorAttribute(panel, CHART, 1, ATTR_CURSOR_MODE, CURSOR_SNAP), UI_OK);
    const double cx[6] = {0, 8, 16, 24, 32, 40}, cy[6] = {0, 50, 100, 150, 200, 250};
    ASSERT_GT(PlotXY(panel, CHART, cx, cy, 6, PLOT_DOUBLE, PLOT_DOUBLE, PLOT_STYLE_THIN_LINE, POINT_EMPTY_SQUARE,
                     LINE_SOLID, 0x00FF00),
              0);
    // Markers 0 and 1 are the lowest and highest reading; 2 to 4 are drawn again every time.
    struct Marker {
        // The handle and point of a marker's latest drawing; -1 until it has been drawn once.
        int handle = -1;
        double x = 0, y = 0;
    };
    Marker markers[5];
    // This map is the reference copy of every live marker, checked against what the graph reports.
    std::map<int, std::pair<double, double>> held; // every live marker's point, by handle
    std::vector<int> deleted;
    // Handle 1 is the curve drawn just above, so every marker handle must be above 1.
    int last_handle = 1;
    // Draws marker m at (x, y) and records it. An ASSERT inside this lambda only returns from the
    // lambda, but the failure is still recorded.
    auto draw = [&](int m, double x, double y) {
        const int h = PlotPoint(panel, CHART, x, y, POINT_SOLID_CIRCLE, 0xFFFFFF);
        ASSERT_GT(h, last_handle) << "a handle is never used twice";
        last_handle = h;
        markers[m] = {h, x, y};
        held[h] = {x, y};
    };
    // Deletes marker m's current plot and keeps its handle, so it can be checked later to read as
    // a bad plot.
    auto erase = [&](int m) {
        ASSERT_EQ(DeleteGraphPlot(panel, CHART, markers[m].handle, REDRAW_DELAYED), UI_OK);
        held.erase(markers[m].handle);
        deleted.push_back(markers[m].handle);
    };
    int lowest = 120, highest = 130;
    // x is y / 6.4, which puts every y from 0 to 255 inside the curve's x span of 0 to 40. For
    // example, y = 128 gives x = 20.
    draw(0, lowest / 6.4, lowest);
    draw(1, highest / 6.4, highest);
    for (int m = 2; m < 5; ++m) draw(m, 20, 125);
    int room_after_first = -1, extremes_moved = 0;
    ASSERT_EQ(GetGraphPlotRoom(panel, CHART, &room_after_first), UI_OK);
    // A fixed seed and a linear congruential step make every run produce the same readings.
    uint32_t seed = 11;
    for (int frame = 1; frame <= 5000; ++frame) {
        seed = seed * 1664525u + 1013904223u;
        // The reading is 125 plus a value from -50 to 50, plus a drift of frame / 100, clamped to
        // 0..255. At frame 5000 the drift is 50, so readings run from 125 to 225 and the highest
        // slowly climbs while the lowest rarely moves.
        const int reading = std::clamp(125 + static_cast<int>((seed >> 8) % 101) - 50 + frame / 100, 0, 255);
        std::vector<int> redraw;
        // The else-if means at most one extreme moves in a frame, since one reading cannot be both
        // above the highest and below the lowest.
        if (reading > highest) highest = reading, redraw.push_back(1);
        else if (reading < lowest) lowest = reading, redraw.push_back(0);
        // Each moved extreme may cost one unit of room for good. This counter is the allowance the
        // room check at each checkpoint is held to.
        extremes_moved += static_cast<int>(redraw.size());
        for (int m : {2, 3, 4}) redraw.push_back(m);
        // Every marker to be redrawn is deleted before any of them is drawn again.
        for (int m : redraw) erase(m);
        for (int m : redraw) {
            // Extremes are redrawn at their new value. Markers 2 to 4 sit at (reading + m) mod
            // 256, so reading 253 with m = 4 wraps to 1.
            const int y = m == 0 ? lowest : m == 1 ? highest : (reading + m) % 256;
            draw(m, y / 6.4, y);
        }
        // Only every 500th frame is checked, ten checks in all.
        if (frame % 500 != 0) continue;
        SCOPED_TRACE("frame " + std::to_string(frame));
        int room = -1;
        ASSERT_EQ(GetGraphPlotRoom(panel, CHART, &room), UI_OK);
        // Room may fall below its level after the first drawing only by the number of extreme
        // moves, not by the thousands of redrawn markers.
        EXPECT_GE(room, room_after_first - extremes_moved);
        std::vector<int> handles;
        ASSERT_EQ(GetGraphPlotHandles(panel, CHART, &handles), UI_OK);
        // The graph should hold the live markers plus handle 1, the curve.
        ASSERT_EQ(handles.size(), held.size() + 1) << "the curve and the markers";
        for (int h : handles) {
            double x, y;
            // Point 0 is read from every handle, the curve included, so even a handle skipped just
            // below must still be readable.
            ASSERT_EQ(GetPlotPoint(panel, CHART, h, 0, &x, &y), UI_OK);
            if (h == 1) continue;
            ASSERT_TRUE(held.count(h)) << "plot " << h;
            EXPECT_EQ(std::make_pair(x, y), held[h]) << "plot " << h;
        }
        // By frame 500 at least 1500 handles have been deleted, so subtracting 12 cannot wrap. The
        // last 12 are the latest deletions, which must already read as bad plots.
        for (size_t i = deleted.size() - 12; i < deleted.size(); ++i) {
            double x, y;
            EXPECT_EQ(GetPlotPoint(panel, CHART, deleted[i], 0, &x, &y), UI_ERR_BAD_PLOT) << "plot " << deleted[i];
        }
        const Marker& m = markers[3];
        // Dropping the snapping cursor exactly on marker 3's current point must land it on marker
        // 3's current handle, not on one of its deleted predecessors.
        ASSERT_EQ(Ui_User_Move_Cursor(panel, CHART, 1, m.x, m.y), UI_OK);
        int plot = 0, index = 0;
        ASSERT_EQ(GetCursorPoint(panel, CHART, 1, &plot, &index), UI_OK);
        EXPECT_EQ(plot, m.handle);
        // Each user cursor move queues an event. Draining them here keeps ten checkpoints' worth
        // from building up.
        ProcessSystemEvents();
    }
    // The drift of frame / 100 stops the extremes from settling entirely, yet they move fewer than
    // 200 times in 5000 frames.
    EXPECT_LT(extremes_moved, 200) << "the extremes stop moving, as readings do";
}

// None of the calls in the loop may change the graph. The count check after the loop confirms that
// only the kept plot is left.
TEST_F(Graph_Model, StaleOrUnknownPlotHandlesAreErrorsThatChangeNothing) {
    const int kept = Segment(CHART, 0, 1, 2, 0x00FF00);
    const int gone = Segment(CHART, 1, 2, 3, 0x00FF00);
    ASSERT_EQ(DeleteGraphPlot(panel, CHART, gone, REDRAW_DELAYED), UI_OK);
    int v = 0;
    std::string s;
    double x, y;
    for (int stale : {gone, 0, -2, 99}) {
        SCOPED_TRACE("plot " + std::to_string(stale));
        EXPECT_EQ(GetPlotAttribute(panel, CHART, stale, ATTR_PLOT_VISIBLE, &v), UI_ERR_BAD_PLOT);
        EXPECT_EQ(SetPlotAttribute(panel, CHART, stale, ATTR_PLOT_THICKNESS, 5), UI_ERR_BAD_PLOT);
        EXPECT_EQ(SetPlotAttribute(panel, CHART, stale, ATTR_PLOT_LEGEND_TEXT, "x"), UI_ERR_BAD_PLOT);
        EXPECT_EQ(GetPlotAttribute(panel, CHART, stale, ATTR_PLOT_LEGEND_TEXT, &s), UI_ERR_BAD_PLOT);
        EXPECT_EQ(GetPlotPoint(panel, CHART, stale, 0, &x, &y), UI_ERR_BAD_PLOT);
        EXPECT_EQ(SetCursorToPoint(panel, CHART, 1, stale, 0), UI_ERR_BAD_PLOT);
        // DeleteGraphPlot is called with the deleted handle, with 0 and with 99, and each must be
        // refused.
        if (stale != -2) { // -2 is no handle at all, -1 means every plot
            EXPECT_EQ(DeleteGraphPlot(panel, CHART, stale, REDRAW_DELAYED), UI_ERR_BAD_PLOT);
        }
    }
    // A two-point segment has indices 0 and 1 only, so index 2 is a bad index rather than a bad
    // plot.
    EXPECT_EQ(GetPlotPoint(panel, CHART, kept, 2, &x, &y), UI_ERR_BAD_INDEX);
    int count = 0;
    ASSERT_EQ(GetGraphPlotCount(panel, CHART, &count), UI_OK);
    EXPECT_EQ(count, 1);
    // Graph calls on a control that is no graph, or on a stale panel.
    EXPECT_EQ(Segment(BUTTON, 0, 1, 2, 0), UI_ERR_BAD_KIND);
    const double d = 0;
    // panel + 100 names no panel, so the panel check fails before the data is looked at.
    EXPECT_EQ(PlotXY(panel + 100, CHART, &d, &d, 1, PLOT_DOUBLE, PLOT_DOUBLE, 0, 0, 0, 0), UI_ERR_BAD_PANEL);
    // Zero points is refused, and so is 17 as an x data type.
    EXPECT_EQ(PlotXY(panel, CHART, &d, &d, 0, PLOT_DOUBLE, PLOT_DOUBLE, 0, 0, 0, 0), UI_ERR_BAD_VALUE);
    EXPECT_EQ(PlotXY(panel, CHART, &d, &d, 1, 17, PLOT_DOUBLE, 0, 0, 0, 0), UI_ERR_BAD_VALUE);
}

TEST_F(Graph_Model, PlotAttributesReadBackExactly) {
    // The segment's second point lands at x = f + 1. Here f = 3, so point 1 is (4, 200), as read
    // back below.
    const int plot = Segment(CHART, 3, 10, 200, 0x123456, LINE_DASH_DOT);
    // A new plot: visible, thin, in the legend (without a text), its colour and line style.
    EXPECT_EQ(Int_Attr(panel, CHART, plot, ATTR_PLOT_VISIBLE), 1);
    EXPECT_EQ(Int_Attr(panel, CHART, plot, ATTR_PLOT_VISIBLE_2), 1);
    EXPECT_EQ(Int_Attr(panel, CHART, plot, ATTR_PLOT_THICKNESS), 1);
    EXPECT_EQ(Int_Attr(panel, CHART, plot, ATTR_PLOT_COLOR), 0x123456);
    EXPECT_EQ(Int_Attr(panel, CHART, plot, ATTR_PLOT_LINE_STYLE), LINE_DASH_DOT);
    EXPECT_EQ(Int_Attr(panel, CHART, plot, ATTR_PLOT_NUM_POINTS), 2);
    double x, y;
    ASSERT_EQ(GetPlotPoint(panel, CHART, plot, 1, &x, &y), UI_OK);
    EXPECT_EQ(x, 4.0);
    EXPECT_EQ(y, 200.0);

    struct Case {
        int attribute, value;
    };
    // Each pair is set and read back in this order. The final values matter to the checks after
    // the loop: VISIBLE ends at 1 and VISIBLE_2 ends at 0. Line style 9 is accepted here.
    const Case cases[] = {
        {ATTR_PLOT_VISIBLE, 0},   {ATTR_PLOT_VISIBLE, 1},        {ATTR_PLOT_VISIBLE_2, 0},
        {ATTR_PLOT_THICKNESS, 5}, {ATTR_PLOT_THICKNESS, 1},      {ATTR_PLOT_COLOR, 0xFFFF99},
        {ATTR_PLOT_COLOR, 0},     {ATTR_PLOT_LINE_STYLE, LINE_DASH_DOT_DOT}, {ATTR_PLOT_LINE_STYLE, 9},
        {ATTR_PLOT_LEGEND_VISIBLE, 0}, {ATTR_PLOT_POINT_STYLE, POINT_X}, {ATTR_PLOT_STYLE, PLOT_STYLE_SCATTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("attribute " + std::to_string(c.attribute) + " := " + std::to_string(c.value));
        ASSERT_EQ(SetPlotAttribute(panel, CHART, plot, c.attribute, c.value), UI_OK);
        EXPECT_EQ(Int_Attr(panel, CHART, plot, c.attribute), c.value);
    }
    // Setting VISIBLE_2 to 0 did not touch VISIBLE, which ended at 1.
    EXPECT_EQ(Int_Attr(panel, CHART, plot, ATTR_PLOT_VISIBLE_2), 0) << "the two visibility flags are separate";
    EXPECT_EQ(Int_Attr(panel, CHART, plot, ATTR_PLOT_VISIBLE), 1);

    // Refused values leave the attribute as it was.
    EXPECT_EQ(SetPlotAttribute(panel, CHART, plot, ATTR_PLOT_THICKNESS, 0), UI_ERR_BAD_VALUE);
    EXPECT_EQ(SetPlotAttribute(panel, CHART, plot, ATTR_PLOT_THICKNESS, 256), UI_ERR_BAD_VALUE);
    EXPECT_EQ(Int_Attr(panel, CHART, plot, ATTR_PLOT_THICKNESS), 1);
    // The number of points can be read but not set, so setting it is refused as a bad attribute,
    // the same as the unknown attribute 4242.
    EXPECT_EQ(SetPlotAttribute(panel, CHART, plot, ATTR_PLOT_NUM_POINTS, 3), UI_ERR_BAD_ATTRIBUTE);
    EXPECT_EQ(SetPlotAttribute(panel, CHART, plot, 4242, 1), UI_ERR_BAD_ATTRIBUTE);

    // Legend texts, Windows-1252 bytes included; "" takes the plot out of the legend.
    for (const char* text : {"Power", "Torque: Newton Meters (Nm)", "Temp \xB0" "C", ""}) {
        ASSERT_EQ(SetPlotAttribute(panel, CHART, plot, ATTR_PLOT_LEGEND_TEXT, text), UI_OK);
        // The output starts as "?", so a read that writes nothing cannot match any of the texts.
        std::string back = "?";
        ASSERT_EQ(GetPlotAttribute(panel, CHART, plot, ATTR_PLOT_LEGEND_TEXT, &back), UI_OK);
        EXPECT_EQ(back, text);
    }
}

TEST_F(Graph_Model, DeletingAPlotFreesTheCursorsOnIt) {
    const int a = Segment(CHART, 0, 10, 20, 0xFF0000);
    const int b = Segment(CHART, 1, 20, 30, 0x00FF00);
    ASSERT_EQ(SetControlAttribute(panel, CHART, ATTR_NUM_CURSORS, 2), UI_OK);
    // Cursor 1 goes to point 1 of segment a, which is (1, 20) because the segment runs from (0,
    // 10) to (1, 20).
    ASSERT_EQ(SetCursorToPoint(panel, CHART, 1, a, 1), UI_OK);
    ASSERT_EQ(SetCursorToPoint(panel, CHART, 2, b, 0), UI_OK);
    int plot = 0, index = 0;
    ASSERT_EQ(GetCursorPoint(panel, CHART, 1, &plot, &index), UI_OK);
    EXPECT_EQ(plot, a);
    EXPECT_EQ(index, 1);
    double x, y;
    ASSERT_EQ(GetGraphCursor(panel, CHART, 1, &x, &y), UI_OK);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 20.0);

    // Deleting the plot under cursor 1 frees the cursor: its plot and index read -1. Its x and y
    // stay as they were.
    ASSERT_EQ(DeleteGraphPlot(panel, CHART, a, REDRAW_DELAYED), UI_OK);
    ASSERT_EQ(GetCursorPoint(panel, CHART, 1, &plot, &index), UI_OK);
    EXPECT_EQ(plot, -1);
    EXPECT_EQ(index, -1);
    ASSERT_EQ(GetGraphCursor(panel, CHART, 1, &x, &y), UI_OK);
    EXPECT_EQ(x, 1.0) << "a freed cursor stays where it was";
    ASSERT_EQ(GetCursorPoint(panel, CHART, 2, &plot, &index), UI_OK);
    EXPECT_EQ(plot, b) << "the other cursor's plot still exists";

    // A clear frees cursor 2 the same way.
    ASSERT_EQ(DeleteGraphPlot(panel, CHART, -1, REDRAW_DELAYED), UI_OK);
    ASSERT_EQ(GetCursorPoint(panel, CHART, 2, &plot, &index), UI_OK);
    EXPECT_EQ(plot, -1);
    EXPECT_EQ(index, -1);
    // A free cursor reads -1, -1; cursors are 1 and 2 only.
    ASSERT_EQ(SetCursorToPoint(panel, CHART, 1, Segment(CHART, 2, 1, 1, 0), 0), UI_OK);
    ASSERT_EQ(SetGraphCursor(panel, CHART, 1, 5, 5), UI_OK);
    ASSERT_EQ(GetCursorPoint(panel, CHART, 1, &plot, &index), UI_OK);
    EXPECT_EQ(plot, -1);
    // Only cursors 1 and 2 exist here, so 3 and 0 are both bad indexes.
    EXPECT_EQ(GetCursorPoint(panel, CHART, 3, &plot, &index), UI_ERR_BAD_INDEX);
    EXPECT_EQ(SetGraphCursor(panel, CHART, 0, 1, 1), UI_ERR_BAD_INDEX);
}

TEST_F(Graph_Model, AxisRangesOfZeroWidthOrWrongModeAreRefused) {
    struct Case {
        const char* name;
        int axis, mode;
        double lo, hi;
        int status;
    };
    // NaN and infinity must be refused as range ends, along with zero-width ranges, reversed
    // ranges and unknown modes or axes.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"x manual", 0, SCALE_MANUAL, 5, 50, UI_OK},
        {"y manual", 1, SCALE_MANUAL, -5, 260, UI_OK},
        {"x zero width", 0, SCALE_MANUAL, 7, 7, UI_ERR_BAD_VALUE},
        {"y zero width", 1, SCALE_MANUAL, 128, 128, UI_ERR_BAD_VALUE},
        {"y reversed", 1, SCALE_MANUAL, 10, 1, UI_ERR_BAD_VALUE},
        {"x not a number", 0, SCALE_MANUAL, nan, 1, UI_ERR_BAD_VALUE},
        {"y infinite", 1, SCALE_MANUAL, 0, inf, UI_ERR_BAD_VALUE},
        {"mode 2", 0, 2, 0, 1, UI_ERR_BAD_VALUE},
        {"axis 2", 2, SCALE_MANUAL, 0, 1, UI_ERR_BAD_VALUE},
        {"auto ignores the range", 1, SCALE_AUTO, 3, 3, UI_OK},
        {"no change", 0, SCALE_NO_CHANGE, 9, 9, UI_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The axis 2 case is refused, so it is compared by reading axis 1, which must be left
        // unchanged.
        const int axis = std::min(c.axis, 1);
        const Range before = Axis(panel, CHART, axis);
        EXPECT_EQ(SetAxisScalingMode(panel, CHART, c.axis, c.mode, c.lo, c.hi), c.status);
        Range after = Axis(panel, CHART, axis);
        // There are three outcomes. An accepted manual range reads back exactly. A refused call or
        // SCALE_NO_CHANGE leaves mode and range as they were. Auto only switches the mode,
        // whatever range is passed.
        if (c.status == UI_OK && c.mode == SCALE_MANUAL) {
            EXPECT_EQ(after.lo, c.lo);
            EXPECT_EQ(after.hi, c.hi);
        } else if (c.status != UI_OK || c.mode == SCALE_NO_CHANGE) {
            EXPECT_EQ(after.mode, before.mode);
            EXPECT_EQ(after.lo, before.lo);
            EXPECT_EQ(after.hi, before.hi);
        } else {
            EXPECT_EQ(after.mode, SCALE_AUTO);
        }
        // Both axes go back to manual at 0..40 and -5..260 after each case. Every case then starts
        // from the same state, including after the auto case.
        ASSERT_EQ(SetAxisRange(panel, CHART, SCALE_MANUAL, 0, 40, SCALE_MANUAL, -5, 260), UI_OK);
    }
    // Both axes at once: a bad y leaves x unchanged too.
    EXPECT_EQ(SetAxisRange(panel, CHART, SCALE_MANUAL, 1, 2, SCALE_MANUAL, 4, 4), UI_ERR_BAD_VALUE);
    EXPECT_EQ(Axis(panel, CHART, 0).hi, 40.0);
    // A user zoom with a zero-width y range is refused and queues no event.
    EXPECT_EQ(Ui_User_Set_Axis_Range(panel, CHART, 1, 2, 4, 4), UI_ERR_BAD_VALUE);
    EXPECT_EQ(Ui_Pending_Event_Count(), 0);
}

// Plots take the y axis that is active when they are drawn. Axis and y-attribute calls act on the
// active axis only.
TEST_F(Graph_Model, TheActiveYAxisTakesNewPlotsAndAxisCalls) {
    const int left = Line(CURVES, 0, 10, 1000, 100);
    ASSERT_EQ(SetControlAttribute(panel, CURVES, ATTR_ACTIVE_YAXIS, YAXIS_RIGHT), UI_OK);
    const int right = Line(CURVES, 0, 20, 1000, 200);
    ASSERT_EQ(SetAxisScalingMode(panel, CURVES, 1, SCALE_MANUAL, 0, 260), UI_OK);
    ASSERT_EQ(SetControlAttribute(panel, CURVES, ATTR_YDIVISIONS, 26), UI_OK);
    ASSERT_EQ(SetControlAttribute(panel, CURVES, ATTR_YNAME, "Torque: Foot Pounds (Ft Lbs)"), UI_OK);
    ASSERT_EQ(SetControlAttribute(panel, CURVES, ATTR_ACTIVE_YAXIS, YAXIS_LEFT), UI_OK);
    const int left_again = Line(CURVES, 0, 30, 1000, 300);

    EXPECT_EQ(Int_Attr(panel, CURVES, left, ATTR_PLOT_YAXIS), YAXIS_LEFT);
    EXPECT_EQ(Int_Attr(panel, CURVES, right, ATTR_PLOT_YAXIS), YAXIS_RIGHT);
    EXPECT_EQ(Int_Attr(panel, CURVES, left_again, ATTR_PLOT_YAXIS), YAXIS_LEFT);
    // With the left axis active, y calls read the left axis again.
    Range y = Axis(panel, CURVES, 1);
    // The left axis still has its setup from before the switch (0..320, 16 divisions and its
    // name). Nothing done while the right axis was active reached it.
    EXPECT_EQ(y.hi, 320.0);
    int divisions = 0;
    std::string name;
    ASSERT_EQ(GetControlAttribute(panel, CURVES, ATTR_YDIVISIONS, &divisions), UI_OK);
    ASSERT_EQ(GetControlAttribute(panel, CURVES, ATTR_YNAME, &name), UI_OK);
    EXPECT_EQ(divisions, 16);
    EXPECT_EQ(name, "Power (PS)");
    ASSERT_EQ(SetControlAttribute(panel, CURVES, ATTR_ACTIVE_YAXIS, YAXIS_RIGHT), UI_OK);
    EXPECT_EQ(Axis(panel, CURVES, 1).hi, 260.0);
    ASSERT_EQ(GetControlAttribute(panel, CURVES, ATTR_YNAME, &name), UI_OK);
    EXPECT_EQ(name, "Torque: Foot Pounds (Ft Lbs)");
    // Only the left and right y axes exist, so 2 is refused.
    EXPECT_EQ(SetControlAttribute(panel, CURVES, ATTR_ACTIVE_YAXIS, 2), UI_ERR_BAD_VALUE);
    // Making the right axis active shows it.
    int shown = 0;
    // Making the right axis active on CHART also turns on its visibility.
    ASSERT_EQ(SetControlAttribute(panel, CHART, ATTR_ACTIVE_YAXIS, YAXIS_RIGHT), UI_OK);
    ASSERT_EQ(GetControlAttribute(panel, CHART, ATTR_RIGHT_YAXIS_VISIBLE, &shown), UI_OK);
    EXPECT_EQ(shown, 1);
}

// With no plots at all, autoscale reports the stored range: x starts at 0 and y ends at 260.
TEST_F(Graph_Model, AutoscaleFollowsTheVisibleDataOnly) {
    ASSERT_EQ(SetAxisRange(panel, CHART, SCALE_AUTO, 0, 0, SCALE_AUTO, 0, 0), UI_OK);
    Range x = Axis(panel, CHART, 0), y = Axis(panel, CHART, 1);
    EXPECT_EQ(x.mode, SCALE_AUTO);
    EXPECT_EQ(x.lo, 0.0) << "no data: the stored range";
    EXPECT_EQ(y.hi, 260.0);

    // This segment spans x 9..10 and y 10..61. The hidden plot and the deleted plot drawn next
    // must not widen that.
    Segment(CHART, 9, 10, 61, 0xFF0000);
    const int high = Segment(CHART, 30, 250, 250, 0x00FF00);
    ASSERT_EQ(SetPlotAttribute(panel, CHART, high, ATTR_PLOT_VISIBLE, 0), UI_OK);
    const int deleted = Segment(CHART, -50, 0, 255, 0x0000FF);
    ASSERT_EQ(DeleteGraphPlot(panel, CHART, deleted, REDRAW_DELAYED), UI_OK);
    x = Axis(panel, CHART, 0);
    y = Axis(panel, CHART, 1);
    EXPECT_EQ(x.lo, 9.0);
    EXPECT_EQ(x.hi, 10.0);
    EXPECT_EQ(y.lo, 10.0);
    EXPECT_EQ(y.hi, 61.0);

    ASSERT_EQ(SetPlotAttribute(panel, CHART, high, ATTR_PLOT_VISIBLE, 1), UI_OK);
    // Showing the plot again brings in its x end of 31 (30 + 1) and its y of 250.
    EXPECT_EQ(Axis(panel, CHART, 0).hi, 31.0);
    EXPECT_EQ(Axis(panel, CHART, 1).hi, 250.0);

    // Flat data is widened by 1 each way; plots on the other y axis do not count.
    ASSERT_EQ(SetAxisRange(panel, CURVES, SCALE_MANUAL, 0, 7000, SCALE_AUTO, 0, 0), UI_OK);
    // All y values are 128, which autoscale widens to 127..129. The right-axis line with y from
    // -40 to 900 does not count for the left axis.
    Line(CURVES, 0, 128, 100, 128);
    ASSERT_EQ(SetControlAttribute(panel, CURVES, ATTR_ACTIVE_YAXIS, YAXIS_RIGHT), UI_OK);
    Line(CURVES, 0, -40, 100, 900);
    ASSERT_EQ(SetControlAttribute(panel, CURVES, ATTR_ACTIVE_YAXIS, YAXIS_LEFT), UI_OK);
    y = Axis(panel, CURVES, 1);
    EXPECT_EQ(y.lo, 127.0);
    EXPECT_EQ(y.hi, 129.0);
}

// The view draws the ranges the model reports: both must agree for every mix of plots.
TEST_F(Graph_Model, TheViewsShownRangesMatchTheModel) {
    // The curve and the point are on the left axis. The hidden line and the 100..200 line are on
    // the right axis. Each axis therefore has both visible and non-visible data in every mode mix.
    const double curve_x[4] = {0, 1000, 2000, 3000}, curve_y[4] = {5, 90, -7, 40};
    ASSERT_GT(PlotXY(panel, CURVES, curve_x, curve_y, 4, PLOT_DOUBLE, PLOT_DOUBLE, 0, 0, 0, 0xFF0000), 0);
    ASSERT_GT(PlotPoint(panel, CURVES, 4500, 300, POINT_SOLID_CIRCLE, 0x00FF00), 0);
    ASSERT_EQ(SetControlAttribute(panel, CURVES, ATTR_ACTIVE_YAXIS, YAXIS_RIGHT), UI_OK);
    const int hidden = Line(CURVES, -100, 1000, 9000, -1000);
    ASSERT_EQ(SetPlotAttribute(panel, CURVES, hidden, ATTR_PLOT_VISIBLE, 0), UI_OK);
    Line(CURVES, 100, 50, 200, 60);
    for (int x_mode : {SCALE_MANUAL, SCALE_AUTO}) {
        for (int y_mode : {SCALE_MANUAL, SCALE_AUTO}) {
            SCOPED_TRACE(std::to_string(x_mode) + "/" + std::to_string(y_mode));
            // Mode and range are set through each axis in turn, so both y axes get the same y
            // mode.
            for (int active : {YAXIS_LEFT, YAXIS_RIGHT}) {
                ASSERT_EQ(SetControlAttribute(panel, CURVES, ATTR_ACTIVE_YAXIS, active), UI_OK);
                ASSERT_EQ(SetAxisRange(panel, CURVES, x_mode, 0, 7000, y_mode, 0, 320), UI_OK);
            }
            ui_state::Graph_Ranges shown;
            {
                // The model lock is taken before the graph's own lock. Both are scoped to this
                // block, so they are released before the API calls below.
                std::lock_guard<std::recursive_mutex> model(ui_state::The_Model().mutex);
                int status = 0;
                auto& g = *ui_state::Find_Control(panel, CURVES, nullptr, &status)->graph;
                std::lock_guard<std::mutex> lock(g.mutex);
                // One call gives the x range and both y ranges, indexed by the axis constant.
                shown = ui_state::Graph_Shown_Ranges(g);
            }
            // Each y axis is made active in turn, so GetAxisRange reports that axis's y range to
            // compare with its entry in the shown ranges.
            for (int active : {YAXIS_LEFT, YAXIS_RIGHT}) {
                ASSERT_EQ(SetControlAttribute(panel, CURVES, ATTR_ACTIVE_YAXIS, active), UI_OK);
                int xm, ym;
                double x0, x1, y0, y1;
                ASSERT_EQ(GetAxisRange(panel, CURVES, &xm, &x0, &x1, &ym, &y0, &y1), UI_OK);
                EXPECT_EQ(shown.x_min, x0);
                EXPECT_EQ(shown.x_max, x1);
                EXPECT_EQ(shown.y_min[active], y0);
                EXPECT_EQ(shown.y_max[active], y1);
            }
        }
    }
}

TEST_F(Graph_Model, SnappingPicksTheNearestPointOfAVisiblePlot) {
    ASSERT_EQ(SetControlAttribute(panel, CHART, ATTR_NUM_CURSORS, 2), UI_OK);
    ASSERT_EQ(SetCursorAttribute(panel, CHART, 1, ATTR_CURSOR_MODE, CURSOR_SNAP), UI_OK);
    // Cursor 1 snaps and cursor 2 is left in its default mode.
    const int low = Segment(CHART, 10, 50, 60, 0xFF0000);   // (10,50) (11,60)
    const int high = Segment(CHART, 10, 200, 210, 0x00FF00); // (10,200) (11,210)
    const int hidden = Segment(CHART, 20, 100, 100, 0x0000FF);
    ASSERT_EQ(SetPlotAttribute(panel, CHART, hidden, ATTR_PLOT_VISIBLE, 0), UI_OK);
    struct Case {
        double x, y;
        int plot, index;
        double at_x, at_y;
    };
    // At (20, 100) the hidden plot's point is exact. Of the visible points, (11, 60) is nearest,
    // with offsets 9 and 40, against 10 and 100 for (10, 200). At (39, 240) the nearest is (11,
    // 210).
    const Case cases[] = {
        {10.2, 52, low, 0, 10, 50},
        {10.9, 70, low, 1, 11, 60},
        {10.4, 190, high, 0, 10, 200},
        {20, 100, low, 1, 11, 60}, // on the hidden plot's point: the nearest visible point wins
        {39, 240, high, 1, 11, 210},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("click at " + std::to_string(c.x) + ", " + std::to_string(c.y));
        ASSERT_EQ(Ui_User_Move_Cursor(panel, CHART, 1, c.x, c.y), UI_OK);
        int plot, index;
        double x, y;
        ASSERT_EQ(GetCursorPoint(panel, CHART, 1, &plot, &index), UI_OK);
        ASSERT_EQ(GetGraphCursor(panel, CHART, 1, &x, &y), UI_OK);
        EXPECT_EQ(plot, c.plot);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(x, c.at_x);
        EXPECT_EQ(y, c.at_y);
    }
    // Nothing visible to snap to: the cursor goes where it was dropped, free.
    for (int p : {low, high}) ASSERT_EQ(SetPlotAttribute(panel, CHART, p, ATTR_PLOT_VISIBLE, 0), UI_OK);
    // With nothing visible, the snapping cursor is left free at the drop point, with plot -1.
    ASSERT_EQ(Ui_User_Move_Cursor(panel, CHART, 1, 20.5, 99), UI_OK);
    int plot, index;
    double x, y;
    ASSERT_EQ(GetCursorPoint(panel, CHART, 1, &plot, &index), UI_OK);
    ASSERT_EQ(GetGraphCursor(panel, CHART, 1, &x, &y), UI_OK);
    EXPECT_EQ(plot, -1);
    EXPECT_EQ(x, 20.5);
    EXPECT_EQ(y, 99.0);
    // A free cursor never snaps.
    ASSERT_EQ(SetPlotAttribute(panel, CHART, low, ATTR_PLOT_VISIBLE, 1), UI_OK);
    // Cursor 2's mode was never set to snap. It stays at 10.1 even though low's point (10, 50) is
    // close by.
    ASSERT_EQ(Ui_User_Move_Cursor(panel, CHART, 2, 10.1, 50.5), UI_OK);
    ASSERT_EQ(GetCursorPoint(panel, CHART, 2, &plot, &index), UI_OK);
    ASSERT_EQ(GetGraphCursor(panel, CHART, 2, &x, &y), UI_OK);
    EXPECT_EQ(plot, -1);
    EXPECT_EQ(x, 10.1);
}

TEST_F(Graph_Model, UserMovesAndZoomsQueueEventsAndCodeChangesDoNot) {
    ASSERT_EQ(SetControlAttribute(panel, CHART, ATTR_NUM_CURSORS, 2), UI_OK);
    const int plot = Segment(CHART, 0, 1, 2, 0xFF0000);
    // Code moving cursors and axes: silent.
    ASSERT_EQ(SetGraphCursor(panel, CHART, 1, 3, 4), UI_OK);
    ASSERT_EQ(SetCursorToPoint(panel, CHART, 2, plot, 1), UI_OK);
    ASSERT_EQ(SetAxisRange(panel, CHART, SCALE_MANUAL, 0, 10, SCALE_MANUAL, 0, 100), UI_OK);
    ASSERT_EQ(SetAxisScalingMode(panel, CHART, 0, SCALE_AUTO, 0, 0), UI_OK);
    EXPECT_TRUE(Dispatch().empty());

    // The user: a commit naming the cursor, and event 40 after a zoom with manual ranges.
    ASSERT_EQ(Ui_User_Move_Cursor(panel, CHART, 2, 5, 6), UI_OK);
    ASSERT_EQ(Ui_User_Move_Cursor(panel, CHART, 1, 7, 8), UI_OK);
    // Events come out in the order the moves were made. The commit names the moved cursor in its
    // first data value.
    EXPECT_EQ(Dispatch(), (std::vector<Event>{{CHART, EVENT_COMMIT, 2, 0}, {CHART, EVENT_COMMIT, 1, 0}}));
    // A user zoom queues one axis event with no data and leaves both axes manual at exactly the
    // zoomed range.
    ASSERT_EQ(Ui_User_Set_Axis_Range(panel, CHART, 2.5, 7.5, 20, 80), UI_OK);
    EXPECT_EQ(Dispatch(), (std::vector<Event>{{CHART, EVENT_AXIS_VAL_CHANGE, 0, 0}}));
    int xm, ym;
    double x0, x1, y0, y1;
    ASSERT_EQ(GetAxisRange(panel, CHART, &xm, &x0, &x1, &ym, &y0, &y1), UI_OK);
    EXPECT_EQ(xm, SCALE_MANUAL) << "a zoom leaves the axes manual";
    EXPECT_EQ(ym, SCALE_MANUAL);
    EXPECT_EQ(x0, 2.5);
    EXPECT_EQ(x1, 7.5);
    EXPECT_EQ(y0, 20.0);
    EXPECT_EQ(y1, 80.0);

    // Refused: a cursor beyond the count, a dimmed graph, a hidden panel.
    ASSERT_EQ(SetControlAttribute(panel, CHART, ATTR_NUM_CURSORS, 1), UI_OK);
    EXPECT_EQ(Ui_User_Move_Cursor(panel, CHART, 2, 1, 1), UI_ERR_BAD_VALUE);
    // A NaN drop position is refused.
    EXPECT_EQ(Ui_User_Move_Cursor(panel, CHART, 1, std::nan(""), 1), UI_ERR_BAD_VALUE);
    // The dimmed control is given a cursor first, so its refusal below comes from being dimmed and
    // not from having no cursors.
    ASSERT_EQ(SetControlAttribute(panel, DIMMED, ATTR_NUM_CURSORS, 1), UI_OK);
    EXPECT_EQ(Ui_User_Move_Cursor(panel, DIMMED, 1, 1, 1), UI_ERR_BAD_VALUE);
    EXPECT_EQ(Ui_User_Set_Axis_Range(panel, DIMMED, 1, 2, 1, 2), UI_ERR_BAD_VALUE);
    ASSERT_EQ(HidePanel(panel), UI_OK);
    EXPECT_EQ(Ui_User_Move_Cursor(panel, CHART, 1, 1, 1), UI_ERR_BAD_VALUE);
    // None of the refused user actions queued anything.
    EXPECT_EQ(Ui_Pending_Event_Count(), 0);
}

TEST_F(Graph_Model, ManyPlotsWithHiddenOnesKeepTheirBookkeeping) {
    // 23 traces over 1000 frames; every third trace hidden, as the trace checkboxes leave them.
    constexpr int TRACES = 23, FRAMES = 1000;
    // Handle for frame f and trace t is 1 + f * 23 + t, which the ASSERT below checks. For
    // example, f = 517 and t = 4 gives 11896.
    std::vector<int> first(TRACES, 0);
    for (int f = 0; f < FRAMES; ++f) {
        for (int t = 0; t < TRACES; ++t) {
            // y runs from t * 10 to t * 10 + f % 5, at most 224 for t = 22, so the unsigned char
            // cast never wraps here. Colour and line style follow t.
            const int h = Segment(CHART, f, static_cast<unsigned char>(t * 10), static_cast<unsigned char>(t * 10 + f % 5),
                                  0x010101 * (t + 1), t % 5);
            ASSERT_EQ(h, 1 + f * TRACES + t) << "handles follow the stride";
            if (t % 3 == 0) {
                ASSERT_EQ(SetPlotAttribute(panel, CHART, h, ATTR_PLOT_VISIBLE, 0), UI_OK);
            }
        }
    }
    // Trace 4 (visible) shown thick through the stride, as the highlight does.
    for (int f = 0; f < FRAMES; ++f) ASSERT_EQ(SetPlotAttribute(panel, CHART, 1 + f * TRACES + 4, ATTR_PLOT_THICKNESS, 5), UI_OK);
    int count = 0;
    ASSERT_EQ(GetGraphPlotCount(panel, CHART, &count), UI_OK);
    EXPECT_EQ(count, TRACES * FRAMES);
    // The first, a middle and the last frame are each checked for a hidden trace (0), the thick
    // trace (4) and two plain ones.
    for (int f : {0, 517, FRAMES - 1}) {
        for (int t : {0, 4, 5, 21}) {
            const int h = 1 + f * TRACES + t;
            EXPECT_EQ(Int_Attr(panel, CHART, h, ATTR_PLOT_VISIBLE), t % 3 == 0 ? 0 : 1);
            EXPECT_EQ(Int_Attr(panel, CHART, h, ATTR_PLOT_THICKNESS), t == 4 ? 5 : 1);
            EXPECT_EQ(Int_Attr(panel, CHART, h, ATTR_PLOT_LINE_STYLE), t % 5);
            EXPECT_EQ(Int_Attr(panel, CHART, h, ATTR_PLOT_COLOR), 0x010101 * (t + 1));
        }
    }
    // Autoscale sees the visible traces only (hidden trace 0 would give 0).
    ASSERT_EQ(SetAxisScalingMode(panel, CHART, 1, SCALE_AUTO, 0, 0), UI_OK);
    Range y = Axis(panel, CHART, 1);
    // Trace 0 is hidden, so the lowest y comes from trace 1 at 10. The highest comes from trace
    // 22, which is visible because 22 % 3 = 1, at 220 + 4 = 224.
    EXPECT_EQ(y.lo, 10.0);
    EXPECT_EQ(y.hi, 224.0);
    // Deleting every fifth plot keeps the others' handles.
    for (int h = 5; h <= TRACES * FRAMES; h += 5) ASSERT_EQ(DeleteGraphPlot(panel, CHART, h, REDRAW_DELAYED), UI_OK);
    ASSERT_EQ(GetGraphPlotCount(panel, CHART, &count), UI_OK);
    EXPECT_EQ(count, TRACES * FRAMES - TRACES * FRAMES / 5);
    std::vector<int> handles;
    ASSERT_EQ(GetGraphPlotHandles(panel, CHART, &handles), UI_OK);
    ASSERT_EQ(handles.size(), static_cast<size_t>(count));
    EXPECT_TRUE(std::is_sorted(handles.begin(), handles.end()));
    // Handle 6 is frame 0, trace 5, which survives because it is not a multiple of 5, and keeps
    // colour 0x010101 * 6.
    EXPECT_EQ(Int_Attr(panel, CHART, 6, ATTR_PLOT_COLOR), 0x010101 * 6);
    // The next handle follows the highest ever given, 23001, even with deletions in between.
    EXPECT_EQ(Segment(CHART, FRAMES, 1, 2, 0), TRACES * FRAMES + 1);
}

} // namespace

namespace {

// The cursor's snap goes to the same point a pass over every plot finds, while plots are added
// in the strip chart's order, hidden, deleted, and added out of x order, and after a clear.
TEST_F(Graph_Model, SnappingMatchesAFullSearchAsPlotsComeAndGo) {
    ASSERT_EQ(SetControlAttribute(panel, CHART, ATTR_NUM_CURSORS, 1), UI_OK);
    ASSERT_EQ(SetCursorAttribute(panel, CHART, 1, ATTR_CURSOR_MODE, CURSOR_SNAP), UI_OK);
    // The reference search below divides offsets by these axis widths, 400 and 265, to match the
    // distance the snap is expected to use.
    ASSERT_EQ(SetAxisRange(panel, CHART, SCALE_MANUAL, 0, 400, SCALE_MANUAL, -5, 260), UI_OK);
    uint32_t seed = 7;
    // A fixed-seed generator gives repeatable values from 0 to n - 1.
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    // Searches every visible point of every plot for the smallest scaled squared distance. Handles
    // and points are scanned in order and only a strictly smaller distance replaces the best, so
    // ties go to the earliest. With nothing visible it returns -1, -1.
    auto expected_snap = [&](double x, double y, int* plot, int* index) {
        std::vector<int> handles;
        GetGraphPlotHandles(panel, CHART, &handles);
        double best = std::numeric_limits<double>::infinity();
        *plot = *index = -1;
        for (int h : handles) {
            if (Int_Attr(panel, CHART, h, ATTR_PLOT_VISIBLE) != 1) continue;
            for (int i = 0; i < Int_Attr(panel, CHART, h, ATTR_PLOT_NUM_POINTS); ++i) {
                double px, py;
                GetPlotPoint(panel, CHART, h, i, &px, &py);
                // For example, a point 40 away in x and 26.5 away in y scores 0.1² + 0.1² = 0.02.
                const double dx = (px - x) / 400.0, dy = (py - y) / 265.0, d = dx * dx + dy * dy;
                if (d < best) best = d, *plot = h, *index = i;
            }
        }
    };
    // Probes 40 positions over the axis area, plus a small margin in x and y, compares the
    // cursor's snap with the full search, and then drains the queued commit events.
    auto check = [&](const char* stage) {
        for (int probe = 0; probe < 40; ++probe) {
            const double x = next(4100) / 10.0, y = next(2700) / 10.0 - 5.0;
            int want_plot, want_index, plot, index;
            expected_snap(x, y, &want_plot, &want_index);
            ASSERT_EQ(Ui_User_Move_Cursor(panel, CHART, 1, x, y), UI_OK);
            ASSERT_EQ(GetCursorPoint(panel, CHART, 1, &plot, &index), UI_OK);
            ASSERT_EQ(std::make_pair(plot, index), std::make_pair(want_plot, want_index))
                << stage << " at " << x << ", " << y;
        }
        ProcessSystemEvents();
    };
    // Each frame adds 23 segments at x = f with random y from 0 to 255, in strip-chart order.
    auto add_frames = [&](int from, int to) {
        for (int f = from; f < to; ++f)
            for (int t = 0; t < 23; ++t)
                Segment(CHART, f, static_cast<unsigned char>(next(256)), static_cast<unsigned char>(next(256)), t);
    };
    add_frames(0, 150);
    check("strip chart");
    std::vector<int> handles;
    GetGraphPlotHandles(panel, CHART, &handles);
    for (int h : handles) {
        // About three in four plots are hidden. Of the rest, one in eight is deleted.
        if (next(4) != 0) SetPlotAttribute(panel, CHART, h, ATTR_PLOT_VISIBLE, 0);
        else if (next(8) == 0) DeleteGraphPlot(panel, CHART, h, REDRAW_DELAYED);
    }
    check("hidden and deleted");
    add_frames(150, 200);
    // These lines start at random x, so new data no longer arrives in increasing x.
    for (int i = 0; i < 30; ++i) Line(CHART, next(400), next(256), next(400), next(256)); // anywhere in x
    check("added after the first search, out of order");
    // After the clear, the plots from frames 300 to 320 are the only ones the snap may find.
    DeleteGraphPlot(panel, CHART, -1, REDRAW_IMMEDIATE);
    add_frames(300, 320);
    check("after a clear");
}

// A zoom on a graph with both y axes moves the other axis alike.
TEST_F(Graph_Model, ZoomKeepsTheTwoYAxesTogether) {
    // The left y axis is set to 0..260 and the right to 0..520, so the zoom must carry over in a
    // 2:1 ratio.
    ASSERT_EQ(SetControlAttribute(panel, CURVES, ATTR_ACTIVE_YAXIS, YAXIS_LEFT), UI_OK);
    ASSERT_EQ(SetAxisRange(panel, CURVES, SCALE_MANUAL, 0, 7000, SCALE_MANUAL, 0, 260), UI_OK);
    ASSERT_EQ(SetControlAttribute(panel, CURVES, ATTR_ACTIVE_YAXIS, YAXIS_RIGHT), UI_OK);
    ASSERT_EQ(SetAxisRange(panel, CURVES, SCALE_MANUAL, 0, 7000, SCALE_MANUAL, 0, 520), UI_OK);
    // The zoom is made with the right axis active, over 130..390 of its 0..520.
    ASSERT_EQ(Ui_User_Set_Axis_Range(panel, CURVES, 1000, 2000, 130, 390), UI_OK);
    EXPECT_EQ(Dispatch(), (std::vector<Event>{{CURVES, EVENT_AXIS_VAL_CHANGE, 0, 0}}));
    const Range right = Axis(panel, CURVES, 1);
    EXPECT_EQ(std::make_pair(right.lo, right.hi), std::make_pair(130.0, 390.0));
    ASSERT_EQ(SetControlAttribute(panel, CURVES, ATTR_ACTIVE_YAXIS, YAXIS_LEFT), UI_OK);
    const Range left = Axis(panel, CURVES, 1);
    EXPECT_EQ(left.mode, SCALE_MANUAL);
    // The same fractions 0.25 and 0.75 of the left axis's 0..260 give 65 and 195. DOUBLE_EQ allows
    // for the rounding this scaling can bring.
    EXPECT_DOUBLE_EQ(left.lo, 65.0);
    EXPECT_DOUBLE_EQ(left.hi, 195.0);
    // A graph with one y axis keeps the other as it was.
    ASSERT_EQ(SetControlAttribute(panel, CHART, ATTR_ACTIVE_YAXIS, YAXIS_RIGHT), UI_OK);
    // The right axis's range on CHART is kept so it can be compared after a zoom made with that
    // axis hidden.
    const Range before = Axis(panel, CHART, 1);
    ASSERT_EQ(SetControlAttribute(panel, CHART, ATTR_ACTIVE_YAXIS, YAXIS_LEFT), UI_OK);
    ASSERT_EQ(SetControlAttribute(panel, CHART, ATTR_RIGHT_YAXIS_VISIBLE, 0), UI_OK);
    ASSERT_EQ(Ui_User_Set_Axis_Range(panel, CHART, 0, 10, 0, 100), UI_OK);
    ASSERT_EQ(SetControlAttribute(panel, CHART, ATTR_ACTIVE_YAXIS, YAXIS_RIGHT), UI_OK);
    const Range unused = Axis(panel, CHART, 1);
    // With the right axis hidden, the zoom left it exactly as it was.
    EXPECT_EQ(std::make_pair(unused.lo, unused.hi), std::make_pair(before.lo, before.hi));
}

} // namespace
