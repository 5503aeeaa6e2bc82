// Draws a graph's plot store in batches.
//
// One pass over the store under the graph's lock turns every visible plot inside the x range
// into pixels and sorts it into a batch per (colour, thickness, line style) for lines and per
// (colour, point style) for point symbols. Within a batch, segments that continue each other
// (the strip chart adds one two-point plot per trace per frame) are joined into chains, and a
// chain's points that fall into one pixel column collapse to at most four (entry, lowest,
// highest, exit), so a long log costs a few lines per column however many plots it holds.
// The painting itself runs after the lock is released: one drawLines call per solid batch, one
// polyline per chain for patterned pens (so the dash pattern runs on along the trace) and for
// antialiased curves.
#include "platform/ui_qt/graph_render.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace ui_state;

namespace graph_view {

QPen Plot_Pen(uint32_t color, int thickness, int line_style) {
    QPen pen(QColor::fromRgb(color & 0xFFFFFF));
    pen.setWidth(std::max(1, thickness));
    switch (line_style) {
    case LINE_DASH: pen.setStyle(Qt::DashLine); break;
    case LINE_DOT: pen.setStyle(Qt::DotLine); break;
    case LINE_DASH_DOT: pen.setStyle(Qt::DashDotLine); break;
    case LINE_DASH_DOT_DOT: pen.setStyle(Qt::DashDotDotLine); break;
    default: pen.setStyle(Qt::SolidLine); break;
    }
    // Solid batches are drawn as separate segments: round ends join them seamlessly.
    pen.setCapStyle(pen.style() == Qt::SolidLine ? Qt::RoundCap : Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

bool Draws_Line(int plot_style, int point_count) { return point_count >= 2 && plot_style != PLOT_STYLE_SCATTER; }

bool Draws_Points(int plot_style, int point_count) {
    return plot_style == PLOT_STYLE_SCATTER || plot_style == PLOT_STYLE_CONNECTED_POINTS || point_count == 1;
}

void Draw_Point_Symbols(QPainter* painter, const std::vector<QPointF>& points, int point_style, QColor color) {
    if (points.empty()) return;
    // Symbols sit on whole pixels so they look the same wherever they land.
    auto at = [](QPointF p) { return QPointF(std::round(p.x()), std::round(p.y())); };
    QVector<QRectF> rects;
    switch (point_style) {
    case POINT_SOLID_CIRCLE:
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        for (QPointF p : points) painter->drawEllipse(at(p) + QPointF(0.5, 0.5), 3.5, 3.5);
        return;
    case POINT_EMPTY_SQUARE:
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(color, 1));
        painter->setBrush(Qt::NoBrush);
        rects.reserve(static_cast<int>(points.size()));
        for (QPointF p : points) rects.append(QRectF(at(p) - QPointF(3, 3), QSizeF(6, 6)));
        painter->drawRects(rects);
        return;
    case POINT_X: {
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(color, 1));
        QVector<QLineF> lines;
        lines.reserve(2 * static_cast<int>(points.size()));
        for (QPointF p : points) {
            QPointF c = at(p);
            lines.append(QLineF(c + QPointF(-3, -3), c + QPointF(3, 3)));
            lines.append(QLineF(c + QPointF(-3, 3), c + QPointF(3, -3)));
        }
        painter->drawLines(lines);
        return;
    }
    default: {
        // 21: a small solid square; anything else: a dot.
        double side = point_style == POINT_SMALL_SOLID_SQUARE ? 3 : 2;
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        rects.reserve(static_cast<int>(points.size()));
        for (QPointF p : points) rects.append(QRectF(at(p) - QPointF(1, 1), QSizeF(side, side)));
        painter->drawRects(rects);
        return;
    }
    }
}

namespace {

constexpr int OPEN_CHAINS = 32;      // chains per batch that a following segment may continue
constexpr double CLIP_MARGIN = 16.0; // pixels beyond the plot area kept unclipped (thick pens)
const double NO_POINT = std::numeric_limits<double>::quiet_NaN();

// Axis coordinate to pixel, without QCPAxis's per-call overhead.
struct Axis_Map {
    double lower = 0, origin = 0, scale = 0;
    explicit Axis_Map(const QCPAxis* axis) {
        const QCPRange r = axis->range();
        lower = r.lower;
        origin = axis->coordToPixel(r.lower);
        scale = r.size() > 0 ? (axis->coordToPixel(r.upper) - origin) / r.size() : 0;
    }
    double operator()(double v) const { return origin + (v - lower) * scale; }
};

// Cuts segment a-b to the rectangle (Liang-Barsky); false when nothing of it is inside.
bool Clip(QPointF* a, QPointF* b, const QRectF& r, bool* cut_a, bool* cut_b) {
    double t0 = 0, t1 = 1;
    const double dx = b->x() - a->x(), dy = b->y() - a->y();
    auto edge = [&](double p, double q) { // keeps the part where p * t <= q
        if (p == 0) return q >= 0;
        double t = q / p;
        if (p < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    if (!edge(-dx, a->x() - r.left()) || !edge(dx, r.right() - a->x()) || !edge(-dy, a->y() - r.top()) ||
        !edge(dy, r.bottom() - a->y()))
        return false;
    const QPointF start = *a;
    *cut_a = t0 > 0;
    *cut_b = t1 < 1;
    if (*cut_a) *a = start + t0 * QPointF(dx, dy);
    if (*cut_b) *b = start + t1 * QPointF(dx, dy);
    return true;
}

// A run of joined segments. Its points within the current pixel column wait in a bucket.
struct Chain {
    double end_x = NO_POINT, end_y = NO_POINT; // data point the chain ends on; NaN: closed
    uint32_t used = 0;
    int column = 0;
    int count = 0; // points in the bucket
    QPointF first, last, low, high;
    int low_seq = 0, high_seq = 0;
    QPointF pen_at; // solid pens: last vertex given out
    bool pen_down = false;
    std::vector<QPointF> vertices; // polyline batches: the chain's vertices
};

} // namespace

struct Line_Batch {
    uint64_t key = 0;
    QPen pen;
    bool solid = true;   // drawn as separate segments in one call
    bool smooth = false; // curves are antialiased, the strip chart's segments are not
    QVector<QLineF> lines;                 // solid pens
    std::vector<QPointF> poly_points;      // the others: finished chains, back to back
    std::vector<std::pair<int, int>> polys; // (first point, count)
    Chain chains[OPEN_CHAINS];
    int open = 0;
    int recent = -1;
    uint32_t clock = 0;

    void Reset(uint64_t k, const QPen& p, bool is_smooth) {
        key = k;
        pen = p;
        // Curves go as polylines too: antialiased segments drawn one by one bead at the joints.
        solid = p.style() == Qt::SolidLine && !is_smooth;
        smooth = is_smooth;
        lines.clear();
        poly_points.clear();
        polys.clear();
        open = 0;
        recent = -1;
        clock = 0;
    }

    void Emit(Chain& c, QPointF v) {
        if (solid) {
            if (c.pen_down) lines.append(QLineF(c.pen_at, v));
            c.pen_at = v;
            c.pen_down = true;
        } else {
            c.vertices.push_back(v);
        }
    }

    // Gives out the bucket's points: entry, the extremes between in their order, exit.
    void Flush_Column(Chain& c) {
        if (c.count == 0) return;
        Emit(c, c.first);
        const int last_seq = c.count - 1;
        const bool low_inner = c.low_seq != 0 && c.low_seq != last_seq;
        const bool high_inner = c.high_seq != 0 && c.high_seq != last_seq;
        if (low_inner && high_inner && c.high_seq < c.low_seq) {
            Emit(c, c.high);
            Emit(c, c.low);
        } else {
            if (low_inner) Emit(c, c.low);
            if (high_inner) Emit(c, c.high);
        }
        if (c.count > 1) Emit(c, c.last);
        c.count = 0;
    }

    void Add_Vertex(Chain& c, QPointF p) {
        const int column = static_cast<int>(std::floor(p.x()));
        if (c.count > 0 && column == c.column) {
            if (p.y() < c.low.y()) c.low = p, c.low_seq = c.count;
            if (p.y() > c.high.y()) c.high = p, c.high_seq = c.count;
            c.last = p;
            ++c.count;
            return;
        }
        Flush_Column(c);
        c.column = column;
        c.count = 1;
        c.first = c.last = c.low = c.high = p;
        c.low_seq = c.high_seq = 0;
    }

    void Finish(Chain& c) {
        Flush_Column(c);
        if (!solid && c.vertices.size() >= 2) {
            polys.emplace_back(static_cast<int>(poly_points.size()), static_cast<int>(c.vertices.size()));
            poly_points.insert(poly_points.end(), c.vertices.begin(), c.vertices.end());
        }
        c.vertices.clear();
        c.pen_down = false;
        c.end_x = c.end_y = NO_POINT;
    }

    void Finish_All() {
        for (int i = 0; i < open; ++i) Finish(chains[i]);
        open = 0;
    }

    // The chain that ends on (x, y), or a new one (the least recently used one makes room).
    Chain& Chain_At(double x, double y, bool may_continue, bool* continued) {
        ++clock;
        *continued = false;
        if (may_continue) {
            auto ends_at = [&](const Chain& c) { return c.end_x == x && c.end_y == y; };
            int found = recent >= 0 && ends_at(chains[recent]) ? recent : -1;
            for (int i = 0; found < 0 && i < open; ++i)
                if (ends_at(chains[i])) found = i;
            if (found >= 0) {
                *continued = true;
                recent = found;
                chains[found].used = clock;
                return chains[found];
            }
        }
        int slot = open;
        if (open < OPEN_CHAINS) {
            ++open;
        } else {
            slot = 0;
            for (int i = 1; i < OPEN_CHAINS; ++i)
                if (chains[i].used < chains[slot].used) slot = i;
            Finish(chains[slot]);
        }
        recent = slot;
        chains[slot].used = clock;
        chains[slot].count = 0;
        return chains[slot];
    }

    // One segment from data point (x0, y0) to (x1, y1), already mapped to pixels a and b.
    void Add_Segment(double x0, double y0, double x1, double y1, QPointF a, QPointF b, const QRectF& clip) {
        if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y())) return;
        bool cut_a = false, cut_b = false;
        if (!(clip.contains(a) && clip.contains(b)) && !Clip(&a, &b, clip, &cut_a, &cut_b)) return;
        bool continued;
        Chain& c = Chain_At(x0, y0, !cut_a, &continued);
        if (!continued) Add_Vertex(c, a);
        Add_Vertex(c, b);
        c.end_x = cut_b ? NO_POINT : x1;
        c.end_y = y1;
    }
};

struct Point_Batch {
    uint64_t key = 0;
    QColor color;
    int style = 0;
    std::vector<QPointF> points;
    std::vector<uint64_t> taken; // one bit per pixel of the clip rectangle

