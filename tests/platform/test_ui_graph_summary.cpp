// A graph's level-of-detail summary against the plot store it summarises: through random adds,
// deletes and attribute changes, every joinable plot sits in one trace at its place with its
// look, the buckets give the lowest and highest end of any stretch exactly, and the extents of
// the visible data match a pass over every plot. Memory that runs out at any step of a change
// leaves the store and its summary as they were.
#include "test_ui_graph_common.h"

#include "allocation_failure.h"

#include "platform/ui/ui_graph_support.h"
#include "platform/ui/ui_state.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <limits>
#include <map>
#include <vector>

using namespace graph_test;
using namespace ui_state;

namespace {

int Int_Attr(int panel, int control, int plot, int attribute) {
    int v = -1;
    GetPlotAttribute(panel, control, plot, attribute, &v);
    return v;
}

class Graph_Summary_Test : public Graph_Panel_Test {
protected:
    uint32_t seed = 2024;
    uint32_t Next(uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    }

    Graph_State& Graph() {
        std::lock_guard<std::recursive_mutex> lock(The_Model().mutex);
        int status = 0;
        return *Find_Control(panel, CHART, nullptr, &status)->graph;
    }

    // Checks the summary against the store; `stage` names the step in failures.
    void Check(const char* stage) {
        Graph_State& g = Graph();
        std::lock_guard<std::mutex> lock(g.mutex);
        const auto& traces = g.summary.Traces();
        std::vector<uint32_t> loose;
        for (size_t k = 0; k < g.plots.size(); ++k) {
            const Plot_Record& r = g.plots[k];
            const bool joinable = r.point_count == 2 && r.x0 <= r.x1;
            if (!joinable) {
                loose.push_back(static_cast<uint32_t>(k));
                continue;
            }
            ASSERT_NE(r.trace, NO_TRACE) << stage << ": plot " << k;
            const Trace& t = traces[r.trace];
            const size_t p = t.Position_Of(static_cast<uint32_t>(k));
            ASSERT_LT(p, t.Size()) << stage;
            ASSERT_EQ(t.Plot(p), k) << stage;
            EXPECT_EQ(t.X_Start(p), r.x0) << stage << ": plot " << k;
            EXPECT_EQ(t.Y_Start(p), r.y0) << stage << ": plot " << k;
            EXPECT_EQ(t.End(p).x, r.x1) << stage;
            EXPECT_EQ(t.End(p).y, r.y1) << stage;
        }
        EXPECT_EQ(g.summary.Loose(), loose) << stage;
        for (size_t ti = 0; ti < traces.size(); ++ti) {
            const Trace& t = traces[ti];
            // Runs tile the trace, neighbours differ, and each plot has its run's look.
            uint32_t at = 0;
            for (size_t ri = 0; ri < t.Runs().size(); ++ri) {
                const Trace_Run& run = t.Runs()[ri];
                ASSERT_EQ(run.begin, at) << stage << ": trace " << ti;
                ASSERT_LT(run.begin, run.end) << stage;
                if (ri > 0) {
                    EXPECT_FALSE(run.look == t.Runs()[ri - 1].look) << stage << ": trace " << ti;
                }
                for (uint32_t p = run.begin; p < run.end; ++p) {
                    const Plot_Record& r = g.plots[t.Plot(p)];
                    ASSERT_EQ(r.trace, ti) << stage;
                    ASSERT_TRUE(Look_Of(r) == run.look) << stage << ": trace " << ti << " position " << p;
                }
                at = run.end;
            }
            ASSERT_EQ(at, t.Size()) << stage;
            // Stretches of every length: the first lowest and first highest end, by brute force.
            for (int probe = 0; probe < 60 && t.Size() > 0; ++probe) {
                const size_t b = Next(static_cast<uint32_t>(t.Size()));
                const size_t e = b + 1 + Next(static_cast<uint32_t>(std::min<size_t>(t.Size() - b, probe < 30 ? 20 : 5000)));
                Trace_Extreme want_lo{b, t.End(b).x, t.End(b).y}, want_hi = want_lo;
                for (size_t p = b + 1; p < e; ++p) {
                    if (t.End(p).y < want_lo.y) want_lo = {p, t.End(p).x, t.End(p).y};
                    if (t.End(p).y > want_hi.y) want_hi = {p, t.End(p).x, t.End(p).y};
                }
                Trace_Extreme lo, hi;
                t.End_Extremes(b, e, &lo, &hi);
                ASSERT_EQ(std::tie(lo.at, lo.x, lo.y), std::tie(want_lo.at, want_lo.x, want_lo.y))
                    << stage << ": trace " << ti << " [" << b << ", " << e << ")";
                ASSERT_EQ(std::tie(hi.at, hi.x, hi.y), std::tie(want_hi.at, want_hi.x, want_hi.y))
                    << stage << ": trace " << ti << " [" << b << ", " << e << ")";
            }
        }
        // The visible data's extents, as autoscaling and Fit see them.
        Data_Extent want_x, want_y[2];
        for (size_t k = 0; k < g.plots.size(); ++k) {
            const Plot_Record& r = g.plots[k];
            if ((r.flags & (PLOT_FLAG_DELETED | PLOT_FLAG_VISIBLE)) != PLOT_FLAG_VISIBLE) continue;
            for (int i = 0; i < static_cast<int>(r.point_count); ++i) {
                double x, y;
                ASSERT_TRUE(g.Point(g.Handle_At(k), r, i, &x, &y));
                want_x.Add(x);
                want_y[(r.flags & PLOT_FLAG_RIGHT_AXIS) ? 1 : 0].Add(y);
            }
        }
        Data_Extent x, y[2];
        Graph_Visible_Extents(g, &x, y);
        EXPECT_EQ(std::tie(x.lo, x.hi), std::tie(want_x.lo, want_x.hi)) << stage;
        for (int a = 0; a < 2; ++a) EXPECT_EQ(std::tie(y[a].lo, y[a].hi), std::tie(want_y[a].lo, want_y[a].hi)) << stage;
    }

