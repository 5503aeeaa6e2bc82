// Painting of LEDs, lamps, gauges, switches, pictures and lines.
#include "platform/ui_qt/qt_painted.h"

#include "platform/ui_qt/panel_scale.h"
#include "platform/ui_qt/qt_text.h"
#include "platform/utility/utility.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

constexpr double PI = 3.14159265358979323846;

// Dimmed controls are painted faded.
void Fade_If_Disabled(QPainter& p, const QWidget* w) {
    if (!w->isEnabled()) p.setOpacity(0.45);
}

// A lit or dark glass lamp in `r`: body gradient, rim and a small highlight.
void Paint_Glass(QPainter& p, const QRectF& r, const QColor& base, bool lit, qreal corner) {
    QRadialGradient body(r.left() + r.width() * 0.38, r.top() + r.height() * 0.35, std::max(r.width(), r.height()) * 0.75);
    if (lit) {
        body.setColorAt(0.0, base.lighter(175));
        body.setColorAt(0.45, base);
        body.setColorAt(1.0, base.darker(150));
    } else {
        body.setColorAt(0.0, base.lighter(130));
        body.setColorAt(1.0, base.darker(170));
    }
    p.setPen(QPen(QColor(20, 20, 20, 200), 1.0));
    p.setBrush(body);
    if (corner < 0) p.drawEllipse(r);
    else p.drawRoundedRect(r, corner, corner);
    // Highlight: a soft white spot towards the top left, brighter when lit.
    QRectF spot(r.left() + r.width() * 0.18, r.top() + r.height() * 0.12, r.width() * 0.45, r.height() * 0.32);
    QRadialGradient shine(spot.center(), std::max(spot.width(), spot.height()) * 0.6);
    shine.setColorAt(0.0, QColor(255, 255, 255, lit ? 170 : 60));
    shine.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    if (corner < 0) p.drawEllipse(spot);
    else p.drawRoundedRect(spot, corner * 0.5, corner * 0.5);
}

// The glass of a lamp as Paint_Glass paints it in `r` of widget `w`, on the whole pixels around
// `r` (*at gets their top left). The lamps keep it for their look: the flag panels repaint
// dozens of them a frame, and the raster engine fills a gradient (or any translucent colour) by
// handing pieces of it to a thread pool and waiting for them, which costs far more than copying
// the finished glass; a loaded machine may keep it waiting for long.
QPixmap Glass_Pixmap(const QWidget* w, const QRectF& r, const QColor& base, bool lit, qreal corner, QPoint* at) {
    const qreal ratio = w->devicePixelRatioF();
    const QRect box = r.toAlignedRect();
    *at = box.topLeft();
    QPixmap glass(box.size() * ratio);
    glass.setDevicePixelRatio(ratio);
    glass.fill(Qt::transparent);
    QPainter p(&glass);
    p.setRenderHint(QPainter::Antialiasing);
    Fade_If_Disabled(p, w);
    Paint_Glass(p, r.translated(-box.topLeft()), base, lit, corner);
    return glass;
}

// Digits after the point that show every value of `values` exactly enough.
int Decimals_For(const std::vector<double>& values) {
    for (int d = 0; d < 3; ++d) {
        double scale = std::pow(10.0, d);
        bool ok = true;
        for (double v : values)
            if (std::fabs(v * scale - std::round(v * scale)) > 1e-6 * std::max(1.0, std::fabs(v * scale))) ok = false;
        if (ok) return d;
    }
    return 3;
}

} // namespace

// ---------------------------------------------------------------------------------------------

void Led_Widget::Set(bool lit, const QColor& on, const QColor& off) {
    if (lit == lit_ && on == on_ && off == off_) return;
    lit_ = lit;
    on_ = on;
    off_ = off;
    update(Lamp_Box().toAlignedRect()); // a label inside the box stays as it is
}

QRectF Led_Widget::Lamp_Box() const {
    qreal d = std::max(4, std::min(width(), height()) - 2);
    return QRectF(1, (height() - d) / 2.0, d, d);
}

void Led_Widget::paintEvent(QPaintEvent*) {
    const Glass_Look look{size(), devicePixelRatioF(), isEnabled(), lit_ ? on_ : off_};
    const int k = lit_ ? 1 : 0;
    if (!(look == glass_look_[k])) {
        glass_[k] = Glass_Pixmap(this, Lamp_Box(), look.color, lit_, -1, &glass_at_);
        glass_look_[k] = look;
    }
    QPainter(this).drawPixmap(glass_at_, glass_[k]);
}

