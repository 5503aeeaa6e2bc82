// The graph control's widget. It draws from the model's graph store and never changes it
// directly: the user's cursor moves, zooms and pans go in as user actions, which queue the
// events the program's callbacks expect.
#include "platform/ui_qt/graph_widget.h"

#include "platform/system/system.h"
#include "platform/ui_qt/graph_view.h"
#include "platform/ui_qt/panel_scale.h"
#include "platform/ui_qt/qt_controls.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace ui_state;

namespace graph_view {

namespace {

constexpr int REPLOT_INTERVAL_MS = 30; // at most one redraw per interval for model changes
constexpr int ZOOM_REPEAT_MS = 250;    // zoom about the point: next step while held
constexpr double ZOOM_IN_FACTOR = 0.5;  // range kept per zoom-in step
constexpr double ZOOM_OUT_FACTOR = 2.0;
constexpr int MIN_BAND_PIXELS = 4; // a smaller box is a click, not a zoom
// A graph lower than this (a strip of marks) shows its plot area alone: tick labels would not
// fit, and cut ones only clutter it.
constexpr int STRIP_HEIGHT = 48;

QColor Rgb(int color) { return QColor::fromRgb(static_cast<QRgb>(color) & 0xFFFFFF); }

QString Text(const std::string& cp1252) { return QString::fromUtf8(Ui_Cp1252_To_Utf8(cp1252)); }

QColor Ink_On(QColor background) { return background.lightnessF() < 0.5 ? QColor(0xE8, 0xE8, 0xE8) : QColor(0x20, 0x20, 0x20); }

// Ticks that split the range into the axis' divisions when the step is a round number (0 to 320
// in 16), otherwise a readable step giving about that many ticks. With a precision of p digits
// the ticks fall on multiples of 10^-p only (whole frames for p = 0), so no label rounds.
class Division_Ticker : public QCPAxisTicker {
public:
    void Set_Divisions(int divisions, int precision) {
        divisions_ = std::max(1, divisions);
        precision_ = precision;
        setTickCount(divisions_);
    }

protected:
    double getTickStep(const QCPRange& range) override {
        double step = range.size() / divisions_;
        bool round = false;
        if (step > 0 && std::isfinite(step)) {
            const double magnitude = std::pow(10.0, std::floor(std::log10(step)));
            const double mantissa = step / magnitude;
            for (double r : {1.0, 2.0, 2.5, 5.0, 10.0})
                if (std::abs(mantissa - r) < 1e-9 * r) round = true;
        }
        if (!round) step = QCPAxisTicker::getTickStep(range);
        return precision_ < 0 ? step : Step_Of_Whole_Units(step);
    }

private:
    // The step, or the next of 1, 2, 5, 10, 20, ... units of 10^-precision above it when it is
    // no whole number of units.
    double Step_Of_Whole_Units(double step) const {
        const double unit = std::pow(10.0, -precision_);
        const double units = step / unit;
        if (!(units > 1)) return unit;
        if (std::abs(units - std::round(units)) < 1e-9 * units) return step;
        const double magnitude = std::pow(10.0, std::floor(std::log10(units)));
        for (double m : {1.0, 2.0, 5.0, 10.0})
            if (m * magnitude >= units) return m * magnitude * unit;
        return 10.0 * magnitude * unit;
    }

