// The deck panel's twelve buttons, 48 x 40 pixels: a rounded key with a
// transport symbol. Inactive keys are light grey with a grey symbol; the active
// key (the deck's current state) is dark with a lit symbol, coloured by what
// the button does: amber for the backward moves, green for the forward ones,
// cyan for pause and red for stop.
#include "images.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>
#include <stdexcept>

namespace zam_images {

namespace {

constexpr double TOP = 11.0;    // the symbols span rows 11 to 29
constexpr double BOTTOM = 29.0;
constexpr double MIDDLE = 20.0;

const QColor PANEL_GREY{0xD4, 0xD0, 0xC8};

void Bar(QPainterPath& path, double x, double width = 4.0) {
    path.addRect(QRectF(x, TOP, width, BOTTOM - TOP));
}

// A solid triangle pointing left, its tip at x and its base w further right.
void Triangle(QPainterPath& path, double tip, double w) {
    QPolygonF triangle;
    triangle << QPointF(tip, MIDDLE) << QPointF(tip + w, TOP) << QPointF(tip + w, BOTTOM) << QPointF(tip, MIDDLE);
    path.addPolygon(triangle);
    path.closeSubpath();
}

// An open chevron "<", its point at x and its arms w further right.
void Chevron(QPainterPath& path, double tip, double w) {
    QPainterPath line;
    line.moveTo(tip + w, TOP + 1.5);
    line.lineTo(tip, MIDDLE);
    line.lineTo(tip + w, BOTTOM - 1.5);
    QPainterPathStroker stroker;
    stroker.setWidth(4.2);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    path.addPath(stroker.createStroke(line));
}

// The symbol of a button, drawn pointing left for the backward buttons; the
// forward buttons are their mirror images.
QPainterPath Symbol(const QString& name, bool& mirrored) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    mirrored = false;
    auto is = [&](const char* left, const char* right) {
        if (name == QLatin1String(right)) mirrored = true;
        return name == QLatin1String(left) || name == QLatin1String(right);
    };
    if (is("Slew_To_Begin", "Slew_To_End")) { // |<<
        Bar(path, 0.0);
        Triangle(path, 4.0, 11.0);
        Triangle(path, 15.0, 11.0);
    } else if (is("Rewind", "Fast_Forward")) { // <<
        Triangle(path, 0.0, 12.0);
        Triangle(path, 12.0, 12.0);
    } else if (is("Review", "Cue")) { // <
        Chevron(path, 0.0, 10.0);
    } else if (is("Reverse", "Forward")) { // solid triangle
        Triangle(path, 0.0, 15.0);
    } else if (is("Decrement_1_Frame", "Increment_1_Frame")) { // |< with a single triangle
        Bar(path, 0.0);
        Triangle(path, 6.0, 12.0);
    } else if (name == QLatin1String("Stop")) {
        path.addRect(QRectF(0.0, 12.0, 16.0, 16.0));
    } else if (name == QLatin1String("Pause")) {
        Bar(path, 0.0, 5.5);
        Bar(path, 10.0, 5.5);
    } else {
        throw std::invalid_argument("no deck button named " + name.toStdString());
    }
    if (mirrored) path = QTransform(-1, 0, 0, 1, 0, 0).map(path);
    // Centre the symbol on the key, on whole pixels so that bars stay sharp.
    const QRectF box = path.boundingRect();
    const double dx = std::round(DECK_BUTTON_WIDTH / 2.0 - box.center().x());
    path.translate(dx, 0.0);
    return path;
}

QColor Lit_Colour(const QString& name) {
    static const char* const backward[] = {"Slew_To_Begin", "Rewind", "Review", "Reverse", "Decrement_1_Frame"};
    for (const char* b : backward)
        if (name == QLatin1String(b)) return QColor(0xFF, 0xB2, 0x2E);
    if (name == QLatin1String("Pause")) return QColor(0x4F, 0xD8, 0xFF);
    if (name == QLatin1String("Stop")) return QColor(0xFF, 0x4A, 0x4A);
    return QColor(0x4C, 0xFF, 0x5A);
}

} // namespace

QImage Deck_Button(const QString& name, bool active) {
    bool mirrored = false;
    const QPainterPath symbol = Symbol(name, mirrored);

    QImage image(DECK_BUTTON_WIDTH, DECK_BUTTON_HEIGHT, QImage::Format_RGB32);
    image.fill(PANEL_GREY);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);

    const QRectF key(1.5, 1.5, DECK_BUTTON_WIDTH - 3.0, DECK_BUTTON_HEIGHT - 3.0);
    QLinearGradient face(0, 2, 0, DECK_BUTTON_HEIGHT - 2);
    if (active) {
        const QColor lit = Lit_Colour(name);
        face.setColorAt(0.0, QColor(0x34, 0x38, 0x3F));
        face.setColorAt(1.0, QColor(0x12, 0x14, 0x18));
        p.setPen(QPen(lit, 2.0));
        p.setBrush(face);
        p.drawRoundedRect(key.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        // A soft glow around the symbol, then the symbol itself.
        QPainterPathStroker glow;
        glow.setWidth(3.0);
        glow.setJoinStyle(Qt::RoundJoin);
        QColor halo = lit;
        halo.setAlpha(60);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawPath(glow.createStroke(symbol).united(symbol));
        p.setBrush(lit);
        p.drawPath(symbol);
    } else {
        face.setColorAt(0.0, QColor(0xEE, 0xEE, 0xEE));
        face.setColorAt(1.0, QColor(0xC6, 0xC6, 0xC6));
        p.setPen(QPen(QColor(0x86, 0x86, 0x86), 1.0));
        p.setBrush(face);
        p.drawRoundedRect(key, 6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x6A, 0x6A, 0x6A));
        p.drawPath(symbol);
    }
    p.end();
    return image;
}

} // namespace zam_images