void Lamp_Widget::Set(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void Lamp_Widget::paintEvent(QPaintEvent*) {
    const Glass_Look look{size(), devicePixelRatioF(), isEnabled(), color_};
    if (!(look == glass_look_)) {
        QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        bool round = std::abs(width() - height()) <= 2;
        bool lit = color_.value() > 40;
        glass_ = Glass_Pixmap(this, r, color_, lit, round ? -1 : std::min(r.width(), r.height()) * 0.25, &glass_at_);
        glass_look_ = look;
    }
    QPainter(this).drawPixmap(glass_at_, glass_);
}

// ---------------------------------------------------------------------------------------------

void Gauge_Widget::Set(double min, double max, int divisions, const Ui_Color_Ramp& ramp, double value,
                       const QString& label) {
    divisions = std::max(1, divisions);
    const bool same_dial = min == min_ && max == max_ && divisions == divisions_ && ramp == ramp_ &&
                           label == label_;
    const bool same_value = value == value_ || (std::isnan(value) && std::isnan(value_));
    if (same_dial && same_value) return;
    if (same_dial && !dial_.isNull()) {
        // Only the read-out and the needle move: what they covered and what they cover now.
        const QRect before = Reading_Rect();
        value_ = value;
        update(before | Reading_Rect());
        return;
    }
    min_ = min;
    max_ = max;
    divisions_ = divisions;
    ramp_ = ramp;
    value_ = value;
    label_ = label;
    dial_ = QPixmap();
    update();
}

double Gauge_Widget::Needle_Value() const {
    if (std::isnan(value_) || !(max_ > min_)) return min_;
    return std::clamp(value_, min_, max_);
}

QString Gauge_Widget::Readout_Text() const {
    const double span = max_ > min_ ? max_ - min_ : 1.0;
    const int decimals = span >= 100 ? 0 : span >= 10 ? 1 : 2;
    QString text = QString::number(value_, 'f', decimals);
    // A value just below zero that rounds to it reads as zero, not "-0".
    const bool zero = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u'-' || c == u'0' || c == u'.'; });
    if (zero && text.startsWith(u'-')) text.remove(0, 1);
    return text;
}

void Gauge_Widget::paintEvent(QPaintEvent*) {
    if (std::min(width(), height()) < 20) return;
    // The dial and the hub are painted once per look and size; a new value paints only the
    // read-out and the needle between them. Painted faded into clear pixmaps, they compose as
    // they would directly.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    if (dial_.isNull() || dial_.size() != pixels || dial_enabled_ != isEnabled()) {
        const double R = std::min(width(), height()) / 2.0 - 1.0;
        value_font_ = Value_Font(R);
        value_metrics_ = QFontMetricsF(value_font_);
        dial_ = QPixmap(pixels);
        dial_.setDevicePixelRatio(ratio);
        dial_.fill(Qt::transparent);
        QPainter d(&dial_);
        d.setRenderHint(QPainter::Antialiasing);
        d.setRenderHint(QPainter::TextAntialiasing);
        Fade_If_Disabled(d, this);
        Paint_Dial(d);
        // The hub in a pixmap of its own, on whole pixels: its centre may fall between them.
        const double hub_r = R * 0.085 + 1.0; // and the pen's width
        const QPointF c(width() / 2.0, height() / 2.0);
        const QRect box = QRectF(c.x() - hub_r, c.y() - hub_r, 2 * hub_r, 2 * hub_r).toAlignedRect();
        hub_at_ = box.topLeft();
        hub_ = QPixmap(box.size() * ratio);
        hub_.setDevicePixelRatio(ratio);
        hub_.fill(Qt::transparent);
        QPainter h(&hub_);
        h.setRenderHint(QPainter::Antialiasing);
        Fade_If_Disabled(h, this);
        h.translate(-hub_at_);
        Paint_Hub(h);
        dial_enabled_ = isEnabled();
    }
    QPainter p(this);
    p.drawPixmap(0, 0, dial_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    Fade_If_Disabled(p, this);
    Paint_Reading(p);
    p.setOpacity(1.0);
    p.drawPixmap(hub_at_, hub_);
}

