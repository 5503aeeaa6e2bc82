// The widgets of every control kind: made from the model's state, brought up to date from
// its changes, and wired so that what the user does becomes a Ui_User_* call. Signals are
// blocked while a model value is shown, so showing never comes back as user input.
#include "platform/ui_qt/qt_controls.h"

#include "platform/ui_qt/graph_widget.h"
#include "platform/ui_qt/panel_scale.h"
#include "platform/ui_qt/qt_painted.h"
#include "platform/ui_qt/qt_text.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyleOptionGroupBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>
#include <cmath>

using ui_state::Control_State;

namespace {

constexpr uint32_t ALL_CHANGES = ~0u;

// ---------------------------------------------------------------------------------------------
// Widgets whose value the model decides

class Model_Check_Box : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override {}
};

class Model_Toggle_Button : public QPushButton {
public:
    explicit Model_Toggle_Button(QWidget* parent) : QPushButton(parent) { setCheckable(true); }

protected:
    void nextCheckState() override {}
};

// A ring reports the release of the press that opened its list before the list takes the
// mouse, so the model sees press and release around the opening.
class Ring_Combo : public QComboBox {
public:
    Ring_Combo(QWidget* parent, Control_View* v) : QComboBox(parent), v_(v) {}
    void showPopup() override {
        if (v_->press_pending) {
            v_->press_pending = false;
            Ui_User_Mouse_Release(v_->panel, v_->id, MOUSE_LEFT);
        }
        QComboBox::showPopup();
    }

private:
    Control_View* v_;
};

// A text box. One that scrolls sideways takes its scroll range from the lines laid out so far,
// which are the lines shown (a resize lays the text out afresh): it keeps its longest line laid
// out too, so that line's end can be scrolled to wherever the line is.
class Text_Box_Body : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    void Set_Longest_Line(int line) {
        longest_ = line;
        Lay_Out_Longest_Line();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QPlainTextEdit::resizeEvent(event);
        Lay_Out_Longest_Line();
    }

private:
    void Lay_Out_Longest_Line() {
        auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
        if (lineWrapMode() != NoWrap || longest_ < 0 || !layout) return;
        const QSizeF before = layout->documentSize();
        layout->ensureBlockLayout(document()->findBlockByNumber(longest_));
        if (layout->documentSize() != before) emit layout->documentSizeChanged(layout->documentSize());
    }

    int longest_ = -1;
};

// Tables draw their active cell with a frame and keep each cell's own colours.
class Active_Cell_Delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    int row = -1, column = -1;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(p, option, index);
        if (index.row() != row || index.column() != column) return;
        p->save();
        p->setPen(QPen(QColor(0, 70, 200), 2));
        p->setBrush(Qt::NoBrush);
        p->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
        p->restore();
    }
};

// A frame around a group of controls, painted from a picture of itself made once per look and
// size. The controls in it repaint often (gauges and lamps with every frame), and each time
// the part of the frame beneath them is painted again: the style's frame is drawn from scaled
// pieces of a picture, which the raster engine fills through a thread pool and waits for.
class Frame_Box : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = size() * ratio;
        if (look_.isNull() || look_.size() != pixels || option.state != state_ || option.text != text_ ||
            option.palette.cacheKey() != palette_key_ || font() != font_) {
            look_ = QPixmap(pixels);
            look_.setDevicePixelRatio(ratio);
            look_.fill(Qt::transparent);
            QPainter p(&look_);
            p.setFont(font());
            p.setPen(palette().color(foregroundRole()));
            style()->drawComplexControl(QStyle::CC_GroupBox, &option, &p, this);
            state_ = option.state;
            text_ = option.text;
            palette_key_ = option.palette.cacheKey();
            font_ = font();
        }
        QPainter(this).drawPixmap(0, 0, look_);
    }

private:
    QPixmap look_;
    QStyle::State state_;
    QString text_;
    qint64 palette_key_ = 0;
    QFont font_;
};

// A slide shows a slider until the program makes it a progress bar.
class Slide_Body : public QWidget {
public:
    explicit Slide_Body(QWidget* parent) : QWidget(parent), slider(new QSlider(this)), bar(new QProgressBar(this)) {
        bar->setRange(0, 1000);
        bar->setAlignment(Qt::AlignCenter);
        bar->hide();
        slider->setRange(0, 1000);
    }
    QSlider* slider;
    QProgressBar* bar;

protected:
    void resizeEvent(QResizeEvent*) override {
        slider->setGeometry(rect());
        bar->setGeometry(rect());
    }
};