    void Reset(uint64_t k, QColor c, int s) {
        key = k;
        color = c;
        style = s;
        points.clear();
        taken.clear();
    }

    // Keeps one symbol per pixel.
    void Add(QPointF p, const QRectF& clip) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !clip.contains(p)) return;
        const int width = static_cast<int>(clip.width()) + 1;
        const int height = static_cast<int>(clip.height()) + 1;
        if (taken.empty()) taken.assign((static_cast<size_t>(width) * static_cast<size_t>(height) + 63) / 64, 0);
        const int ix = std::min(width - 1, static_cast<int>(p.x() - clip.left()));
        const int iy = std::min(height - 1, static_cast<int>(p.y() - clip.top()));
        const size_t bit = static_cast<size_t>(iy) * static_cast<size_t>(width) + static_cast<size_t>(ix);
        uint64_t& word = taken[bit / 64];
        const uint64_t mask = uint64_t{1} << (bit % 64);
        if (word & mask) return;
        word |= mask;
        points.push_back(p);
    }
};

// Batches of one kind, reused from drawing to drawing; found by key.
template <class Batch> struct Batch_List {
    std::vector<Batch> all;
    int used = 0, last = -1;

    void Begin() { used = 0, last = -1; }
    // The batch of `key`; *fresh when it was just taken into use (the caller sets it up).
    Batch& Find(uint64_t key, bool* fresh) {
        *fresh = false;
        if (last >= 0 && all[static_cast<size_t>(last)].key == key) return all[static_cast<size_t>(last)];
        for (int i = 0; i < used; ++i)
            if (all[static_cast<size_t>(i)].key == key) return all[static_cast<size_t>(last = i)];
        if (used == static_cast<int>(all.size())) all.emplace_back();
        *fresh = true;
        return all[static_cast<size_t>(last = used++)];
    }
};

