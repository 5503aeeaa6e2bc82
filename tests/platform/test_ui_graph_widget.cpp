// The graph widget on Qt's offscreen platform: what it draws from the model's store, and what
// the user's clicks, drags, zooms and pans send to the model.
#include "test_ui_graph_common.h"

#include "platform/system/system.h"
#include "platform/ui_qt/display_check.h"
#include "platform/ui_qt/graph_view.h"
#include "platform/ui_qt/graph_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>

using namespace graph_test;
using graph_view::Graph_Widget;

namespace {

constexpr int TRACES = 23;

// The application, on the offscreen platform unless the runner names another; null, with the
// reason, where that platform's display cannot be reached (Qt would end the process).
QApplication* App(std::string* why_not) {
    static int argc = 1;
    static char name[] = "test_ui_graph_widget";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QCoreApplication::instance() && !Qt_Display_Reachable(argc, argv, why_not)) return nullptr;
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// Lets queued work (the coalesced redraw) run for a while.
void Run_Events_For(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool Run_Events_Until(const std::function<bool()>& done, int timeout_ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeout_ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

std::string Output_Path(const char* file) {
    const char* bin = std::getenv("ZAM_BINARY_DIR");
    // Run by hand without the build's setting: the temporary folder, never the working folder
    // (a run from the checkout once left the pictures there to be committed).
    return bin ? std::string(bin) + "/bin/" + file : (std::filesystem::temp_directory_path() / file).string();
}

QRgb Rgb_Of(int color) { return 0xFF000000u | static_cast<QRgb>(color); }

int Count_Pixels(const QImage& image, QRgb color, QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == color) ++n;
    return n;
}

// Whether `color` appears within `radius` pixels of `at`.
bool Color_Near(const QImage& image, QPointF at, QRgb color, int radius = 1) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint p(static_cast<int>(std::floor(at.x())) + dx, static_cast<int>(std::floor(at.y())) + dy);
            if (image.rect().contains(p) && image.pixel(p) == color) return true;
        }
    return false;
}

class Graph_Widget_Test : public Graph_Panel_Test {
protected:
    void SetUp() override {
        std::string why_not;
        ASSERT_NE(App(&why_not), nullptr) << why_not;
        Graph_Panel_Test::SetUp();
        Set_Left_Control_Held(false);
    }
    void TearDown() override {
        widgets_.clear();
        Set_Left_Control_Held(false);
        Graph_Panel_Test::TearDown();
    }

    Graph_Widget* Make(int control) {
        ui_state::Control_State state;
        {
            std::lock_guard<std::recursive_mutex> lock(ui_state::The_Model().mutex);
            int status = 0;
            state = *ui_state::Find_Control(panel, control, nullptr, &status);
        }
        widgets_.emplace_back(Make_Graph_Widget(panel, state, nullptr));
        auto* w = dynamic_cast<Graph_Widget*>(widgets_.back().get());
        EXPECT_NE(w, nullptr);
        w->resize(800, 500);
        w->show();
        w->Redraw_All();
        return w;
    }

    QImage Image(Graph_Widget* w) {
        w->Paint_Now();
        return w->toPixmap().toImage().convertToFormat(QImage::Format_RGB32);
    }

    static void Send(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                     Qt::KeyboardModifiers modifiers) {
        QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, modifiers);
        QApplication::sendEvent(w, &e);
    }
    // A press at `from`, moves to `to` in a few steps, and the release there.
    static void Drag(QWidget* w, QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Send(w, QEvent::MouseButtonPress, from, button, button, modifiers);
        for (int i = 1; i <= 4; ++i) Send(w, QEvent::MouseMove, from + (to - from) * i / 4.0, Qt::NoButton, button, modifiers);
        Send(w, QEvent::MouseButtonRelease, to, button, Qt::NoButton, modifiers);
    }
    static void Click(QWidget* w, QPointF at, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Drag(w, at, at, button, modifiers);
    }

    // The strip chart: `frames` frames of 23 traces as the frame plot adds them.
    void Fill_Chart(int frames, const std::function<unsigned char(int frame, int trace)>& value) {
        for (int f = 0; f < frames; ++f)
            for (int t = 0; t < TRACES; ++t)
                ASSERT_GT(Segment(CHART, f, f == 0 ? value(0, t) : value(f - 1, t), value(f, t), Trace_Color(t), t % 5), 0);
    }
    static int Trace_Color(int t) {
        static const int colors[TRACES] = {0xFF4040, 0x40FF40, 0x4080FF, 0xFFFF40, 0xFF40FF, 0x40FFFF, 0xFF9020, 0x90FF20,
                                           0x2090FF, 0xC0C0C0, 0xFF6090, 0x60FF90, 0x9060FF, 0xD0A060, 0x60D0A0, 0xA060D0,
                                           0xFFD0D0, 0xD0FFD0, 0xD0D0FF, 0x808040, 0x408080, 0x804080, 0xFFA0FF};
        return colors[t];
    }

    struct View {
        double x_lo, x_hi, y_lo, y_hi;
    };
    // Shows the chart in each view drawn from the summary and plot by plot, and expects the
    // same pixels and the same lines of both; answers the widget that draws from the summary.
    Graph_Widget* Expect_Summary_Draws_As_Every_Plot(std::initializer_list<View> views) {
        Graph_Widget* from_summary = Make(CHART);
        Graph_Widget* every_plot = Make(CHART);
        every_plot->Draw_From_Summary(false);
        for (const View v : views) {
            EXPECT_EQ(SetAxisRange(panel, CHART, SCALE_MANUAL, v.x_lo, v.x_hi, SCALE_MANUAL, v.y_lo, v.y_hi), UI_OK);
            const QImage a = Image(from_summary), b = Image(every_plot);
            const graph_view::Draw_Stats& sa = from_summary->Last_Draw_Stats();
            const graph_view::Draw_Stats& sb = every_plot->Last_Draw_Stats();
            const std::string view = std::to_string(v.x_lo) + ".." + std::to_string(v.x_hi) + " x " +
                                     std::to_string(v.y_lo) + ".." + std::to_string(v.y_hi);
            EXPECT_EQ(std::tie(sa.plots, sa.lines, sa.polylines, sa.points, sa.line_groups),
                      std::tie(sb.plots, sb.lines, sb.polylines, sb.points, sb.line_groups))
                << view;
            int differing = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
            EXPECT_EQ(differing, 0) << view;
        }
        return from_summary;
    }

    std::vector<std::unique_ptr<QWidget>> widgets_;
};