    int divisions_ = 10;
    int precision_ = -1;
};

void Set_Divisions(QCPAxis* axis, int divisions, int precision) {
    auto ticker = qSharedPointerDynamicCast<Division_Ticker>(axis->ticker());
    if (!ticker) {
        ticker = QSharedPointer<Division_Ticker>::create();
        axis->setTicker(ticker);
    }
    ticker->Set_Divisions(divisions, precision);
    if (precision >= 0) {
        axis->setNumberFormat(QStringLiteral("f"));
        axis->setNumberPrecision(precision);
    } else {
        axis->setNumberFormat(QStringLiteral("gbd"));
        axis->setNumberPrecision(6);
    }
}

// A legend line drawn like the plot: a piece of its line and/or its symbol, then its text. Its
// row is as high as the font's line and a little wider than its text, and it may paint over
// its own row's edges (into the legend's box), so no glyph is ever cut.
class Legend_Item : public QCPAbstractLegendItem {
public:
    Legend_Item(QCPLegend* legend, const Legend_Entry& entry)
        : QCPAbstractLegendItem(legend), entry_(entry), text_(Text(entry.text)) {
        // A line is clipped to its own box: a pixel above and below its text leaves room for
        // the ink that reaches past the font's ascent and descent (the tails of g, p and y).
        setMargins(QMargins(0, 1, 0, 1));
    }

protected:
    QRect clipRect() const override { return mParentLegend->outerRect(); }

    void draw(QCPPainter* painter) override {
        const QSize icon = mParentLegend->iconSize();
        painter->setFont(mFont);
        painter->setPen(QPen(mTextColor));
        const QSize text = Text_Size(painter->fontMetrics());
        const int height = std::max(text.height(), icon.height());
        painter->drawText(mRect.x() + icon.width() + mParentLegend->iconTextPadding(), mRect.y(), text.width(), height,
                          Qt::TextDontClip | Qt::AlignVCenter, text_);
        const QRect icon_rect(QPoint(mRect.x(), mRect.y() + (height - icon.height()) / 2), icon);
        const double mid = icon_rect.top() + icon.height() / 2;
        painter->save();
        painter->setClipRect(icon_rect, Qt::IntersectClip);
        if (Draws_Line(entry_.plot_style, entry_.points)) {
            painter->setAntialiasing(false);
            painter->setPen(Plot_Pen(entry_.color, entry_.thickness, entry_.line_style));
            painter->drawLine(QLineF(icon_rect.left(), mid, icon_rect.right() + 1, mid));
        }
        if (Draws_Points(entry_.plot_style, entry_.points))
            Draw_Point_Symbols(painter, {QPointF(icon_rect.left() + icon.width() / 2, mid)}, entry_.point_style,
                               Rgb(static_cast<int>(entry_.color)));
        painter->restore();
    }

    QSize minimumOuterSizeHint() const override {
        const QSize icon = mParentLegend->iconSize();
        const QSize text = Layout_Text_Size();
        return QSize(icon.width() + mParentLegend->iconTextPadding() + text.width() + mMargins.left() + mMargins.right(),
                     std::max(text.height(), icon.height()) + mMargins.top() + mMargins.bottom());
    }

private:
    // The text's advance and the font's whole line (ascent, descent and leading), with a pixel
    // or two to spare for glyphs that reach past their advance. For the layout, measured once
    // per font: it asks for it many times with every redraw.
    QSize Text_Size(const QFontMetrics& metrics) const {
        return QSize(metrics.horizontalAdvance(text_) + 3, std::max(metrics.height(), metrics.lineSpacing()) + 1);
    }
    QSize Layout_Text_Size() const {
        if (text_size_.isEmpty() || measured_font_ != mFont) {
            measured_font_ = mFont;
            text_size_ = Text_Size(QFontMetrics(mFont));
        }
        return text_size_;
    }

