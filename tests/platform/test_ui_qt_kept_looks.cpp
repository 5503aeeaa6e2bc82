// Lamps and frames keep a picture of their look and paint from it: whatever changes, one that
// was painted before looks exactly like a new one set up the same way, and a frame looks as the
// style draws one.
#include "platform/ui_qt/qt_controls.h"
#include "platform/ui_qt/qt_painted.h"
#include "test_ui_qt_support.h"

#include <QGroupBox>
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

QImage Picture(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// The largest difference of one colour channel between two pictures of one size (256 when
// their sizes differ).
int Largest_Difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int shift : {0, 8, 16, 24}) most = std::max(most, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
        }
    return most;
}

class Kept_Look_Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Start_Qt_View(); }
    static void TearDownTestSuite() { Ui_Qt_Stop(); }
    void SetUp() override { ASSERT_TRUE(Ui_Qt_Running()) << "the Qt view did not start: " << Ui_Last_Error_Detail(); }
};

struct Lamp_Look {
    bool lit = true;
    QColor on{0, 200, 0}, off{40, 40, 40}, color{255, 160, 0};
    bool enabled = true;
    QSize led_size{180, 20}; // an LED with room for its label
    QSize lamp_size{24, 24}; // a round lamp
};

TEST_F(Kept_Look_Test, ALampShowsEveryChangeAsANewLampWould) {
    const struct {
        const char* what;
        std::function<void(Lamp_Look&)> change;
    } cases[] = {
        {"lit to dark", [](Lamp_Look& l) { l.lit = false; }},
        {"on-colour", [](Lamp_Look& l) { l.on = QColor(255, 0, 0); }},
        {"colour", [](Lamp_Look& l) { l.color = QColor(0, 90, 255); }},
        {"dimmed", [](Lamp_Look& l) { l.enabled = false; }},
        {"size", [](Lamp_Look& l) { l.led_size = QSize(60, 26), l.lamp_size = QSize(56, 22); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lamp_Look look;
        auto set_led = [](Led_Widget& w, const Lamp_Look& l) {
            w.setEnabled(l.enabled);
            w.resize(l.led_size);
            w.Set(l.lit, l.on, l.off);
        };
        auto set_lamp = [](Lamp_Widget& w, const Lamp_Look& l) {
            w.setEnabled(l.enabled);
            w.resize(l.lamp_size);
            w.Set(l.color);
        };
        Led_Widget led;
        Lamp_Widget lamp;
        set_led(led, look);
        set_lamp(lamp, look);
        const QImage led_before = Picture(led), lamp_before = Picture(lamp);
        c.change(look);
        set_led(led, look);
        set_lamp(lamp, look);
        Led_Widget fresh_led;
        Lamp_Widget fresh_lamp;
        set_led(fresh_led, look);
        set_lamp(fresh_lamp, look);
        const QImage led_after = Picture(fresh_led), lamp_after = Picture(fresh_lamp);
        EXPECT_TRUE(led_after != led_before || lamp_after != lamp_before) << "the change shows at all";
        EXPECT_EQ(Picture(led), led_after);
        EXPECT_EQ(Picture(lamp), lamp_after);
    }
}

TEST_F(Kept_Look_Test, AFrameShowsEveryChangeAsTheStyleDrawsIt) {
    QWidget window;
    window.resize(400, 300);
    QFont font = window.font();
    font.setPixelSize(12);
    window.setFont(font);
    ui_state::Control_State s;
    s.kind = KIND_DECORATION;
    s.label = "Gauges";
    s.left = 10;
    s.top = 10;
    s.width = 200;
    s.height = 120;
    const struct {
        const char* what;
        std::function<void(ui_state::Control_State&)> change;
    } cases[] = {
        {"title", [](ui_state::Control_State& c) { c.label = "Indicators and lamps"; }},
        {"size", [](ui_state::Control_State& c) { c.width = 260, c.height = 90; }},
        {"dimmed", [](ui_state::Control_State& c) { c.dimmed = 1; }},
        {"text colour", [](ui_state::Control_State& c) { c.text_color = 0xC00000; }},
        {"text size", [](ui_state::Control_State& c) { c.font_pixels = 16; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui_state::Control_State look = s;
        Control_View frame;
        frame.kind = KIND_DECORATION;
        Make_Control(frame, look, &window);
        const QImage before = Picture(*frame.body);
        c.change(look);
        Apply_Control(frame, ui_state::Control_State(look), ~0u);
        // The same frame drawn by the style itself, with no picture kept.
        auto* shown = static_cast<QGroupBox*>(frame.body);
        QGroupBox plain(&window);
        plain.setGeometry(shown->geometry());
        plain.setTitle(shown->title());
        plain.setFont(shown->font());
        plain.setPalette(shown->palette());
        plain.setEnabled(shown->isEnabled());
        const QImage styled = Picture(plain);
        EXPECT_NE(styled, before) << "the change shows at all";
        // Drawn into a clear picture first, its anti-aliased edges may round one level apart.
        EXPECT_LE(Largest_Difference(Picture(*frame.body), styled), 1);
        // And exactly as a new frame of that look.
        Control_View fresh;
        fresh.kind = KIND_DECORATION;
        Make_Control(fresh, look, &window);
        EXPECT_EQ(Picture(*frame.body), Picture(*fresh.body));
        delete fresh.body;
        delete frame.body;
    }
}

} // namespace
