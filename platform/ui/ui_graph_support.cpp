// Helpers over a graph's store: the ranges its axes show, and the search for the point nearest
// a cursor.
#include "platform/ui/ui_graph_support.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

namespace ui_state {

void Data_Extent::Add(double v) {
    if (Empty()) {
        lo = hi = v;
        return;
    }
    lo = std::min(lo, v);
    hi = std::max(hi, v);
}

void Data_Extent::Add(double a, double b) {
    Add(a);
    Add(b);
}

void Graph_Visible_Extents(const Graph_State& g, Data_Extent* x, Data_Extent y[2]) {
    for (const Trace& t : g.summary.Traces()) {
        for (const Trace_Run& run : t.Runs()) {
            if (!run.look.shown) continue;
            x->Add(t.X_Start(run.begin), t.End(run.end - 1).x);
            double lo, hi;
            t.Y_Bounds(run.begin, run.end, &lo, &hi);
            y[run.look.right_axis].Add(lo, hi);
        }
    }
    For_Each_Loose_Visible_Point(g, [&](double px, double py, bool right) {
        x->Add(px);
        y[right ? 1 : 0].Add(py);
    });
}

void Axis_Shown_Range(const Data_Extent& e, const Axis_State& a, double* out_lo, double* out_hi) {
    *out_lo = a.min;
    *out_hi = a.max;
    if (a.mode != SCALE_AUTO || e.Empty()) return;
    *out_lo = e.lo == e.hi ? e.lo - 1.0 : e.lo;
    *out_hi = e.lo == e.hi ? e.hi + 1.0 : e.hi;
}

Graph_Ranges Graph_Shown_Ranges(const Graph_State& g) {
    Data_Extent x, y[2];
    if (g.x_axis.mode == SCALE_AUTO || g.y_left.mode == SCALE_AUTO || g.y_right.mode == SCALE_AUTO)
        Graph_Visible_Extents(g, &x, y);
    Graph_Ranges out;
    Axis_Shown_Range(x, g.x_axis, &out.x_min, &out.x_max);
    Axis_Shown_Range(y[0], g.y_left, &out.y_min[0], &out.y_max[0]);
    Axis_Shown_Range(y[1], g.y_right, &out.y_min[1], &out.y_max[1]);
    return out;
}

} // namespace ui_state

// ---------------------------------------------------------------------------------------------
// The nearest visible point

namespace ui_state {

namespace {

// Every point of a graph's plots, sorted by x. Plots are only ever added at the end of the
// store (a strip chart adds them in rising x, a frame's few plots out of order by a step), so
// new points are inserted near the end; a point far back leaves the index to be sorted once at
// the next search. A store that gave positions back (cleared, or its newest plots deleted)
// is indexed anew.
struct Snap_Index {
    struct Entry {
        double x;
        uint32_t plot; // position in the store
        uint32_t point;
    };
    std::weak_ptr<Graph_State> owner;
    uint64_t generation = 0; // the store's generation indexed
    size_t indexed = 0;      // plots of the store taken in so far
    std::vector<Entry> entries;
    bool sorted = true;

    static constexpr size_t SHIFT_LIMIT = 256; // points moved to insert one; beyond: sort later

    static bool Before(const Entry& a, const Entry& b) {
        return a.x < b.x || (a.x == b.x && (a.plot < b.plot || (a.plot == b.plot && a.point < b.point)));
    }

    void Add(const Entry& e) {
        if (!sorted || entries.empty() || !Before(e, entries.back())) {
            entries.push_back(e);
            return;
        }
        auto at = std::upper_bound(entries.begin(), entries.end(), e, Before);
        if (static_cast<size_t>(entries.end() - at) > SHIFT_LIMIT) {
            entries.push_back(e);
            sorted = false;
            return;
        }
        entries.insert(at, e);
    }