    Legend_Entry entry_;
    QString text_;
    mutable QFont measured_font_;
    mutable QSize text_size_;
};

} // namespace

// The cursors and the zoom band, on a layer of their own above the plots and below the legend.
class Overlay_Layer : public QCPLayerable {
public:
    Overlay_Layer(Graph_Widget* widget, const QString& layer) : QCPLayerable(widget, layer), widget_(widget) {}

protected:
    QRect clipRect() const override { return mParentPlot->axisRect()->rect(); }
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override { painter->setAntialiasing(false); }
    void draw(QCPPainter* painter) override { widget_->Draw_Overlay(painter); }

private:
    Graph_Widget* widget_;
};

Graph_Widget::Graph_Widget(int panel, const Control_State& c, QWidget* parent)
    : QCustomPlot(parent), panel_(panel), control_(c.id), graph_(c.graph), frame_color_(c.back_color) {
    setObjectName(QStringLiteral("graph_%1").arg(c.id));
    setNoAntialiasingOnDrag(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The cursors and the band on a layer of their own above "main", and every layer in one
    // paint buffer: each buffer is a picture of the whole widget to clear and to compose at
    // every redraw, and a layer with a buffer of its own between others splits them into three
    // (QCustomPlot's "overlay" layer, for a selection rectangle not used here, has one unless
    // told). With the graphs redrawn for every frame, that was about a fifth of a frame's
    // painting; a band being dragged now redraws the whole graph.
    addLayer(QStringLiteral("cursors"), layer(QStringLiteral("main")), QCustomPlot::limAbove);
    layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
    plots_ = new Plot_Layer(this, graph_);
    overlay_ = new Overlay_Layer(this, QStringLiteral("cursors"));
    yAxis2->setVisible(false);
    yAxis2->grid()->setVisible(false);
    for (QCPAxis* axis : {xAxis, yAxis, yAxis2}) {
        axis->setTickLength(0, 4);
        axis->setSubTicks(false);
        axis->setPadding(2);
    }
    legend->setIconSize(26, 12);
    legend->setRowSpacing(0);
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    replot_timer_.setSingleShot(true);
    connect(&replot_timer_, &QTimer::timeout, this, [this] {
        if (Sync_For_Drawing()) {
            replot(QCustomPlot::rpQueuedRefresh);
            since_replot_.restart();
        }
    });
    zoom_timer_.setInterval(ZOOM_REPEAT_MS);
    connect(&zoom_timer_, &QTimer::timeout, this, [this] { Zoom_About(last_pos_, ZOOM_IN_FACTOR); });
    since_replot_.start();
    Scale_Texts();
    Style_Frame();
    Sync();
}

void Graph_Widget::Apply(const Control_State& c, uint32_t what) {
    if (c.graph && c.graph != graph_) { // not expected: a control keeps its store
        graph_ = c.graph;
        delete plots_;
        plots_ = new Plot_Layer(this, graph_);
        force_sync_ = true;
    }
    if ((what & DIRTY_LOOK) && c.back_color != frame_color_) {
        frame_color_ = c.back_color;
        Style_Frame();
        force_sync_ = true;
    }
    if (what & (DIRTY_PLOTS | DIRTY_AXES | DIRTY_LOOK)) Schedule();
}

void Graph_Widget::Paint_Now() {
    replot_timer_.stop();
    if (Sync_For_Drawing()) {
        replot(QCustomPlot::rpImmediateRefresh);
        since_replot_.restart();
    }
}

void Graph_Widget::Redraw_All() {
    force_sync_ = true;
    Sync();
    undrawn_ = false;
    replot(QCustomPlot::rpImmediateRefresh);
    since_replot_.restart();
}

void Graph_Widget::Place_Legend() {
    // Top right first: it keeps its place while it covers no more than elsewhere.
    static constexpr Qt::Alignment CORNERS[] = {Qt::AlignTop | Qt::AlignRight, Qt::AlignTop | Qt::AlignLeft,
                                                Qt::AlignBottom | Qt::AlignRight, Qt::AlignBottom | Qt::AlignLeft};
    constexpr int CORNER_COUNT = 4;
    constexpr size_t SAMPLES_PER_TRACE = 4000; // a strip chart's traces are looked at in samples
    if (viewport() != rect()) setViewport(rect());
    QRectF boxes[CORNER_COUNT];
    for (int i = 0; i < CORNER_COUNT; ++i) {
        axisRect()->insetLayout()->setInsetAlignment(0, CORNERS[i]);
        updateLayout();
        boxes[i] = QRectF(legend->outerRect()).adjusted(-3, -3, 3, 3);
    }
    int covered[CORNER_COUNT] = {};
    auto count = [&](double x, double y, bool right_axis) {
        const QPointF p(xAxis->coordToPixel(x), (right_axis ? yAxis2 : yAxis)->coordToPixel(y));
        for (int i = 0; i < CORNER_COUNT; ++i) covered[i] += boxes[i].contains(p);
    };
    {
        std::lock_guard<std::mutex> lock(graph_->mutex);
        const Graph_State& g = *graph_;
        For_Each_Loose_Visible_Point(g, count);
        for (const Trace& t : g.summary.Traces()) {
            const size_t step = std::max<size_t>(1, t.Size() / SAMPLES_PER_TRACE);
            for (const Trace_Run& run : t.Runs()) {
                if (!run.look.shown) continue;
                for (size_t p = run.begin; p < run.end; p += step) count(t.End(p).x, t.End(p).y, run.look.right_axis);
            }
        }
    }
    int best = 0;
    for (int i = 1; i < CORNER_COUNT; ++i)
        if (covered[i] < covered[best]) best = i;
    axisRect()->insetLayout()->setInsetAlignment(0, CORNERS[best]);
    legend_placed_ = true;
}

void Graph_Widget::Scale_Texts() {
    const double scale = Panel_Scale();
    if (scale == texts_scale_) return;
    const bool rescaled = texts_scale_ != 0;
    texts_scale_ = scale;
    QFont text = font();
    text.setPixelSize(Scaled_Font_Pixels(PANEL_FONT_PIXELS));
    // Numbers need no shaping, and a scrolling chart lays out new ones with every frame.
    QFont numbers = text;
    numbers.setStyleStrategy(QFont::PreferNoShaping);
    for (QCPAxis* axis : {xAxis, yAxis, yAxis2}) {
        axis->setTickLabelFont(numbers);
        axis->setLabelFont(text);
    }
    QFont small = text;
    small.setPointSizeF(7.0 * scale);
    legend->setFont(small);
    for (int i = 0; i < legend->itemCount(); ++i)
        if (auto* item = qobject_cast<QCPAbstractLegendItem*>(legend->item(i))) item->setFont(small);
    if (!rescaled) return;
    legend_placed_ = false;
    force_sync_ = true;
    Schedule();
}

QRect Graph_Widget::Laid_Out_Plot_Area() {
    // What this takes from the model is drawn as any change is, however the layout is asked
    // for; the question only lays the graph out.
    if (Sync()) Schedule();
    // A widget never shown has had no resize event to give the layout its size.
    if (viewport() != rect()) setViewport(rect());
    Fit_Axes_To_Height(height());
    updateLayout();
    return axisRect()->rect();
}

void Graph_Widget::Schedule() {
    if (replot_timer_.isActive()) return;
    replot_timer_.start(std::max<qint64>(0, REPLOT_INTERVAL_MS - since_replot_.elapsed()));
}

bool Graph_Widget::Sync_For_Drawing() {
    Sync();
    return std::exchange(undrawn_, false);
}

bool Graph_Widget::Sync() {
    Graph_Snapshot s;
    {
        std::lock_guard<std::mutex> lock(graph_->mutex);
        const Graph_State& g = *graph_;
        if (g.revision == snap_.revision && !force_sync_) return false;
        s.revision = g.revision;
        s.ranges = Graph_Shown_Ranges(g);
        s.x_name = g.x_axis.name;
        s.y_name[0] = g.y_left.name;
        s.y_name[1] = g.y_right.name;
        s.x_divisions = g.x_axis.divisions;
        s.y_divisions[0] = g.y_left.divisions;
        s.y_divisions[1] = g.y_right.divisions;
        s.x_precision = g.x_axis.precision;
        s.y_precision[0] = g.y_left.precision;
        s.y_precision[1] = g.y_right.precision;
        s.active_y = g.active_y_axis;
        s.zoom_enabled = g.zoom_enabled;
        s.zoom_style = g.zoom_style;
        s.num_cursors = std::clamp(g.num_cursors, 0, 2);
        for (int i = 0; i < 2; ++i) {
            const Cursor_State& cur = g.cursors[i];
            const Plot_Record* on = cur.plot != -1 ? g.Find(cur.plot) : nullptr;
            s.cursors[i].x = cur.x;
            s.cursors[i].y = cur.y;
            s.cursors[i].color = cur.color;
            s.cursors[i].axis = on ? ((on->flags & PLOT_FLAG_RIGHT_AXIS) ? YAXIS_RIGHT : YAXIS_LEFT) : g.active_y_axis;
        }
        s.legend_visible = g.legend_visible;
        s.plot_bg_color = g.plot_bg_color;
        s.grid_color = g.grid_color;
        s.right_axis_visible = g.right_axis_visible;
        for (const auto& [handle, text] : g.legend_texts) {
            const Plot_Record* r = g.Find(handle);
            if (!r || !(r->flags & PLOT_FLAG_LEGEND) || text.empty()) continue;
            s.legend.push_back({handle, text, r->color, r->thickness, r->line_style, r->plot_style, r->point_style,
                                static_cast<int>(r->point_count)});
        }
    }
    std::sort(s.legend.begin(), s.legend.end(), [](const auto& a, const auto& b) { return a.handle < b.handle; });
    // A legend that reads and looks the same is kept: plots put back with every frame (a moving
    // marker) return under new handles with the same texts and looks.
    auto same_look = [](const Legend_Entry& a, const Legend_Entry& b) {
        return a.text == b.text && a.color == b.color && a.thickness == b.thickness && a.line_style == b.line_style &&
               a.plot_style == b.plot_style && a.point_style == b.point_style && a.points == b.points;
    };
    const bool legend_changed =
        force_sync_ || !std::equal(s.legend.begin(), s.legend.end(), snap_.legend.begin(), snap_.legend.end(), same_look);
    const bool ranges_changed = s.ranges != snap_.ranges;
    force_sync_ = false;
    Apply_Snapshot(s);
    if (legend_changed) Rebuild_Legend(s.legend);
    legend->setVisible(s.legend_visible && !s.legend.empty());
    if (legend_changed || ranges_changed) legend_placed_ = false;
    if (legend->visible() && !legend_placed_) Place_Legend();
    snap_ = std::move(s);
    undrawn_ = true;
    return true;
}

void Graph_Widget::Apply_Snapshot(const Graph_Snapshot& s) {
    if (!Gesture_Owns_Ranges()) {
        xAxis->setRange(s.ranges.x_min, s.ranges.x_max);
        yAxis->setRange(s.ranges.y_min[0], s.ranges.y_max[0]);
        yAxis2->setRange(s.ranges.y_min[1], s.ranges.y_max[1]);
    }
    xAxis->setLabel(Text(s.x_name));
    yAxis->setLabel(Text(s.y_name[0]));
    yAxis2->setLabel(Text(s.y_name[1]));
    Set_Divisions(xAxis, s.x_divisions, s.x_precision);
    Set_Divisions(yAxis, s.y_divisions[0], s.y_precision[0]);
    Set_Divisions(yAxis2, s.y_divisions[1], s.y_precision[1]);
    yAxis2->setVisible(s.right_axis_visible != 0 && !strip_);
    const QColor plot_bg = Rgb(s.plot_bg_color);
    axisRect()->setBackground(QBrush(plot_bg));
    const QPen grid(Rgb(s.grid_color), 1, Qt::SolidLine);
    for (QCPAxis* axis : {xAxis, yAxis}) {
        axis->grid()->setPen(grid);
        axis->grid()->setZeroLinePen(grid);
    }
    const QColor ink = Ink_On(plot_bg);
    legend->setBrush(QBrush(plot_bg.lightnessF() < 0.5 ? plot_bg.lighter(180) : plot_bg.darker(108)));
    legend->setBorderPen(QPen(Rgb(s.grid_color).lighter(150)));
    legend->setTextColor(ink);
}

void Graph_Widget::Rebuild_Legend(const std::vector<Legend_Entry>& entries) {
    legend->clearItems();
    for (const Legend_Entry& e : entries) {
        auto* item = new Legend_Item(legend, e);
        item->setTextColor(legend->textColor());
        item->setFont(legend->font());
        legend->addItem(item);
    }
}

void Graph_Widget::Style_Frame() {
    const QColor frame = frame_color_ >= 0 ? Rgb(frame_color_) : palette().color(QPalette::Window);
    setBackground(QBrush(frame));
    const QColor ink = Ink_On(frame);
    for (QCPAxis* axis : {xAxis, yAxis, yAxis2}) {
        axis->setBasePen(QPen(ink, 1));
        axis->setTickPen(QPen(ink, 1));
        axis->setSubTickPen(QPen(ink, 1));
        axis->setTickLabelColor(ink);
        axis->setLabelColor(ink);
    }
}

QPointF Graph_Widget::Cursor_Pixel(int cursor) const {
    const Graph_Snapshot::Cursor& c = snap_.cursors[cursor - 1];
    const QCPAxis* y = c.axis == YAXIS_RIGHT ? yAxis2 : yAxis;
    return QPointF(xAxis->coordToPixel(c.x), y->coordToPixel(c.y));
}

void Graph_Widget::Draw_Overlay(QCPPainter* painter) {
    const QRect area = axisRect()->rect();
    for (int i = 1; i <= snap_.num_cursors; ++i) {
        const QPointF at = Cursor_Pixel(i);
        if (!std::isfinite(at.x()) || !std::isfinite(at.y())) continue;
        const double x = std::floor(at.x()) + 0.5, y = std::floor(at.y()) + 0.5;
        const QColor color = Rgb(snap_.cursors[i - 1].color);
        painter->setPen(QPen(color, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawLine(QLineF(x, area.top(), x, area.bottom() + 1));
        painter->drawLine(QLineF(area.left(), y, area.right() + 1, y));
        painter->drawRect(QRectF(x - 4, y - 4, 8, 8));
        // The cursor's number at the top of its line.
        painter->setFont(legend->font());
        painter->drawText(QRectF(x + 3, area.top() + 1, 20, 14), Qt::AlignLeft | Qt::AlignTop, QString::number(i));
    }
    if (gesture_ == Gesture::Box) {
        const QColor ink = Ink_On(Rgb(snap_.plot_bg_color));
        painter->setPen(QPen(ink, 1, Qt::DashLine));
        QColor fill = ink;
        fill.setAlpha(40);
        painter->setBrush(fill);
        painter->drawRect(Band());
    }
}

// ---------------------------------------------------------------------------------------------
// The user's gestures

bool Graph_Widget::Gesture_Owns_Ranges() const {
    return gesture_ == Gesture::Box || gesture_ == Gesture::Zoom_Hold || gesture_ == Gesture::Pan;
}

QRectF Graph_Widget::Band() const {
    const QRectF area = axisRect()->rect();
    QRectF band = QRectF(press_pos_, last_pos_).normalized().intersected(area);
    if (band_style_ == 2) band = QRectF(band.left(), area.top(), band.width(), area.height());
    if (band_style_ == 3) band = QRectF(area.left(), band.top(), area.width(), band.height());
    return band;
}

void Graph_Widget::mousePressEvent(QMouseEvent* event) { Press(event); }

void Graph_Widget::mouseDoubleClickEvent(QMouseEvent* event) { Press(event); }

void Graph_Widget::Press(QMouseEvent* event) {
    event->accept();
    if (gesture_ != Gesture::None) return; // a second button during a gesture
    Paint_Now(); // act on the model's current axes, cursors and zoom settings
    const QPointF pos = event->position();
    const bool in_plot = axisRect()->rect().contains(pos.toPoint());
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) || Left_Control_Held();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    gesture_button_ = event->button();
    press_pos_ = last_pos_ = pos;
    press_x_ = xAxis->range();
    press_y_ = Active_Y_Axis()->range();
    if (in_plot && ctrl && snap_.zoom_enabled) {
        if (event->button() == Qt::LeftButton && shift) {
            gesture_ = Gesture::Pan;
        } else if (event->button() == Qt::LeftButton && snap_.zoom_style == 0) {
            gesture_ = Gesture::Zoom_Hold;
            Zoom_About(pos, ZOOM_IN_FACTOR);
            zoom_timer_.start();
        } else if (event->button() == Qt::LeftButton) {
            gesture_ = Gesture::Box;
            band_style_ = snap_.zoom_style == 2 || snap_.zoom_style == 3 ? snap_.zoom_style : 1;
        } else if (event->button() == Qt::RightButton) {
            gesture_ = Gesture::Swallowed;
            Zoom_About(pos, ZOOM_OUT_FACTOR);
            Commit_Ranges();
        }
        return;
    }
    if (in_plot && event->button() == Qt::LeftButton && snap_.num_cursors > 0) {
        // The nearer cursor moves.
        cursor_ = 1;
        if (snap_.num_cursors == 2) {
            const QPointF d1 = Cursor_Pixel(1) - pos, d2 = Cursor_Pixel(2) - pos;
            if (QPointF::dotProduct(d2, d2) < QPointF::dotProduct(d1, d1)) cursor_ = 2;
        }
        gesture_ = Gesture::Cursor;
        cursor_pos_ = QPointF(-1e9, -1e9);
        Move_Cursor(pos);
        return;
    }
    // Anything else is a plain click, which the view reports like any control's.
}

void Graph_Widget::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const QPointF pos = event->position();
    if (pos == last_pos_) return;
    last_pos_ = pos;
    switch (gesture_) {
    case Gesture::Cursor: Move_Cursor(pos); break;
    case Gesture::Box: layer(QStringLiteral("cursors"))->replot(); break;
    case Gesture::Pan: {
        const QRect area = axisRect()->rect();
        const QPointF moved = pos - press_pos_;
        const double dx = moved.x() * press_x_.size() / std::max(1, area.width());
        const double dy = moved.y() * press_y_.size() / std::max(1, area.height());
        xAxis->setRange(press_x_.lower - dx, press_x_.upper - dx);
        Active_Y_Axis()->setRange(press_y_.lower + dy, press_y_.upper + dy);
        replot(QCustomPlot::rpQueuedReplot);
        break;
    }
    default: break;
    }
}

void Graph_Widget::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (gesture_ == Gesture::None || event->button() != gesture_button_) return;
    const Gesture done = gesture_;
    gesture_ = Gesture::None;
    last_pos_ = event->position();
    switch (done) {
    case Gesture::Cursor: Move_Cursor(last_pos_); break;
    case Gesture::Zoom_Hold:
        zoom_timer_.stop();
        Commit_Ranges();
        break;
    case Gesture::Pan:
        if (xAxis->range() != press_x_ || Active_Y_Axis()->range() != press_y_) Commit_Ranges();
        break;
    case Gesture::Box: {
        const QRectF band = Band();
        const bool wide = band.width() >= MIN_BAND_PIXELS, tall = band.height() >= MIN_BAND_PIXELS;
        if ((band_style_ == 1 && wide && tall) || (band_style_ == 2 && wide) || (band_style_ == 3 && tall)) {
            if (band_style_ != 3) xAxis->setRange(xAxis->pixelToCoord(band.left()), xAxis->pixelToCoord(band.right()));
            QCPAxis* y = Active_Y_Axis();
            if (band_style_ != 2) y->setRange(y->pixelToCoord(band.bottom()), y->pixelToCoord(band.top()));
            Commit_Ranges();
        }
        layer(QStringLiteral("cursors"))->replot();
        break;
    }
    default: break;
    }
    force_sync_ = true; // the model has the last word on ranges and cursors
    Schedule();
}

void Graph_Widget::wheelEvent(QWheelEvent* event) { event->accept(); } // zoom is Ctrl and the mouse buttons

void Graph_Widget::resizeEvent(QResizeEvent* event) {
    Fit_Axes_To_Height(event->size().height());
    QCustomPlot::resizeEvent(event);
    if (legend_placed_) {
        legend_placed_ = false; // the corners hold other data now
        force_sync_ = true;
        Schedule();
    }
}

void Graph_Widget::Fit_Axes_To_Height(int height) {
    const bool strip = Unscaled(height) < STRIP_HEIGHT;
    if (strip == strip_) return;
    strip_ = strip;
    xAxis->setVisible(!strip);
    yAxis->setVisible(!strip);
    yAxis2->setVisible(!strip && snap_.right_axis_visible != 0);
    axisRect()->setAutoMargins(strip ? QCP::msNone : QCP::msAll);
    axisRect()->setMargins(QMargins());
}

void Graph_Widget::paintEvent(QPaintEvent* event) {
    // A repaint asked for while a change waits (the view's immediate painting) shows it now.
    if (replot_timer_.isActive() || undrawn_) {
        replot_timer_.stop();
        if (Sync_For_Drawing()) {
            replot(QCustomPlot::rpQueuedRefresh);
            since_replot_.restart();
        }
    }
    QCustomPlot::paintEvent(event);
}

void Graph_Widget::Move_Cursor(QPointF pos) {
    const QRectF area = axisRect()->rect();
    pos.setX(std::clamp(pos.x(), area.left(), area.right()));
    pos.setY(std::clamp(pos.y(), area.top(), area.bottom()));
    if (pos == cursor_pos_) return; // a release where the last move went: moved already
    cursor_pos_ = pos;
    Ui_User_Move_Cursor(panel_, control_, cursor_, xAxis->pixelToCoord(pos.x()), Active_Y_Axis()->pixelToCoord(pos.y()));
    Schedule();
}

void Graph_Widget::Zoom_About(QPointF pos, double factor) {
    const int style = snap_.zoom_style;
    if (style != 3) xAxis->scaleRange(factor, xAxis->pixelToCoord(pos.x()));
    if (style != 2) Active_Y_Axis()->scaleRange(factor, Active_Y_Axis()->pixelToCoord(pos.y()));
    replot(QCustomPlot::rpQueuedReplot);
}

void Graph_Widget::Commit_Ranges() {
    const QCPRange x = xAxis->range(), y = Active_Y_Axis()->range();
    Ui_User_Set_Axis_Range(panel_, control_, x.lower, x.upper, y.lower, y.upper);
    force_sync_ = true;
    Schedule();
}

} // namespace graph_view