struct Plot_Layer::Batches {
    Batch_List<Line_Batch> lines;
    Batch_List<Point_Batch> points;

    void Begin() {
        lines.Begin();
        points.Begin();
    }

    Line_Batch& Line(uint32_t color, int thickness, int line_style, bool smooth) {
        const uint64_t key = uint64_t{color & 0xFFFFFF} | uint64_t(thickness & 0xFF) << 24 |
                             uint64_t(line_style & 0xFF) << 32 | uint64_t(smooth) << 40;
        bool fresh;
        Line_Batch& b = lines.Find(key, &fresh);
        if (fresh) b.Reset(key, Plot_Pen(color, thickness, line_style), smooth);
        return b;
    }

    Point_Batch& Point(uint32_t color, int point_style) {
        const uint64_t key = uint64_t{color & 0xFFFFFF} | uint64_t(point_style & 0xFF) << 24;
        bool fresh;
        Point_Batch& b = points.Find(key, &fresh);
        if (fresh) b.Reset(key, QColor::fromRgb(color & 0xFFFFFF), point_style);
        return b;
    }
};

Plot_Layer::Plot_Layer(QCustomPlot* plot, std::shared_ptr<Graph_State> graph)
    : QCPLayerable(plot, QStringLiteral("main")), graph_(std::move(graph)), batches_(std::make_unique<Batches>()) {}

