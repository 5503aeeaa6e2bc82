/*
 * Renders the reference cards as images with QPainter. The Card constructor opens its painter on a
 * white RGB32 image and draws the title band and footer. After that, text, heading, bullets,
 * note_box, table and chart draw into the same image, and finish() ends the painter and hands the
 * image back, so it must come last. The layout methods return the height they used, so a caller
 * can stack blocks down the card by adding each result to y. Text is measured with the same fonts
 * and wrap flags it is drawn with, so each measured box fits its drawn text, and chart values
 * reach the plot through Fraction.
 */
#include "drawing.h"

#include <QFontMetrics>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zam_images {

// Any face other than MONO or CONDENSED gets plain DejaVu Sans. Sizes are in pixels, so layout
// does not depend on screen resolution.
QFont Font(int pixels, bool bold, Face face) {
    QFont font(face == Face::MONO        ? QStringLiteral("DejaVu Sans Mono")
               : face == Face::CONDENSED ? QStringLiteral("DejaVu Sans Condensed")
                                         : QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setKerning(true);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// The 10000-pixel-tall box is effectively unbounded, so the result is the full word-wrapped height
// at this width. Callers pass the same font arguments they draw with, or text would overflow or
// leave gaps.
int Text_Height(const QString& text, int width, int px, bool bold, Face face) {
    const QFontMetrics metrics(Font(px, bold, face));
    return metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text).height();
}

// painter_ stays active on image_ from here until finish(), and every drawing method relies on
// that.
Card::Card(int number, const QString& title)
    : image_(CARD_WIDTH, CARD_HEIGHT, QImage::Format_RGB32), painter_() {
    image_.fill(Qt::white);
    painter_.begin(&image_);
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);

    // The title may use the full width minus the margins and 130 pixels. Those 130 pixels at the
    // right hold the right-aligned "Card n of m" label.
    painter_.fillRect(QRect(0, 0, CARD_WIDTH, 40), colour::TITLE_BAND);
    painter_.setPen(Qt::white);
    painter_.setFont(Font(21, true));
    painter_.drawText(QRect(MARGIN, 0, CARD_WIDTH - 2 * MARGIN - 130, 40), Qt::AlignVCenter | Qt::AlignLeft, title);
    painter_.setFont(Font(13));
    painter_.drawText(QRect(CARD_WIDTH - MARGIN - 130, 0, 130, 40), Qt::AlignVCenter | Qt::AlignRight,
                      QStringLiteral("Card %1 of %2").arg(number).arg(CARD_COUNT));

    painter_.setPen(QPen(colour::GRID, 1));
    // The line sits on a half-pixel y so the 1-pixel pen fills exactly one pixel row instead of
    // blurring over two.
    painter_.drawLine(QPointF(MARGIN, CARD_HEIGHT - 16.5), QPointF(CARD_WIDTH - MARGIN, CARD_HEIGHT - 16.5));
    painter_.setPen(colour::MUTED);
    painter_.setFont(Font(10));
    // The footer is one 14-pixel strip drawn twice, once left-aligned with the caption and once
    // right-aligned with the file name.
    painter_.drawText(QRect(MARGIN, CARD_HEIGHT - 15, CARD_WIDTH - 2 * MARGIN, 14), Qt::AlignVCenter | Qt::AlignLeft,
                      QStringLiteral("Zanth GT ALDL Monitor - Reference Cards"));
    painter_.drawText(QRect(MARGIN, CARD_HEIGHT - 15, CARD_WIDTH - 2 * MARGIN, 14), Qt::AlignVCenter | Qt::AlignRight,
                      QStringLiteral("Zanth_ALDL_Monitor_Reference_Card_%1.bmp").arg(number));
}

QImage Card::finish() {
    painter_.end();
    return image_;
}

// The text is measured first, so the box is exactly as tall as the wrapped text. The caller's
// horizontal alignment is combined with top alignment. The height is returned so the caller can
// move down by it.
int Card::text(int x, int y, int width, const QString& text, int px, bool bold, const QColor& c, Face face,
               Qt::Alignment align) {
    const int height = Text_Height(text, width, px, bold, face);
    painter_.setFont(Font(px, bold, face));
    painter_.setPen(c);
    painter_.drawText(QRect(x, y, width, height), int(align) | Qt::AlignTop | Qt::TextWordWrap, text);
    return height;
}