void Gauge_Widget::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) dial_ = QPixmap();
    QWidget::changeEvent(e);
}

void Gauge_Widget::Paint_Dial(QPainter& p) const {
    const double side = std::min(width(), height());
    const QPointF c(width() / 2.0, height() / 2.0);
    const double R = side / 2.0 - 1.0; // bezel
    const double F = R * 0.90;         // face
    const double span = max_ > min_ ? max_ - min_ : 1.0;
    // The scale sweeps 240 degrees clockwise from lower left to lower right.
    auto angle_of = [&](double v) { return 210.0 - 240.0 * std::clamp((v - min_) / span, 0.0, 1.0); };
    auto at = [&](double deg, double r) {
        double a = deg * PI / 180.0;
        return QPointF(c.x() + r * std::cos(a), c.y() - r * std::sin(a));
    };
    auto circle = [&](double r) { return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r); };

    // Bezel and face.
    QLinearGradient bezel(circle(R).topLeft(), circle(R).bottomRight());
    bezel.setColorAt(0.0, QColor(235, 235, 235));
    bezel.setColorAt(0.5, QColor(120, 120, 125));
    bezel.setColorAt(1.0, QColor(45, 45, 50));
    p.setPen(Qt::NoPen);
    p.setBrush(bezel);
    p.drawEllipse(circle(R));
    QRadialGradient face(c, F);
    face.setColorAt(0.0, QColor(48, 50, 56));
    face.setColorAt(1.0, QColor(14, 15, 18));
    p.setBrush(face);
    p.drawEllipse(circle(F));

    // Colour bands along the outer edge of the scale.
    const double band_out = F * 0.93, band_in = F * 0.80;
    // `pad` degrees of overlap hide the seams between the pieces of a shaded band.
    auto band = [&](double v0, double v1, const QColor& col, double pad) {
        double a0 = angle_of(v0) + (v0 > min_ ? pad : 0.0), a1 = angle_of(v1) - (v1 < max_ ? pad : 0.0);
        QPainterPath path;
        path.arcMoveTo(circle(band_out), a0);
        path.arcTo(circle(band_out), a0, a1 - a0);
        path.arcTo(circle(band_in), a1, a0 - a1);
        path.closeSubpath();
        p.fillPath(path, col);
    };
    if (!ramp_.points.empty()) {
        std::vector<double> edges{min_};
        for (const auto& pt : ramp_.points)
            if (pt.value > min_ && pt.value < max_) edges.push_back(pt.value);
        edges.push_back(max_);
        for (size_t i = 0; i + 1 < edges.size(); ++i) {
            double v0 = edges[i], v1 = edges[i + 1];
            if (v1 <= v0) continue;
            int pieces = ramp_.interpolate ? std::max(1, static_cast<int>(std::ceil((v1 - v0) / span * 120.0))) : 1;
            for (int k = 0; k < pieces; ++k) {
                double a = v0 + (v1 - v0) * k / pieces, b = v0 + (v1 - v0) * (k + 1) / pieces;
                band(a, b, Rgb(Ui_Color_Ramp_Color_At(ramp_, (a + b) / 2.0)), pieces > 1 ? 0.3 : 0.0);
            }
        }
    }

    // Ticks: a major one per division, minor ones between when there is room.
    const double tick_out = F * 0.93;
    const double deg_per_div = 240.0 / divisions_;
    const int minor = deg_per_div >= 20 ? 5 : deg_per_div >= 10 ? 2 : 1;
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i <= divisions_ * minor; ++i) {
        bool major = i % minor == 0;
        double v = min_ + span * i / (divisions_ * minor);
        double a = angle_of(v);
        p.setPen(QPen(QColor(245, 245, 245), major ? std::max(1.5, R * 0.030) : std::max(1.0, R * 0.013), Qt::SolidLine,
                      Qt::FlatCap));
        p.drawLine(at(a, tick_out), at(a, major ? F * 0.72 : F * 0.83));
    }

    // Numbers. Big scales read in thousands, as a tachometer does.
    std::vector<double> majors;
    for (int i = 0; i <= divisions_; ++i) majors.push_back(min_ + span * i / divisions_);
    double factor = 1.0;
    if (std::max(std::fabs(min_), std::fabs(max_)) >= 2000) {
        bool hundreds = std::all_of(majors.begin(), majors.end(),
                                    [](double v) { return std::fabs(v / 100.0 - std::round(v / 100.0)) < 1e-9; });
        if (hundreds) factor = 1000.0;
    }
    std::vector<double> shown;
    for (double v : majors) shown.push_back(v / factor);
    const int decimals = Decimals_For(shown);
    QFont number_font = font();
    number_font.setPixelSize(std::max(Scaled_Font_Pixels(8), static_cast<int>(R * 0.15)));
    number_font.setBold(true);
    p.setFont(number_font);
    QFontMetricsF fm(number_font);
    double widest = 0;
    for (double v : shown) widest = std::max(widest, fm.horizontalAdvance(QString::number(v, 'f', decimals)));
    const double r_num = F * 0.56;
    const double gap = 2 * PI * r_num * (240.0 / 360.0) / divisions_;
    const int every = std::max(1, static_cast<int>(std::ceil(widest * 1.15 / std::max(1.0, gap))));
    p.setPen(QColor(240, 240, 240));
    for (int i = 0; i <= divisions_; i += every) {
        QString t = QString::number(shown[static_cast<size_t>(i)], 'f', decimals);
        QPointF q = at(angle_of(majors[static_cast<size_t>(i)]), r_num);
        QRectF box(q.x() - widest, q.y() - fm.height() / 2, 2 * widest, fm.height());
        p.drawText(box, Qt::AlignCenter, t);
    }

    // The scale factor above the hub; the value's window and the label in the open bottom of
    // the dial, where the scale leaves room.
    QFont small_font = font();
    small_font.setPixelSize(std::max(Scaled_Font_Pixels(8), static_cast<int>(R * 0.12)));
    p.setFont(small_font);
    p.setPen(QColor(205, 208, 215));
    if (factor != 1.0)
        p.drawText(QRectF(c.x() - F * 0.4, c.y() - F * 0.38, F * 0.8, F * 0.22), Qt::AlignCenter, QStringLiteral("x1000"));

    const QRectF value_box = Value_Box(c, R, F, value_metrics_);

    // The label below the value: one line at the largest size that fits the dial's width there,
    // else two lines split at a space; cut short only when neither fits at 7 pixels (scaled with
    // the panels, as the dial is).
    const int smallest = Scaled_Font_Pixels(7);
    const double label_top = value_box.bottom() + 1;
    auto chord_at = [&](double y) {
        const double m = (y - c.y()) / F;
        return 2 * F * std::sqrt(std::max(0.0, 1 - m * m)) * 0.9;
    };
    QFont label_font = small_font;
    QStringList lines;
    for (int px = small_font.pixelSize(); px >= smallest && lines.isEmpty(); --px) {
        label_font.setPixelSize(px);
        const QFontMetricsF m(label_font);
        const double h = m.height();
        if (m.horizontalAdvance(label_) <= chord_at(label_top + h / 2)) {
            lines = {label_};
            break;
        }
        double best = 1.0;
        for (qsizetype i = label_.indexOf(QLatin1Char(' ')); i > 0; i = label_.indexOf(QLatin1Char(' '), i + 1)) {
            const QString first = label_.left(i).trimmed(), second = label_.mid(i + 1).trimmed();
            const double fill = std::max(m.horizontalAdvance(first) / chord_at(label_top + h / 2),
                                         m.horizontalAdvance(second) / chord_at(label_top + 1.5 * h));
            if (fill <= best) {
                best = fill;
                lines = {first, second};
            }
        }
    }
    if (lines.isEmpty()) {
        label_font.setPixelSize(smallest);
        const double chord = chord_at(label_top + QFontMetricsF(label_font).height() / 2);
        lines = {QFontMetricsF(label_font).elidedText(label_, Qt::ElideRight, chord)};
    }
    label_lines_ = lines;
    p.setFont(label_font);
    p.setPen(QColor(205, 208, 215));
    const double line_height = QFontMetricsF(label_font).height();
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const double top = label_top + static_cast<double>(k) * line_height;
        const double chord = chord_at(top + line_height / 2);
        p.drawText(QRectF(c.x() - chord / 2, top, chord, line_height), Qt::AlignCenter, lines[k]);
    }
}