Plot_Layer::~Plot_Layer() = default;

QRect Plot_Layer::clipRect() const { return mParentPlot->axisRect()->rect(); }

void Plot_Layer::applyDefaultAntialiasingHint(QCPPainter* painter) const { painter->setAntialiasing(false); }

void Plot_Layer::draw(QCPPainter* painter) {
    ++draws_;
    stats_ = {};
    QCustomPlot* plot = mParentPlot;
    const Axis_Map map_x(plot->xAxis);
    const Axis_Map map_y[2] = {Axis_Map(plot->yAxis), Axis_Map(plot->yAxis2)};
    const double x_lo = plot->xAxis->range().lower, x_hi = plot->xAxis->range().upper;
    const QRectF clip = QRectF(clipRect()).adjusted(-CLIP_MARGIN, -CLIP_MARGIN, CLIP_MARGIN, CLIP_MARGIN);
    auto outside = [&](double a, double b) { return std::max(a, b) < x_lo || std::min(a, b) > x_hi; };
    Batches& b = *batches_;
    b.Begin();
    {
        std::lock_guard<std::mutex> lock(graph_->mutex);
        const Graph_State& g = *graph_;
        for (size_t k = 0; k < g.plots.size(); ++k) {
            const Plot_Record& r = g.plots[k];
            if ((r.flags & (PLOT_FLAG_DELETED | PLOT_FLAG_VISIBLE)) != PLOT_FLAG_VISIBLE) continue;
            const Axis_Map& map_yr = map_y[(r.flags & PLOT_FLAG_RIGHT_AXIS) ? 1 : 0];
            const int n = static_cast<int>(r.point_count);
            const bool line = Draws_Line(r.plot_style, n), symbols = Draws_Points(r.plot_style, n);
            if (n <= 2) {
                const double x1 = n == 2 ? r.x1 : r.x0, y1 = n == 2 ? r.y1 : r.y0;
                if (outside(r.x0, x1)) continue;
                ++stats_.plots;
                const QPointF a(map_x(r.x0), map_yr(r.y0)), z(map_x(x1), map_yr(y1));
                if (line) b.Line(r.color, r.thickness, r.line_style, false).Add_Segment(r.x0, r.y0, x1, y1, a, z, clip);
                if (symbols) {
                    Point_Batch& pb = b.Point(r.color, r.point_style);
                    pb.Add(a, clip);
                    if (n == 2) pb.Add(z, clip);
                }
                continue;
            }
            auto it = g.long_points.find(g.first_handle + static_cast<int>(k));
            if (it == g.long_points.end()) continue;
            const auto& pts = it->second;
            Line_Batch* lb = line ? &b.Line(r.color, r.thickness, r.line_style, true) : nullptr;
            Point_Batch* pb = symbols ? &b.Point(r.color, r.point_style) : nullptr;
            bool shown = false;
            for (size_t i = 0; i < pts.size(); ++i) {
                const auto [x, y] = pts[i];
                if (lb && i > 0 && !outside(pts[i - 1].first, x)) {
                    const auto [px, py] = pts[i - 1];
                    lb->Add_Segment(px, py, x, y, QPointF(map_x(px), map_yr(py)), QPointF(map_x(x), map_yr(y)), clip);
                    shown = true;
                }
                if (pb && !outside(x, x)) {
                    pb->Add(QPointF(map_x(x), map_yr(y)), clip);
                    shown = true;
                }
            }
            if (shown) ++stats_.plots;
        }
    }
    // The store is free again; paint from the batches.
    painter->setBrush(Qt::NoBrush);
    for (int i = 0; i < b.lines.used; ++i) {
        Line_Batch& lb = b.lines.all[static_cast<size_t>(i)];
        lb.Finish_All();
        painter->setRenderHint(QPainter::Antialiasing, lb.smooth);
        painter->setPen(lb.pen);
        if (lb.solid) {
            painter->drawLines(lb.lines);
        } else {
            for (auto [first, count] : lb.polys) painter->drawPolyline(&lb.poly_points[static_cast<size_t>(first)], count);
        }
        stats_.lines += static_cast<int>(lb.lines.size());
        stats_.polylines += static_cast<int>(lb.polys.size());
        for (auto [first, count] : lb.polys) stats_.lines += count - 1;
    }
    for (int i = 0; i < b.points.used; ++i) {
        const Point_Batch& pb = b.points.all[static_cast<size_t>(i)];
        Draw_Point_Symbols(painter, pb.points, pb.style, pb.color);
        stats_.points += static_cast<int>(pb.points.size());
    }
    stats_.line_groups = b.lines.used;
}

} // namespace graph_view