// The 1-pixel accent rule runs 1.5 pixels below the text. The returned height adds 5 pixels, so
// the next block starts clear of the rule.
int Card::heading(int x, int y, int width, const QString& text) {
    const int height = this->text(x, y, width, text, 15, true, colour::ACCENT);
    painter_.setPen(QPen(colour::ACCENT, 1));
    painter_.drawLine(QPointF(x, y + height + 1.5), QPointF(x + width, y + height + 1.5));
    return height + 5;
}

// Each dot's diameter is 0.36 of the font size, centred 0.62 of it below the item's top, near the
// middle of the first line. At px 13 that is a 4.68-pixel dot 8.06 pixels down. Text is indented
// 13 pixels and items are 3 pixels apart. The total includes the last gap, and an empty list
// returns 0.
int Card::bullets(int x, int y, int width, const std::vector<QString>& items, int px) {
    int top = y;
    for (const QString& item : items) {
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(colour::ACCENT);
        const double dot = px * 0.36;
        painter_.drawEllipse(QPointF(x + 4, top + px * 0.62), dot / 2, dot / 2);
        top += text(x + 13, top, width - 13, item, px) + 3;
    }
    return top - y;
}

// With bold_first_line, the text splits at its first newline into a bold line and a regular
// remainder. Without a newline, all of it is bold. The height, 7 pixels of padding + bold part +
// remainder + 7 pixels, is worked out before drawing, so the box goes down first and the text
// lands on it. Empty text gives a 14-pixel box.
int Card::note_box(int x, int y, int width, const QString& text, const QColor& fill, int px, bool bold_first_line) {
    const int pad = 7;
    QString first;
    QString rest = text;
    if (bold_first_line) {
        const int cut = text.indexOf(QLatin1Char('\n'));
        first = cut < 0 ? text : text.left(cut);
        rest = cut < 0 ? QString() : text.mid(cut + 1);
    }
    int height = pad;
    const int first_height = first.isEmpty() ? 0 : Text_Height(first, width - 2 * pad, px, true);
    height += first_height;
    const int rest_height = rest.isEmpty() ? 0 : Text_Height(rest, width - 2 * pad, px);
    height += rest_height + pad;
    painter_.setPen(QPen(fill.darker(125), 1));
    painter_.setBrush(fill);
    // Insetting by half a pixel keeps the 1-pixel border crisp and inside the returned height.
    painter_.drawRoundedRect(QRectF(x + 0.5, y + 0.5, width - 1, height - 1), 4, 4);
    int top = y + pad;
    // The remainder starts directly under the bold line, with no extra gap, matching the measured
    // height.
    if (!first.isEmpty()) top += this->text(x + pad, top, width - 2 * pad, first, px, true);
    if (!rest.isEmpty()) this->text(x + pad, top, width - 2 * pad, rest, px);
    return height;
}

namespace {

// heights holds one entry per table row, in row order. header is the height of the header band.
struct Row_Layout {
    std::vector<int> heights;
    int header = 0;
};

// The header band is as tall as the tallest bold column header plus padding. Each row is at least
// min_row_height, otherwise as tall as its tallest cell. Cells past the last column are ignored.
// Mono columns are measured in the mono face because table() draws them that way.
Row_Layout Layout(const Table& table) {
    Row_Layout layout;
    const int pad = table.padding;
    for (const Column& column : table.columns)
        layout.header = std::max(layout.header, Text_Height(column.header, column.width - 2 * pad, table.font_px, true,
                                                            table.face) + 2 * pad);
    for (const auto& row : table.rows) {
        int height = table.min_row_height;
        for (std::size_t c = 0; c < table.columns.size() && c < row.size(); ++c) {
            const Column& column = table.columns[c];
            const Face face = column.mono ? Face::MONO : table.face;
            height = std::max(height, Text_Height(row[c], column.width - 2 * pad, table.font_px, column.bold, face) +
                                          2 * pad);
        }
        layout.heights.push_back(height);
    }
    return layout;
}

} // namespace

// This gives the same total that table() returns, so a caller can reserve the space before
// drawing.
int Card::table_height(const Table& table) {
    const Row_Layout layout = Layout(table);
    int height = layout.header;
    for (int h : layout.heights) height += h;
    return height;
}