// ---------------------------------------------------------------------------------------------
// Drawing

TEST_F(Graph_Widget_Test, DrawsTheStripChartWithCursorsAndLegend) {
    constexpr int FRAMES = 20, HIDDEN = 2, THICK = 6;
    Fill_Chart(FRAMES, [](int f, int t) { return static_cast<unsigned char>(20 + t * 10 + 6 * std::sin(f * 0.6 + t)); });
    for (int f = 0; f < FRAMES; ++f) {
        ASSERT_EQ(SetPlotAttribute(panel, CHART, 1 + f * TRACES + HIDDEN, ATTR_PLOT_VISIBLE, 0), UI_OK);
        ASSERT_EQ(SetPlotAttribute(panel, CHART, 1 + f * TRACES + THICK, ATTR_PLOT_THICKNESS, 5), UI_OK);
    }
    // Marked frames as white points, markers as solid circles.
    for (int f : {4, 11}) ASSERT_GT(PlotPoint(panel, CHART, f + 1, 8, POINT_SMALL_SOLID_SQUARE, 0xFFFFFF), 0);
    const int marker = PlotPoint(panel, CHART, 15, 250, POINT_SOLID_CIRCLE, 0xFF8000);
    ASSERT_GT(marker, 0);
    ASSERT_EQ(SetPlotAttribute(panel, CHART, marker, ATTR_PLOT_LEGEND_VISIBLE, 0), UI_OK);
    ASSERT_EQ(SetPlotAttribute(panel, CHART, marker, ATTR_PLOT_LEGEND_TEXT, "Not listed"), UI_OK);
    const char* names[] = {"RPM", "MAP", "Coolant \xB0" "F", "TPS"};
    for (int t = 0; t < 4; ++t) ASSERT_EQ(SetPlotAttribute(panel, CHART, 1 + t + 3, ATTR_PLOT_LEGEND_TEXT, names[t]), UI_OK);
    ASSERT_EQ(SetControlAttribute(panel, CHART, ATTR_LEGEND_VISIBLE, 1), UI_OK);
    ASSERT_EQ(SetControlAttribute(panel, CHART, ATTR_NUM_CURSORS, 2), UI_OK);
    ASSERT_EQ(SetCursorAttribute(panel, CHART, 1, ATTR_CURSOR_COLOR, 0xFFFF99), UI_OK);
    ASSERT_EQ(SetCursorAttribute(panel, CHART, 2, ATTR_CURSOR_COLOR, 0x99FF99), UI_OK);
    ASSERT_EQ(SetCursorToPoint(panel, CHART, 1, 1 + 7 * TRACES + 12, 1), UI_OK);
    ASSERT_EQ(SetGraphCursor(panel, CHART, 2, 16.5, 60), UI_OK);
    ASSERT_EQ(SetAxisRange(panel, CHART, SCALE_MANUAL, 0, 24, SCALE_MANUAL, -5, 260), UI_OK);

    Graph_Widget* w = Make(CHART);
    const QImage image = Image(w);
    ASSERT_TRUE(image.save(QString::fromStdString(Output_Path("graph.png"))));

    const auto& stats = w->Last_Draw_Stats();
    EXPECT_EQ(stats.plots, FRAMES * (TRACES - 1) + 3) << "every visible plot, none of the hidden trace";
    EXPECT_EQ(stats.line_groups, TRACES - 1);
    EXPECT_EQ(stats.points, 3);
    ASSERT_EQ(w->legend->itemCount(), 4);
    EXPECT_TRUE(w->legend->visible());

    const QRect area = w->axisRect()->rect();
    EXPECT_EQ(Count_Pixels(image, Rgb_Of(Trace_Color(HIDDEN)), area), 0) << "the hidden trace is not drawn";
    EXPECT_GT(Count_Pixels(image, Rgb_Of(Trace_Color(THICK)), area), 3 * Count_Pixels(image, Rgb_Of(Trace_Color(THICK + 3)), area))
        << "thickness 5 against 1";
    // The cursors' cross-hairs in their colours, cursor 1 on its point.
    double x, y;
    ASSERT_EQ(GetPlotPoint(panel, CHART, 1 + 7 * TRACES + 12, 1, &x, &y), UI_OK);
    const QPointF c1(w->xAxis->coordToPixel(x), w->yAxis->coordToPixel(y));
    EXPECT_TRUE(Color_Near(image, QPointF(c1.x(), area.bottom() - 3), Rgb_Of(0xFFFF99)));
    EXPECT_TRUE(Color_Near(image, QPointF(area.left() + 3, c1.y()), Rgb_Of(0xFFFF99)));
    EXPECT_TRUE(Color_Near(image, QPointF(w->xAxis->coordToPixel(16.5), area.bottom() - 3), Rgb_Of(0x99FF99)));
    EXPECT_TRUE(Color_Near(image, w->Cursor_Pixel(1), Rgb_Of(0xFFFF99), 5));
    // A segment in its trace's colour where the data puts it (trace 9 at frame 10).
    ASSERT_EQ(GetPlotPoint(panel, CHART, 1 + 10 * TRACES + 9, 1, &x, &y), UI_OK);
    EXPECT_TRUE(Color_Near(image, QPointF(w->xAxis->coordToPixel(x) - 1, w->yAxis->coordToPixel(y)), Rgb_Of(Trace_Color(9)), 2));
    EXPECT_TRUE(Color_Near(image, QPointF(w->xAxis->coordToPixel(15), w->yAxis->coordToPixel(250)), Rgb_Of(0xFF8000), 1));
}