// ---------------------------------------------------------------------------------------------
// User input

void Press(Control_View* v) {
    if (Ui_User_Press_Button(v->panel, v->id) < 0) Restore_Control(*v);
}

void Commit_Number(Control_View* v, QLineEdit* edit) {
    if (!edit->isModified()) return;
    edit->setModified(false);
    bool ok = false;
    double d = edit->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d) || Ui_User_Set_Value(v->panel, v->id, d) < 0) Restore_Control(*v);
}

void Commit_Text(Control_View* v, QLineEdit* edit) {
    if (!edit->isModified()) return;
    edit->setModified(false);
    if (Ui_User_Set_Value(v->panel, v->id, To_Model(edit->text(), v->last).c_str()) < 0)
        Restore_Control(*v);
}

// A field of words in any script holds at most its maximum length in bytes of UTF-8: what was
// just typed or pasted (before the cursor) loses whole characters from its end until the text
// fits, so a character is never cut in two and typing past the limit does nothing.
void Keep_Within_Bytes(Control_View* v, QLineEdit* edit) {
    const int most = v->last.max_length;
    if (!v->last.utf8_text || most <= 0) return;
    QString text = edit->text();
    qsizetype excess = text.toUtf8().size() - most;
    if (excess <= 0) return;
    qsizetype start = edit->cursorPosition(), end = start;
    while (excess > 0 && start > 0) {
        const qsizetype n = start >= 2 && text[start - 1].isLowSurrogate() && text[start - 2].isHighSurrogate() ? 2 : 1;
        excess -= QStringView(text).mid(start - n, n).toUtf8().size();
        start -= n;
    }
    text.remove(start, end - start);
    while (text.toUtf8().size() > most) text.chop(text.size() >= 2 && text.back().isLowSurrogate() ? 2 : 1);
    edit->setText(text);
    edit->setCursorPosition(static_cast<int>(std::min(start, text.size())));
    edit->setModified(true); // setText clears it: the typing is still to be committed
}

void Choose_Index(Control_View* v, int index) {
    if (index < 0 || Ui_User_Set_Index(v->panel, v->id, index) < 0) Restore_Control(*v);
}

// The model's number of a numeric, gauge or slide.
double Number_Of(const Control_State& s) {
    return s.data_type == DATA_TYPE_INT ? static_cast<double>(s.int_value) : s.double_value;
}

void Slide_Moved(Control_View* v, QSlider* slider) {
    const Control_State& s = v->last;
    double span = s.max_value - s.min_value;
    double d = s.min_value + span * slider->value() / 1000.0;
    if (s.data_type == DATA_TYPE_INT) d = std::round(d);
    if (Ui_User_Set_Value(v->panel, v->id, d) < 0) Restore_Control(*v);
}

// ---------------------------------------------------------------------------------------------
// Look

enum class Caption_Place { NONE, ABOVE, ABOVE_CENTERED, RIGHT };

Caption_Place Caption_Of(int kind) {
    switch (kind) {
    case KIND_NUMERIC: case KIND_STRING: case KIND_TEXT_BOX: case KIND_RING: case KIND_LIST_BOX:
    case KIND_TABLE: case KIND_SLIDE:
        return Caption_Place::ABOVE;
    case KIND_LAMP: case KIND_SWITCH:
        return Caption_Place::ABOVE_CENTERED;
    case KIND_LED:
        return Caption_Place::RIGHT;
    default:
        return Caption_Place::NONE;
    }
}

