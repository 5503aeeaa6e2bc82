// The graph panel drawn by the Qt view (offscreen): the midscale line lies on count 128 of the
// chart's plot area as the view lays it out, and a panel with traces, two cursors and their
// read-outs is saved as <build>/bin/graph_panel.png for a person to look at.
#include "graph_test_support.h"

#include "app/diagnostic_mode.h"
#include "platform/ui_qt/graph_widget.h"
#include "platform/ui_qt/ui_qt.h"
#include "tests/platform/test_ui_qt_support.h"

#include "app/setup_configuration.h"
#include "platform/utility/utility.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cmath>

namespace {

class Graph_View_Test : public Graph_Fixture {
protected:
    void SetUp() override {
        Graph_Fixture::SetUp();
        ASSERT_TRUE(Start_Qt_View("test_graph_view")) << "the Qt view did not start: " << Ui_Last_Error_Detail();
    }
    void TearDown() override {
        Ui_Qt_Stop();
        Graph_Fixture::TearDown();
    }
};

// The line is placed from the plot area as the view lays it out for the new ranges, also while
// the panel is hidden: wide tick labels (127.9 .. 128.3, -5000) push the area's left edge right.
TEST_F(Graph_View_Test, MidscaleLineSitsOnCount128) {
    Start(MODEL_V6_25_WORDS);
    ProcessDrawEvents();
    auto* chart = dynamic_cast<QCustomPlot*>(Ui_Qt_Control_Widget(Graph(), CHART));
    ASSERT_NE(chart, nullptr);
    for (auto [lo, hi] : {std::pair{-5.0, 260.0}, std::pair{100.0, 300.0}, std::pair{0.0, 129.0},
                          std::pair{127.9, 128.3}, std::pair{-5000.0, 260.0}, std::pair{-5.0, 260.0}}) {
        SetAxisRange(Graph(), CHART, SCALE_MANUAL, 0, 500, SCALE_MANUAL, lo, hi);
        Position_Graph_Midscale_Line(); // the first time with the panel never shown yet
        int top_placed = 0;
        GetControlAttribute(Graph(), MIDSCALE_LINE, ATTR_TOP, &top_placed);
        DisplayPanel(Graph());
        ProcessDrawEvents();
        Paint_Graph_Now(chart);
        ASSERT_EQ(Visible(MIDSCALE_LINE), 1);
        int top = 0, left = 0, width = 0, chart_top = 0, chart_left = 0;
        GetControlAttribute(Graph(), MIDSCALE_LINE, ATTR_TOP, &top);
        GetControlAttribute(Graph(), MIDSCALE_LINE, ATTR_LEFT, &left);
        GetControlAttribute(Graph(), MIDSCALE_LINE, ATTR_WIDTH, &width);
        GetControlAttribute(Graph(), CHART, ATTR_TOP, &chart_top);
        GetControlAttribute(Graph(), CHART, ATTR_LEFT, &chart_left);
        const QRect area = chart->axisRect()->rect();
        const double y128 = chart->yAxis->coordToPixel(128.0);
        EXPECT_NEAR(top - chart_top, y128, 1.5) << lo << ".." << hi << " area " << area.top() << " "
                                                << area.bottom() << " " << area.left() << " " << area.right();
        EXPECT_EQ(left - chart_left, area.left()) << lo << ".." << hi;
        EXPECT_EQ(width, area.width()) << lo << ".." << hi;
        EXPECT_EQ(top, top_placed);
    }
}

// The chart's x axis counts frames: its ticks fall on whole frames however far it is zoomed.
TEST_F(Graph_View_Test, TheFrameAxisTicksOnWholeFramesOnly) {
    Start(MODEL_V6_25_WORDS);
    DisplayPanel(Graph());
    auto* chart = dynamic_cast<QCustomPlot*>(Ui_Qt_Control_Widget(Graph(), CHART));
    ASSERT_NE(chart, nullptr);
    for (auto [lo, hi] : {std::pair{0.0, 25.0}, std::pair{0.0, 5.0}, std::pair{100.0, 107.5}, std::pair{3.2, 4.9},
                          std::pair{0.0, 500.0}, std::pair{0.0, 2500.0}}) {
        SetAxisRange(Graph(), CHART, SCALE_MANUAL, lo, hi, SCALE_MANUAL, -5, 260);
        ProcessDrawEvents();
        Paint_Graph_Now(chart);
        const QVector<double> ticks = chart->xAxis->tickVector();
        ASSERT_FALSE(ticks.isEmpty()) << lo << ".." << hi;
        for (double t : ticks) EXPECT_EQ(t, std::round(t)) << lo << ".." << hi;
        for (const QString& label : chart->xAxis->tickVectorLabels()) EXPECT_FALSE(label.contains('.')) << label.toStdString();
        if (hi - lo >= 5) {
            EXPECT_GE(ticks.size(), 2) << lo << ".." << hi;
        }
    }
}

// Every cursor read-out, of every trace at its extreme values in either units, shows whole in
// its line: it fits the line's text area and the view shows it from its first character.
TEST_F(Graph_View_Test, EveryReadOutShowsWholeInItsLine) {
    Start(MODEL_V6_25_WORDS);
    DisplayPanel(Graph());
    ProcessDrawEvents();
    // Each word jumps between its extremes, so the values and their deltas are the widest.
    const int values[] = {0, 255, 1, 254, 128, 0, 255};
    for (int v : values) {
        Graph_Frame f{};
        f.fill(static_cast<uint16_t>(v));
        Plot(f);
    }
    SetControlValue(Graph(), CURSOR_MODE, CURSOR_SNAP);
    Set_And_Press(CURSOR_COUNT, 2);
    const int saved_units = Display_Units;
    for (int units : {UNITS_IMPERIAL, UNITS_METRIC}) {
        Display_Units = units;
        for (int row = 0; row < 23; ++row) {
            const std::vector<int> plots = Trace_Plots(row);
            for (size_t i = 0; i < plots.size(); ++i) {
                ASSERT_EQ(SetCursorToPoint(Graph(), CHART, 1, plots[i], 1), 0);
                ASSERT_EQ(SetCursorToPoint(Graph(), CHART, 2, plots[plots.size() - 1 - i], 1), 0);
                Graph_Control(Graph(), CHART, EVENT_COMMIT, nullptr, 0, 0);
                ProcessDrawEvents();
                for (int control : {CURSOR_1_TEXT, CURSOR_2_TEXT, CURSOR_TIME_TEXT, CURSOR_RAW_TEXT}) {
                    auto* line = dynamic_cast<QLineEdit*>(Ui_Qt_Control_Widget(Graph(), control));
                    ASSERT_NE(line, nullptr);
                    QString text = line->text();
                    text.remove(QLatin1Char('\n'));
                    QStyleOptionFrame option;
                    option.initFrom(line);
                    option.lineWidth = line->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, line);
                    const QRect area = line->style()
                                           ->subElementRect(QStyle::SE_LineEditContents, &option, line)
                                           .marginsRemoved(line->textMargins());
                    const int width = line->fontMetrics().horizontalAdvance(text);
                    EXPECT_LE(width, area.width() - 5) << "row " << row << ": " << text.toStdString();
                    EXPECT_EQ(line->cursorPositionAt(QPoint(area.left() + 3, line->height() / 2)), 0)
                        << "row " << row << ": shown scrolled: " << text.toStdString();
                }
            }
        }
    }
    Display_Units = saved_units;
}