// A mark strip: too low for tick labels, it is its plot area alone, marks and all.
TEST_F(Graph_Widget_Test, AStripTooLowForAxesShowsItsPlotAreaAlone) {
    ASSERT_GT(PlotPoint(panel, CHART, 20, 100, POINT_SMALL_SOLID_SQUARE, 0xFFFFFF), 0);
    Graph_Widget* w = Make(CHART);
    w->resize(800, 20);
    QImage image = Image(w);
    EXPECT_FALSE(w->xAxis->visible());
    EXPECT_FALSE(w->yAxis->visible());
    EXPECT_EQ(w->axisRect()->rect(), w->rect()) << "the plot area fills the strip";
    EXPECT_TRUE(Color_Near(image, QPointF(w->xAxis->coordToPixel(20), w->yAxis->coordToPixel(100)), Rgb_Of(0xFFFFFF), 2));
    w->resize(800, 500);
    image = Image(w);
    EXPECT_TRUE(w->xAxis->visible());
    EXPECT_TRUE(w->yAxis->visible());
    EXPECT_LT(w->axisRect()->rect().width(), 800 - 20) << "room for the tick labels again";
}

TEST_F(Graph_Widget_Test, DrawsCurvesOnTwoYAxesWithTheirNamesAndDivisions) {
    std::vector<double> rpm(241), power(241), torque(241);
    for (int i = 0; i < 241; ++i) {
        rpm[i] = i * 25.0;
        power[i] = 250 * std::sin(i / 240.0 * 2.6) * std::sin(i / 240.0 * 2.6);
        torque[i] = 60 + 70 * std::sin(i / 240.0 * 3.0);
    }
    auto curve = [&](const std::vector<double>& yv, int color, const char* legend) {
        const int h = PlotXY(panel, CURVES, rpm.data(), yv.data(), 241, PLOT_DOUBLE, PLOT_DOUBLE, PLOT_STYLE_THIN_LINE,
                             POINT_EMPTY_SQUARE, LINE_SOLID, color);
        ASSERT_GT(h, 0);
        ASSERT_EQ(SetPlotAttribute(panel, CURVES, h, ATTR_PLOT_LEGEND_TEXT, legend), UI_OK);
    };
    curve(power, 0x00FF00, "Power");
    ASSERT_EQ(SetControlAttribute(panel, CURVES, ATTR_ACTIVE_YAXIS, YAXIS_RIGHT), UI_OK);
    ASSERT_EQ(SetAxisScalingMode(panel, CURVES, 1, SCALE_MANUAL, 0, 160), UI_OK);
    ASSERT_EQ(SetControlAttribute(panel, CURVES, ATTR_YDIVISIONS, 8), UI_OK);
    curve(torque, 0x995EBD, "Torque");
    // A flat line at 80 on the right axis, which is half way up there and a quarter on the left.
    const int flat = Line(CURVES, 1000, 80, 6000, 80, 0x0080FF);
    ASSERT_EQ(SetControlAttribute(panel, CURVES, ATTR_XNAME, "Engine Speed (RPM)"), UI_OK);
    ASSERT_EQ(SetControlAttribute(panel, CURVES, ATTR_YNAME, "Torque: Newton Meters (Nm) \xB1"), UI_OK);

    Graph_Widget* w = Make(CURVES);
    const QImage image = Image(w);
    ASSERT_TRUE(image.save(QString::fromStdString(Output_Path("graph_curves.png"))));

    EXPECT_TRUE(w->yAxis2->visible());
    EXPECT_EQ(w->xAxis->label(), QStringLiteral("Engine Speed (RPM)"));
    EXPECT_EQ(w->yAxis->label(), QStringLiteral("Power (PS)"));
    EXPECT_EQ(w->yAxis2->label(), QString::fromUtf8("Torque: Newton Meters (Nm) \u00B1"));
    QVector<double> left_ticks, right_ticks;
    for (int i = 0; i <= 16; ++i) left_ticks.append(i * 20.0);
    for (int i = 0; i <= 8; ++i) right_ticks.append(i * 20.0);
    EXPECT_EQ(w->yAxis->tickVector(), left_ticks) << "16 divisions of 0..320";
    EXPECT_EQ(w->yAxis2->tickVector(), right_ticks) << "8 divisions of 0..160";
    EXPECT_EQ(w->legend->itemCount(), 2) << "the flat line has no legend text";
    const QPointF mid(w->xAxis->coordToPixel(3500), w->yAxis2->coordToPixel(80));
    EXPECT_TRUE(Color_Near(image, mid, Rgb_Of(0x0080FF), 1));
    EXPECT_EQ(std::round(mid.y()), std::round(w->yAxis->coordToPixel(160)));
    int axis = -1;
    ASSERT_EQ(GetPlotAttribute(panel, CURVES, flat, ATTR_PLOT_YAXIS, &axis), UI_OK);
    EXPECT_EQ(axis, YAXIS_RIGHT);
}