QFont Gauge_Widget::Value_Font(double R) const {
    QFont f = font();
    f.setPixelSize(std::max(Scaled_Font_Pixels(9), static_cast<int>(R * 0.17)));
    f.setBold(true);
    return f;
}

QRectF Gauge_Widget::Value_Box(const QPointF& c, double R, double F, const QFontMetricsF& vm) const {
    const double vw =
        std::max(vm.horizontalAdvance(Readout_Text()), vm.horizontalAdvance(QStringLiteral("0000"))) + R * 0.12;
    return QRectF(c.x() - vw / 2, c.y() + F * 0.36, vw, vm.height() + 2);
}

void Gauge_Widget::Paint_Hub(QPainter& p) const {
    const double R = std::min(width(), height()) / 2.0 - 1.0;
    const QPointF c(width() / 2.0, height() / 2.0);
    QRadialGradient hub(c - QPointF(R * 0.03, R * 0.03), R * 0.11);
    hub.setColorAt(0.0, QColor(150, 150, 155));
    hub.setColorAt(1.0, QColor(25, 25, 28));
    p.setBrush(hub);
    p.setPen(QPen(QColor(10, 10, 10), 1));
    const double r = R * 0.085;
    p.drawEllipse(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
}

Gauge_Widget::Reading_Geometry Gauge_Widget::Reading() const {
    const double side = std::min(width(), height());
    const QPointF c(width() / 2.0, height() / 2.0);
    const double R = side / 2.0 - 1.0;
    const double F = R * 0.90;
    const double span = max_ > min_ ? max_ - min_ : 1.0;
    const double a = (210.0 - 240.0 * std::clamp((Needle_Value() - min_) / span, 0.0, 1.0)) * PI / 180.0;
    const QPointF dir(std::cos(a), -std::sin(a)), normal(-dir.y(), dir.x());
    const double base = std::max(2.0, R * 0.045);
    const QPointF tip = c + dir * (F * 0.88), back = c - dir * (R * 0.16);
    Reading_Geometry g;
    g.value_box = Value_Box(c, R, F, value_metrics_);
    g.needle << tip << back + normal * base << back - normal * base;
    g.lit_side << tip << back + normal * base << back;
    g.shadow = QPointF(R * 0.02, R * 0.03);
    return g;
}

QRect Gauge_Widget::Reading_Rect() const {
    const Reading_Geometry g = Reading();
    const QRectF needle = g.needle.boundingRect();
    return (g.value_box | needle | needle.translated(g.shadow)).toAlignedRect().adjusted(-2, -2, 2, 2);
}

// The value's window and the needle, over the dial and under the hub. Everything here is
// filled in opaque colours: the raster engine hands gradient and translucent fills to a thread
// pool and waits for it, which would cost more than the rest of a frame's painting.
void Gauge_Widget::Paint_Reading(QPainter& p) const {
    const Reading_Geometry g = Reading();
    p.setPen(QPen(QColor(90, 90, 95), 1));
    p.setBrush(QColor(5, 5, 8));
    p.drawRoundedRect(g.value_box, 3, 3);
    p.setFont(value_font_);
    p.setPen(QColor(255, 196, 70));
    p.drawText(g.value_box, Qt::AlignCenter, Readout_Text());

    // The needle: its shadow, then its two sides, lit on the left and darker on the right (the
    // darker one whole first, so no seam shows along the middle).
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(8, 8, 10));
    p.drawPolygon(g.needle.translated(g.shadow));
    p.setBrush(QColor(212, 58, 22));
    p.drawPolygon(g.needle);
    p.setBrush(QColor(244, 104, 52));
    p.drawPolygon(g.lit_side);
}

