// Shared set-up of the graph tests: the graph panel of test_ui_graph_fixture.json, shown, with
// a callback that records what the graphs send.
#pragma once

#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <vector>

namespace graph_test {

// Control ids on the fixture's panel.
constexpr int CHART = 2;  // x 0..40, y -5..260, like the strip chart
constexpr int CURVES = 3; // left and right y axes, legend shown
constexpr int BUTTON = 4; // not a graph
constexpr int DIMMED = 5; // a dimmed graph

struct Event {
    int control, event, data1, data2;
    bool operator==(const Event&) const = default;
};

inline std::vector<Event>& Received() {
    static std::vector<Event> events;
    return events;
}

inline int Record_Event(int, int control, int event, void*, int data1, int data2) {
    Received().push_back({control, event, data1, data2});
    return 0;
}

inline void PrintTo(const Event& e, std::ostream* os) {
    *os << "{control " << e.control << ", event " << e.event << ", " << e.data1 << ", " << e.data2 << "}";
}

class Graph_Panel_Test : public ::testing::Test {
protected:
    void SetUp() override {
        Ui_Reset_For_Tests();
        Received().clear();
        Ui_Register_Control_Callback("Graph_Test_Control", Record_Event);
        panel = LoadPanel(0, ZAM_GRAPH_FIXTURE, 1);
        ASSERT_GT(panel, 0) << Ui_Last_Error_Detail();
        ASSERT_EQ(DisplayPanel(panel), UI_OK);
    }
    void TearDown() override { Ui_Reset_For_Tests(); }

    // Runs the callbacks of the queued events and returns what they received.
    std::vector<Event> Dispatch() {
        Received().clear();
        ProcessSystemEvents();
        return Received();
    }

    // A two-point line plot of doubles.
    int Line(int control, double x0, double y0, double x1, double y1, int color = 0xFF0000, int line_style = LINE_SOLID) {
        const double x[2] = {x0, x1}, y[2] = {y0, y1};
        return PlotXY(panel, control, x, y, 2, PLOT_DOUBLE, PLOT_DOUBLE, PLOT_STYLE_THIN_LINE, POINT_EMPTY_SQUARE,
                      line_style, color);
    }

    // A strip-chart segment as the frame plot makes it: x int[2], y uint8[2].
    int Segment(int control, int frame, unsigned char from, unsigned char to, int color, int line_style = LINE_SOLID) {
        const int x[2] = {frame, frame + 1};
        const unsigned char y[2] = {from, to};
        return PlotXY(panel, control, x, y, 2, PLOT_INT, PLOT_UNSIGNED_CHAR, PLOT_STYLE_THIN_LINE, POINT_EMPTY_SQUARE,
                      line_style, color);
    }

    int panel = 0;
};

} // namespace graph_test