TEST_F(Graph_Widget_Test, ManyPlotsAreCulledAndDecimatedWithoutLosingSpikes) {
    constexpr int FRAMES = 4000;
    constexpr int SPIKE_FRAME = 2345, SPIKE_TRACE = 7;
    Fill_Chart(FRAMES, [](int f, int t) {
        if (t == SPIKE_TRACE && f == SPIKE_FRAME) return static_cast<unsigned char>(255);
        return static_cast<unsigned char>(t * 8 + (f * 7 + t) % 5);
    });
    ASSERT_EQ(DeleteGraphPlot(panel, CHART, 1 + 100 * TRACES, REDRAW_DELAYED), UI_OK);
    ASSERT_EQ(SetAxisRange(panel, CHART, SCALE_MANUAL, 0, FRAMES, SCALE_MANUAL, -5, 260), UI_OK);
    Graph_Widget* w = Make(CHART);
    const QImage image = Image(w);
    const auto& stats = w->Last_Draw_Stats();
    EXPECT_EQ(stats.plots, FRAMES * TRACES - 1);
    const int columns = w->axisRect()->width() + 2;
    EXPECT_LE(stats.lines, TRACES * columns * 4) << "a few lines per pixel column and trace, not one per plot";
    // The one-frame spike of trace 7 survives the decimation.
    const QPointF top(w->xAxis->coordToPixel(SPIKE_FRAME + 1), w->yAxis->coordToPixel(250));
    EXPECT_TRUE(Color_Near(image, top, Rgb_Of(Trace_Color(SPIKE_TRACE)), 1));

    // Zoomed in on frames 100..200: only the plots touching that range are drawn.
    ASSERT_EQ(SetAxisRange(panel, CHART, SCALE_MANUAL, 100, 200, SCALE_MANUAL, -5, 260), UI_OK);
    w->Paint_Now();
    EXPECT_EQ(w->Last_Draw_Stats().plots, (200 - 99 + 1) * TRACES - 1) << "segments 99..200; one deleted";
}

// A marker drawn again with every frame comes back under a new handle with the same legend
// line: the legend is kept as it is (rebuilding and placing it again cost a good part of a
// frame). A marker whose legend line reads or looks otherwise changes it.
TEST_F(Graph_Widget_Test, ALegendThatReadsTheSameIsKeptWhenItsPlotsComeBack) {
    auto marker = [&](double x, double y, int color, const char* legend) {
        const int h = PlotPoint(panel, CURVES, x, y, POINT_SOLID_CIRCLE, color);
        EXPECT_GT(h, 0);
        EXPECT_EQ(SetPlotAttribute(panel, CURVES, h, ATTR_PLOT_LEGEND_TEXT, legend), UI_OK);
        return h;
    };
    int now = marker(2000, 100, 0xFFFFFF, "Present Reading");
    Graph_Widget* w = Make(CURVES);
    ASSERT_EQ(w->legend->itemCount(), 1);
    bool rebuilt = false;
    auto watch = [&] {
        rebuilt = false;
        QObject::connect(w->legend->item(0), &QObject::destroyed, [&] { rebuilt = true; });
    };
    watch();
    for (double x : {2500.0, 3000.0, 3500.0}) {
        DeleteGraphPlot(panel, CURVES, now, REDRAW_DELAYED);
        now = marker(x, 120, 0xFFFFFF, "Present Reading");
        Image(w);
        ASSERT_EQ(w->legend->itemCount(), 1);
        EXPECT_FALSE(rebuilt) << "the legend was built again at " << x;
    }
    for (auto [color, legend] : {std::pair{0xFF0000, "Present Reading"}, std::pair{0xFF0000, "Average"}}) {
        DeleteGraphPlot(panel, CURVES, now, REDRAW_DELAYED);
        now = marker(4000, 120, color, legend);
        const QImage image = Image(w);
        ASSERT_EQ(w->legend->itemCount(), 1);
        EXPECT_TRUE(rebuilt) << legend << " in another colour";
        const QRect line = w->legend->item(0)->outerRect();
        EXPECT_GT(Count_Pixels(image, Rgb_Of(color), line), 0) << "the legend line shows its colour";
        watch();
    }
}