// The table is as wide as its columns added together. Header text is bold and vertically centred
// inside the padding.
int Card::table(int x, int y, const Table& table) {
    const Row_Layout layout = Layout(table);
    const int pad = table.padding;
    int width = 0;
    for (const Column& column : table.columns) width += column.width;

    // Header.
    painter_.setPen(Qt::NoPen);
    painter_.fillRect(QRect(x, y, width, layout.header), colour::HEADER);
    int left = x;
    for (const Column& column : table.columns) {
        painter_.setFont(Font(table.font_px, true, table.face));
        painter_.setPen(colour::TEXT);
        painter_.drawText(QRect(left + pad, y + pad, column.width - 2 * pad, layout.header - 2 * pad),
                          int(column.align) | Qt::AlignVCenter | Qt::TextWordWrap, column.header);
        left += column.width;
    }

    // Rows.
    int top = y + layout.header;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const int height = layout.heights[r];
        // Every second row, starting with the second, gets the stripe, so row 0 stays plain.
        if (r % 2 == 1) painter_.fillRect(QRect(x, top, width, height), colour::STRIPE);
        left = x;
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            const Column& column = table.columns[c];
            // The callback may leave cells alone by returning an invalid QColor. It runs after the
            // stripe, so its colour covers it.
            if (table.cell_background) {
                const QColor fill = table.cell_background(int(r), int(c));
                if (fill.isValid()) painter_.fillRect(QRect(left, top, column.width, height), fill);
            }
            // A row with fewer cells than columns leaves the rest blank. Those cells still get
            // backgrounds, and left still advances past them.
            if (c < table.rows[r].size()) {
                painter_.setFont(Font(table.font_px, column.bold, column.mono ? Face::MONO : table.face));
                painter_.setPen(colour::TEXT);
                painter_.drawText(QRect(left + pad, top + pad, column.width - 2 * pad, height - 2 * pad),
                                  int(column.align) | Qt::AlignVCenter | Qt::TextWordWrap, table.rows[r][c]);
            }
            left += column.width;
        }
        top += height;
    }

    // Rules: a frame, a line under the header, thin lines between rows and columns.
    painter_.setBrush(Qt::NoBrush);
    painter_.setPen(QPen(colour::GRID, 1));
    int line = y + layout.header;
    // Separators go between rows only. The last row's bottom edge belongs to the frame.
    for (std::size_t r = 0; r + 1 < table.rows.size(); ++r) {
        line += layout.heights[r];
        painter_.drawLine(QPointF(x, line + 0.5), QPointF(x + width, line + 0.5));
    }
    left = x;
    for (std::size_t c = 0; c + 1 < table.columns.size(); ++c) {
        left += table.columns[c].width;
        // Column lines run from the table top through the header to the bottom of the last row.
        painter_.drawLine(QPointF(left + 0.5, y), QPointF(left + 0.5, top));
    }
    // The accent header rule and the frame come after the thin lines so they cover where they
    // overlap.
    painter_.setPen(QPen(colour::ACCENT, 1));
    painter_.drawLine(QPointF(x, y + layout.header + 0.5), QPointF(x + width, y + layout.header + 0.5));
    painter_.setPen(QPen(colour::GRID.darker(120), 1));
    painter_.drawRect(QRectF(x + 0.5, y + 0.5, width - 1, top - y - 1));
    return top - y;
}

namespace {

// Tick positions of an axis.
std::vector<double> Ticks(const Axis& axis) {
    // Log axes get ticks at 1, 2 and 5 times each power of ten from the one at or below min. A
    // 0.01% tolerance keeps the end values. With min 20 and max 5000 this gives 20, 50, 100, 200,
    // 500, 1000, 2000 and 5000. axis.min must be positive here.
    std::vector<double> ticks;
    if (axis.log) {
        for (double decade = std::pow(10.0, std::floor(std::log10(axis.min))); decade <= axis.max * 1.0001;
             decade *= 10.0)
            for (double m : {1.0, 2.0, 5.0}) {
                const double v = m * decade;
                if (v >= axis.min * 0.9999 && v <= axis.max * 1.0001) ticks.push_back(v);
            }
        return ticks;
    }
    // The first tick is the first multiple of step at or above min. The 1e-9 slack stops a min
    // that is exactly a multiple from being pushed up a step. With min -1, max 1 and step 0.5 the
    // ticks are -1, -0.5, 0, 0.5 and 1. Near-zero sums snap to 0 so no label reads "-0". step must
    // be greater than zero.
    const double first = std::ceil(axis.min / axis.step - 1e-9) * axis.step;
    for (double v = first; v <= axis.max + axis.step * 1e-6; v += axis.step) ticks.push_back(std::abs(v) < 1e-12 ? 0 : v);
    return ticks;
}

QString Tick_Text(const Axis& axis, double v) {
    if (axis.log) {
        // Log labels keep three significant digits and show thousands with "k": 500 gives "500",
        // 1500 gives "1.5k".
        if (v >= 1000.0) return QString::number(v / 1000.0, 'g', 3) + QStringLiteral("k");
        return QString::number(v, 'g', 3);
    }
    return QString::number(v, 'f', axis.decimals);
}

// Position of a value along an axis, from 0 at its min to 1 at its max.
double Fraction(const Axis& axis, double v) {
    // On a log axis from 10 to 1000, the value 100 maps to 0.5. Values outside the range give
    // fractions below 0 or above 1, which the clip rectangles cut off.
    if (axis.log) return (std::log10(v) - std::log10(axis.min)) / (std::log10(axis.max) - std::log10(axis.min));
    return (v - axis.min) / (axis.max - axis.min);
}

} // namespace

