// The gauge paints its dial once and only the read-out and needle for a new value: whatever
// changes, a gauge that was painted before looks exactly like a new gauge set up the same way.
#include "platform/ui_qt/qt_painted.h"
#include "test_ui_qt_support.h"

#include <QImage>

#include <functional>

namespace {

struct Gauge_Look {
    double min = 0, max = 6000, value = 1200;
    int divisions = 6;
    Ui_Color_Ramp ramp{{{0, 0x00C000}, {4500, 0xFFC000}, {5500, 0xFF0000}}, false, 0xFF0000};
    QString label = "Engine Speed";
    bool italic = false; // the widget's font; the gauge sizes its texts itself
    bool enabled = true;
    QSize size{180, 180};
};

void Apply(Gauge_Widget& g, const Gauge_Look& l) {
    QFont f = g.font();
    f.setItalic(l.italic);
    g.setFont(f);
    g.setEnabled(l.enabled);
    g.resize(l.size);
    g.Set(l.min, l.max, l.divisions, l.ramp, l.value, l.label);
}

QImage Picture(Gauge_Widget& g) { return g.grab().toImage(); }

class Gauge_Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Start_Qt_View(); }
    static void TearDownTestSuite() { Ui_Qt_Stop(); }
    void SetUp() override { ASSERT_TRUE(Ui_Qt_Running()) << "the Qt view did not start: " << Ui_Last_Error_Detail(); }
};

TEST_F(Gauge_Test, APaintedGaugeShowsEveryChangeAsANewGaugeWould) {
    const struct {
        const char* what;
        std::function<void(Gauge_Look&)> change;
    } cases[] = {
        {"value", [](Gauge_Look& l) { l.value = 4800; }},
        {"value off the scale", [](Gauge_Look& l) { l.value = 9000; }},
        {"label", [](Gauge_Look& l) { l.label = "Coolant Temperature"; }},
        {"range", [](Gauge_Look& l) { l.max = 8000; }},
        {"divisions", [](Gauge_Look& l) { l.divisions = 8; }},
        {"ramp", [](Gauge_Look& l) { l.ramp.points[1].color = 0x0000FF; }},
        {"font", [](Gauge_Look& l) { l.italic = true; }},
        {"dimmed", [](Gauge_Look& l) { l.enabled = false; }},
        {"size", [](Gauge_Look& l) { l.size = QSize(140, 160); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Gauge_Look look;
        Gauge_Widget painted;
        Apply(painted, look);
        const QImage before = Picture(painted);
        c.change(look);
        Apply(painted, look);
        Gauge_Widget fresh;
        Apply(fresh, look);
        const QImage after = Picture(fresh);
        EXPECT_NE(after, before) << "the change shows at all";
        EXPECT_EQ(Picture(painted), after);
    }
}

// A manifold pressure a hair below the atmosphere reads "0", not "-0"; anything that shows a
// digit keeps its sign.
TEST_F(Gauge_Test, AReadOutThatRoundsToZeroHasNoSign) {
    const struct {
        double min, max, value;
        const char* readout;
    } cases[] = {
        {-700, 100, -0.4, "0"},   {-700, 100, -0.6, "-1"},      {-700, 100, -6e-6, "0"},
        {-30, 10, -0.04, "0.0"},  {-30, 10, -0.4, "-0.4"},      {0, 6, -0.004, "0.00"},
        {0, 6, -0.006, "-0.01"},  {-40, 140, -17.8, "-18"},
    };
    for (const auto& c : cases) {
        Gauge_Widget g;
        g.Set(c.min, c.max, 4, Ui_Color_Ramp{}, c.value, "Gauge");
        EXPECT_EQ(g.Readout_Text().toStdString(), c.readout) << c.value << " on " << c.min << ".." << c.max;
    }
}

} // namespace