// The legend goes to the corner of the plot area where it hides the fewest points: here the
// curve fills the top right, so it moves to the top left, and back when the data changes.
TEST_F(Graph_Widget_Test, TheLegendSitsWhereItHidesTheFewestPoints) {
    std::vector<double> rpm(241), rising(241);
    for (int i = 0; i < 241; ++i) {
        rpm[i] = i * 25.0;
        rising[i] = 320.0 * i / 240.0; // from the bottom left to the top right
    }
    const int h = PlotXY(panel, CURVES, rpm.data(), rising.data(), 241, PLOT_DOUBLE, PLOT_DOUBLE, PLOT_STYLE_THIN_LINE,
                         POINT_EMPTY_SQUARE, LINE_SOLID, 0xFFFF00);
    ASSERT_GT(h, 0);
    ASSERT_EQ(SetPlotAttribute(panel, CURVES, h, ATTR_PLOT_LEGEND_TEXT, "Performance (Unscaled)"), UI_OK);
    Graph_Widget* w = Make(CURVES);
    Image(w);
    auto hidden_points = [&] {
        int n = 0;
        const QRectF box = w->legend->outerRect();
        for (int i = 0; i < 241; ++i)
            n += box.contains(QPointF(w->xAxis->coordToPixel(rpm[i]), w->yAxis->coordToPixel(rising[i])));
        return n;
    };
    const QRect area = w->axisRect()->rect();
    EXPECT_LT(w->legend->outerRect().center().x(), area.center().x()) << "left, away from the curve's end";
    EXPECT_LT(w->legend->outerRect().center().y(), area.center().y());
    EXPECT_EQ(hidden_points(), 0);
    // A falling curve in its place fills the top left: the legend goes back to the right.
    for (int i = 0; i < 241; ++i) rising[i] = 320.0 - rising[i];
    const int falling = PlotXY(panel, CURVES, rpm.data(), rising.data(), 241, PLOT_DOUBLE, PLOT_DOUBLE,
                               PLOT_STYLE_THIN_LINE, POINT_EMPTY_SQUARE, LINE_SOLID, 0x00FF00);
    ASSERT_EQ(SetPlotAttribute(panel, CURVES, h, ATTR_PLOT_VISIBLE, 0), UI_OK);
    ASSERT_EQ(SetPlotAttribute(panel, CURVES, falling, ATTR_PLOT_LEGEND_TEXT, "Falling"), UI_OK);
    Image(w);
    EXPECT_GT(w->legend->outerRect().center().x(), area.center().x());
    EXPECT_EQ(hidden_points(), 0);
}

// A legend line's text is drawn whole, descenders and all: the same ink as in a row so tall
// that nothing could be cut.
TEST_F(Graph_Widget_Test, ALegendLineShowsItsTextWhole) {
    const int h = Line(CURVES, 1000, 10, 2000, 20, 0x00FF00);
    ASSERT_EQ(SetPlotAttribute(panel, CURVES, h, ATTR_PLOT_LEGEND_TEXT, "Wgjpqy Range"), UI_OK);
    Graph_Widget* w = Make(CURVES);
    auto ink = [&] {
        const QImage image = Image(w);
        const QRect box = w->legend->outerRect().adjusted(1, 1, -1, -1); // inside the border
        const QRgb paper = w->legend->brush().color().rgb();
        const int text_left = w->legend->item(0)->outerRect().left() + w->legend->iconSize().width() +
                              w->legend->iconTextPadding();
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = text_left; x <= box.right(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) != (paper & 0xFFFFFF);
        return n;
    };
    const int drawn = ink();
    w->legend->setIconSize(26, 60);
    w->legend->setRowSpacing(0);
    w->replot();
    const int roomy = ink();
    EXPECT_GT(drawn, 50);
    EXPECT_EQ(drawn, roomy);
}

