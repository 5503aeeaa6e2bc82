// Controls the view paints itself: LEDs, lamps, gauges, switches, pictures and lines.
// Each holds only what the last sync gave it; the model stays the source of truth.
#pragma once

#include "platform/ui/ui.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPixmap>
#include <QPolygonF>
#include <QWidget>

class QPainter;

// What a lamp's glass as last painted was painted for; a lamp paints it again only when one of
// these changed.
struct Glass_Look {
    QSize size;
    qreal ratio = 0;
    bool enabled = true;
    QColor color;
    bool operator==(const Glass_Look&) const = default;
};

// A round lamp: lit in the on-colour with a soft highlight, dark in the off-colour.
class Led_Widget : public QWidget {
public:
    using QWidget::QWidget;
    void Set(bool lit, const QColor& on, const QColor& off);
    bool Lit() const { return lit_; }
    QColor Shown_Color() const { return lit_ ? on_ : off_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Where the lamp is: a square at the left of the box (the rest is for its label).
    QRectF Lamp_Box() const;

    bool lit_ = false;
    QColor on_, off_;
    // The glass dark and lit, as last painted.
    QPixmap glass_[2];
    Glass_Look glass_look_[2];
    QPoint glass_at_;
};

// A lamp whose colour is its value: a circle when its box is square, else a rounded rectangle.
class Lamp_Widget : public QWidget {
public:
    using QWidget::QWidget;
    void Set(const QColor& color);
    QColor Color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    QPixmap glass_; // as last painted
    Glass_Look glass_look_;
    QPoint glass_at_;
};

// A round instrument dial: colour bands from the ramp along the scale, ticks and numbers by
// divisions, a needle at the value, the label and the value as text.
class Gauge_Widget : public QWidget {
public:
    using QWidget::QWidget;
    void Set(double min, double max, int divisions, const Ui_Color_Ramp& ramp, double value, const QString& label);
    double Value() const { return value_; }
    // Where the needle points: a value off the scale rests it at the scale's nearer end.
    double Needle_Value() const;
    // The digital read-out: the value itself, on the scale or not, with 0, 1 or 2 decimals by
    // the scale's span; a value that rounds to zero reads without a sign.
    QString Readout_Text() const;
    // The label's lines as the dial was last painted: cut short (with an ellipsis) only where
    // it fits in no way at the smallest text size.
    const QStringList& Label_Lines() const { return label_lines_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    // The dial (bezel, face, bands, ticks, numbers, label), the hub the needle turns on, and
    // what moves with the value (its read-out and the needle).
    void Paint_Dial(QPainter& p) const;
    void Paint_Hub(QPainter& p) const;
    void Paint_Reading(QPainter& p) const;
    // Where the read-out and the needle are for the value shown, and the part of the widget
    // they cover (with the needle's shadow and its anti-aliased edge).
    struct Reading_Geometry {
        QRectF value_box;
        QPolygonF needle, lit_side; // the needle whole, and its lit side
        QPointF shadow;             // the shadow's offset from the needle
    };
    Reading_Geometry Reading() const;
    QRect Reading_Rect() const;
    // The value's window below the centre c of a dial of radius R (scale radius F), for its font.
    QRectF Value_Box(const QPointF& c, double R, double F, const QFontMetricsF& value_metrics) const;
    QFont Value_Font(double R) const;

    double min_ = 0, max_ = 100, value_ = 0;
    int divisions_ = 10;
    Ui_Color_Ramp ramp_;
    QString label_;
    // The dial and the hub as last painted, for the widget's size, font and enabled state (null
    // when stale), and the read-out's font and its measures for that size.
    QPixmap dial_, hub_;
    QPoint hub_at_;
    bool dial_enabled_ = true;
    QFont value_font_;
    QFontMetricsF value_metrics_{QFont()};
    mutable QStringList label_lines_;
};

// Buttons whose value the model decides: a click only reports itself (clicked()), the
// checked state changes when the model's value comes back.
class Switch_Button : public QAbstractButton {
public:
    explicit Switch_Button(QWidget* parent);

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override;
};

// An image scaled into the control's box, keeping its proportions.
class Picture_Widget : public QWidget {
public:
    using QWidget::QWidget;
    void Set(const QPixmap& pixmap);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap pixmap_;
};

// A button that shows an image (or its caption when it has none).
class Picture_Button : public QAbstractButton {
public:
    explicit Picture_Button(QWidget* parent);
    void Set(const QPixmap& pixmap);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap pixmap_;
};

// A line decoration: along the longer side of its box, in the given colour.
class Line_Widget : public QWidget {
public:
    using QWidget::QWidget;
    void Set(const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
};

// Loads an image file once; later requests for the same path are answered from memory.
// A missing file gives a null pixmap (and is not retried).
QPixmap Cached_Pixmap(const std::string& model_path);
void Clear_Pixmap_Cache();
