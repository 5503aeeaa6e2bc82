// Helpers over a graph's store for its view.
#include "platform/ui/ui_graph_support.h"

#include <algorithm>
#include <limits>

namespace ui_state {

namespace {

struct Bounds {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    void Add(double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // The axis' stored range, or the data's (flat data widened by 1 each way).
    void Shown(const Axis_State& a, double* out_lo, double* out_hi) const {
        *out_lo = a.min;
        *out_hi = a.max;
        if (a.mode != SCALE_AUTO || !(lo <= hi)) return;
        *out_lo = lo == hi ? lo - 1.0 : lo;
        *out_hi = lo == hi ? hi + 1.0 : hi;
    }
};

} // namespace

Graph_Ranges Graph_Shown_Ranges(const Graph_State& g) {
    Bounds x, y[2];
    if (g.x_axis.mode == SCALE_AUTO || g.y_left.mode == SCALE_AUTO || g.y_right.mode == SCALE_AUTO) {
        for (size_t k = 0; k < g.plots.size(); ++k) {
            const Plot_Record& r = g.plots[k];
            if ((r.flags & (PLOT_FLAG_DELETED | PLOT_FLAG_VISIBLE)) != PLOT_FLAG_VISIBLE) continue;
            Bounds& yb = y[(r.flags & PLOT_FLAG_RIGHT_AXIS) ? 1 : 0];
            if (r.point_count <= 2) {
                x.Add(r.x0);
                yb.Add(r.y0);
                if (r.point_count == 2) {
                    x.Add(r.x1);
                    yb.Add(r.y1);
                }
                continue;
            }
            auto it = g.long_points.find(g.first_handle + static_cast<int>(k));
            if (it == g.long_points.end()) continue;
            for (const auto& [px, py] : it->second) {
                x.Add(px);
                yb.Add(py);
            }
        }
    }
    Graph_Ranges out;
    x.Shown(g.x_axis, &out.x_min, &out.x_max);
    y[0].Shown(g.y_left, &out.y_min[0], &out.y_max[0]);
    y[1].Shown(g.y_right, &out.y_min[1], &out.y_max[1]);
    return out;
}

} // namespace ui_state