// Each control that changes what the chart shows redraws it at once, also when no frame
// arrives to force a redraw (a graph-only playback done, a stopped run): X Span, Fit, Default
// and a Ctrl-drag zoom. The chart as drawn holds one trace with a spike at frame 251, which
// must sit where the chart's x axis now puts that frame.
TEST_F(Graph_View_Test, AxisControlsRedrawTheChartWithoutNewFrames) {
    Start(MODEL_V6_25_WORDS);
    DisplayPanel(Graph());
    Press(ZOOM_STYLE); // zoom on, as the panel's ring shows (draw a box), as at start-up
    auto* chart = dynamic_cast<QCustomPlot*>(Ui_Qt_Control_Widget(Graph(), CHART));
    ASSERT_NE(chart, nullptr);
    Press(HIDE_ALL);
    SetControlValue(Graph(), Row(TRACE_TPS).checkbox_control, 1);
    Press(Row(TRACE_TPS).checkbox_control);
    ASSERT_EQ(Row(TRACE_TPS).line_style, LINE_SOLID);
    const QRgb ink = 0xFF000000u | static_cast<QRgb>(Row(TRACE_TPS).colour);
    for (int k = 0; k < 600; ++k) Plot(Test_Frame(0, {{8, static_cast<uint16_t>(k == 250 ? 250 : 40)}}));
    // The idle polling loop: events and drawing, with nothing plotted, for longer than the
    // view waits before it redraws a change.
    auto idle = [] {
        for (int i = 0; i < 20; ++i) {
            ProcessSystemEvents();
            Delay(0.01);
        }
    };
    // The column of the trace's highest pixel in the chart as shown.
    auto spike_column = [&] {
        const QImage image = chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect area = chart->axisRect()->rect();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixel(x, y) == ink) return x;
        return -1;
    };
    auto expect_drawn = [&](const char* after, double x_lo, double x_hi) {
        idle();
        EXPECT_NEAR(chart->xAxis->range().lower, x_lo, 1e-6) << after;
        EXPECT_NEAR(chart->xAxis->range().upper, x_hi, 1e-6) << after;
        EXPECT_NEAR(spike_column(), chart->xAxis->coordToPixel(251), 2.0) << after << ": the chart shows old axes";
    };
    Set_And_Press(X_SPAN, 2000);
    expect_drawn("X Span 2000", 0, 2000);
    Set_And_Press(X_SPAN, 300);
    expect_drawn("X Span 300", 0, 300);
    Press(FIT);
    expect_drawn("Fit", -600.0 / 51, 600 + 600.0 / 51);
    Press(DEFAULT_RANGE);
    expect_drawn("Default", 0, 300);
    // A box drawn with Ctrl held from frame 200 to 280.
    const QCPAxis* x = chart->xAxis;
    const QPointF from(x->coordToPixel(200), chart->axisRect()->top() + 5);
    const QPointF to(x->coordToPixel(280), chart->axisRect()->bottom() - 5);
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, chart->mapToGlobal(at), Qt::LeftButton, buttons, Qt::ControlModifier);
        QApplication::sendEvent(chart, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    idle();
    const QCPRange zoomed = chart->xAxis->range();
    EXPECT_NEAR(zoomed.lower, 200, 1.0);
    EXPECT_NEAR(zoomed.upper, 280, 1.0);
    expect_drawn("the Ctrl-drag zoom", zoomed.lower, zoomed.upper);
    Press(DEFAULT_RANGE);
    expect_drawn("Default after the zoom", 0, 300);
}