void Card::chart(const Chart& c) {
    QPainter& p = painter_;
    // The plot is the frame minus a 20-pixel title row if there is a title, 34 pixels for a top
    // axis, a 6-pixel gap, 40 pixels below, 58 on the left, and 58 or 14 on the right. A 600 by
    // 300 frame with none of the extras gives a 528 by 254 plot.
    const int title_h = c.title.isEmpty() ? 0 : 20;
    const int top_axis_h = c.x_top ? 34 : 0;
    const int left_w = 58;
    const int right_w = c.y_right ? 58 : 14;
    const int bottom_h = 40;
    const QRectF plot(c.frame.left() + left_w, c.frame.top() + title_h + top_axis_h + 6,
                      c.frame.width() - left_w - right_w, c.frame.height() - title_h - top_axis_h - 6 - bottom_h);

    auto px = [&](double x) { return plot.left() + Fraction(c.x, x) * plot.width(); };
    // y grows downward on screen, so values are measured up from the plot bottom.
    auto py = [&](const Axis& axis, double y) { return plot.bottom() - Fraction(axis, y) * plot.height(); };
    auto point = [&](const QPointF& v, bool right) {
        // A point uses the right axis only if it asks for it and the chart has one. Otherwise it
        // falls back to the left axis.
        return QPointF(px(v.x()), py(right && c.y_right ? *c.y_right : c.y, v.y()));
    };

    if (!c.title.isEmpty()) {
        p.setFont(Font(14, true));
        p.setPen(colour::TEXT);
        p.drawText(QRect(c.frame.left(), c.frame.top(), c.frame.width(), title_h), Qt::AlignCenter, c.title);
    }

    // Bands and grid.
    p.save();
    // Bands are clipped so ones reaching past the axis range stay inside the plot. Horizontal
    // bands always use the left y axis. normalized() fixes reversed from/to pairs.
    p.setClipRect(plot);
    for (const Band& band : c.bands) {
        QRectF area = band.vertical ? QRectF(QPointF(px(band.from), plot.top()), QPointF(px(band.to), plot.bottom()))
                                    : QRectF(QPointF(plot.left(), py(c.y, band.to)), QPointF(plot.right(), py(c.y, band.from)));
        p.fillRect(area.normalized(), band.colour);
    }
    p.restore();
    p.setPen(QPen(colour::FAINT_GRID, 1));
    if (c.x.grid)
        for (double t : Ticks(c.x)) p.drawLine(QPointF(std::round(px(t)) + 0.5, plot.top()), QPointF(std::round(px(t)) + 0.5, plot.bottom()));
    if (c.y.grid)
        for (double t : Ticks(c.y)) p.drawLine(QPointF(plot.left(), std::round(py(c.y, t)) + 0.5), QPointF(plot.right(), std::round(py(c.y, t)) + 0.5));

    // Band labels, on top of the grid.
    p.setFont(Font(11, true));
    for (const Band& band : c.bands) {
        if (band.label.isEmpty()) continue;
        p.setPen(band.colour.darker(220));
        if (band.vertical) {
            // Vertical band labels wrap inside a strip 2 to 40 pixels below the plot top, centred
            // between the band's edges.
            const QRectF area(QPointF(px(band.from), plot.top() + 2), QPointF(px(band.to), plot.top() + 40));
            p.drawText(area.normalized(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, band.label);
        } else {
            const QRectF area(QPointF(plot.left() + 4, py(c.y, band.to)), QPointF(plot.right() - 4, py(c.y, band.from)));
            p.drawText(area.normalized(), int(band.label_align) | Qt::AlignVCenter, band.label);
        }
    }

    // Axes.
    p.setPen(QPen(colour::TEXT, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(std::round(plot.left()) + 0.5, std::round(plot.top()) + 0.5, std::round(plot.width()),
                      std::round(plot.height())));
    p.setFont(Font(11));
    for (double t : Ticks(c.x)) {
        const double x = std::round(px(t)) + 0.5;
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
        // Each x label is centred in a 60-pixel box under its tick. Each y label is right-aligned
        // in a 42-pixel box ending 6 pixels left of the plot.
        p.drawText(QRectF(x - 30, plot.bottom() + 5, 60, 14), Qt::AlignHCenter | Qt::AlignTop, Tick_Text(c.x, t));
    }
    for (double t : Ticks(c.y)) {
        const double y = std::round(py(c.y, t)) + 0.5;
        p.drawLine(QPointF(plot.left() - 4, y), QPointF(plot.left(), y));
        p.drawText(QRectF(plot.left() - 48, y - 7, 42, 14), Qt::AlignRight | Qt::AlignVCenter, Tick_Text(c.y, t));
    }
    if (c.y_right) {
        for (double t : Ticks(*c.y_right)) {
            const double y = std::round(py(*c.y_right, t)) + 0.5;
            p.drawLine(QPointF(plot.right(), y), QPointF(plot.right() + 4, y));
            p.drawText(QRectF(plot.right() + 6, y - 7, 42, 14), Qt::AlignLeft | Qt::AlignVCenter,
                       Tick_Text(*c.y_right, t));
        }
    }
    if (c.x_top) {
        // A second scale for the same positions: value v of the top axis stands where
        // the bottom axis has x.min + (v - top.min) / (top.max - top.min) * (x.max - x.min).
        const Axis& top = *c.x_top;
        for (double t : Ticks(top)) {
            // Ticks are placed across the plot width using the top axis's own min and max. The
            // axis label goes at the top of the 34-pixel band reserved above the plot.
            const double x = std::round(plot.left() + (t - top.min) / (top.max - top.min) * plot.width()) + 0.5;
            p.drawLine(QPointF(x, plot.top() - 4), QPointF(x, plot.top()));
            p.drawText(QRectF(x - 30, plot.top() - 19, 60, 14), Qt::AlignHCenter | Qt::AlignBottom, Tick_Text(top, t));
        }
        p.setFont(Font(12, true));
        p.drawText(QRectF(plot.left(), plot.top() - top_axis_h, plot.width(), 14), Qt::AlignHCenter | Qt::AlignTop,
                   top.label);
    }
    p.setFont(Font(12, true));
    p.drawText(QRectF(plot.left(), plot.bottom() + 21, plot.width(), 16), Qt::AlignHCenter | Qt::AlignTop, c.x.label);
    p.save();
    // Rotating by -90 makes the left label read upward. The text box spans the plot height,
    // centred on the plot's middle. The right label uses +90 and reads downward.
    p.translate(c.frame.left() + 2, plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-plot.height() / 2, 0, plot.height(), 16), Qt::AlignHCenter | Qt::AlignTop, c.y.label);
    p.restore();
    if (c.y_right) {
        p.save();
        p.translate(c.frame.right() - 1, plot.center().y());
        p.rotate(90);
        p.drawText(QRectF(-plot.height() / 2, 0, plot.height(), 16), Qt::AlignHCenter | Qt::AlignTop, c.y_right->label);
        p.restore();
    }

    // Reference lines.
    p.save();
    // The clip reaches 1 pixel past the top, right and bottom edges, so a line exactly at a range
    // end is not cut in half.
    p.setClipRect(plot.adjusted(0, -1, 1, 1));
    for (const Ref_Line& line : c.lines) {
        p.setPen(QPen(line.colour, 1.5, line.style));
        if (line.vertical) {
            const double x = px(line.at);
            p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        } else {
            const double y = py(c.y, line.at);
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
    }
    p.restore();
    p.setFont(Font(11));
    // Labels are drawn outside the clip. A vertical line's label starts 3 pixels right of it near
    // the plot bottom. A horizontal line's label is right-aligned just above the line.
    for (const Ref_Line& line : c.lines) {
        if (line.label.isEmpty()) continue;
        p.setPen(line.colour.darker(130));
        if (line.vertical)
            p.drawText(QRectF(px(line.at) + 3, plot.bottom() - 17, 160, 14), Qt::AlignLeft | Qt::AlignVCenter, line.label);
        else
            p.drawText(QRectF(plot.right() - 203, py(c.y, line.at) - 15, 200, 14), Qt::AlignRight | Qt::AlignVCenter,
                       line.label);
    }

    // Series.
    p.save();
    // The clip is widened by 4 pixels so markers of radius 3.6 on the plot edges are drawn whole.
    p.setClipRect(plot.adjusted(-4, -4, 4, 4));
    for (const Series& s : c.series) {
        // A line needs at least two points. Markers come after it with a white outline, so they
        // sit on top.
        if (s.line && s.points.size() > 1) {
            QPainterPath path;
            path.moveTo(point(s.points.front(), s.right_axis));
            for (std::size_t i = 1; i < s.points.size(); ++i) path.lineTo(point(s.points[i], s.right_axis));
            p.setPen(QPen(s.colour, s.width, s.style, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
        if (s.markers) {
            p.setPen(QPen(Qt::white, 1));
            p.setBrush(s.colour);
            for (const QPointF& v : s.points) p.drawEllipse(point(v, s.right_axis), 3.6, 3.6);
        }
    }
    p.restore();

    // Notes.
    for (const Note& note : c.notes) {
        const QPointF at = point(note.at, note.right_axis);
        if (note.dot) {
            p.setPen(QPen(Qt::white, 1));
            p.setBrush(note.colour);
            p.drawEllipse(at, 4.5, 4.5);
        }
        p.setFont(Font(11, true));
        p.setPen(note.colour);
        const QFontMetrics metrics(p.font());
        int width = 0;
        const QStringList lines = note.text.split(QLatin1Char('\n'));
        for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
        const int height = metrics.height() * int(lines.size());
        QRectF box(at + note.offset - QPointF(0, height), QSizeF(width + 2, height));
        if (note.offset.x() < 0) box.moveRight(at.x() + note.offset.x());
        if (note.offset.y() > 0) box.moveTop(at.y() + note.offset.y());
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop, note.text);
    }

    // Legend.
    if (c.legend) {
        // Only series with legend text are listed. The box is the widest text plus 42 pixels wide:
        // a swatch from 6 to 30, text from 36. It is 8 pixels plus 16 per entry tall.
        std::vector<const Series*> listed;
        for (const Series& s : c.series)
            if (!s.legend.isEmpty()) listed.push_back(&s);
        if (!listed.empty()) {
            p.setFont(Font(11));
            const QFontMetrics metrics(p.font());
            int width = 0;
            for (const Series* s : listed) width = std::max(width, metrics.horizontalAdvance(s->legend));
            const double box_w = width + 42;
            const double box_h = 8 + 16.0 * double(listed.size());
            // AlignLeft and AlignBottom in legend_corner choose the left and bottom corners.
            // Without them the legend goes top right.
            double left = (c.legend_corner & Qt::AlignLeft) ? plot.left() + 8 : plot.right() - box_w - 8;
            double top = (c.legend_corner & Qt::AlignBottom) ? plot.bottom() - box_h - 8 : plot.top() + 8;
            p.setPen(QPen(colour::GRID, 1));
            p.setBrush(QColor(255, 255, 255, 235));
            p.drawRect(QRectF(std::round(left) + 0.5, std::round(top) + 0.5, box_w, box_h));
            double y = top + 4;
            for (const Series* s : listed) {
                if (s->line) {
                    // Swatch lines are at least 2 pixels thick, so thin series stay visible in the
                    // legend.
                    p.setPen(QPen(s->colour, std::max(2.0, s->width), s->style, Qt::FlatCap));
                    p.drawLine(QPointF(left + 6, y + 8), QPointF(left + 30, y + 8));
                }
                if (s->markers) {
                    p.setPen(QPen(Qt::white, 1));
                    p.setBrush(s->colour);
                    p.drawEllipse(QPointF(left + 18, y + 8), 3.6, 3.6);
                }
                p.setPen(colour::TEXT);
                p.drawText(QRectF(left + 36, y, width + 4, 16), Qt::AlignLeft | Qt::AlignVCenter, s->legend);
                y += 16;
            }
        }
    }
}

} // namespace zam_images
