// Draws a graph's plot store in batches.
//
// One pass under the graph's lock turns every visible plot inside the x range into pixels and
// sorts it into a batch per (colour, thickness, line style) for lines and per (colour, point
// style) for point symbols. Within a batch, segments that continue each other are joined into
// chains, and a chain's points that fall into one pixel column collapse to at most four
// (entry, lowest, highest, exit), so a long log costs a few lines per column however many
// plots it holds. The plots of one of the summary's traces (ui_graph_summary.h: the strip
// chart adds one two-point plot per trace per frame) form a chain of their own, however many
// traces share a look and wherever they meet, so a dash pattern runs on along its trace; other
// plots join the chain that ends where they start, among the last 32 used.
// The pass reads the traces through the summary: the ends falling into one column are found
// by a search and their lowest and highest through the summary's buckets, so it costs about
// the plot area's width per trace, not the number of plots; what the summary holds no trace
// for is taken plot by plot. Taking every plot one by one instead gives the same lines.
// The painting itself runs after the lock is released: one drawLines call per solid batch, one
// polyline per chain for patterned pens (so the dash pattern runs on along the trace) and for
// antialiased curves.
#include "platform/ui_qt/graph_render.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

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

constexpr int OPEN_CHAINS = 32;      // open chains of plots of no trace, per batch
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
    // Plots of no trace: the chains they may continue, the least recently used making room.
    Chain chains[OPEN_CHAINS];
    int open = 0;
    int recent = -1;
    uint32_t clock = 0;
    // Traces: the chain of each trace with one open in this batch, in slots that are reused.
    std::vector<Chain> trace_chains;
    std::vector<int> free_slots;
    std::unordered_map<uint32_t, int> slot_of_trace;
    uint32_t last_trace = NO_TRACE;
    int last_slot = -1;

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
        Free_Trace_Slots();
    }

    // Every slot of trace_chains free, none holding a trace (their chains finished).
    void Free_Trace_Slots() {
        slot_of_trace.clear();
        free_slots.clear();
        for (int i = static_cast<int>(trace_chains.size()) - 1; i >= 0; --i) free_slots.push_back(i);
        last_trace = NO_TRACE;
        last_slot = -1;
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

    // Takes `count` vertices in pixel column `column` into chain c's bucket, given the first and
    // the last of them, and the first with the least and the first with the greatest pixel y,
    // with their offsets among them: the same as taking them one by one.
    void Take_Into_Column(Chain& c, int column, int count, QPointF first, QPointF last, QPointF low, int low_at,
                          QPointF high, int high_at) {
        if (c.count > 0 && column == c.column) {
            if (low.y() < c.low.y()) c.low = low, c.low_seq = c.count + low_at;
            if (high.y() > c.high.y()) c.high = high, c.high_seq = c.count + high_at;
            c.last = last;
            c.count += count;
            return;
        }
        Flush_Column(c);
        c.column = column;
        c.count = count;
        c.first = first;
        c.last = last;
        c.low = low;
        c.low_seq = low_at;
        c.high = high;
        c.high_seq = high_at;
    }

    void Add_Vertex(Chain& c, QPointF p) { Take_Into_Column(c, static_cast<int>(std::floor(p.x())), 1, p, p, p, 0, p, 0); }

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
        for (Chain& c : trace_chains) Finish(c);
        Free_Trace_Slots();
    }

    // The chain of `trace`: continued when it ends on (x, y), else begun anew.
    Chain& Trace_Chain(uint32_t trace, double x, double y, bool may_continue, bool* continued) {
        *continued = false;
        int slot = last_slot;
        if (trace != last_trace) {
            auto it = slot_of_trace.find(trace);
            slot = it == slot_of_trace.end() ? -1 : it->second;
        }
        if (slot >= 0) {
            Chain& c = trace_chains[static_cast<size_t>(slot)];
            if (may_continue && c.end_x == x && c.end_y == y) {
                *continued = true;
                last_trace = trace;
                last_slot = slot;
                return c;
            }
            Finish(c); // the trace broke off: plots hidden, deleted or clipped in between
        } else {
            if (free_slots.empty()) {
                slot = static_cast<int>(trace_chains.size());
                trace_chains.emplace_back();
            } else {
                slot = free_slots.back();
                free_slots.pop_back();
            }
            slot_of_trace[trace] = slot;
        }
        last_trace = trace;
        last_slot = slot;
        Chain& c = trace_chains[static_cast<size_t>(slot)];
        c.count = 0;
        return c;
    }

    // A trace has no plot after this one: its chain is finished and its slot free again.
    void End_Trace(uint32_t trace) {
        auto it = slot_of_trace.find(trace);
        if (it == slot_of_trace.end()) return;
        Finish(trace_chains[static_cast<size_t>(it->second)]);
        free_slots.push_back(it->second);
        slot_of_trace.erase(it);
        if (last_trace == trace) last_trace = NO_TRACE, last_slot = -1;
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

    // One segment from data point (x0, y0) to (x1, y1), already mapped to pixels a and b, of
    // the plot of `trace` (NO_TRACE: of none). The chain it went into, or null when nothing of
    // it is drawn.
    Chain* Add_Segment(uint32_t trace, double x0, double y0, double x1, double y1, QPointF a, QPointF b,
                       const QRectF& clip) {
        if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y()))
            return nullptr;
        bool cut_a = false, cut_b = false;
        if (!(clip.contains(a) && clip.contains(b)) && !Clip(&a, &b, clip, &cut_a, &cut_b)) return nullptr;
        bool continued;
        Chain& c = trace == NO_TRACE ? Chain_At(x0, y0, !cut_a, &continued)
                                     : Trace_Chain(trace, x0, y0, !cut_a, &continued);
        if (!continued) Add_Vertex(c, a);
        Add_Vertex(c, b);
        c.end_x = cut_b ? NO_POINT : x1;
        c.end_y = y1;
        return &c;
    }

    // The end b of a segment whose start ends chain c, with both inside the clip: what
    // Add_Segment does then, without looking for the chain.
    void Continue_To(Chain& c, QPointF b, double x1, double y1) {
        Add_Vertex(c, b);
        c.end_x = x1;
        c.end_y = y1;
    }

    // The `count` vertices of a stretch of a trace, all inside the clip and in pixel column
    // `column`, continuing chain c (see Take_Into_Column): the same as adding them one by one.
    void Add_Bucket(Chain& c, int column, int count, QPointF first, QPointF last, QPointF low, int low_at, QPointF high,
                    int high_at, double end_x, double end_y) {
        c.end_x = end_x;
        c.end_y = end_y;
        Take_Into_Column(c, column, count, first, last, low, low_at, high, high_at);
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

// A shown run of a trace in the x range: positions first..last.
struct Run_Item {
    uint32_t first_plot; // store position of the plot at `first`
    uint32_t trace;
    uint32_t run;
    size_t first, last;
};

struct Plot_Layer::Batches {
    Batch_List<Line_Batch> lines;
    Batch_List<Point_Batch> points;
    std::vector<Run_Item> items; // kept between drawings to reuse their storage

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

// One drawing's pass over the store: plots into batches.
struct Plot_Layer::Pass {
    const Graph_State& g;
    Batches& b;
    Draw_Stats& stats;
    Axis_Map map_x;
    Axis_Map map_y[2];
    double x_lo, x_hi;
    QRectF clip;

    bool Outside(double a, double z) const { return std::max(a, z) < x_lo || std::min(a, z) > x_hi; }

    // Plot k of the store, as it is.
    void Plot(size_t k) {
        const Plot_Record& r = g.plots[k];
        if ((r.flags & (PLOT_FLAG_DELETED | PLOT_FLAG_VISIBLE)) != PLOT_FLAG_VISIBLE) return;
        const Axis_Map& map_yr = map_y[(r.flags & PLOT_FLAG_RIGHT_AXIS) ? 1 : 0];
        const int n = static_cast<int>(r.point_count);
        const bool line = Draws_Line(r.plot_style, n), symbols = Draws_Points(r.plot_style, n);
        if (n <= 2) {
            const double x1 = n == 2 ? r.x1 : r.x0, y1 = n == 2 ? r.y1 : r.y0;
            if (Outside(r.x0, x1)) return;
            ++stats.plots;
            const QPointF a(map_x(r.x0), map_yr(r.y0)), z(map_x(x1), map_yr(y1));
            if (line) {
                Line_Batch& lb = b.Line(r.color, r.thickness, r.line_style, false);
                lb.Add_Segment(r.trace, r.x0, r.y0, x1, y1, a, z, clip);
                if (r.trace != NO_TRACE) {
                    const Trace& t = g.summary.Traces()[r.trace];
                    if (t.Plot(t.Size() - 1) == k) lb.End_Trace(r.trace);
                }
            }
            if (symbols) {
                Point_Batch& pb = b.Point(r.color, r.point_style);
                pb.Add(a, clip);
                if (n == 2) pb.Add(z, clip);
            }
            return;
        }
        auto it = g.long_points.find(g.Handle_At(k));
        if (it == g.long_points.end()) return;
        const auto& pts = it->second;
        Line_Batch* lb = line ? &b.Line(r.color, r.thickness, r.line_style, true) : nullptr;
        Point_Batch* pb = symbols ? &b.Point(r.color, r.point_style) : nullptr;
        bool shown = false;
        for (size_t i = 0; i < pts.size(); ++i) {
            const auto [x, y] = pts[i];
            if (lb && i > 0 && !Outside(pts[i - 1].first, x)) {
                const auto [px, py] = pts[i - 1];
                lb->Add_Segment(NO_TRACE, px, py, x, y, QPointF(map_x(px), map_yr(py)), QPointF(map_x(x), map_yr(y)),
                                clip);
                shown = true;
            }
            if (pb && !Outside(x, x)) {
                pb->Add(QPointF(map_x(x), map_yr(y)), clip);
                shown = true;
            }
        }
        if (shown) ++stats.plots;
    }

    // Positions first..last of a run of a trace, all shown with one look. Where the chain of
    // the run goes on unclipped, the ends falling into one pixel column go in at once, their
    // lowest and highest found through the summary's buckets; the rest plot by plot, as
    // Plot() would take them.
    void Run(uint32_t trace, const Trace& t, const Plot_Look& look, size_t first, size_t last) {
        if (Draws_Points(look.plot_style, 2)) { // symbols are kept one per pixel, not per column
            for (size_t p = first; p <= last; ++p) Plot(t.Plot(p));
            return;
        }
        stats.plots += static_cast<int>(last - first + 1);
        const Axis_Map& my = map_y[look.right_axis];
        Line_Batch& lb = b.Line(look.color, look.thickness, look.line_style, false);
        const auto inside = [&](double x, double y) {
            return x >= clip.left() && x <= clip.right() && y >= clip.top() && y <= clip.bottom();
        };
        Chain* chain = nullptr;
        size_t guess = 1; // ends in the last column
        size_t p = first;
        while (p <= last) {
            const double xs = t.X_Start(p), ys = t.Y_Start(p);
            const Trace_End& e = t.End(p);
            if (chain && chain->end_x == xs && chain->end_y == ys) {
                const double px = map_x(e.x), py = my(e.y);
                const int column = static_cast<int>(std::floor(px));
                // The ends and first-level buckets of a column a few ahead: in a long trace
                // they are far apart, and far from this column's.
                const size_t from = std::min(p + 3 * guess, last), to = std::min(p + 4 * guess, last);
                __builtin_prefetch(&t.End(to));
                __builtin_prefetch(&t.End(to - std::min<size_t>(to, Trace::GROUP / 2)));
                __builtin_prefetch(&t.End(to - std::min<size_t>(to, Trace::GROUP)));
                if (t.Levels() > 0) {
                    const auto& buckets = t.Level(1);
                    const size_t end = std::min(to / Trace::GROUP, buckets.size() - 1);
                    for (size_t i = from / Trace::GROUP; i <= end; ++i) __builtin_prefetch(&buckets[i]);
                }
                const size_t q = Column_End(t, p, last, column, guess);
                if (q - p >= 2) {
                    Trace_Extreme lo, hi;
                    t.End_Extremes(p, q, &lo, &hi);
                    const Trace_End& z = t.End(q - 1);
                    const double zx = map_x(z.x), y_lo = my(lo.y), y_hi = my(hi.y);
                    if (inside(px, std::min(y_lo, y_hi)) && inside(zx, std::max(y_lo, y_hi))) {
                        // On the screen the lowest point is the highest value when y grows upwards;
                        // on a flat axis every point is as low and as high as the first.
                        const Trace_Extreme first{p, e.x, e.y};
                        const Trace_Extreme& top = my.scale == 0 ? first : my.scale < 0 ? hi : lo;
                        const Trace_Extreme& bottom = my.scale == 0 ? first : my.scale < 0 ? lo : hi;
                        lb.Add_Bucket(*chain, column, static_cast<int>(q - p), QPointF(px, py), QPointF(zx, my(z.y)),
                                      QPointF(map_x(top.x), my(top.y)), static_cast<int>(top.at - p),
                                      QPointF(map_x(bottom.x), my(bottom.y)), static_cast<int>(bottom.at - p), z.x, z.y);
                        guess = q - p;
                        p = q;
                        continue;
                    }
                }
                if (inside(px, py)) {
                    lb.Continue_To(*chain, QPointF(px, py), e.x, e.y);
                    ++p;
                    continue;
                }
            }
            chain = lb.Add_Segment(trace, xs, ys, e.x, e.y, QPointF(map_x(xs), my(ys)), QPointF(map_x(e.x), my(e.y)),
                                   clip);
            ++p;
        }
        if (last + 1 == t.Size()) lb.End_Trace(trace);
    }

    // The first position after p (whose end is in pixel column `column`) whose end is in
    // another column, or last + 1: looked for around p + guess, then by halving.
    size_t Column_End(const Trace& t, size_t p, size_t last, int column, size_t guess) const {
        const auto in_column = [&](size_t i) { return static_cast<int>(std::floor(map_x(t.End(i).x))) == column; };
        const size_t g = std::min(p + std::max<size_t>(guess, 1), last + 1);
        size_t lo = p, hi = last + 1; // in_column(lo); the answer is in (lo, hi]
        if (g > last || !in_column(g)) {
            hi = g;
            for (size_t step = 1;; step *= 2) {
                if (hi <= p + step) break;
                const size_t i = hi - step;
                if (in_column(i)) {
                    lo = i;
                    break;
                }
                hi = i;
            }
        } else {
            lo = g;
            for (size_t step = 1;; step *= 2) {
                const size_t i = lo + step;
                if (i > last) break;
                if (!in_column(i)) {
                    hi = i;
                    break;
                }
                lo = i;
            }
        }
        while (hi - lo > 1) {
            const size_t mid = lo + (hi - lo) / 2;
            if (in_column(mid)) lo = mid;
            else hi = mid;
        }
        return hi;
    }

    // Every plot: the traces' shown runs in the x range and the loose plots, in the order of
    // their first plot in the store, so batches are made in the order plot by plot would.
    void Summary() {
        using Item = Run_Item;
        std::vector<Item>& items = b.items;
        items.clear();
        const auto& traces = g.summary.Traces();
        for (size_t ti = 0; ti < traces.size(); ++ti) {
            const Trace& t = traces[ti];
            const auto& runs = t.Runs();
            for (size_t ri = 0; ri < runs.size(); ++ri) {
                size_t first, last;
                if (!runs[ri].look.shown || !t.Positions_In(runs[ri].begin, runs[ri].end, x_lo, x_hi, &first, &last))
                    continue;
                items.push_back({t.Plot(first), static_cast<uint32_t>(ti), static_cast<uint32_t>(ri), first, last});
            }
        }
        std::sort(items.begin(), items.end(), [](const Item& u, const Item& v) { return u.first_plot < v.first_plot; });
        const auto& loose = g.summary.Loose();
        size_t j = 0;
        for (const Item& item : items) {
            for (; j < loose.size() && loose[j] < item.first_plot; ++j) Plot(loose[j]);
            const Trace& t = traces[item.trace];
            Run(item.trace, t, t.Runs()[item.run].look, item.first, item.last);
        }
        for (; j < loose.size(); ++j) Plot(loose[j]);
    }

    void Every_Plot() {
        for (size_t k = 0; k < g.plots.size(); ++k) Plot(k);
    }
};

void Plot_Layer::draw(QCPPainter* painter) {
    ++draws_;
    stats_ = {};
    QCustomPlot* plot = mParentPlot;
    Batches& b = *batches_;
    b.Begin();
    QElapsedTimer timer;
    timer.start();
    {
        std::lock_guard<std::mutex> lock(graph_->mutex);
        Pass pass{*graph_,
                  b,
                  stats_,
                  Axis_Map(plot->xAxis),
                  {Axis_Map(plot->yAxis), Axis_Map(plot->yAxis2)},
                  plot->xAxis->range().lower,
                  plot->xAxis->range().upper,
                  QRectF(clipRect()).adjusted(-CLIP_MARGIN, -CLIP_MARGIN, CLIP_MARGIN, CLIP_MARGIN)};
        if (use_summary_) pass.Summary();
        else pass.Every_Plot();
    }
    stats_.gather_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    timer.restart();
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
    stats_.paint_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace graph_view
