// The one factor by which the view scales the panels down, and where the scaled panels go.
//
// A panel at (x, y) in panel units shows its client area at origin + factor * (x, y). The
// window manager's frame does not scale: a framed panel needs its frame's width beside its
// scaled rectangle. The factor is the largest one (at most 1) at which every panel loaded so
// far, with its frame, fits the available area of the screen; the origin is (0, 0) where that
// fits, else the least shift that brings the panels onto the area.
#include "platform/ui_qt/panel_scale.h"

#include "platform/ui_qt/window_manager_frame.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// Below this the panels would be unreadable; screens that small are not supported.
constexpr double SMALLEST_FACTOR = 0.25;

// The union of rectangles in panel units, edges exclusive on the right and bottom.
struct Extent {
    bool empty = true;
    double left = 0, top = 0, right = 0, bottom = 0;
    bool Add(const QRect& r) {
        const double l = r.left(), t = r.top(), rr = l + r.width(), b = t + r.height();
        if (!empty && l >= left && t >= top && rr <= right && b <= bottom) return false;
        if (empty) {
            left = l, top = t, right = rr, bottom = b;
            empty = false;
        } else {
            left = std::min(left, l), top = std::min(top, t), right = std::max(right, rr), bottom = std::max(bottom, b);
        }
        return true;
    }
};

struct Fit {
    double factor = 1.0;
    double origin_x = 0, origin_y = 0;
    bool operator==(const Fit&) const = default;
};

struct State {
    bool scaling = false;     // measured on a platform that shows windows
    QRect area;               // the screen's available area
    bool frame_asked = false; // the window manager's frame is asked once while the view runs
    QMargins frame;           // the window manager's frame around a framed panel
    Extent framed, bare;      // the panels with a frame and those without
    Fit fit;
};

State& The_State() {
    static State state;
    return state;
}

// The panels' span on the screen along one axis at `factor`, frames included; false when none.
bool Span(const State& s, double factor, bool horizontal, double* low, double* high) {
    bool any = false;
    auto take = [&](const Extent& e, double before, double after) {
        if (e.empty) return;
        const double lo = factor * (horizontal ? e.left : e.top) - before;
        const double hi = factor * (horizontal ? e.right : e.bottom) + after;
        *low = any ? std::min(*low, lo) : lo;
        *high = any ? std::max(*high, hi) : hi;
        any = true;
    };
    take(s.framed, horizontal ? s.frame.left() : s.frame.top(), horizontal ? s.frame.right() : s.frame.bottom());
    take(s.bare, 0, 0);
    return any;
}

bool Fits(const State& s, double factor) {
    double low = 0, high = 0;
    // A pixel to spare for the rounding of the scaled edges.
    if (Span(s, factor, true, &low, &high) && high - low > s.area.width() - 1) return false;
    if (Span(s, factor, false, &low, &high) && high - low > s.area.height() - 1) return false;
    return true;
}

// The shift along one axis that puts the span on the area: none where it lies there already.
double Shift(const State& s, double factor, bool horizontal) {
    double low = 0, high = 0;
    if (!Span(s, factor, horizontal, &low, &high)) return 0;
    const double first = horizontal ? s.area.left() : s.area.top();
    const double end = first + (horizontal ? s.area.width() : s.area.height());
    const double least = first - low, most = end - high;
    if (least > most) return least; // cannot fit: the top left stays on the screen
    return std::clamp(0.0, least, most);
}

Fit Compute(const State& s) {
    Fit fit;
    if (!s.scaling || s.area.isEmpty()) return fit;
    if (!Fits(s, 1.0)) {
        // The span grows with the factor: the largest factor that fits, to a thousandth.
        double low = SMALLEST_FACTOR, high = 1.0;
        while (high - low > 0.0005) {
            const double mid = (low + high) / 2;
            (Fits(s, mid) ? low : high) = mid;
        }
        fit.factor = std::floor(low * 1000) / 1000;
    }
    fit.origin_x = Shift(s, fit.factor, true);
    fit.origin_y = Shift(s, fit.factor, false);
    return fit;
}

bool Refit() {
    State& s = The_State();
    const Fit fit = Compute(s);
    if (fit == s.fit) return false;
    s.fit = fit;
    return true;
}

bool Shows_Windows() {
    const QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

} // namespace

double Panel_Scale() { return The_State().fit.factor; }

QRect Scaled_Rect(int left, int top, int width, int height) {
    const double f = Panel_Scale();
    if (f == 1.0) return QRect(left, top, width, height);
    const int l = static_cast<int>(std::lround(left * f)), t = static_cast<int>(std::lround(top * f));
    const int r = static_cast<int>(std::lround((left + width) * f)), b = static_cast<int>(std::lround((top + height) * f));
    return QRect(l, t, std::max(width > 0 ? 1 : 0, r - l), std::max(height > 0 ? 1 : 0, b - t));
}

QRect Panel_Screen_Rect(int left, int top, int width, int height) {
    const Fit& fit = The_State().fit;
    return Scaled_Rect(left, top, width, height)
        .translated(static_cast<int>(std::lround(fit.origin_x)), static_cast<int>(std::lround(fit.origin_y)));
}

int Scaled_Font_Pixels(int pixels) {
    const double f = Panel_Scale();
    if (f == 1.0) return pixels;
    return std::max(1, static_cast<int>(std::floor(pixels * f + 1e-9)));
}

int Unscaled(int pixels) {
    const double f = Panel_Scale();
    return f == 1.0 ? pixels : static_cast<int>(std::lround(pixels / f));
}

bool Panel_Scale_Measure_Screen() {
    State& s = The_State();
    s.scaling = Shows_Windows();
    if (s.scaling) {
        QScreen* screen = QGuiApplication::primaryScreen();
        s.area = screen ? screen->availableGeometry() : QRect();
        if (!s.frame_asked) {
            s.frame = Window_Manager_Frame();
            s.frame_asked = true;
        }
    }
    return Refit();
}

bool Panel_Scale_Note_Panel(const QRect& rect, bool framed) {
    State& s = The_State();
    if (!(framed ? s.framed : s.bare).Add(rect)) return false;
    return Refit();
}

void Panel_Scale_Reset() {
    State& s = The_State();
    s = State();
}
