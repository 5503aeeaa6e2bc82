// ProcessDrawEvents paints what changed before it returns: the window's backing store shows
// every changed control at once, without the event loop running.
#include "platform/ui_qt/qt_painted.h"
#include "test_ui_qt_support.h"

#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace {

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
};

TEST_F(Paint_Now_Test, EveryChangedControlOfAWindowIsPaintedBeforeProcessDrawEventsReturns) {
    const int controls[] = {30, 31, 35, 40, 41}; // LEDs, a lamp and both gauges of one window
    std::vector<QImage> before;
    for (int c : controls) before.push_back(On_Screen(c));
    SetControlValue(panel, 30, 0);
    SetControlValue(panel, 31, 0);
    SetControlValue(panel, 35, 0x00FF00);
    SetControlValue(panel, 40, 4800.0);
    SetControlValue(panel, 41, 17.5);
    ProcessDrawEvents();
    for (size_t i = 0; i < std::size(controls); ++i)
        EXPECT_NE(On_Screen(controls[i]), before[i]) << "control " << controls[i] << " still shows its old look";
}

} // namespace
