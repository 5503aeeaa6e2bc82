// Helpers over a graph's store for its view: the ranges the axes show.
#pragma once

#include "platform/ui/ui_state.h"

namespace ui_state {

// What a graph's axes show: the stored range of a manual axis, or for an autoscaled axis the
// bounds of the visible plots' data (a flat range widened by 1 each way; the stored range when
// no visible plot has data there). y[0] is the left axis, y[1] the right one.
struct Graph_Ranges {
    double x_min = 0, x_max = 1;
    double y_min[2] = {0, 0}, y_max[2] = {1, 1};
    bool operator==(const Graph_Ranges&) const = default;
};
// The graph's lock must be held.
Graph_Ranges Graph_Shown_Ranges(const Graph_State& g);

// The lowest and highest x, and y on each axis (y[0] left, y[1] right), of every point of the
// visible plots; lo > hi where there is none. Traces are read through their summaries, so this
// costs about a few buckets per trace and level, plus the plots in no trace. The graph's lock
// must be held.
struct Data_Extent {
    double lo = 1.0, hi = 0.0; // empty
    bool Empty() const { return !(lo <= hi); }
    void Add(double v);
    void Add(double a, double b);
};
void Graph_Visible_Extents(const Graph_State& g, Data_Extent* x, Data_Extent y[2]);

// Calls f(x, y, right_axis) for every point of the visible plots the summary holds in no
// trace (its loose plots). The graph's lock must be held.
template <class F> void For_Each_Loose_Visible_Point(const Graph_State& g, F&& f) {
    for (uint32_t k : g.summary.Loose()) {
        const Plot_Record& r = g.plots[k];
        if ((r.flags & (PLOT_FLAG_DELETED | PLOT_FLAG_VISIBLE)) != PLOT_FLAG_VISIBLE) continue;
        const bool right = (r.flags & PLOT_FLAG_RIGHT_AXIS) != 0;
        if (r.point_count <= 2) {
            f(r.x0, r.y0, right);
            if (r.point_count == 2) f(r.x1, r.y1, right);
            continue;
        }
        auto it = g.long_points.find(g.Handle_At(k));
        if (it == g.long_points.end()) continue;
        for (const auto& [px, py] : it->second) f(px, py, right);
    }
}
// What axis `a` shows with data extent `e` on it: its stored range, or for an autoscaled axis
// with data the data's (flat data widened by 1 each way).
void Axis_Shown_Range(const Data_Extent& e, const Axis_State& a, double* lo, double* hi);

} // namespace ui_state

#include <memory>

namespace ui_state {

// The nearest point of a visible plot to (x, y), distances measured in fractions of the x
// span `x_span` and of each y axis' span (`y_span[0]` left, `y_span[1]` right); ties go to the
// lower handle, then the lower point. An index of the points sorted by x, kept per graph and
// brought up to date as plots are added, makes this a search around x rather than a pass over
// every plot. The graph's lock must be held. False when no visible plot has a point.
bool Graph_Nearest_Visible_Point(const std::shared_ptr<Graph_State>& graph, double x, double y, double x_span,
                                 const double y_span[2], int* plot, int* index, double* px, double* py);
// Forgets the graph's index of points (its store was cleared), giving its memory back.
void Graph_Drop_Snap_Index(const Graph_State& g);

} // namespace ui_state