// A label text for a widget that reads '&' as a shortcut mark.
QString Literal_Ampersands(const std::string& text) {
    return From_Model(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The size of a control's texts on the screen: its own when the file gives one, else the
// panel's, scaled with the panel.
int Font_Pixels(const Control_State& s) {
    return Scaled_Font_Pixels(s.font_pixels > 0 ? s.font_pixels : PANEL_FONT_PIXELS);
}

// Fixed-pitch texts (the data box's columns) use one known font that the program depends on
// (Debian package fonts-dejavu-core), not whatever the machine's "monospace" names: that may
// be a font with proportional glyphs, which breaks the columns and overflows the boxes.
constexpr const char* FIXED_PITCH_FAMILY = "DejaVu Sans Mono";

QFont Fixed_Pitch_Request(const QString& family) {
    QFont f(family);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    return f;
}

// The family for fixed-pitch texts, settled once: the program's own font; when it is missing,
// the system's fixed font or any other font that is fixed-pitch, with a warning.
const QString& Fixed_Pitch_Family() {
    static const QString family = [] {
        const QString wanted = QString::fromLatin1(FIXED_PITCH_FAMILY);
        if (QFontInfo(Fixed_Pitch_Request(wanted)).fixedPitch()) return wanted;
        QStringList candidates{QFontDatabase::systemFont(QFontDatabase::FixedFont).family()};
        for (const QString& f : QFontDatabase::families())
            if (QFontDatabase::isFixedPitch(f)) candidates << f;
        for (const QString& f : candidates) {
            QFontInfo info(Fixed_Pitch_Request(f));
            if (info.fixedPitch()) {
                std::fprintf(stderr, "Warning: the font \"%s\" is missing (Debian package fonts-dejavu-core); "
                                     "fixed-pitch texts use \"%s\"\n", FIXED_PITCH_FAMILY, qPrintable(info.family()));
                return f;
            }
        }
        std::fprintf(stderr, "Warning: the font \"%s\" is missing (Debian package fonts-dejavu-core) and no "
                             "fixed-pitch font was found; the data box's columns will not line up\n",
                     FIXED_PITCH_FAMILY);
        return wanted;
    }();
    return family;
}

QFont Font_Of(const Control_State& s, const QWidget* window) {
    QFont f = s.monospace ? Fixed_Pitch_Request(Fixed_Pitch_Family()) : window->font();
    // Fixed-pitch columns of single-byte text need no shaping (no ligatures, no kerning), and
    // shaping them again is most of what the data box costs when a frame rewrites its lines.
    if (s.monospace) f.setStyleStrategy(QFont::PreferNoShaping);
    f.setPixelSize(Font_Pixels(s));
    f.setBold(s.text_bold != 0);
    return f;
}

// A label outside the control: the panel's font at the control's size.
QFont Caption_Font_Of(const Control_State& s, const QWidget* window) {
    QFont f = window->font();
    f.setPixelSize(Font_Pixels(s));
    return f;
}

void Set_Role(QPalette& pal, QPalette::ColorRole role, const QColor& c) {
    // Only the enabled groups: a dimmed control keeps the greyed look.
    pal.setColor(QPalette::Active, role, c);
    pal.setColor(QPalette::Inactive, role, c);
}

void Apply_Colors(Control_View& v, const Control_State& s) {
    QWidget* w = v.body;
    QPalette pal; // unresolved: whatever is not set here comes from the panel window
    QColor text = Rgb(s.text_color);
    Set_Role(pal, QPalette::WindowText, text);
    Set_Role(pal, QPalette::Text, text);
    Set_Role(pal, QPalette::ButtonText, text);
    bool fill = false;
    switch (v.kind) {
    case KIND_NUMERIC: case KIND_STRING: case KIND_TEXT_BOX: case KIND_LIST_BOX: case KIND_TABLE:
        Set_Role(pal, QPalette::Base, Rgb(s.text_bg_color));
        break;
    case KIND_RING:
        Set_Role(pal, QPalette::Base, Rgb(s.text_bg_color));
        Set_Role(pal, QPalette::Button, Rgb(s.text_bg_color));
        break;
    case KIND_COMMAND_BUTTON: case KIND_TOGGLE_BUTTON: case KIND_PICTURE_BUTTON:
        if (s.back_color >= 0) Set_Role(pal, QPalette::Button, Rgb(s.back_color));
        break;
    case KIND_TEXT_MESSAGE:
        // A message is see-through unless it was given a background.
        if (s.back_color >= 0) Set_Role(pal, QPalette::Window, Rgb(s.back_color));
        else if (s.text_bg_color != 0xFFFFFF) Set_Role(pal, QPalette::Window, Rgb(s.text_bg_color));
        fill = s.back_color >= 0 || s.text_bg_color != 0xFFFFFF;
        break;
    default:
        if (s.back_color >= 0) Set_Role(pal, QPalette::Window, Rgb(s.back_color));
        fill = s.back_color >= 0;
    }
    w->setPalette(pal);
    w->setAutoFillBackground(fill);
}

// `r` is the control's rectangle on the screen.
void Place_Caption(Control_View& v, const Control_State& s, const QRect& r) {
    QLabel* cap = v.caption;
    if (!cap) return;
    QString text = From_Model(s.label);
    cap->setText(text);
    cap->setVisible(s.visible && !text.isEmpty());
    cap->setEnabled(!s.dimmed);
    QFontMetrics fm(cap->font());
    int tw = fm.boundingRect(QRect(0, 0, 10000, 1000), 0, text).width() + 4;
    int th = fm.boundingRect(QRect(0, 0, 10000, 1000), 0, text).height();
    switch (Caption_Of(v.kind)) {
    case Caption_Place::ABOVE:
        cap->setGeometry(r.left(), std::max(0, r.top() - th - 1), std::max(tw, r.width()), th);
        break;
    case Caption_Place::ABOVE_CENTERED:
        cap->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        cap->setGeometry(r.left() + (r.width() - std::max(tw, r.width())) / 2, std::max(0, r.top() - th - 1),
                         std::max(tw, r.width()), th);
        break;
    case Caption_Place::RIGHT: {
        int lamp = std::min(r.width(), r.height());
        cap->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        cap->setGeometry(r.left() + lamp + Scaled_Rect(0, 0, 4, 0).width(), r.top() + (r.height() - th) / 2, tw, th);
        break;
    }
    case Caption_Place::NONE:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Per kind

void Show_Number(Control_View& v, const Control_State& s) {
    auto* e = static_cast<QLineEdit*>(v.body);
    e->setReadOnly(s.indicator != 0);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A number the user is still typing stays until Enter or leaving the field.
    if (e->hasFocus() && e->isModified()) return;
    QString text = s.data_type == DATA_TYPE_INT ? QString::number(s.int_value)
                                                : QString::number(s.double_value, 'f', s.precision);
    if (e->text() != text) e->setText(text);
}

void Show_String(Control_View& v, const Control_State& s) {
    auto* e = static_cast<QLineEdit*>(v.body);
    e->setReadOnly(s.indicator != 0);
    // Words in any script are limited in bytes (Keep_Within_Bytes), others in characters.
    e->setMaxLength(s.max_length > 0 && !s.utf8_text ? s.max_length : 32767);
    if (e->hasFocus() && e->isModified()) return;
    QString text = From_Model(s.string_value, s);
    if (e->text() != text) e->setText(text);
}

// The scroll bar counts lines on the screen: a wrapped line of the model may take several.
void Scroll_Text_Box(QPlainTextEdit* t, int first_line) {
    QTextBlock block = t->document()->findBlockByNumber(first_line);
    t->verticalScrollBar()->setValue(block.isValid() ? block.firstLineNumber() : first_line);
}

// The line with the most characters: in fixed-pitch text, the widest.
int Longest_Line(const std::vector<std::string>& lines) {
    auto longest = std::max_element(lines.begin(), lines.end(),
                                    [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    return longest == lines.end() ? -1 : static_cast<int>(longest - lines.begin());
}

void Show_Lines(Control_View& v, const Control_State& s) {
    auto* t = static_cast<Text_Box_Body*>(v.body);
    const auto& old = v.last.lines;
    if (!v.applied || old.size() != s.lines.size() || v.last.file_names != s.file_names ||
        v.last.utf8_text != s.utf8_text) {
        QString all;
        for (size_t i = 0; i < s.lines.size(); ++i) {
            if (i) all += QLatin1Char('\n');
            all += From_Model(s.lines[i], s);
        }
        t->setPlainText(all);
        t->Set_Longest_Line(Longest_Line(s.lines));
        Scroll_Text_Box(t, s.first_visible_line);
        return;
    }
    // Same number of lines: rewrite only the lines that changed, keeping the user's scrolling,
    // in one edit, which the document lays out once (the data box rewrites most of its lines
    // with every frame).
    QTextDocument* doc = t->document();
    QTextCursor edit(doc);
    bool editing = false;
    QTextBlock block = doc->firstBlock();
    for (size_t i = 0; i < s.lines.size() && block.isValid(); ++i, block = block.next()) {
        if (old[i] == s.lines[i]) continue;
        if (!editing) {
            edit.beginEditBlock();
            editing = true;
        }
        edit.setPosition(block.position());
        edit.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        edit.insertText(From_Model(s.lines[i], s));
    }
    if (editing) edit.endEditBlock();
    t->Set_Longest_Line(Longest_Line(s.lines));
    if (s.first_visible_line != v.last.first_visible_line) Scroll_Text_Box(t, s.first_visible_line);
}

bool Same_Labels(const std::vector<ui_state::List_Item>& a, const std::vector<ui_state::List_Item>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.label == y.label;
           });
}

void Show_Ring(Control_View& v, const Control_State& s, uint32_t what) {
    auto* r = static_cast<QComboBox*>(v.body);
    if ((what & ui_state::DIRTY_ITEMS) && !(v.applied && Same_Labels(v.last.items, s.items))) {
        // The press that opens the list may change its items (the program's clean-up of a
        // ring runs on that press): an open list is laid out again for the items it now has,
        // not left with empty rows or cut ones.
        const bool open = r->view()->isVisible();
        if (open) r->hidePopup();
        r->clear();
        for (const auto& item : s.items) r->addItem(From_Model(item.label));
        if (r->currentIndex() != s.index) r->setCurrentIndex(s.index);
        if (open) r->showPopup();
    }
    if (r->currentIndex() != s.index) r->setCurrentIndex(s.index);
}

void Show_List(Control_View& v, const Control_State& s, uint32_t what) {
    auto* l = static_cast<QListWidget*>(v.body);
    if ((what & ui_state::DIRTY_ITEMS) && !(v.applied && Same_Labels(v.last.items, s.items))) {
        l->clear();
        for (const auto& item : s.items) l->addItem(From_Model(item.label));
    }
    if (l->currentRow() != s.index) l->setCurrentRow(s.index);
}

QString Cell_Text(const ui_state::Table_Cell& c) {
    switch (c.type) {
    case DATA_TYPE_INT: return QString::number(c.i);
    case DATA_TYPE_DOUBLE: return QString::number(c.d);
    default: return From_Model(c.s);
    }
}

bool Same_Cell(const ui_state::Table_Cell& a, const ui_state::Table_Cell& b) {
    return a.type == b.type && a.s == b.s && a.i == b.i && a.d == b.d && a.bg_color == b.bg_color &&
           a.text_color == b.text_color && a.bold == b.bold;
}

bool Font_Changed(const Control_View& v, const Control_State& s) {
    return v.applied &&
           (v.last.font_pixels != s.font_pixels || v.last.monospace != s.monospace || v.scale != Panel_Scale());
}

void Show_Table(Control_View& v, const Control_State& s) {
    auto* t = static_cast<QTableWidget*>(v.body);
    // Cells carry their own fonts: a new font size rewrites them all.
    const bool fresh = !v.applied || v.last.rows != s.rows || v.last.columns != s.columns || Font_Changed(v, s);
    if (fresh) {
        t->setRowCount(s.rows);
        t->setColumnCount(s.columns);
    }
    bool texts_changed = fresh;
    for (int r = 0; r < s.rows; ++r) {
        for (int c = 0; c < s.columns; ++c) {
            size_t k = static_cast<size_t>(r) * static_cast<size_t>(s.columns) + static_cast<size_t>(c);
            const auto& cell = s.cells[k];
            if (!fresh && Same_Cell(cell, v.last.cells[k])) continue;
            QTableWidgetItem* item = t->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                item->setFlags(Qt::ItemIsEnabled);
                item->setTextAlignment(Qt::AlignCenter);
                t->setItem(r, c, item);
            }
            QString text = Cell_Text(cell);
            if (item->text() != text) {
                item->setText(text);
                texts_changed = true;
            }
            item->setBackground(Rgb(cell.bg_color));
            item->setForeground(Rgb(cell.text_color));
            QFont f = t->font();
            f.setBold(cell.bold != 0);
            item->setFont(f);
        }
    }
    if (fresh || v.last.row_labels != s.row_labels || v.last.column_labels != s.column_labels) {
        QStringList rows, columns;
        bool any_row = false, any_column = false;
        for (const auto& l : s.row_labels) {
            rows << From_Model(l);
            any_row = any_row || !l.empty();
        }
        for (const auto& l : s.column_labels) {
            columns << From_Model(l);
            any_column = any_column || !l.empty();
        }
        t->setVerticalHeaderLabels(rows);
        t->setHorizontalHeaderLabels(columns);
        t->verticalHeader()->setVisible(any_row);
        t->horizontalHeader()->setVisible(any_column);
        texts_changed = true;
    }
    if (texts_changed) {
        // Columns share the width when their texts fit, else each is as wide as its text.
        QHeaderView* h = t->horizontalHeader();
        h->setSectionResizeMode(QHeaderView::ResizeToContents);
        int needed = 0;
        for (int c = 0; c < s.columns; ++c) needed += h->sectionSize(c);
        int room = t->width() - 2 * t->frameWidth() - (t->verticalHeader()->isVisible() ? t->verticalHeader()->width() : 0);
        if (needed <= room) h->setSectionResizeMode(QHeaderView::Stretch);
        // Rows alike: they share the height when their texts fit, else each is as tall as its text.
        QHeaderView* v = t->verticalHeader();
        v->setSectionResizeMode(QHeaderView::ResizeToContents);
        int tall = 0;
        for (int r = 0; r < s.rows; ++r) tall += v->sectionSize(r);
        int height_room = t->height() - 2 * t->frameWidth() - (h->isVisible() ? h->height() : 0);
        if (tall <= height_room) v->setSectionResizeMode(QHeaderView::Stretch);
    }
    auto* d = static_cast<Active_Cell_Delegate*>(t->itemDelegate());
    if (d->row != s.active_row || d->column != s.active_column) {
        d->row = s.active_row;
        d->column = s.active_column;
        t->viewport()->update();
    }
}

void Show_Slide(Control_View& v, const Control_State& s) {
    auto* b = static_cast<Slide_Body*>(v.body);
    QSignalBlocker block(b->slider);
    double span = s.max_value - s.min_value;
    double value = Number_Of(s);
    if (s.progress_bar) {
        b->slider->hide();
        b->bar->show();
        double pct = std::clamp(s.double_value, 0.0, 100.0);
        b->bar->setValue(static_cast<int>(std::lround(pct * 10.0)));
        QString number = QString::number(pct, 'f', 0) + QLatin1Char('%');
        QString text = From_Model(s.progress_text);
        b->bar->setFormat(text.isEmpty() ? number : text + QStringLiteral("  ") + number);
        return;
    }
    b->bar->hide();
    b->slider->show();
    b->slider->setOrientation(s.width >= s.height ? Qt::Horizontal : Qt::Vertical);
    b->slider->setTickPosition(QSlider::TicksBelow);
    b->slider->setTickInterval(std::max(1, 1000 / std::max(1, s.divisions)));
    b->slider->setPageStep(std::max(1, 1000 / std::max(1, s.divisions)));
    int pos = span > 0 ? static_cast<int>(std::lround((value - s.min_value) / span * 1000.0)) : 0;
    b->slider->setValue(std::clamp(pos, 0, 1000));
}

void Show_Kind(Control_View& v, const Control_State& s, uint32_t what) {
    const bool look_or_value = what & (ui_state::DIRTY_LOOK | ui_state::DIRTY_VALUE);
    switch (v.kind) {
    case KIND_COMMAND_BUTTON:
        static_cast<QPushButton*>(v.body)->setText(Literal_Ampersands(s.label));
        break;
    case KIND_PICTURE_BUTTON: {
        auto* b = static_cast<Picture_Button*>(v.body);
        b->setText(Literal_Ampersands(s.label));
        b->Set(Cached_Pixmap(s.image_file));
        break;
    }
    case KIND_TOGGLE_BUTTON: {
        auto* b = static_cast<QPushButton*>(v.body);
        b->setText(Literal_Ampersands(s.label));
        b->setChecked(s.int_value != 0);
        break;
    }
    case KIND_SWITCH:
        static_cast<QAbstractButton*>(v.body)->setChecked(s.int_value != 0);
        break;
    case KIND_CHECKBOX: {
        auto* b = static_cast<QCheckBox*>(v.body);
        b->setText(Literal_Ampersands(s.label));
        b->setChecked(s.int_value != 0);
        break;
    }
    case KIND_NUMERIC:
        if (look_or_value) Show_Number(v, s);
        break;
    case KIND_STRING:
        if (look_or_value) Show_String(v, s);
        break;
    case KIND_TEXT_MESSAGE: {
        auto* l = static_cast<QLabel*>(v.body);
        QString text = From_Model(s.string_value, s);
        if (l->text() != text) l->setText(text);
        // Tall messages wrap; one-line messages stay on one line.
        l->setWordWrap(l->height() >= 2 * l->fontMetrics().height());
        break;
    }
    case KIND_TEXT_BOX:
        if (what & ui_state::DIRTY_LOOK) {
            // Prose wraps at word boundaries; fixed-pitch text keeps its columns and scrolls.
            auto* t = static_cast<QPlainTextEdit*>(v.body);
            const auto mode = s.monospace ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth;
            if (t->lineWrapMode() != mode) t->setLineWrapMode(mode);
        }
        if (what & ui_state::DIRTY_LINES) Show_Lines(v, s);
        break;
    case KIND_RING:
        Show_Ring(v, s, what);
        break;
    case KIND_LIST_BOX:
        Show_List(v, s, what);
        break;
    case KIND_TABLE:
        if ((what & ui_state::DIRTY_CELLS) || Font_Changed(v, s)) Show_Table(v, s);
        break;
    case KIND_LED:
        static_cast<Led_Widget*>(v.body)->Set(s.int_value != 0, Rgb(s.on_color), Rgb(s.off_color));
        break;
    case KIND_LAMP:
        static_cast<Lamp_Widget*>(v.body)->Set(Rgb(s.int_value));
        break;
    case KIND_GAUGE:
        if (look_or_value)
            static_cast<Gauge_Widget*>(v.body)->Set(s.min_value, s.max_value, s.divisions, s.ramp, Number_Of(s),
                                                    From_Model(s.label));
        break;
    case KIND_SLIDE:
        if (look_or_value) Show_Slide(v, s);
        break;
    case KIND_GRAPH:
        if (v.applied) Apply_Graph_Change(v.body, s, what);
        break;
    case KIND_PICTURE:
        static_cast<Picture_Widget*>(v.body)->Set(Cached_Pixmap(s.image_file));
        break;
    case KIND_LINE:
        static_cast<Line_Widget*>(v.body)->Set(Rgb(s.text_color));
        break;
    case KIND_DECORATION:
        static_cast<QGroupBox*>(v.body)->setTitle(Literal_Ampersands(s.label));
        break;
    default:
        break;
    }
}

// A button of any kind: a click is a press for the model to judge.
QWidget* Button(QAbstractButton* b, Control_View* v) {
    if (auto* push = qobject_cast<QPushButton*>(b)) push->setAutoDefault(false);
    QObject::connect(b, &QAbstractButton::clicked, b, [v] { Press(v); });
    return b;
}

QWidget* Make_Body(Control_View& v, const Control_State& s, QWidget* window) {
    Control_View* pv = &v;
    switch (v.kind) {
    case KIND_COMMAND_BUTTON: return Button(new QPushButton(window), pv);
    case KIND_PICTURE_BUTTON: return Button(new Picture_Button(window), pv);
    case KIND_TOGGLE_BUTTON: return Button(new Model_Toggle_Button(window), pv);
    case KIND_SWITCH: return Button(new Switch_Button(window), pv);
    case KIND_CHECKBOX: return Button(new Model_Check_Box(window), pv);
    case KIND_NUMERIC:
    case KIND_STRING: {
        auto* e = new QLineEdit(window);
        bool numeric = v.kind == KIND_NUMERIC;
        QObject::connect(e, &QLineEdit::editingFinished, e, [pv, e, numeric] {
            if (numeric) Commit_Number(pv, e);
            else Commit_Text(pv, e);
        });
        if (!numeric) QObject::connect(e, &QLineEdit::textEdited, e, [pv, e] { Keep_Within_Bytes(pv, e); });
        return e;
    }
    case KIND_TEXT_MESSAGE: {
        auto* l = new QLabel(window);
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return l;
    }
    case KIND_TEXT_BOX: {
        auto* t = new Text_Box_Body(window);
        t->setReadOnly(true);
        t->setUndoRedoEnabled(false);
        t->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        return t;
    }
    case KIND_RING: {
        auto* r = new Ring_Combo(window, pv);
        QObject::connect(r, &QComboBox::activated, r, [pv](int i) { Choose_Index(pv, i); });
        return r;
    }
    case KIND_LIST_BOX: {
        auto* l = new QListWidget(window);
        QObject::connect(l, &QListWidget::currentRowChanged, l, [pv](int i) { Choose_Index(pv, i); });
        return l;
    }
    case KIND_TABLE: {
        auto* t = new QTableWidget(window);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setSelectionMode(QAbstractItemView::NoSelection);
        t->setFocusPolicy(Qt::NoFocus);
        t->setItemDelegate(new Active_Cell_Delegate(t));
        t->setWordWrap(false);
        t->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        t->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
        return t;
    }
    case KIND_LED: return new Led_Widget(window);
    case KIND_LAMP: return new Lamp_Widget(window);
    case KIND_GAUGE: return new Gauge_Widget(window);
    case KIND_SLIDE: {
        auto* b = new Slide_Body(window);
        QSlider* slider = b->slider;
        QObject::connect(slider, &QSlider::sliderReleased, slider, [pv, slider] { Slide_Moved(pv, slider); });
        QObject::connect(slider, &QSlider::valueChanged, slider, [pv, slider] {
            if (!slider->isSliderDown()) Slide_Moved(pv, slider); // keys and page clicks; drags end above
        });
        return b;
    }
    case KIND_GRAPH:
        return Make_Graph_Widget(v.panel, s, window);
    case KIND_PICTURE: return new Picture_Widget(window);
    case KIND_TIMER: return nullptr;
    case KIND_LINE: return new Line_Widget(window);
    case KIND_DECORATION: return new Frame_Box(window);
    default: return new QWidget(window);
    }
}

} // namespace

void Make_Control(Control_View& v, const Control_State& s, QWidget* window) {
    v.body = Make_Body(v, s, window);
    if (v.body && Caption_Of(v.kind) != Caption_Place::NONE) v.caption = new QLabel(window);
    if (v.body) v.body->setContextMenuPolicy(Qt::NoContextMenu);
    Apply_Control(v, Control_State(s), ALL_CHANGES);
}

void Apply_Control(Control_View& v, Control_State&& s, uint32_t what) {
    if (v.body) {
        if (!v.applied) what = ALL_CHANGES;
        QSignalBlocker block(v.body);
        if (what & ui_state::DIRTY_LOOK) {
            const QRect r = Scaled_Rect(s.left, s.top, s.width, s.height);
            v.body->setGeometry(r);
            v.body->setEnabled(!s.dimmed);
            if (v.kind != KIND_GRAPH) { // the graph widget keeps its own look
                v.body->setFont(Font_Of(s, v.body->window()));
                Apply_Colors(v, s);
            } else {
                Scale_Graph_Texts(v.body);
            }
            if (v.caption) v.caption->setFont(Caption_Font_Of(s, v.body->window()));
            Place_Caption(v, s, r);
            v.body->setVisible(s.visible != 0);
        }
        Show_Kind(v, s, what);
    }
    if (what & ui_state::DIRTY_LOOK) v.scale = Panel_Scale();
    v.last = std::move(s);
    v.applied = true;
}

void Restore_Control(Control_View& v) {
    // Every aspect is compared with what the widget shows; only what the user changed moves back.
    Control_State s = v.last;
    Apply_Control(v, std::move(s), ALL_CHANGES);
}

void Commit_Typing(Control_View& v) {
    auto* edit = qobject_cast<QLineEdit*>(v.body);
    if (!edit) return;
    if (v.kind == KIND_NUMERIC) Commit_Number(&v, edit);
    else if (v.kind == KIND_STRING) Commit_Text(&v, edit);
}

void Before_Press(Control_View& v, QWidget* receiver, QPoint pos) {
    if (v.kind != KIND_TABLE || !v.body) return;
    auto* t = static_cast<QTableWidget*>(v.body);
    if (receiver != t->viewport()) return;
    QModelIndex index = t->indexAt(pos);
    if (index.isValid()) Ui_User_Set_Active_Cell(v.panel, v.id, index.row(), index.column());
}