// Drawing from the summary gives exactly the pixels, and the lines, of drawing every plot:
// traces that wander and spike, jump, skip frames, are partly hidden, thick, dashed, dotted
// with symbols or deleted here and there, with loose points and a backwards segment, seen
// whole (dozens of plots per pixel column, so the summary's buckets answer for most columns),
// zoomed in x and in y (clipped), and partly beyond the data.
TEST_F(Graph_Widget_Test, TheSummaryDrawsTheSamePixelsAsEveryPlot) {
    constexpr int FRAMES = 30000, WANDERING = 12;
    uint32_t seed = 99;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    int value[WANDERING];
    for (int t = 0; t < WANDERING; ++t) value[t] = 20 + 18 * t;
    std::vector<int> handles;
    for (int f = 0; f < FRAMES; ++f) {
        for (int t = 0; t < WANDERING; ++t) {
            if (next(400) == 0) continue; // a frame without this trace
            int before = value[t];
            if (next(500) == 0) before = static_cast<int>(next(256)); // a jump
            value[t] = std::clamp(before + static_cast<int>(next(7)) - 3, 0, 255);
            if (next(700) == 0) value[t] = next(2) ? 255 : 0; // a spike
            const int x[2] = {f, f + 1};
            const unsigned char y[2] = {static_cast<unsigned char>(before), static_cast<unsigned char>(value[t])};
            const int style = t == 7 && f >= 1000 && f < 1040 ? PLOT_STYLE_CONNECTED_POINTS : PLOT_STYLE_THIN_LINE;
            const int h = PlotXY(panel, CHART, x, y, 2, PLOT_INT, PLOT_UNSIGNED_CHAR, style, POINT_SMALL_SOLID_SQUARE,
                                 t % 5, Trace_Color(t));
            ASSERT_GT(h, 0);
            handles.push_back(h);
            if (t == 3 && (f / 300) % 2 == 1) SetPlotAttribute(panel, CHART, h, ATTR_PLOT_VISIBLE, 0);
            if (t == 5) SetPlotAttribute(panel, CHART, h, ATTR_PLOT_THICKNESS, 5);
            if (t == 6 && f % 250 == 17) SetPlotAttribute(panel, CHART, h, ATTR_PLOT_THICKNESS, 3);
        }
        if (f % 400 == 7) {
            ASSERT_GT(PlotPoint(panel, CHART, f + 1, 2, POINT_SMALL_SOLID_SQUARE, 0xFFFFFF), 0);
        }
    }
    ASSERT_GT(Line(CHART, 1800, 200, 1700, 230, 0xFF8000), 0);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(DeleteGraphPlot(panel, CHART, handles[next(static_cast<uint32_t>(handles.size()))], REDRAW_DELAYED), UI_OK);

    Graph_Widget* from_summary = Expect_Summary_Draws_As_Every_Plot(
        {View{0, FRAMES, -5, 260}, View{1200, 1260, -5, 260}, View{0, FRAMES, 100, 140},
         View{FRAMES - 500, FRAMES + 600, -5, 260}, View{1500, 1503.5, 30, 90}, View{-300, 700, -40, 300},
         View{0, 3000, -5, 260}});
    ASSERT_EQ(SetAxisRange(panel, CHART, SCALE_MANUAL, 0, FRAMES, SCALE_MANUAL, -5, 260), UI_OK);
    from_summary->Paint_Now();
    EXPECT_LE(from_summary->Last_Draw_Stats().lines, WANDERING * (from_summary->axisRect()->width() + 2) * 4)
        << "a few lines per column";
}

// Traces of one look are each drawn as their own line by both ways, however they meet and
// however many there are: solid and dashed ones that cross and run together on shared points,
// and more traces of one colour than lines a drawing keeps open at once.
TEST_F(Graph_Widget_Test, TracesOfOneLookDrawTheSamePixelsBothWays) {
    struct Case {
        const char* name;
        int traces, frames, line_style;
        std::function<unsigned char(int frame, int trace)> value;
    };
    // Two traces mirrored about 128 that cross there, and run on the same points for a while.
    const auto crossing = [](int f, int t) {
        const int swing = static_cast<int>(std::lround(100 * std::sin(f / 37.0)));
        const bool together = f >= 5000 && f < 5600;
        return static_cast<unsigned char>(128 + (t == 0 || together ? swing : -swing));
    };
    const auto many = [](int f, int t) {
        return static_cast<unsigned char>(20 + 5 * t + static_cast<int>(std::lround(12 * std::sin(f / (9.0 + t)))));
    };
    const Case cases[] = {
        {"two solid traces crossing", 2, 20000, LINE_SOLID, crossing},
        {"two dashed traces crossing", 2, 20000, LINE_DASH, crossing},
        {"40 solid traces of one colour", 40, 6000, LINE_SOLID, many},
        {"40 dashed traces of one colour", 40, 6000, LINE_DASH, many},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(DeleteGraphPlot(panel, CHART, -1, REDRAW_DELAYED), UI_OK);
        for (int f = 0; f < c.frames; ++f)
            for (int t = 0; t < c.traces; ++t)
                ASSERT_GT(Segment(CHART, f, c.value(f == 0 ? 0 : f - 1, t), c.value(f, t), 0x40FF40, c.line_style), 0);
        Expect_Summary_Draws_As_Every_Plot({View{0, static_cast<double>(c.frames), -5, 260}, View{4900, 5700, -5, 260},
                                            View{4990, 5010, 20, 240}, View{100, 160, 100, 160}});
        widgets_.clear();
    }
}

TEST_F(Graph_Widget_Test, ModelChangesAreDrawnOnceAfterABurstAndOnlyWhenTheGraphChanged) {
    Graph_Widget* w = Make(CHART);
    ASSERT_TRUE(Run_Events_Until([&] { return w->Draw_Count() > 0; }));
    Run_Events_For(50);
    const int drawn = w->Draw_Count();
    ui_state::Control_State state;
    state.id = CHART;
    for (int i = 0; i < 200; ++i) {
        Segment(CHART, i, 1, 2, 0xFF0000);
        Apply_Graph_Change(w, state, ui_state::DIRTY_PLOTS);
    }
    EXPECT_EQ(w->Draw_Count(), drawn) << "Apply only schedules";
    ASSERT_TRUE(Run_Events_Until([&] { return w->Draw_Count() > drawn; }));
    Run_Events_For(100);
    EXPECT_EQ(w->Draw_Count(), drawn + 1) << "one redraw for the burst";
    EXPECT_EQ(w->Last_Draw_Stats().plots, 41) << "segments 0..40 touch the x range 0..40";

    // Nothing changed in the graph: no redraw.
    Apply_Graph_Change(w, state, ui_state::DIRTY_PLOTS | ui_state::DIRTY_AXES);
    Run_Events_For(100);
    EXPECT_EQ(w->Draw_Count(), drawn + 1);

    // A waiting change is drawn by an immediate repaint, and by Paint_Graph_Now.
    ASSERT_EQ(SetAxisRange(panel, CHART, SCALE_MANUAL, 0, 100, SCALE_MANUAL, -5, 260), UI_OK);
    Apply_Graph_Change(w, state, ui_state::DIRTY_AXES);
    w->repaint();
    EXPECT_EQ(w->Draw_Count(), drawn + 2);
    EXPECT_EQ(w->xAxis->range().upper, 100.0);
    Segment(CHART, 500, 1, 2, 0xFF0000);
    Paint_Graph_Now(w);
    EXPECT_EQ(w->Draw_Count(), drawn + 3);
}