QWidget* Make_Graph_Widget(int panel, const ui_state::Control_State& c, QWidget* parent) {
    return new graph_view::Graph_Widget(panel, c, parent);
}

void Apply_Graph_Change(QWidget* widget, const ui_state::Control_State& c, uint32_t what) {
    if (auto* graph = dynamic_cast<graph_view::Graph_Widget*>(widget)) graph->Apply(c, what);
}

void Paint_Graph_Now(QWidget* widget) {
    if (auto* graph = dynamic_cast<graph_view::Graph_Widget*>(widget)) graph->Paint_Now();
}

bool Graph_Plot_Area(QWidget* widget, int area[4]) {
    auto* graph = dynamic_cast<graph_view::Graph_Widget*>(widget);
    if (!graph) return false;
    // In panel units, as the program places controls by it: the edges are scaled back.
    const QRect r = graph->Laid_Out_Plot_Area();
    area[0] = Unscaled(r.left());
    area[1] = Unscaled(r.top());
    area[2] = Unscaled(r.left() + r.width()) - area[0];
    area[3] = Unscaled(r.top() + r.height()) - area[1];
    return true;
}

void Scale_Graph_Texts(QWidget* widget) {
    if (auto* graph = dynamic_cast<graph_view::Graph_Widget*>(widget)) graph->Scale_Texts();
}
