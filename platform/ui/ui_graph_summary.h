// A graph's level-of-detail summary, kept in step with its plot store.
//
// Two-point line plots that each start where an earlier plot of the same colour and styles
// ends (the strip chart adds one per trace per frame) are joined into traces. A trace keeps
// the end point of every plot in order, and over fixed groups of ends the lowest and highest
// y with where each first occurs, in levels of GROUP, GROUP^2, ... plots. Its plots are cut
// into runs of one look (colour, thickness, styles, shown or not); a plot whose attributes
// change, or that is deleted, gets a run of its own, which joins its neighbours when their
// looks match. So drawing a run, or finding its data bounds, reads a few groups per pixel
// column or per level instead of every plot, and nothing is rebuilt when plots change: a
// group is used only when it lies inside one run. Plots that join no trace (single points,
// longer curves, segments running backwards in x) are kept in a list of loose plots.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ui_state {

struct Graph_State;
struct Plot_Record;

// What decides whether and how a plot is drawn. Every plot not shown (hidden or deleted)
// has the same look, so hidden stretches of a trace form one run.
struct Plot_Look {
    uint32_t color = 0;
    uint8_t thickness = 0;
    uint8_t line_style = 0;
    uint8_t plot_style = 0;
    uint8_t point_style = 0;
    uint8_t shown = 0;
    uint8_t right_axis = 0;
    bool operator==(const Plot_Look&) const = default;
};
Plot_Look Look_Of(const Plot_Record& r);

// A sequence in blocks of 2^SHIFT elements, the first of which grows until it is full: appending
// never moves what is there (a doubling vector copies everything at every growth), and a short
// sequence takes little room.
template <class T, unsigned SHIFT = 12> class Chunked {
public:
    static constexpr size_t BLOCK = size_t{1} << SHIFT;
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](size_t i) { return blocks_[i >> SHIFT][i & (BLOCK - 1)]; }
    const T& operator[](size_t i) const { return blocks_[i >> SHIFT][i & (BLOCK - 1)]; }
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }
    // Makes room for one more element; a failed allocation changes nothing.
    void make_room() {
        if (size_ < BLOCK && size_ == first_capacity_) {
            const size_t capacity = size_ == 0 ? 8 : std::min(BLOCK, 2 * size_);
            auto block = std::make_unique_for_overwrite<T[]>(capacity);
            for (size_t i = 0; i < size_; ++i) block[i] = blocks_[0][i];
            if (blocks_.empty()) blocks_.push_back(std::move(block));
            else blocks_[0] = std::move(block);
            first_capacity_ = capacity;
        } else if (size_ >= BLOCK && blocks_.size() == size_ >> SHIFT) {
            auto block = std::make_unique_for_overwrite<T[]>(BLOCK);
            blocks_.push_back(std::move(block));
        }
    }
    void push_back(const T& v) {
        make_room();
        (*this)[size_++] = v;
    }

private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    size_t size_ = 0, first_capacity_ = 0;
};

// Plot records of no trace.
inline constexpr uint32_t NO_TRACE = 0xFFFFFFFFu;

struct Trace_End {
    double x, y;
};

// The lowest and highest y over the ends of a group of positions, with the x and the offset
// in the group of the first end holding each.
struct Trace_Bucket {
    double min, max;
    double min_x, max_x;
    uint32_t min_at, max_at;
};

// An end found by a search: its position and point.
struct Trace_Extreme {
    size_t at;
    double x, y;
};

// Positions [begin, end) of one look.
struct Trace_Run {
    uint32_t begin = 0, end = 0;
    Plot_Look look;
};

class Trace {
public:
    static constexpr unsigned GROUP_SHIFT = 3;
    static constexpr uint32_t GROUP = 1u << GROUP_SHIFT; // ends per bucket of the first level; buckets per bucket above

    size_t Size() const { return ends_.size(); }
    const Trace_End& End(size_t p) const { return ends_[p]; }
    // The store position of the plot at position p; they rise along the trace.
    uint32_t Plot(size_t p) const { return plots_[p]; }
    // The position of the plot at store position `plot`, which the trace holds.
    size_t Position_Of(uint32_t plot) const;
    // Where the plot at position p starts: the end of the one before it.
    double X_Start(size_t p) const { return p == 0 ? x0_ : ends_[p - 1].x; }
    double Y_Start(size_t p) const { return p == 0 ? y0_ : ends_[p - 1].y; }
    const std::vector<Trace_Run>& Runs() const { return runs_; }
    size_t Levels() const { return levels_.size(); }
    // The buckets of level L >= 1: bucket j holds the ends of positions [j, j + 1) x GROUP^L.
    // Only whole buckets (all GROUP^L ends added) are complete.
    const Chunked<Trace_Bucket>& Level(size_t level) const { return levels_[level - 1]; }

    // The positions in [begin, end) whose plot touches x_lo..x_hi: false when none.
    bool Positions_In(size_t begin, size_t end, double x_lo, double x_hi, size_t* first, size_t* last) const;
    // The lowest and highest y of the plots at positions [begin, end), both their points.
    void Y_Bounds(size_t begin, size_t end, double* lo, double* hi) const;
    // The first lowest and the first highest end of positions [begin, end) (not empty).
    void End_Extremes(size_t begin, size_t end, Trace_Extreme* lo, Trace_Extreme* hi) const;

private:
    friend class Graph_Summary;
    // Makes room for Append, which then allocates nothing; a failed allocation leaves the
    // trace as it was.
    void Make_Room();
    void Append(double x0, double y0, double x1, double y1, uint32_t plot, const Plot_Look& look);
    void Set_Look(size_t p, const Plot_Look& look);
    void Join_Neighbours(size_t run);

    double x0_ = 0, y0_ = 0;
    Chunked<Trace_End> ends_;
    Chunked<uint32_t> plots_;
    std::vector<Chunked<Trace_Bucket>> levels_; // levels_[L - 1]: buckets of GROUP^L ends
    std::vector<Trace_Run> runs_;                  // tile [0, Size()); neighbours differ
};

class Graph_Summary {
public:
    // With the graph's lock held, after the store changed: plot k was added; plot k's
    // attributes changed or it was deleted; every plot was deleted (their memory is given
    // back). Added and Changed leave the summary as it was when they throw std::bad_alloc.
    void Added(Graph_State& g, size_t k);
    void Changed(const Graph_State& g, size_t k);
    void Cleared();
    // Before the store gives back its newest position k, a deleted plot in no trace.
    void Popped(size_t k);

    const std::vector<Trace>& Traces() const { return traces_; }
    // Store positions of the plots in no trace, rising (deleted ones stay listed).
    const std::vector<uint32_t>& Loose() const { return loose_; }

private:
    bool Continues(const Graph_State& g, uint32_t trace, const Plot_Record& r) const;
    uint32_t Trace_To_Continue(const Graph_State& g, size_t k, const Plot_Record& r);

    static constexpr int RECENT = 64; // traces tried when the usual spacing of plots fails

    std::vector<Trace> traces_;
    std::vector<uint32_t> loose_;
    size_t stride_ = 0; // store positions between a plot and the one it continued, last time
    uint32_t recent_[RECENT] = {};
    int recent_count_ = 0, recent_next_ = 0;
};

} // namespace ui_state
