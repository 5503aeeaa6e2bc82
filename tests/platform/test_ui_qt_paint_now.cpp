// ProcessDrawEvents paints what changed before it returns: the window's backing store shows
// every changed control at once, without the event loop running. And it paints only what
// changed: a lamp's change leaves the label in its box alone (a flag panel's lamps change
// with every frame, each with its label beside it).
#include "platform/ui_qt/qt_painted.h"
#include "test_ui_qt_support.h"

#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <map>

namespace {

// Counts the paint events each widget gets while it lives.
class Paint_Counter : public QObject {
public:
    Paint_Counter() { qApp->installEventFilter(this); }
    ~Paint_Counter() override { qApp->removeEventFilter(this); }
    int Of(const QWidget* w) const {
        auto it = counts_.find(w);
        return it == counts_.end() ? 0 : it->second;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++counts_[watched];
        return false;
    }

private:
    std::map<const QObject*, int> counts_;
};

class Paint_Now_Test : public Gallery_Fixture {
protected:
    // What the screen shows where the control is (the offscreen platform reads the window's
    // backing store: what was painted and flushed, not a fresh rendering).
    QImage On_Screen(int control) {
        QWidget* w = Ui_Qt_Control_Widget(panel, control);
        const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
        return w->screen()
            ->grabWindow(w->window()->winId(), at.x(), at.y(), w->width(), w->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // The label the view shows for a control, found by its text.
    QLabel* Label(const QString& text) {
        for (QLabel* l : Ui_Qt_Panel_Window(panel)->findChildren<QLabel*>())
            if (l->text() == text) return l;
        return nullptr;
    }
};

TEST_F(Paint_Now_Test, EveryChangedControlOfAWindowIsPaintedBeforeProcessDrawEventsReturns) {
    // LEDs, lamps, gauges, widgets the toolkit draws (a number, a text, a message, a table, a
    // text box) and a graph, which draws a change of its plots only when painted.
    const int controls[] = {30, 31, 35, 40, 41, 10, 13, 15, 42, 50, 51};
    for (const char* line : {"first line", "second line", "third line"}) InsertTextBoxLine(panel, 50, -1, line);
    ProcessDrawEvents();
    std::vector<QImage> before;
    for (int c : controls) before.push_back(On_Screen(c));
    SetControlValue(panel, 30, 0);
    SetControlValue(panel, 31, 0);
    SetControlValue(panel, 35, 0x00FF00);
    SetControlValue(panel, 40, 4800.0);
    SetControlValue(panel, 41, 17.5);
    SetControlValue(panel, 10, 987);
    SetControlValue(panel, 13, "painted now");
    SetControlValue(panel, 15, "a new message");
    SetTableCellValue(panel, 42, 1, 1, 99);
    ReplaceTextBoxLine(panel, 50, 1, "a new second line");
    const double x[] = {0, 50, 100}, y[] = {0, 900, 100};
    ASSERT_GT(PlotXY(panel, 51, x, y, 3, PLOT_DOUBLE, PLOT_DOUBLE, PLOT_STYLE_THIN_LINE, POINT_EMPTY_SQUARE, LINE_SOLID, 0xFF0000), 0);
    ProcessDrawEvents();
    for (size_t i = 0; i < std::size(controls); ++i)
        EXPECT_NE(On_Screen(controls[i]), before[i]) << "control " << controls[i] << " still shows its old look";
}

TEST_F(Paint_Now_Test, OnlyWhatChangedIsPainted) {
    QWidget* gauge = Ui_Qt_Control_Widget(panel, 40);
    QWidget* other_gauge = Ui_Qt_Control_Widget(panel, 41);
    QWidget* led = Ui_Qt_Control_Widget(panel, 30);
    // An LED as wide as a flag panel's, its label inside its box.
    SetControlAttribute(panel, 30, ATTR_WIDTH, 200);
    ProcessDrawEvents();
    QLabel* label = Label(QStringLiteral("Comms Ready"));
    ASSERT_TRUE(label);
    ASSERT_TRUE(led->geometry().contains(label->geometry())) << "the label is not inside the LED's box";
    int lit = 0;
    GetControlValue(panel, 30, &lit);

    Paint_Counter painted;
    SetControlValue(panel, 30, lit ? 0 : 1);
    SetControlValue(panel, 41, 150.0);
    ProcessDrawEvents();
    EXPECT_GT(painted.Of(led), 0);
    EXPECT_EQ(painted.Of(label), 0) << "the LED's label in its box was painted again";
    EXPECT_GT(painted.Of(other_gauge), 0);
    EXPECT_EQ(painted.Of(gauge), 0) << "a gauge beside a changed one";
}

TEST_F(Paint_Now_Test, AGaugesNewValueLeavesNoTraceOfTheOldOne) {
    // A gauge repaints only where its read-out and needle were and are: the screen must show
    // what a repaint of the whole gauge shows, from one end of the scale to the other and off it.
    QWidget* gauge = Ui_Qt_Control_Widget(panel, 40);
    for (double rpm : {0.0, 7000.0, 3500.0, 3600.0, 12345.0, -50.0, 999.5}) {
        SCOPED_TRACE(rpm);
        SetControlValue(panel, 40, rpm);
        ProcessDrawEvents();
        const QImage shown = On_Screen(40);
        gauge->repaint();
        EXPECT_EQ(shown, On_Screen(40));
    }
}

} // namespace
