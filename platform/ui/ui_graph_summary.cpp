// A graph's level-of-detail summary: traces of joined plots, their buckets and runs.
#include "platform/ui/ui_graph_summary.h"

#include "platform/ui/ui_state.h"

#include <algorithm>
#include <cmath>

namespace ui_state {

Plot_Look Look_Of(const Plot_Record& r) {
    Plot_Look look;
    if ((r.flags & (PLOT_FLAG_DELETED | PLOT_FLAG_VISIBLE)) != PLOT_FLAG_VISIBLE) return look;
    look.color = r.color;
    look.thickness = r.thickness;
    look.line_style = r.line_style;
    look.plot_style = r.plot_style;
    look.point_style = r.point_style;
    look.shown = 1;
    look.right_axis = (r.flags & PLOT_FLAG_RIGHT_AXIS) ? 1 : 0;
    return look;
}

namespace {

// Room for `more` elements beyond the size, growing the capacity by doubling.
template <class V> void Room_For(V& v, size_t more) {
    if (v.capacity() - v.size() < more) v.reserve(std::max(2 * v.capacity(), v.size() + more));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Trace

void Trace::Make_Room() {
    ends_.make_room();
    plots_.make_room();
    // The levels Append reaches, as it walks them: a level gets a new bucket where its index
    // is a multiple of GROUP, and the walk goes up past a bucket it completes.
    size_t index = ends_.size(), levels = 0;
    for (;; index /= GROUP) {
        ++levels;
        if (index % GROUP != GROUP - 1) break;
    }
    Room_For(levels_, levels > levels_.size() ? levels - levels_.size() : 0);
    while (levels_.size() < levels) levels_.emplace_back(); // empty levels are never read
    index = ends_.size();
    for (size_t level = 0; level < levels; ++level, index /= GROUP)
        if (index % GROUP == 0) levels_[level].make_room();
    Room_For(runs_, 1);
}

void Trace::Append(double x0, double y0, double x1, double y1, uint32_t plot, const Plot_Look& look) {
    const size_t p = ends_.size();
    if (p == 0) {
        x0_ = x0;
        y0_ = y0;
    }
    ends_.push_back({x1, y1});
    plots_.push_back(plot);
    // The new end completes its first-level bucket every GROUP ends, that one its parent every
    // GROUP buckets, and so on: each level's last bucket holds what has completed below it.
    Trace_Bucket b{y1, y1, x1, x1, 0, 0};
    size_t index = p; // b's index at its own level (level 0: the end itself)
    uint32_t span = 1;  // ends under b
    for (size_t level = 0;; ++level) {
        if (levels_.size() <= level) levels_.emplace_back();
        Chunked<Trace_Bucket>& up = levels_[level];
        const size_t parent = index / GROUP;
        const uint32_t shift = static_cast<uint32_t>(index % GROUP) * span;
        if (index % GROUP == 0) {
            up.push_back(b);
        } else {
            Trace_Bucket& pb = up[parent];
            if (b.min < pb.min) pb.min = b.min, pb.min_x = b.min_x, pb.min_at = shift + b.min_at;
            if (b.max > pb.max) pb.max = b.max, pb.max_x = b.max_x, pb.max_at = shift + b.max_at;
        }
        if (index % GROUP != GROUP - 1) break; // the parent waits for more
        b = up[parent];
        index = parent;
        span *= GROUP;
    }
    if (!runs_.empty() && runs_.back().look == look) ++runs_.back().end;
    else runs_.push_back({static_cast<uint32_t>(p), static_cast<uint32_t>(p + 1), look});
}

void Trace::Set_Look(size_t p, const Plot_Look& look) {
    // The run holding p: usually the last one (the newest plot just made hidden or thick).
    size_t i = runs_.size() - 1;
    if (runs_[i].begin > p) {
        auto it = std::upper_bound(runs_.begin(), runs_.end(), p,
                                   [](size_t v, const Trace_Run& r) { return v < r.begin; });
        i = static_cast<size_t>(it - runs_.begin()) - 1;
    }
    const Trace_Run old = runs_[i];
    if (old.look == look) return;
    const uint32_t at = static_cast<uint32_t>(p);
    if (old.begin == at && old.end == at + 1) { // a run of its own already (a new plot's)
        runs_[i].look = look;
        Join_Neighbours(i);
        return;
    }
    // Cut the run into [begin, p) [p] [p + 1, end), then join [p] with like neighbours. The
    // room comes first, so a failed allocation changes nothing.
    Room_For(runs_, 2);
    Trace_Run pieces[3];
    size_t n = 0;
    if (old.begin < at) pieces[n++] = {old.begin, at, old.look};
    const size_t m = i + n;
    pieces[n++] = {at, at + 1, look};
    if (at + 1 < old.end) pieces[n++] = {at + 1, old.end, old.look};
    runs_[i] = pieces[0];
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1, pieces + 1, pieces + n);
    Join_Neighbours(m);
}

void Trace::Join_Neighbours(size_t i) {
    if (i + 1 < runs_.size() && runs_[i + 1].look == runs_[i].look) {
        runs_[i].end = runs_[i + 1].end;
        runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
    if (i > 0 && runs_[i - 1].look == runs_[i].look) {
        runs_[i - 1].end = runs_[i].end;
        runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

bool Trace::Positions_In(size_t begin, size_t end, double x_lo, double x_hi, size_t* first, size_t* last) const {
    if (begin >= end) return false;
    // Ends and starts rise along a trace: the plots ending at or after x_lo are a tail, those
    // starting at or before x_hi a head.
    size_t lo_a = begin, hi_a = end; // the first position whose end is at or after x_lo
    while (lo_a < hi_a) {
        const size_t mid = lo_a + (hi_a - lo_a) / 2;
        if (ends_[mid].x < x_lo) lo_a = mid + 1;
        else hi_a = mid;
    }
    const size_t a = lo_a;
    if (a >= end || X_Start(a) > x_hi) return false;
    // The last position p < end with X_Start(p) <= x_hi: p - 1 is the last end at or before x_hi.
    size_t lo = a, hi = end - 1;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo + 1) / 2;
        if (X_Start(mid) <= x_hi) lo = mid;
        else hi = mid - 1;
    }
    *first = a;
    *last = lo;
    return true;
}

size_t Trace::Position_Of(uint32_t plot) const {
    size_t lo = 0, hi = plots_.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (plots_[mid] < plot) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

void Trace::End_Extremes(size_t begin, size_t end, Trace_Extreme* lo, Trace_Extreme* hi) const {
    *lo = *hi = {begin, ends_[begin].x, ends_[begin].y};
    size_t p = begin + 1;
    while (p < end) {
        // The largest whole bucket starting at p inside [p, end), else the end alone.
        unsigned shift = 0; // the bucket holds 2^shift ends
        while (shift < GROUP_SHIFT * levels_.size() && (p & ((size_t{GROUP} << shift) - 1)) == 0 &&
               p + (size_t{GROUP} << shift) <= end)
            shift += GROUP_SHIFT;
        if (shift == 0) {
            const Trace_End& e = ends_[p];
            if (e.y < lo->y) *lo = {p, e.x, e.y};
            if (e.y > hi->y) *hi = {p, e.x, e.y};
            ++p;
            continue;
        }
        const Trace_Bucket& b = levels_[shift / GROUP_SHIFT - 1][p >> shift];
        if (b.min < lo->y) *lo = {p + b.min_at, b.min_x, b.min};
        if (b.max > hi->y) *hi = {p + b.max_at, b.max_x, b.max};
        p += size_t{1} << shift;
    }
}

void Trace::Y_Bounds(size_t begin, size_t end, double* lo, double* hi) const {
    Trace_Extreme a, b;
    End_Extremes(begin, end, &a, &b);
    *lo = std::min(a.y, Y_Start(begin));
    *hi = std::max(b.y, Y_Start(begin));
}

// ---------------------------------------------------------------------------------------------
// Graph_Summary

namespace {

bool Joinable(const Plot_Record& r) {
    return r.point_count == 2 && std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) &&
           std::isfinite(r.y1) && r.x0 <= r.x1;
}

bool Same_Styles(const Plot_Record& a, const Plot_Record& b) {
    return a.color == b.color && a.line_style == b.line_style && a.plot_style == b.plot_style &&
           a.point_style == b.point_style && (a.flags & PLOT_FLAG_RIGHT_AXIS) == (b.flags & PLOT_FLAG_RIGHT_AXIS);
}

} // namespace

bool Graph_Summary::Continues(const Graph_State& g, uint32_t trace, const Plot_Record& r) const {
    const Trace& t = traces_[trace];
    const Trace_End& tail = t.ends_.back();
    return tail.x == r.x0 && tail.y == r.y0 && Same_Styles(g.plots[t.plots_.back()], r);
}

uint32_t Graph_Summary::Trace_To_Continue(const Graph_State& g, size_t k, const Plot_Record& r) {
    // The plot one stride back is usually the previous frame's plot of the same trace.
    if (stride_ > 0 && k >= stride_) {
        const Plot_Record& before = g.plots[k - stride_];
        if (before.trace != NO_TRACE && traces_[before.trace].plots_.back() == k - stride_ &&
            Continues(g, before.trace, r))
            return before.trace;
    }
    for (int i = 0; i < recent_count_; ++i) {
        const uint32_t t = recent_[(recent_next_ - 1 - i + RECENT) % RECENT];
        if (Continues(g, t, r)) {
            stride_ = k - traces_[t].plots_.back();
            return t;
        }
    }
    return NO_TRACE;
}

void Graph_Summary::Added(Graph_State& g, size_t k) {
    Plot_Record& r = g.plots[k];
    if (!Joinable(r)) {
        loose_.push_back(static_cast<uint32_t>(k));
        r.trace = NO_TRACE;
        return;
    }
    uint32_t t = Trace_To_Continue(g, k, r);
    const bool fresh = t == NO_TRACE;
    if (fresh) {
        t = static_cast<uint32_t>(traces_.size());
        traces_.emplace_back();
    }
    try {
        traces_[t].Make_Room();
    } catch (...) {
        if (fresh) traces_.pop_back();
        throw;
    }
    // The traces extended last: where a plot that breaks the usual spacing looks for its own.
    recent_[recent_next_] = t;
    recent_next_ = (recent_next_ + 1) % RECENT;
    recent_count_ = std::min(recent_count_ + 1, RECENT);
    Trace& trace = traces_[t];
    r.trace = t;
    trace.Append(r.x0, r.y0, r.x1, r.y1, static_cast<uint32_t>(k), Look_Of(r));
}

void Graph_Summary::Changed(const Graph_State& g, size_t k) {
    const Plot_Record& r = g.plots[k];
    if (r.trace == NO_TRACE) return;
    Trace& t = traces_[r.trace];
    t.Set_Look(t.Position_Of(static_cast<uint32_t>(k)), Look_Of(r));
}

void Graph_Summary::Popped(size_t k) {
    if (!loose_.empty() && loose_.back() == k) loose_.pop_back();
}

void Graph_Summary::Cleared() {
    traces_ = decltype(traces_)();
    loose_ = std::vector<uint32_t>();
    stride_ = 0;
    recent_count_ = recent_next_ = 0;
}

} // namespace ui_state