// ---------------------------------------------------------------------------------------------

Switch_Button::Switch_Button(QWidget* parent) : QAbstractButton(parent) { setCheckable(true); }

void Switch_Button::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Fade_If_Disabled(p, this);
    const bool on = isChecked();
    const bool vertical = height() > width();
    QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    qreal thick = vertical ? track.width() : track.height();
    QLinearGradient tg(track.topLeft(), vertical ? track.topRight() : track.bottomLeft());
    QColor base = on ? QColor(46, 160, 67) : QColor(150, 150, 150);
    tg.setColorAt(0.0, base.darker(125));
    tg.setColorAt(1.0, base.lighter(110));
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(tg);
    p.drawRoundedRect(track, thick / 2, thick / 2);

    // The knob sits right (or up) when on.
    qreal k = thick - 4;
    QRectF knob = vertical ? QRectF(track.left() + 2, on ? track.top() + 2 : track.bottom() - 2 - k, k, k)
                           : QRectF(on ? track.right() - 2 - k : track.left() + 2, track.top() + 2, k, k);
    QRadialGradient kg(knob.center() - QPointF(k * 0.15, k * 0.15), k * 0.7);
    kg.setColorAt(0.0, QColor(255, 255, 255));
    kg.setColorAt(1.0, QColor(200, 200, 200));
    p.setBrush(kg);
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.drawEllipse(knob);

    // ON / OFF in the free half of the track.
    QRectF free_part = vertical ? (on ? QRectF(track.left(), knob.bottom(), track.width(), track.bottom() - knob.bottom())
                                      : QRectF(track.left(), track.top(), track.width(), knob.top() - track.top()))
                                : (on ? QRectF(track.left(), track.top(), knob.left() - track.left(), track.height())
                                      : QRectF(knob.right(), track.top(), track.right() - knob.right(), track.height()));
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(std::max(Scaled_Font_Pixels(7), static_cast<int>(std::min(thick * 0.45, 12.0 * Panel_Scale()))));
    p.setFont(f);
    p.setPen(on ? QColor(255, 255, 255) : QColor(40, 40, 40));
    p.drawText(free_part, Qt::AlignCenter, on ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

// ---------------------------------------------------------------------------------------------

namespace {

void Paint_Pixmap(QPainter& p, const QRect& box, const QPixmap& pm) {
    if (pm.isNull() || box.isEmpty()) return;
    QSize s = pm.size().scaled(box.size(), Qt::KeepAspectRatio);
    QRect target(box.left() + (box.width() - s.width()) / 2, box.top() + (box.height() - s.height()) / 2, s.width(),
                 s.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(target, pm);
}

std::unordered_map<std::string, QPixmap>& Pixmaps() {
    static std::unordered_map<std::string, QPixmap> cache;
    return cache;
}

} // namespace

QPixmap Cached_Pixmap(const std::string& model_path) {
    if (model_path.empty()) return {};
    std::string path = Resource_Path(model_path);
    auto& cache = Pixmaps();
    auto it = cache.find(path);
    if (it == cache.end()) it = cache.emplace(path, QPixmap(QString::fromStdString(path))).first;
    return it->second;
}

void Clear_Pixmap_Cache() { Pixmaps().clear(); }

void Picture_Widget::Set(const QPixmap& pixmap) {
    if (pixmap.cacheKey() == pixmap_.cacheKey()) return;
    pixmap_ = pixmap;
    update();
}

void Picture_Widget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Fade_If_Disabled(p, this);
    Paint_Pixmap(p, rect(), pixmap_);
}

Picture_Button::Picture_Button(QWidget* parent) : QAbstractButton(parent) {}

void Picture_Button::Set(const QPixmap& pixmap) {
    if (pixmap.cacheKey() == pixmap_.cacheKey()) return;
    pixmap_ = pixmap;
    update();
}

void Picture_Button::paintEvent(QPaintEvent*) {
    if (pixmap_.isNull()) {
        // No image: an ordinary button face with the caption.
        QStylePainter sp(this);
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.text = text();
        if (isDown()) opt.state |= QStyle::State_Sunken;
        sp.drawControl(QStyle::CE_PushButton, opt);
        return;
    }
    QPainter p(this);
    Fade_If_Disabled(p, this);
    QRect box = rect();
    if (isDown()) box.translate(1, 1);
    Paint_Pixmap(p, box, pixmap_);
    if (isDown()) p.fillRect(rect(), QColor(0, 0, 0, 50));
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// ---------------------------------------------------------------------------------------------

void Line_Widget::Set(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void Line_Widget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Fade_If_Disabled(p, this);
    const bool horizontal = width() >= height();
    const int thin = horizontal ? height() : width();
    if (thin <= 4) {
        p.fillRect(rect(), color_);
        return;
    }
    p.setPen(QPen(color_, 1));
    if (horizontal) p.drawLine(0, height() / 2, width(), height() / 2);
    else p.drawLine(width() / 2, 0, width() / 2, height());
}