TEST_F(Graph_View_Test, PanelWithTracesAndCursors) {
    Start(MODEL_V6_25_WORDS);
    Comment_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 6);
    const int saved_mode = Current_ALDL_Mode;
    Current_ALDL_Mode = 1;
    DisplayPanel(Graph());
    Set_And_Press(X_SPAN, 300);
    for (int k = 0; k < 300; ++k) {
        const double t = k / 300.0;
        Graph_Frame f = Test_Frame(0);
        f[4] = static_cast<uint16_t>(60 + 120 * t);                          // coolant warming up
        f[6] = static_cast<uint16_t>(100 + 60 * std::sin(k / 9.0));          // manifold pressure
        f[7] = static_cast<uint16_t>(32 + 80 * (0.5 + 0.5 * std::sin(k / 23.0))); // engine speed
        f[8] = static_cast<uint16_t>(26 + 150 * (0.5 + 0.5 * std::sin(k / 23.0 - 0.4)));
        f[10] = static_cast<uint16_t>(k % 14 < 7 ? 40 : 200);                // O2 switching
        Plot(f, ECM_TEST_WORDS, k == 120 || k == 200);
    }
    SetControlValue(Graph(), CURSOR_MODE, CURSOR_SNAP);
    Set_And_Press(CURSOR_COUNT, 2);
    SetCursorToPoint(Graph(), CHART, 1, Graph_Trace_Plot(TRACE_RPM, 150), 1);
    SetCursorToPoint(Graph(), CHART, 2, Graph_Trace_Plot(TRACE_MAP, 200), 1);
    Graph_Control(Graph(), CHART, EVENT_COMMIT, nullptr, 0, 0);
    ProcessDrawEvents();
    const std::string png = std::string(ZAM_BINARY_DIR) + "/bin/graph_panel.png";
    EXPECT_EQ(Ui_Qt_Grab_Panel(Graph(), png), UI_OK);
    EXPECT_NE(Text(CURSOR_1_TEXT).find("Engine Speed"), std::string::npos) << Text(CURSOR_1_TEXT);
    Current_ALDL_Mode = saved_mode;
}

} // namespace