    // Frames of `traces` strip-chart traces: values wander with now and then a spike; a trace
    // sometimes jumps (its next plot starts elsewhere, so a new trace begins) and sometimes
    // skips a frame.
    void Add_Frames(int from, int to, int traces, std::map<int, int>* last_value) {
        for (int f = from; f < to; ++f) {
            for (int t = 0; t < traces; ++t) {
                if (Next(50) == 0) continue; // this frame has no plot for the trace
                auto it = last_value->find(t);
                int before = it == last_value->end() ? static_cast<int>(Next(256)) : it->second;
                if (Next(200) == 0) before = static_cast<int>(Next(256)); // a jump
                int v = std::clamp(before + static_cast<int>(Next(9)) - 4, 0, 255);
                if (Next(300) == 0) v = 255;
                (*last_value)[t] = v;
                const int handle = Segment(CHART, f, static_cast<unsigned char>(before), static_cast<unsigned char>(v),
                                           0x102030 * (t + 1), t % 3);
                ASSERT_GT(handle, 0);
                // The frame plot sets a new plot's visibility and thickness from its trace's row.
                if (t % 4 == 3) {
                    ASSERT_EQ(SetPlotAttribute(panel, CHART, handle, ATTR_PLOT_VISIBLE, 0), UI_OK);
                }
                if (t == 1) {
                    ASSERT_EQ(SetPlotAttribute(panel, CHART, handle, ATTR_PLOT_THICKNESS, 5), UI_OK);
                }
            }
        }
    }
};

TEST_F(Graph_Summary_Test, FollowsTheStoreThroughAddsDeletesAndChanges) {
    std::map<int, int> last_value;
    Add_Frames(0, 3000, 9, &last_value);
    // Plots in no trace: points, a curve, segments running backwards.
    ASSERT_GT(PlotPoint(panel, CHART, 100, 260, POINT_SOLID_CIRCLE, 0xFFFFFF), 0);
    const double cx[5] = {10, 20, 30, 25, 40}, cy[5] = {1, 5, 3, 9, 2};
    ASSERT_GT(PlotXY(panel, CHART, cx, cy, 5, PLOT_DOUBLE, PLOT_DOUBLE, PLOT_STYLE_THIN_LINE, POINT_EMPTY_SQUARE,
                     LINE_SOLID, 0x00FF00),
              0);
    ASSERT_GT(Line(CHART, 50, 7, 40, -20), 0);
    // Two traces of one colour and style meeting at one point: each goes on as itself or
    // as a new trace, never into the other's stretch.
    for (int f = 3000; f < 3010; ++f) {
        ASSERT_GT(Line(CHART, f, 100, f + 1, f == 3004 ? 120 : 100, 0xABCDEF), 0);
        ASSERT_GT(Line(CHART, f, 140 - (f - 3000) * 4, f + 1, 140 - (f - 2999) * 4, 0xABCDEF), 0);
    }
    Check("added");

    std::vector<int> handles;
    GetGraphPlotHandles(panel, CHART, &handles);
    for (int h : handles) {
        switch (Next(40)) {
        case 0: ASSERT_EQ(DeleteGraphPlot(panel, CHART, h, REDRAW_DELAYED), UI_OK); break;
        case 1: ASSERT_EQ(SetPlotAttribute(panel, CHART, h, ATTR_PLOT_VISIBLE, 0), UI_OK); break;
        case 2: ASSERT_EQ(SetPlotAttribute(panel, CHART, h, ATTR_PLOT_VISIBLE, 1), UI_OK); break;
        case 3: ASSERT_EQ(SetPlotAttribute(panel, CHART, h, ATTR_PLOT_THICKNESS, 3), UI_OK); break;
        case 4: ASSERT_EQ(SetPlotAttribute(panel, CHART, h, ATTR_PLOT_COLOR, 0x808080), UI_OK); break;
        case 5: ASSERT_EQ(SetPlotAttribute(panel, CHART, h, ATTR_PLOT_LINE_STYLE, LINE_DOT), UI_OK); break;
        default: break;
        }
    }
    Check("scattered deletes and changes");

    // A whole trace hidden and shown again plot by plot, as the trace checkboxes do, from its
    // end backwards and then forwards: it ends as one run again.
    std::vector<int> trace_5;
    for (int h : handles)
        if (Int_Attr(panel, CHART, h, ATTR_PLOT_COLOR) == 0x102030 * 6) trace_5.push_back(h);
    ASSERT_GT(trace_5.size(), 2000u);
    for (auto it = trace_5.rbegin(); it != trace_5.rend(); ++it) SetPlotAttribute(panel, CHART, *it, ATTR_PLOT_VISIBLE, 0);
    Check("a trace hidden backwards");
    for (int h : trace_5) SetPlotAttribute(panel, CHART, h, ATTR_PLOT_VISIBLE, 1);
    Check("the trace shown again");

    // More frames after all that, the deleted and hidden plots' traces going on.
    Add_Frames(3010, 4000, 9, &last_value);
    Check("added after the changes");

    ASSERT_EQ(DeleteGraphPlot(panel, CHART, -1, REDRAW_IMMEDIATE), UI_OK);
    {
        Graph_State& g = Graph();
        std::lock_guard<std::mutex> lock(g.mutex);
        EXPECT_TRUE(g.summary.Traces().empty());
        EXPECT_TRUE(g.summary.Loose().empty());
    }
    last_value.clear();
    Add_Frames(0, 500, 4, &last_value);
    Check("after deleting everything");
}

// The strip chart's traces stay one trace each however long the log: the summary joins each
// frame's plot to its trace's last one. A short frame leaves the traces of its missing words
// without a plot, so they start again from 0 in the next frame: a new trace each time.
TEST_F(Graph_Summary_Test, AStripChartKeepsOneTracePerTrace) {
    constexpr int TRACES = 23, FRAMES = 5000, SHORT = 12;
    int short_frames = 0;
    unsigned char previous[TRACES] = {};
    for (int f = 0; f < FRAMES; ++f) {
        const bool short_frame = f % 97 == 50;
        short_frames += short_frame;
        unsigned char now[TRACES] = {};
        for (int t = 0; t < (short_frame ? SHORT : TRACES); ++t) {
            now[t] = static_cast<unsigned char>(t * 10 + (f * 7 + t) % 5);
            ASSERT_GT(Segment(CHART, f, f == 0 ? now[t] : previous[t], now[t], 0x010101 * (t + 1) * 9, t % 5), 0);
        }
        std::copy(std::begin(now), std::end(now), std::begin(previous));
    }
    Graph_State& g = Graph();
    std::lock_guard<std::mutex> lock(g.mutex);
    std::map<uint32_t, int> traces_of_colour;
    for (const Trace& t : g.summary.Traces()) {
        ++traces_of_colour[g.plots[t.Plot(0)].color];
        EXPECT_EQ(t.Runs().size(), 1u);
    }
    ASSERT_EQ(traces_of_colour.size(), static_cast<size_t>(TRACES));
    for (int t = 0; t < TRACES; ++t)
        EXPECT_EQ(traces_of_colour[0x010101u * (t + 1) * 9], t < SHORT ? 1 : 1 + short_frames) << "trace " << t;
}

// What the graph shows of its plots: every live plot's handle, points and look, and its room.
struct Graph_Contents {
    struct Plot {
        int handle, visible, thickness, color;
        std::vector<std::pair<double, double>> points;
        bool operator==(const Plot&) const = default;
    };
    std::vector<Plot> plots;
    int room = 0;
    bool operator==(const Graph_Contents&) const = default;
};

Graph_Contents Contents_Of(int panel, int control) {
    Graph_Contents c;
    std::vector<int> handles;
    GetGraphPlotHandles(panel, control, &handles);
    for (int h : handles) {
        Graph_Contents::Plot p{h, Int_Attr(panel, control, h, ATTR_PLOT_VISIBLE),
                               Int_Attr(panel, control, h, ATTR_PLOT_THICKNESS), Int_Attr(panel, control, h, ATTR_PLOT_COLOR),
                               {}};
        for (int i = 0; i < Int_Attr(panel, control, h, ATTR_PLOT_NUM_POINTS); ++i) {
            double x = 0, y = 0;
            GetPlotPoint(panel, control, h, i, &x, &y);
            p.points.emplace_back(x, y);
        }
        c.plots.push_back(std::move(p));
    }
    GetGraphPlotRoom(panel, control, &c.room);
    return c;
}

// Every change the graph takes, with memory running out at each of its allocations in turn:
// a failed change reports UI_ERR_NO_MEMORY and leaves the graph as it was, the summary in step;
// then the change goes through. The store is built so that the changes cross the summary's
// growth points: a trace of 511 plots whose next one completes buckets up to a new level and
// the one after grows its lists, a run split in three, a new trace, the newest plot given
// back.
TEST_F(Graph_Summary_Test, MemoryRunningOutAtAnyStepOfAChangeLeavesTheGraphAsItWas) {
    std::map<int, int> last_value;
    Add_Frames(0, 300, 5, &last_value);
    const int middle = Segment(CHART, 600, 1, 2, 0xFF00FF);
    ASSERT_GT(Segment(CHART, 601, 2, 3, 0xFF00FF), 0);
    ASSERT_GT(Segment(CHART, 602, 3, 4, 0xFF00FF), 0);
    for (int f = 0; f < 511; ++f) ASSERT_GT(Segment(CHART, f, f % 200, (f + 1) % 200, 0x00FF00), 0);
    const double cx[5] = {10, 20, 30, 25, 40}, cy[5] = {1, 5, 3, 9, 2};
    Check("built");

    struct Change {
        const char* what;
        int growth_points; // failures it meets at least (room made in a failed try stays made)
        std::function<int()> run;
    };
    int newest = 0;
    const Change changes[] = {
        {"a plot completing buckets up to a new level", 2, [&] { return Segment(CHART, 511, 111, 5, 0x00FF00); }},
        {"a plot growing the trace's lists", 2, [&] { return Segment(CHART, 512, 5, 6, 0x00FF00); }},
        {"a plot beginning a trace", 1, [&] { return Segment(CHART, 700, 9, 9, 0x123456); }},
        {"a point", 0, [&] { return newest = PlotPoint(panel, CHART, 3, 4, POINT_X, 0xFFFFFF); }},
        {"a curve", 1, [&] {
             return PlotXY(panel, CHART, cx, cy, 5, PLOT_DOUBLE, PLOT_DOUBLE, PLOT_STYLE_THIN_LINE, POINT_EMPTY_SQUARE,
                           LINE_SOLID, 0x00FFFF);
         }},
        {"a plot hidden mid-run", 0, [&] { return SetPlotAttribute(panel, CHART, middle + 1, ATTR_PLOT_VISIBLE, 0); }},
        {"a plot made thick mid-run", 0, [&] { return SetPlotAttribute(panel, CHART, middle, ATTR_PLOT_THICKNESS, 4); }},
        {"a plot of a trace deleted", 0, [&] { return DeleteGraphPlot(panel, CHART, middle + 2, REDRAW_DELAYED); }},
        {"the newest plot deleted", 0, [&] { return DeleteGraphPlot(panel, CHART, newest + 1, REDRAW_DELAYED); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const Graph_Contents before = Contents_Of(panel, CHART);
        int status = 0;
        const int failed = allocation_failure::Every_Step([&] { status = change.run(); },
                                                          [&](bool failed) {
                                                              if (!failed) return;
                                                              ASSERT_EQ(status, UI_ERR_NO_MEMORY);
                                                              ASSERT_EQ(Contents_Of(panel, CHART), before);
                                                              Check(change.what);
                                                          });
        ASSERT_GE(status, 0) << Ui_Last_Error_Detail();
        EXPECT_FALSE(Contents_Of(panel, CHART) == before);
        Check(change.what);
        EXPECT_GE(failed, change.growth_points);
    }
}

} // namespace