    void Bring_Up_To_Date(const Graph_State& g) {
        if (g.store_generation != generation || g.plots.size() < indexed) {
            entries.clear();
            indexed = 0;
            sorted = true;
            generation = g.store_generation;
        }
        for (; indexed < g.plots.size(); ++indexed) {
            const Plot_Record& r = g.plots[indexed];
            const int handle = g.Handle_At(indexed);
            for (uint32_t i = 0; i < r.point_count; ++i) {
                double px, py;
                if (g.Point(handle, r, static_cast<int>(i), &px, &py) && std::isfinite(px))
                    Add({px, static_cast<uint32_t>(indexed), i});
            }
        }
        if (!sorted) {
            std::sort(entries.begin(), entries.end(), Before);
            sorted = true;
        }
    }
};

std::mutex snap_indexes_mutex;
std::map<const Graph_State*, std::shared_ptr<Snap_Index>> snap_indexes;

std::shared_ptr<Snap_Index> Index_Of(const std::shared_ptr<Graph_State>& graph) {
    std::lock_guard<std::mutex> lock(snap_indexes_mutex);
    // Indexes of graphs gone with their panels are dropped; an address used again by a new
    // graph gets a new index.
    for (auto it = snap_indexes.begin(); it != snap_indexes.end();)
        it = it->second->owner.expired() ? snap_indexes.erase(it) : std::next(it);
    std::shared_ptr<Snap_Index>& index = snap_indexes[graph.get()];
    if (!index) {
        index = std::make_shared<Snap_Index>();
        index->owner = graph;
        index->generation = graph->store_generation;
    }
    return index;
}

} // namespace

void Graph_Drop_Snap_Index(const Graph_State& g) {
    std::lock_guard<std::mutex> lock(snap_indexes_mutex);
    snap_indexes.erase(&g);
}

bool Graph_Nearest_Visible_Point(const std::shared_ptr<Graph_State>& graph, double x, double y, double x_span,
                                 const double y_span[2], int* plot, int* index, double* px, double* py) {
    const Graph_State& g = *graph;
    const std::shared_ptr<Snap_Index> snap = Index_Of(graph);
    snap->Bring_Up_To_Date(g);
    const auto& entries = snap->entries;
    const double xs = x_span > 0 ? x_span : 1.0;
    double best = std::numeric_limits<double>::infinity();
    size_t best_plot = 0;
    uint32_t best_point = 0;
    auto consider = [&](const Snap_Index::Entry& e) {
        const Plot_Record& r = g.plots[e.plot];
        if ((r.flags & (PLOT_FLAG_DELETED | PLOT_FLAG_VISIBLE)) != PLOT_FLAG_VISIBLE) return;
        const int handle = g.Handle_At(e.plot);
        double qx, qy;
        if (!g.Point(handle, r, static_cast<int>(e.point), &qx, &qy)) return;
        const double ys = y_span[(r.flags & PLOT_FLAG_RIGHT_AXIS) ? 1 : 0];
        const double dx = (qx - x) / xs, dy = (qy - y) / (ys > 0 ? ys : 1.0);
        const double d = dx * dx + dy * dy;
        if (d < best || (d == best && (e.plot < best_plot || (e.plot == best_plot && e.point < best_point)))) {
            best = d;
            best_plot = e.plot;
            best_point = e.point;
            *plot = handle;
            *index = static_cast<int>(e.point);
            *px = qx;
            *py = qy;
        }
    };
    // Outwards from x on both sides, each side until its x distance alone is beyond the best.
    const auto start = std::lower_bound(entries.begin(), entries.end(), x,
                                        [](const Snap_Index::Entry& e, double v) { return e.x < v; });
    auto too_far = [&](double ex) {
        const double dx = (ex - x) / xs;
        return dx * dx > best;
    };
    for (auto it = start; it != entries.end() && !too_far(it->x); ++it) consider(*it);
    for (auto it = start; it != entries.begin();) {
        --it;
        if (too_far(it->x)) break;
        consider(*it);
    }
    return best < std::numeric_limits<double>::infinity();
}

} // namespace ui_state
