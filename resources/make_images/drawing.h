// Drawing helpers for the reference cards: a card canvas with a title band,
// word-wrapped text, tables and line charts, all in fixed pixel sizes so that
// the output depends on nothing but the fonts installed.
#ifndef ZAM_MAKE_IMAGES_DRAWING_H
#define ZAM_MAKE_IMAGES_DRAWING_H

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zam_images {

constexpr int CARD_WIDTH = 900;
constexpr int CARD_HEIGHT = 640;
constexpr int CARD_COUNT = 13;
constexpr int MARGIN = 16;
constexpr int BODY_TOP = 52;     // first pixel row below the title band
constexpr int BODY_BOTTOM = 622; // last pixel row above the footer

// The card colours.
namespace colour {
inline const QColor TITLE_BAND{0x1F, 0x3A, 0x5F};
inline const QColor ACCENT{0x2F, 0x6D, 0xB5};
inline const QColor TEXT{0x14, 0x14, 0x14};
inline const QColor MUTED{0x5A, 0x62, 0x6C};
inline const QColor HEADER{0xDC, 0xE6, 0xF2};
inline const QColor STRIPE{0xF3, 0xF6, 0xFA};
inline const QColor GRID{0xB4, 0xBD, 0xC8};
inline const QColor FAINT_GRID{0xE2, 0xE7, 0xED};
inline const QColor NOTE_BOX{0xFF, 0xF6, 0xD9};
inline const QColor WARN_BOX{0xFD, 0xE2, 0xDE};
inline const QColor RED{0xD0, 0x21, 0x21};
inline const QColor GREEN{0x1E, 0x9E, 0x3A};
inline const QColor BLUE{0x1F, 0x5F, 0xC8};
inline const QColor ORANGE{0xE0, 0x7A, 0x10};
inline const QColor PURPLE{0x8A, 0x3F, 0xB8};
} // namespace colour

enum class Face { SANS, CONDENSED, MONO };

QFont Font(int pixels, bool bold = false, Face face = Face::SANS);

struct Column {
    QString header;
    int width = 100;
    Qt::Alignment align = Qt::AlignLeft;
    bool bold = false;  // cells of this column in bold
    bool mono = false;  // cells of this column in the fixed-pitch face
};

struct Table {
    std::vector<Column> columns;
    std::vector<std::vector<QString>> rows;
    int font_px = 13;
    Face face = Face::SANS;
    int padding = 4;
    int min_row_height = 0;
    // Optional background of one cell (return an invalid colour for the default).
    std::function<QColor(int row, int column)> cell_background;
};

// A linear axis, or a logarithmic one (base 10) when log is set.
struct Axis {
    double min = 0.0;
    double max = 1.0;
    double step = 0.1; // tick spacing; for a log axis the ticks are at 1, 2, 5 x 10^n
    QString label;
    bool log = false;
    int decimals = 0;
    bool grid = true;
};

struct Series {
    std::vector<QPointF> points;
    QColor colour = colour::BLUE;
    double width = 2.0;
    Qt::PenStyle style = Qt::SolidLine;
    bool line = true;
    bool markers = false;
    bool right_axis = false;
    QString legend;
};

struct Band {
    bool vertical = true; // a band of x values; otherwise of y values
    double from = 0.0;
    double to = 0.0;
    QColor colour;
    QString label;
    Qt::Alignment label_align = Qt::AlignLeft; // where a band of y values puts its label
};

struct Ref_Line {
    bool vertical = true;
    double at = 0.0;
    QColor colour = colour::MUTED;
    QString label;
    Qt::PenStyle style = Qt::DashLine;
};

struct Note {
    QPointF at;          // data coordinates
    QString text;
    QColor colour = colour::TEXT;
    QPointF offset{6, -6}; // pixels from the point to the text's bottom left
    bool right_axis = false;
    bool dot = true;
};

struct Chart {
    QRect frame;  // the whole chart, labels included
    QString title;
    Axis x;
    Axis y;
    std::optional<Axis> y_right;
    std::optional<Axis> x_top; // a second scale of the same x positions
    std::vector<Band> bands;
    std::vector<Ref_Line> lines;
    std::vector<Series> series;
    std::vector<Note> notes;
    bool legend = true;
    Qt::Alignment legend_corner = Qt::AlignTop | Qt::AlignRight;
};

class Card {
public:
    Card(int number, const QString& title);

    QPainter& painter() { return painter_; }
    // Finishes the painting and hands out the image.
    QImage finish();

    // Word-wrapped text in a box of the given width; returns the height used.
    int text(int x, int y, int width, const QString& text, int px = 13, bool bold = false,
             const QColor& c = colour::TEXT, Face face = Face::SANS, Qt::Alignment align = Qt::AlignLeft);
    // A heading in the accent colour with a rule under it; returns the height used.
    int heading(int x, int y, int width, const QString& text);
    // Lines of text, each beginning with a bullet; returns the height used.
    int bullets(int x, int y, int width, const std::vector<QString>& items, int px = 13);
    // A tinted box holding word-wrapped text; returns the height used.
    int note_box(int x, int y, int width, const QString& text, const QColor& fill = colour::NOTE_BOX,
                 int px = 13, bool bold_first_line = false);
    // A table; returns its height.
    int table(int x, int y, const Table& table);
    // The height a table will take.
    int table_height(const Table& table);
    void chart(const Chart& chart);

private:
    QImage image_;
    QPainter painter_;
};

// The height a word-wrapped text takes in a box of the given width.
int Text_Height(const QString& text, int width, int px, bool bold = false, Face face = Face::SANS);

} // namespace zam_images

#endif