// ---------------------------------------------------------------------------------------------
// The user's gestures

TEST_F(Graph_Widget_Test, CtrlGesturesZoomAndPanAndSendEvent40) {
    struct Case {
        const char* name;
        int zoom_enabled, zoom_style;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        bool left_control_held; // the left Ctrl state instead of the event's modifier
        QPointF from, to;       // in fractions of the plot area
        // Expected ranges from the ranges and pixel mapping before the gesture; none: unchanged.
        std::function<void(Graph_Widget*, QPointF from, QPointF to, QCPRange* x, QCPRange* y)> expect;
    };
    auto box = [](bool zoom_x, bool zoom_y) {
        return [=](Graph_Widget* w, QPointF a, QPointF b, QCPRange* x, QCPRange* y) {
            if (zoom_x) *x = QCPRange(w->xAxis->pixelToCoord(std::min(a.x(), b.x())), w->xAxis->pixelToCoord(std::max(a.x(), b.x())));
            if (zoom_y) *y = QCPRange(w->yAxis->pixelToCoord(std::max(a.y(), b.y())), w->yAxis->pixelToCoord(std::min(a.y(), b.y())));
        };
    };
    auto about = [](double factor) {
        return [=](Graph_Widget* w, QPointF a, QPointF, QCPRange* x, QCPRange* y) {
            const double cx = w->xAxis->pixelToCoord(a.x()), cy = w->yAxis->pixelToCoord(a.y());
            *x = QCPRange(cx + (x->lower - cx) * factor, cx + (x->upper - cx) * factor);
            *y = QCPRange(cy + (y->lower - cy) * factor, cy + (y->upper - cy) * factor);
        };
    };
    auto pan = [](Graph_Widget* w, QPointF a, QPointF b, QCPRange* x, QCPRange* y) {
        const double dx = w->xAxis->pixelToCoord(b.x()) - w->xAxis->pixelToCoord(a.x());
        const double dy = w->yAxis->pixelToCoord(b.y()) - w->yAxis->pixelToCoord(a.y());
        *x = QCPRange(x->lower - dx, x->upper - dx);
        *y = QCPRange(y->lower - dy, y->upper - dy);
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, none = Qt::NoModifier;
    const Case cases[] = {
        {"box", 1, 1, Qt::LeftButton, ctrl, false, {0.2, 0.3}, {0.6, 0.7}, box(true, true)},
        {"box drawn backwards", 1, 1, Qt::LeftButton, ctrl, false, {0.7, 0.8}, {0.1, 0.2}, box(true, true)},
        {"style 7 acts as a box", 1, 7, Qt::LeftButton, ctrl, false, {0.2, 0.3}, {0.6, 0.7}, box(true, true)},
        {"left Ctrl held", 1, 1, Qt::LeftButton, none, true, {0.2, 0.3}, {0.6, 0.7}, box(true, true)},
        {"x only", 1, 2, Qt::LeftButton, ctrl, false, {0.25, 0.3}, {0.5, 0.9}, box(true, false)},
        {"y only", 1, 3, Qt::LeftButton, ctrl, false, {0.25, 0.3}, {0.5, 0.9}, box(false, true)},
        {"zoom in about the point", 1, 0, Qt::LeftButton, ctrl, false, {0.3, 0.6}, {0.3, 0.6}, about(0.5)},
        {"zoom out", 1, 1, Qt::RightButton, ctrl, false, {0.3, 0.6}, {0.3, 0.6}, about(2.0)},
        {"pan", 1, 1, Qt::LeftButton, ctrl | Qt::ShiftModifier, false, {0.5, 0.5}, {0.3, 0.25}, pan},
        {"a box too small is a click", 1, 1, Qt::LeftButton, ctrl, false, {0.5, 0.5}, {0.502, 0.503}, nullptr},
        {"zoom switched off", 0, 1, Qt::LeftButton, ctrl, false, {0.2, 0.3}, {0.6, 0.7}, nullptr},
        {"no Ctrl", 1, 1, Qt::LeftButton, none, false, {0.2, 0.3}, {0.6, 0.7}, nullptr},
    };
    Graph_Widget* w = Make(CHART);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetAxisRange(panel, CHART, SCALE_MANUAL, 0, 40, SCALE_MANUAL, -5, 260), UI_OK);
        ASSERT_EQ(SetControlAttribute(panel, CHART, ATTR_ENABLE_ZOOM_AND_PAN, c.zoom_enabled), UI_OK);
        ASSERT_EQ(SetControlAttribute(panel, CHART, ATTR_ZOOM_STYLE, c.zoom_style), UI_OK);
        Set_Left_Control_Held(c.left_control_held);
        w->Paint_Now();
        Dispatch();
        const QRectF area = w->axisRect()->rect();
        auto at = [&](QPointF f) { return QPointF(area.left() + f.x() * area.width(), area.top() + f.y() * area.height()); };
        QCPRange x(0, 40), y(-5, 260);
        if (c.expect) c.expect(w, at(c.from), at(c.to), &x, &y);

        Drag(w, at(c.from), at(c.to), c.button, c.modifiers);
        Set_Left_Control_Held(false);

        const std::vector<Event> zoomed{{CHART, EVENT_AXIS_VAL_CHANGE, 0, 0}};
        EXPECT_EQ(Dispatch(), c.expect ? zoomed : std::vector<Event>{});
        int xm, ym;
        double x0, x1, y0, y1;
        ASSERT_EQ(GetAxisRange(panel, CHART, &xm, &x0, &x1, &ym, &y0, &y1), UI_OK);
        EXPECT_EQ(xm, SCALE_MANUAL);
        EXPECT_NEAR(x0, x.lower, 1e-9 * 40);
        EXPECT_NEAR(x1, x.upper, 1e-9 * 40);
        EXPECT_NEAR(y0, y.lower, 1e-9 * 265);
        EXPECT_NEAR(y1, y.upper, 1e-9 * 265);
        w->Paint_Now();
        EXPECT_NEAR(w->xAxis->range().lower, x0, 1e-9 * 40) << "the widget shows the model's range";
    }
}

TEST_F(Graph_Widget_Test, AClickOrDragMovesTheNearerCursor) {
    ASSERT_EQ(SetControlAttribute(panel, CHART, ATTR_NUM_CURSORS, 2), UI_OK);
    ASSERT_EQ(SetGraphCursor(panel, CHART, 1, 10, 100), UI_OK);
    ASSERT_EQ(SetGraphCursor(panel, CHART, 2, 30, 200), UI_OK);
    Graph_Widget* w = Make(CHART);
    auto cursor_at = [&](int cursor) {
        double x, y;
        EXPECT_EQ(GetGraphCursor(panel, CHART, cursor, &x, &y), UI_OK);
        return QPointF(x, y);
    };
    // A click near cursor 2 moves cursor 2 there.
    const QPointF near2 = w->Cursor_Pixel(2) + QPointF(12, -9);
    Click(w, near2);
    EXPECT_EQ(Dispatch(), (std::vector<Event>{{CHART, EVENT_COMMIT, 2, 0}})) << "one commit for a click";
    EXPECT_NEAR(cursor_at(2).x(), w->xAxis->pixelToCoord(near2.x()), 1e-9);
    EXPECT_NEAR(cursor_at(2).y(), w->yAxis->pixelToCoord(near2.y()), 1e-9);
    EXPECT_EQ(cursor_at(1), QPointF(10, 100));

    // A drag started near cursor 1 moves cursor 1 all the way, even past cursor 2.
    w->Paint_Now();
    const QPointF from = w->Cursor_Pixel(1) + QPointF(-5, 5), to = w->Cursor_Pixel(2) + QPointF(40, 20);
    Drag(w, from, to);
    const std::vector<Event> events = Dispatch();
    ASSERT_FALSE(events.empty());
    for (const Event& e : events) EXPECT_EQ(e, (Event{CHART, EVENT_COMMIT, 1, 0}));
    EXPECT_NEAR(cursor_at(1).x(), w->xAxis->pixelToCoord(to.x()), 1e-9);
    EXPECT_NEAR(cursor_at(2).x(), w->xAxis->pixelToCoord(near2.x()), 1e-9);

    // In snap mode the model puts the cursor on the nearest visible point.
    const int plot = Segment(CHART, 20, 50, 60, 0xFF0000);
    ASSERT_EQ(SetCursorAttribute(panel, CHART, 2, ATTR_CURSOR_MODE, CURSOR_SNAP), UI_OK);
    w->Paint_Now();
    ASSERT_EQ(SetGraphCursor(panel, CHART, 1, 0, 0), UI_OK);
    w->Paint_Now();
    Click(w, QPointF(w->xAxis->coordToPixel(21.2), w->yAxis->coordToPixel(64)));
    int snapped, index;
    ASSERT_EQ(GetCursorPoint(panel, CHART, 2, &snapped, &index), UI_OK);
    EXPECT_EQ(snapped, plot);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(cursor_at(2), QPointF(21, 60));
    Dispatch();

    // Outside the plot area, or with no cursors, a click moves nothing.
    Click(w, QPointF(w->axisRect()->left() - 10, w->axisRect()->bottom() + 10));
    ASSERT_EQ(SetControlAttribute(panel, CHART, ATTR_NUM_CURSORS, 0), UI_OK);
    w->Paint_Now();
    Click(w, w->axisRect()->center());
    EXPECT_TRUE(Dispatch().empty());
    EXPECT_EQ(cursor_at(2), QPointF(21, 60));
}

} // namespace
