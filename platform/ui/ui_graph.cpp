// Graphs: the plot store, per-plot attributes, axes and cursors.
#include "platform/ui/ui_graph_support.h"
#include "platform/ui/ui_state.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace ui_state;

namespace ui_state {

bool Is_Graph_Attribute(int attribute) {
    // The numbered ATTR_GRAPH_ attributes have no graph field. They are kept as plain ints in the
    // control's stored map.
    switch (attribute) {
    case ATTR_XNAME: case ATTR_YNAME: case ATTR_XDIVISIONS: case ATTR_YDIVISIONS: case ATTR_ACTIVE_YAXIS:
    case ATTR_ENABLE_ZOOM_AND_PAN: case ATTR_ZOOM_STYLE: case ATTR_NUM_CURSORS: case ATTR_LEGEND_VISIBLE:
    case ATTR_PLOT_BGCOLOR: case ATTR_GRID_COLOR: case ATTR_RIGHT_YAXIS_VISIBLE: case ATTR_XPRECISION:
    case ATTR_YPRECISION: case ATTR_GRAPH_1146:
    case ATTR_GRAPH_1152: case ATTR_GRAPH_1153: case ATTR_GRAPH_1154: case ATTR_GRAPH_1155:
        return true;
    default:
        return false;
    }
}

int Graph_Set_Attribute(Panel_State& p, Control_State& c, int attribute, int v) {
    // The caller must pass a graph control with a non-null graph and its own panel. Y attributes
    // act on the active y axis. A refused value returns before anything changes. Each success
    // bumps revision and marks DIRTY_AXES.
    Graph_State& g = *c.graph;
    std::lock_guard<std::mutex> lock(g.mutex);
    Axis_State& y = g.active_y_axis == YAXIS_RIGHT ? g.y_right : g.y_left;
    switch (attribute) {
    case ATTR_XDIVISIONS:
    case ATTR_YDIVISIONS:
        if (v < 1) return Fail(UI_ERR_BAD_VALUE, "divisions must be 1 or more");
        (attribute == ATTR_XDIVISIONS ? g.x_axis.divisions : y.divisions) = v;
        break;
    case ATTR_XPRECISION:
    case ATTR_YPRECISION:
        if (v < -1 || v > 15) return Fail(UI_ERR_BAD_VALUE, "an axis precision is -1 (chosen) or 0 to 15 digits");
        (attribute == ATTR_XPRECISION ? g.x_axis.precision : y.precision) = v;
        break;
    case ATTR_ACTIVE_YAXIS:
        if (v != YAXIS_LEFT && v != YAXIS_RIGHT) return Fail(UI_ERR_BAD_VALUE, "the active y axis is 0 (left) or 1 (right)");
        g.active_y_axis = v;
        // Making the right axis active also shows it. Turning it back to left leaves the right
        // axis shown.
        if (v == YAXIS_RIGHT) g.right_axis_visible = 1;
        break;
    case ATTR_ENABLE_ZOOM_AND_PAN: g.zoom_enabled = v ? 1 : 0; break;
    case ATTR_ZOOM_STYLE: g.zoom_style = v; break;
    case ATTR_NUM_CURSORS:
        if (v < 0 || v > 2) return Fail(UI_ERR_BAD_VALUE, "a graph has 0, 1 or 2 cursors");
        g.num_cursors = v;
        break;
    case ATTR_LEGEND_VISIBLE: g.legend_visible = v ? 1 : 0; break;
    case ATTR_PLOT_BGCOLOR: g.plot_bg_color = v; break;
    case ATTR_GRID_COLOR: g.grid_color = v; break;
    case ATTR_RIGHT_YAXIS_VISIBLE: g.right_axis_visible = v ? 1 : 0; break;
    case ATTR_GRAPH_1146: case ATTR_GRAPH_1152: case ATTR_GRAPH_1153: case ATTR_GRAPH_1154: case ATTR_GRAPH_1155:
        // Stored as an int Attr_Value, replacing any earlier one.
        c.stored[attribute] = Attr_Value{DATA_TYPE_INT, v, 0.0, {}};
        break;
    default:
        return Fail(UI_ERR_BAD_ATTRIBUTE, "graph attribute " + std::to_string(attribute) + " is not an int");
    }
    ++g.revision;
    Mark_Dirty(p, c, DIRTY_AXES);
    return UI_OK;
}

int Graph_Set_Attribute(Panel_State& p, Control_State& c, int attribute, const std::string& v) {
    Graph_State& g = *c.graph;
    std::lock_guard<std::mutex> lock(g.mutex);
    // The y name goes to whichever y axis is active now.
    if (attribute == ATTR_XNAME) g.x_axis.name = v;
    else if (attribute == ATTR_YNAME) (g.active_y_axis == YAXIS_RIGHT ? g.y_right : g.y_left).name = v;
    else return Fail(UI_ERR_BAD_ATTRIBUTE, "graph attribute " + std::to_string(attribute) + " is not a text");
    ++g.revision;
    Mark_Dirty(p, c, DIRTY_AXES);
    return UI_OK;
}

int Graph_Get_Attribute(const Control_State& c, int attribute, int* v) {
    const Graph_State& g = *c.graph;
    std::lock_guard<std::mutex> lock(g.mutex);
    const Axis_State& y = g.active_y_axis == YAXIS_RIGHT ? g.y_right : g.y_left;
    switch (attribute) {
    case ATTR_XDIVISIONS: *v = g.x_axis.divisions; break;
    case ATTR_YDIVISIONS: *v = y.divisions; break;
    case ATTR_XPRECISION: *v = g.x_axis.precision; break;
    case ATTR_YPRECISION: *v = y.precision; break;
    case ATTR_ACTIVE_YAXIS: *v = g.active_y_axis; break;
    case ATTR_ENABLE_ZOOM_AND_PAN: *v = g.zoom_enabled; break;
    case ATTR_ZOOM_STYLE: *v = g.zoom_style; break;
    case ATTR_NUM_CURSORS: *v = g.num_cursors; break;
    case ATTR_LEGEND_VISIBLE: *v = g.legend_visible; break;
    case ATTR_PLOT_BGCOLOR: *v = g.plot_bg_color; break;
    case ATTR_GRID_COLOR: *v = g.grid_color; break;
    case ATTR_RIGHT_YAXIS_VISIBLE: *v = g.right_axis_visible; break;
    case ATTR_GRAPH_1146: case ATTR_GRAPH_1152: case ATTR_GRAPH_1153: case ATTR_GRAPH_1154: case ATTR_GRAPH_1155: {
        auto it = c.stored.find(attribute);
        *v = it == c.stored.end() ? 0 : it->second.i;
        break;
    }
    default:
        return Fail(UI_ERR_BAD_ATTRIBUTE, "graph attribute " + std::to_string(attribute) + " is not an int");
    }
    return UI_OK;
}

int Graph_Get_Attribute(const Control_State& c, int attribute, std::string* v) {
    const Graph_State& g = *c.graph;
    std::lock_guard<std::mutex> lock(g.mutex);
    if (attribute == ATTR_XNAME) *v = g.x_axis.name;
    else if (attribute == ATTR_YNAME) *v = (g.active_y_axis == YAXIS_RIGHT ? g.y_right : g.y_left).name;
    else return Fail(UI_ERR_BAD_ATTRIBUTE, "graph attribute " + std::to_string(attribute) + " is not a text");
    return UI_OK;
}

} // namespace ui_state

namespace {

// One limit is shared by every graph. It is set without any lock, hence the atomic.
std::atomic<size_t> plot_limit{UI_GRAPH_PLOT_LIMIT};

// The room a plot of `count` points takes against the limit.
size_t Plot_Room(int count) { return count <= 2 ? 1 : (static_cast<size_t>(count) + 1) / 2; }

int Out_Of_Memory(const char* what) {
    try {
        // Building the detail text may itself run out of memory, and that is swallowed, so the
        // status still returns.
        Fail(UI_ERR_NO_MEMORY, std::string(what) + ": memory ran out");
    } catch (const std::bad_alloc&) {
    }
    return UI_ERR_NO_MEMORY;
}

// Runs op(panel, control, graph) with the model lock and the graph's lock held. An operation
// that runs out of memory leaves the graph as it was and fails with UI_ERR_NO_MEMORY.
template <class Op> int Graph_Op(int panel, int control, const char* what, Op op) {
    try {
        // Any bad_alloc from the lookup or op is caught after unwinding has released both locks.
        // Other exceptions pass through. The kind is checked before c.graph is used.
        return With_Control(panel, control, [&](Panel_State& p, Control_State& c) {
            int status = Require_Kind(c, {KIND_GRAPH}, what);
            if (status < 0) return status;
            Graph_State& g = *c.graph;
            std::lock_guard<std::mutex> lock(g.mutex);
            return op(p, c, g);
        });
    } catch (const std::bad_alloc&) {
        return Out_Of_Memory(what);
    }
}

// Gives back the store positions of the newest plots while they are deleted plots in no trace
// (a marker deleted and drawn again, over and over, takes no more room).
void Give_Back_Newest(Graph_State& g) {
    const size_t before = g.plots.size();
    // Pops only from the end, stopping at the first live plot or deleted one still in a trace.
    // Each pop returns the one unit a deleted plot still holds. Example: a 10-point plot takes 5
    // units, its delete returns 4 and the pop returns the last 1.
    while (g.plots.size() > 0) {
        const size_t k = g.plots.size() - 1;
        const Plot_Record& r = g.plots[k];
        if (!(r.flags & PLOT_FLAG_DELETED) || r.trace != NO_TRACE) break;
        g.summary.Popped(k);
        g.plots.pop_back();
        --g.room_used;
    }
    if (g.plots.size() == before) return;
    while (!g.spans.empty() && g.spans.back().position >= g.plots.size()) g.spans.pop_back();
    ++g.store_generation;
}

// Freed memory goes back to the system (the allocator keeps what it can reuse otherwise).
void Give_Memory_Back() {
#if defined(__GLIBC__)
    // Only glibc offers malloc_trim; elsewhere this does nothing.
    malloc_trim(0);
#endif
}

int No_Plot(int control, int plot) {
    return Fail(UI_ERR_BAD_PLOT, "graph " + std::to_string(control) + " has no plot " + std::to_string(plot));
}

bool Read_Point(const void* data, int type, int i, double* out) {
    switch (type) {
    // i counts elements of the given type, not bytes. An unknown type returns false and leaves out
    // untouched.
    case PLOT_INT: *out = static_cast<const int*>(data)[i]; return true;
    case PLOT_UNSIGNED_CHAR: *out = static_cast<const unsigned char*>(data)[i]; return true;
    case PLOT_FLOAT: *out = static_cast<const float*>(data)[i]; return true;
    case PLOT_DOUBLE: *out = static_cast<const double*>(data)[i]; return true;
    default: return false;
    }
}

Axis_State& Active_Y(Graph_State& g) { return g.active_y_axis == YAXIS_RIGHT ? g.y_right : g.y_left; }

// What axis `a` (x, or y of `y_axis`) shows: its stored range, or for an autoscaled axis the
// visible plots' data.
void Effective_Range(const Graph_State& g, const Axis_State& a, bool x, int y_axis, double* lo, double* hi) {
    // Visible extents are computed only for an autoscaled axis; a manual one uses its stored min
    // and max.
    Data_Extent xe, ye[2];
    if (a.mode == SCALE_AUTO) Graph_Visible_Extents(g, &xe, ye);
    Axis_Shown_Range(x ? xe : ye[y_axis == YAXIS_RIGHT ? 1 : 0], a, lo, hi);
}

int Set_Axis(Axis_State& a, int mode, double lo, double hi) {
    // SCALE_NO_CHANGE leaves the axis alone. Auto keeps the old min and max. Manual needs finite
    // bounds with lo below hi, and NaN fails through !(lo < hi).
    if (mode == SCALE_NO_CHANGE) return UI_OK;
    if (mode != SCALE_MANUAL && mode != SCALE_AUTO) return Fail(UI_ERR_BAD_VALUE, "axis mode is 0 (manual) or 1 (auto)");
    if (mode == SCALE_MANUAL) {
        if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi))
            return Fail(UI_ERR_BAD_VALUE, "an axis range needs a minimum below its maximum");
        a.min = lo;
        a.max = hi;
    }
    a.mode = mode;
    return UI_OK;
}

int Check_Cursor(int cursor) {
    if (cursor < 1 || cursor > 2) return Fail(UI_ERR_BAD_INDEX, "cursor " + std::to_string(cursor) + " is not 1 or 2");
    return UI_OK;
}

void Free_Cursors_On(Graph_State& g, int plot /* -1: all */) {
    // Detached cursors keep their x and y; only the plot and index are dropped.
    for (auto& cur : g.cursors)
        if (cur.plot != -1 && (plot == -1 || cur.plot == plot)) cur.plot = cur.index = -1;
}

} // namespace

// Zero or below restores UI_GRAPH_PLOT_LIMIT.
void Ui_Set_Graph_Plot_Limit(int plots) { plot_limit = plots > 0 ? static_cast<size_t>(plots) : UI_GRAPH_PLOT_LIMIT; }

int PlotXY(int panel, int control, const void* x, const void* y, int count, int x_type, int y_type, int plot_style,
           int point_style, int line_style, int color) {
    // On success the result is the new plot's handle; failures are negative statuses.
    if (!x || !y || count < 1) return Fail(UI_ERR_BAD_VALUE, "a plot needs at least one point");
    return Graph_Op(panel, control, "Plotting", [&](Panel_State& p, Control_State& c, Graph_State& g) {
        // Two points (the strip chart's every plot) stay inline; longer plots keep theirs aside.
        Plot_Record r;
        double first[4] = {};
        // Reading the first points checks both data types before any room or memory is used.
        for (int i = 0; i < std::min(count, 2); ++i) {
            if (!Read_Point(x, x_type, i, &first[2 * i]) || !Read_Point(y, y_type, i, &first[2 * i + 1]))
                return Fail(UI_ERR_BAD_VALUE, "unknown plot data type");
        }
        // Room is 1 for one or two points, otherwise half the count rounded up. Example: 3 points
        // take 2, 10 points take 5.
        const size_t room = Plot_Room(count);
        if (g.room_used + room > plot_limit)
            return Fail(UI_ERR_GRAPH_FULL, "the graph holds its limit of " + std::to_string(plot_limit) + " plots");
        // Keeps next_handle from passing INT_MAX when it is incremented below.
        if (g.next_handle == INT_MAX) return Fail(UI_ERR_GRAPH_FULL, "the graph has used every plot handle");
        std::vector<std::pair<double, double>> pts;
        if (count > 2) {
            pts.resize(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                // Both types passed the check above, so the results need no test.
                Read_Point(x, x_type, i, &pts[static_cast<size_t>(i)].first);
                Read_Point(y, y_type, i, &pts[static_cast<size_t>(i)].second);
            }
        }
        r.point_count = static_cast<uint32_t>(count);
        // A single point fills both ends, which Point then returns for index 0.
        r.x0 = r.x1 = first[0];
        r.y0 = r.y1 = first[1];
        if (count >= 2) {
            r.x1 = first[2];
            r.y1 = first[3];
        }
        // Only the low 24 colour bits are kept.
        r.color = static_cast<uint32_t>(color) & 0xFFFFFF;
        r.plot_style = static_cast<uint8_t>(plot_style);
        r.point_style = static_cast<uint8_t>(point_style);
        r.line_style = static_cast<uint8_t>(line_style);
        r.thickness = 1;
        r.flags = PLOT_FLAG_VISIBLE | PLOT_FLAG_VISIBLE_2 | PLOT_FLAG_LEGEND;
        if (g.active_y_axis == YAXIS_RIGHT) r.flags |= PLOT_FLAG_RIGHT_AXIS;
        // Whatever allocates comes before the graph changes, or is undone when a later step
        // fails, so running out of memory leaves the graph as it was.
        Mark_Dirty(p, c, DIRTY_PLOTS);
        const int handle = g.next_handle;
        const size_t k = g.plots.size();
        // The run continues when the last span's handle plus the distance to the new position
        // equals the next handle. Example: span (1,0) at k=3 with handle 4 extends it. Handle 7
        // after a give-back starts a new span.
        const bool new_span = g.spans.empty() || g.spans.back().handle + static_cast<int>(k - g.spans.back().position) != handle;
        // Growing spans now means the push_back below cannot allocate after the plot is stored.
        if (new_span && g.spans.size() == g.spans.capacity()) g.spans.reserve(2 * g.spans.size() + 1);
        // The points move in before the record. If the record or the summary fails, they are
        // erased again and the store is as before.
        if (count > 2) g.long_points.emplace(handle, std::move(pts));
        try {
            g.plots.push_back(r);
            try {
                g.summary.Added(g, k);
            } catch (...) {
                g.plots.pop_back();
                throw;
            }
        } catch (...) {
            g.long_points.erase(handle);
            throw;
        }
        if (new_span) g.spans.push_back({handle, k});
        ++g.next_handle;
        g.room_used += room;
        ++g.live_count;
        ++g.revision;
        return handle;
    });
}

int PlotPoint(int panel, int control, double x, double y, int point_style, int color) {
    return PlotXY(panel, control, &x, &y, 1, PLOT_DOUBLE, PLOT_DOUBLE, PLOT_STYLE_SCATTER, point_style, LINE_SOLID,
                  color);
}

int DeleteGraphPlot(int panel, int control, int plot, int) {
    // A clear of a big store ends by giving the memory back to the system, out of the locks.
    constexpr size_t BIG_STORE = 65536;
    bool big_clear = false;
    const int status = Graph_Op(panel, control, "Deleting plots", [&](Panel_State& p, Control_State& c, Graph_State& g) {
        if (plot == -1) {
            Mark_Dirty(p, c, DIRTY_PLOTS);
            // Measured before the clear, since afterwards the store is empty.
            big_clear = g.plots.size() >= BIG_STORE;
            g.plots.clear();
            // Assigning and swapping fresh containers frees their capacity as well as their
            // contents.
            g.spans = std::vector<Handle_Span>();
            decltype(g.long_points)().swap(g.long_points);
            decltype(g.legend_texts)().swap(g.legend_texts);
            g.live_count = 0;
            g.room_used = 0;
            ++g.store_generation;
            g.summary.Cleared();
            Graph_Drop_Snap_Index(g);
            Free_Cursors_On(g, -1);
        } else {
            size_t k;
            Plot_Record* r = g.Find(plot, &k);
            if (!r) return No_Plot(control, plot);
            Mark_Dirty(p, c, DIRTY_PLOTS);
            // A single delete only flags the record, so other plots keep their positions and
            // handles. The flags are restored if the summary cannot take the change.
            const auto flags = r->flags;
            r->flags |= PLOT_FLAG_DELETED;
            try {
                g.summary.Changed(g, k);
            } catch (...) {
                r->flags = flags;
                throw;
            }
            // Example: a 10-point plot held 5 units; 4 go back now and the slot keeps 1 until
            // Give_Back_Newest pops it. Plots of one or two points keep their single unit.
            if (r->point_count > 2) g.room_used -= Plot_Room(static_cast<int>(r->point_count)) - 1; // its points go
            g.long_points.erase(plot);
            g.legend_texts.erase(plot);
            --g.live_count;
            Free_Cursors_On(g, plot);
            Give_Back_Newest(g);
        }
        ++g.revision;
        return UI_OK;
    });
    // Runs after Graph_Op has let go of the model and graph locks.
    if (big_clear) Give_Memory_Back();
    return status;
}

int SetPlotAttribute(int panel, int control, int plot, int attribute, int value) {
    return Graph_Op(panel, control, "A plot attribute", [&](Panel_State& p, Control_State& c, Graph_State& g) {
        size_t k;
        Plot_Record* r = g.Find(plot, &k);
        if (!r) return No_Plot(control, plot);
        // The copy lets the record be restored whole if marking or the summary update throws.
        const Plot_Record before = *r;
        auto set_flag = [&](uint8_t flag) { r->flags = value ? (r->flags | flag) : (r->flags & ~flag); };
        switch (attribute) {
        case ATTR_PLOT_VISIBLE: set_flag(PLOT_FLAG_VISIBLE); break;
        case ATTR_PLOT_VISIBLE_2: set_flag(PLOT_FLAG_VISIBLE_2); break;
        case ATTR_PLOT_LEGEND_VISIBLE: set_flag(PLOT_FLAG_LEGEND); break;
        case ATTR_PLOT_THICKNESS:
            // 1 to 255 fits the byte field. The style fields below keep only the low 8 bits of
            // larger values.
            if (value < 1 || value > 255) return Fail(UI_ERR_BAD_VALUE, "thickness must be 1..255");
            r->thickness = static_cast<uint8_t>(value);
            break;
        case ATTR_PLOT_COLOR: r->color = static_cast<uint32_t>(value) & 0xFFFFFF; break;
        case ATTR_PLOT_LINE_STYLE: r->line_style = static_cast<uint8_t>(value); break;
        case ATTR_PLOT_POINT_STYLE: r->point_style = static_cast<uint8_t>(value); break;
        case ATTR_PLOT_STYLE: r->plot_style = static_cast<uint8_t>(value); break;
        default: return Fail(UI_ERR_BAD_ATTRIBUTE, "attribute " + std::to_string(attribute) + " is not an int plot attribute");
        }
        try {
            Mark_Dirty(p, c, DIRTY_PLOTS);
            g.summary.Changed(g, k);
        } catch (...) {
            *r = before;
            throw;
        }
        ++g.revision;
        return UI_OK;
    });
}

int SetPlotAttribute(int panel, int control, int plot, int attribute, const char* value) {
    return Graph_Op(panel, control, "A plot attribute", [&](Panel_State& p, Control_State& c, Graph_State& g) {
        if (!g.Find(plot)) return No_Plot(control, plot);
        if (attribute != ATTR_PLOT_LEGEND_TEXT)
            return Fail(UI_ERR_BAD_ATTRIBUTE, "attribute " + std::to_string(attribute) + " is not a text plot attribute");
        std::string text = value ? value : "";
        Mark_Dirty(p, c, DIRTY_PLOTS);
        // A null or empty text removes the entry, and reading it back gives "".
        if (text.empty()) g.legend_texts.erase(plot);
        else g.legend_texts[plot] = std::move(text);
        ++g.revision;
        return UI_OK;
    });
}

int GetPlotAttribute(int panel, int control, int plot, int attribute, int* value) {
    return Graph_Op(panel, control, "A plot attribute", [&](Panel_State&, Control_State&, Graph_State& g) {
        const Plot_Record* r = g.Find(plot);
        if (!r) return No_Plot(control, plot);
        switch (attribute) {
        case ATTR_PLOT_VISIBLE: *value = (r->flags & PLOT_FLAG_VISIBLE) ? 1 : 0; break;
        case ATTR_PLOT_VISIBLE_2: *value = (r->flags & PLOT_FLAG_VISIBLE_2) ? 1 : 0; break;
        case ATTR_PLOT_LEGEND_VISIBLE: *value = (r->flags & PLOT_FLAG_LEGEND) ? 1 : 0; break;
        case ATTR_PLOT_THICKNESS: *value = r->thickness; break;
        // The stored colour is at most 24 bits, so it fits an int.
        case ATTR_PLOT_COLOR: *value = static_cast<int>(r->color); break;
        case ATTR_PLOT_LINE_STYLE: *value = r->line_style; break;
        case ATTR_PLOT_POINT_STYLE: *value = r->point_style; break;
        case ATTR_PLOT_STYLE: *value = r->plot_style; break;
        case ATTR_PLOT_NUM_POINTS: *value = static_cast<int>(r->point_count); break;
        case ATTR_PLOT_YAXIS: *value = (r->flags & PLOT_FLAG_RIGHT_AXIS) ? YAXIS_RIGHT : YAXIS_LEFT; break;
        default: return Fail(UI_ERR_BAD_ATTRIBUTE, "attribute " + std::to_string(attribute) + " is not an int plot attribute");
        }
        return UI_OK;
    });
}

int GetPlotAttribute(int panel, int control, int plot, int attribute, std::string* value) {
    return Graph_Op(panel, control, "A plot attribute", [&](Panel_State&, Control_State&, Graph_State& g) {
        if (!g.Find(plot)) return No_Plot(control, plot);
        if (attribute != ATTR_PLOT_LEGEND_TEXT)
            return Fail(UI_ERR_BAD_ATTRIBUTE, "attribute " + std::to_string(attribute) + " is not a text plot attribute");
        auto it = g.legend_texts.find(plot);
        *value = it == g.legend_texts.end() ? "" : it->second;
        return UI_OK;
    });
}

int GetPlotPoint(int panel, int control, int plot, int index, double* x, double* y) {
    return Graph_Op(panel, control, "Reading a plot point", [&](Panel_State&, Control_State&, Graph_State& g) {
        const Plot_Record* r = g.Find(plot);
        if (!r) return No_Plot(control, plot);
        // Out-of-range indexes fail here with UI_ERR_BAD_INDEX. A bad plot handle fails earlier
        // with UI_ERR_BAD_PLOT.
        if (!g.Point(plot, *r, index, x, y))
            return Fail(UI_ERR_BAD_INDEX, "plot " + std::to_string(plot) + " has no point " + std::to_string(index));
        return UI_OK;
    });
}

int GetGraphPlotCount(int panel, int control, int* count) {
    return Graph_Op(panel, control, "Counting plots", [&](Panel_State&, Control_State&, Graph_State& g) {
        *count = g.live_count;
        return UI_OK;
    });
}

int GetGraphPlotRoom(int panel, int control, int* plots) {
    return Graph_Op(panel, control, "Counting plots", [&](Panel_State&, Control_State&, Graph_State& g) {
        const size_t limit = plot_limit;
        // Example: a limit of 100 with 97 units used gives 3. The answer is also capped by the
        // handles left below INT_MAX. The count is in room units, so a long plot needs more than
        // one.
        const size_t room = g.room_used < limit ? limit - g.room_used : 0;
        *plots = static_cast<int>(std::min<size_t>({room, static_cast<size_t>(INT_MAX - g.next_handle)}));
        return UI_OK;
    });
}

int GetGraphPlotHandles(int panel, int control, std::vector<int>* handles) {
    return Graph_Op(panel, control, "Listing plots", [&](Panel_State&, Control_State&, Graph_State& g) {
        handles->clear();
        // Walks positions in store order and skips deleted slots; each live position maps back to
        // its handle.
        for (size_t k = 0; k < g.plots.size(); ++k)
            if (!(g.plots[k].flags & PLOT_FLAG_DELETED)) handles->push_back(g.Handle_At(k));
        return UI_OK;
    });
}

int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max) {
    return Graph_Op(panel, control, "Axis scaling", [&](Panel_State& p, Control_State& c, Graph_State& g) {
        // Axis 1 means the active y axis.
        if (axis != 0 && axis != 1) return Fail(UI_ERR_BAD_VALUE, "axis is 0 (x) or 1 (y)");
        int status = Set_Axis(axis == 0 ? g.x_axis : Active_Y(g), mode, min, max);
        if (status < 0) return status;
        ++g.revision;
        Mark_Dirty(p, c, DIRTY_AXES);
        return UI_OK;
    });
}

int GetAxisScalingMode(int panel, int control, int axis, int* mode, double* min, double* max) {
    return Graph_Op(panel, control, "Axis scaling", [&](Panel_State&, Control_State&, Graph_State& g) {
        if (axis != 0 && axis != 1) return Fail(UI_ERR_BAD_VALUE, "axis is 0 (x) or 1 (y)");
        const Axis_State& a = axis == 0 ? g.x_axis : Active_Y(g);
        *mode = a.mode;
        // An autoscaled axis reports the range its visible data gives, not its stored min and max.
        Effective_Range(g, a, axis == 0, g.active_y_axis, min, max);
        return UI_OK;
    });
}

int SetAxisRange(int panel, int control, int x_mode, double x_min, double x_max, int y_mode, double y_min,
                 double y_max) {
    return Graph_Op(panel, control, "Axis ranges", [&](Panel_State& p, Control_State& c, Graph_State& g) {
        // Both axes are set on copies, so a bad y leaves the x axis unchanged too.
        Axis_State x = g.x_axis, y = Active_Y(g);
        int status = Set_Axis(x, x_mode, x_min, x_max);
        if (status >= 0) status = Set_Axis(y, y_mode, y_min, y_max);
        if (status < 0) return status;
        g.x_axis = x;
        Active_Y(g) = y;
        ++g.revision;
        Mark_Dirty(p, c, DIRTY_AXES);
        return UI_OK;
    });
}

int GetAxisRange(int panel, int control, int* x_mode, double* x_min, double* x_max, int* y_mode, double* y_min,
                 double* y_max) {
    return Graph_Op(panel, control, "Axis ranges", [&](Panel_State&, Control_State&, Graph_State& g) {
        *x_mode = g.x_axis.mode;
        Effective_Range(g, g.x_axis, true, 0, x_min, x_max);
        *y_mode = Active_Y(g).mode;
        Effective_Range(g, Active_Y(g), false, g.active_y_axis, y_min, y_max);
        return UI_OK;
    });
}

int GetGraphPlotArea(int panel, int control, int* left, int* top, int* width, int* height) {
    // Margins that fit labels of up to four digits, for want of a view to measure them.
    constexpr int LEFT = 59, RIGHT = 15, TOP = 15, BOTTOM = 40;
    // Example: a graph 300 wide and 200 high gives an area at (59,15) of 226 by 145. The area is
    // never below 1 by 1.
    int area[4] = {0, 0, 0, 0};
    int status = With_Control(panel, control, [&](Panel_State&, Control_State& c) {
        int s = Require_Kind(c, {KIND_GRAPH}, "The plot area");
        if (s < 0) return s;
        area[0] = LEFT;
        area[1] = TOP;
        area[2] = std::max(1, c.width - LEFT - RIGHT);
        area[3] = std::max(1, c.height - TOP - BOTTOM);
        return UI_OK;
    });
    if (status < 0) return status;
    // Only on the user-interface thread is the view asked. Its laid-out area replaces the estimate
    // when it has one.
    if (View* v = Current_View(); v && Ui_On_User_Interface_Thread()) {
        int laid_out[4];
        if (v->Graph_Plot_Area(panel, control, laid_out)) std::copy(laid_out, laid_out + 4, area);
    }
    *left = area[0];
    *top = area[1];
    *width = area[2];
    *height = area[3];
    return UI_OK;
}

int SetCursorAttribute(int panel, int control, int cursor, int attribute, int value) {
    return Graph_Op(panel, control, "A cursor attribute", [&](Panel_State& p, Control_State& c, Graph_State& g) {
        int status = Check_Cursor(cursor);
        if (status < 0) return status;
        // Cursors 1 and 2 are stored at positions 0 and 1.
        Cursor_State& cur = g.cursors[cursor - 1];
        switch (attribute) {
        case ATTR_CURSOR_COLOR: cur.color = value; break;
        case ATTR_CURSOR_MODE:
            if (value != CURSOR_FREE && value != CURSOR_SNAP) return Fail(UI_ERR_BAD_VALUE, "cursor mode is 0 (free) or 1 (snap)");
            cur.mode = value;
            break;
        case ATTR_CURSOR_1205: cur.attr_1205 = value; break;
        default: return Fail(UI_ERR_BAD_ATTRIBUTE, "attribute " + std::to_string(attribute) + " is not a cursor attribute");
        }
        ++g.revision;
        Mark_Dirty(p, c, DIRTY_AXES);
        return UI_OK;
    });
}

int GetCursorAttribute(int panel, int control, int cursor, int attribute, int* value) {
    return Graph_Op(panel, control, "A cursor attribute", [&](Panel_State&, Control_State&, Graph_State& g) {
        int status = Check_Cursor(cursor);
        if (status < 0) return status;
        const Cursor_State& cur = g.cursors[cursor - 1];
        switch (attribute) {
        case ATTR_CURSOR_COLOR: *value = cur.color; break;
        case ATTR_CURSOR_MODE: *value = cur.mode; break;
        case ATTR_CURSOR_1205: *value = cur.attr_1205; break;
        default: return Fail(UI_ERR_BAD_ATTRIBUTE, "attribute " + std::to_string(attribute) + " is not a cursor attribute");
        }
        return UI_OK;
    });
}

int SetGraphCursor(int panel, int control, int cursor, double x, double y) {
    return Graph_Op(panel, control, "Placing a cursor", [&](Panel_State& p, Control_State& c, Graph_State& g) {
        int status = Check_Cursor(cursor);
        if (status < 0) return status;
        if (!std::isfinite(x) || !std::isfinite(y)) return Fail(UI_ERR_BAD_VALUE, "cursor position is not finite");
        Cursor_State& cur = g.cursors[cursor - 1];
        cur.x = x;
        cur.y = y;
        // A cursor placed by coordinates is detached from any plot.
        cur.plot = cur.index = -1;
        ++g.revision;
        Mark_Dirty(p, c, DIRTY_AXES);
        return UI_OK;
    });
}

int GetGraphCursor(int panel, int control, int cursor, double* x, double* y) {
    return Graph_Op(panel, control, "Reading a cursor", [&](Panel_State&, Control_State&, Graph_State& g) {
        int status = Check_Cursor(cursor);
        if (status < 0) return status;
        *x = g.cursors[cursor - 1].x;
        *y = g.cursors[cursor - 1].y;
        return UI_OK;
    });
}

int SetCursorToPoint(int panel, int control, int cursor, int plot, int index) {
    return Graph_Op(panel, control, "Placing a cursor", [&](Panel_State& p, Control_State& c, Graph_State& g) {
        int status = Check_Cursor(cursor);
        if (status < 0) return status;
        const Plot_Record* r = g.Find(plot);
        if (!r) return No_Plot(control, plot);
        Cursor_State& cur = g.cursors[cursor - 1];
        double x, y;
        // On a bad index the cursor keeps its old place and plot.
        if (!g.Point(plot, *r, index, &x, &y))
            return Fail(UI_ERR_BAD_INDEX, "plot " + std::to_string(plot) + " has no point " + std::to_string(index));
        cur.x = x;
        cur.y = y;
        cur.plot = plot;
        cur.index = index;
        ++g.revision;
        Mark_Dirty(p, c, DIRTY_AXES);
        return UI_OK;
    });
}

int GetCursorPoint(int panel, int control, int cursor, int* plot, int* index) {
    return Graph_Op(panel, control, "Reading a cursor", [&](Panel_State&, Control_State&, Graph_State& g) {
        int status = Check_Cursor(cursor);
        if (status < 0) return status;
        const Cursor_State& cur = g.cursors[cursor - 1];
        // A cursor whose plot is gone reports -1 for both plot and index.
        bool live = cur.plot != -1 && g.Find(cur.plot);
        *plot = live ? cur.plot : -1;
        *index = live ? cur.index : -1;
        return UI_OK;
    });
}

// ---------------------------------------------------------------------------------------------
// The user's cursor moves and zooms

namespace {

// Nearest point of a visible plot to (x, y), measured in fractions of each axis's span. Without
// the memory for its index of points, the cursor stays free and the index is given back.
bool Nearest_Point(const std::shared_ptr<Graph_State>& graph, double x, double y, int* plot, int* index, double* px,
                   double* py) {
    // Spans of the shown ranges turn distances into fractions of each axis, so both axes weigh
    // alike. Running out of memory drops the snap index, and the cursor stays free.
    const Graph_Ranges r = Graph_Shown_Ranges(*graph);
    const double y_span[2] = {r.y_max[0] - r.y_min[0], r.y_max[1] - r.y_min[1]};
    try {
        return Graph_Nearest_Visible_Point(graph, x, y, r.x_max - r.x_min, y_span, plot, index, px, py);
    } catch (const std::bad_alloc&) {
        Graph_Drop_Snap_Index(*graph);
        return false;
    }
}

} // namespace

int Ui_User_Move_Cursor(int panel, int control, int cursor, double x, double y) {
    int status = Graph_Op(panel, control, "Moving a cursor", [&](Panel_State& p, Control_State& c, Graph_State& g) {
        int s = Check_Cursor(cursor);
        if (s < 0) return s;
        // A cursor numbered above num_cursors cannot be moved by the user.
        if (c.dimmed || !c.visible || !p.visible || cursor > g.num_cursors)
            return Fail(UI_ERR_BAD_VALUE, "the cursor cannot be moved now");
        if (!std::isfinite(x) || !std::isfinite(y)) return Fail(UI_ERR_BAD_VALUE, "cursor position is not finite");
        Cursor_State& cur = g.cursors[cursor - 1];
        int plot = -1, index = -1;
        double px = x, py = y;
        // When snapping fails or the cursor is free, it lands on the raw x and y with no plot.
        if (cur.mode == CURSOR_SNAP && Nearest_Point(c.graph, x, y, &plot, &index, &px, &py)) {
            cur.plot = plot;
            cur.index = index;
        } else {
            cur.plot = cur.index = -1;
        }
        cur.x = px;
        cur.y = py;
        ++g.revision;
        Mark_Dirty(p, c, DIRTY_AXES);
        return UI_OK;
    });
    if (status < 0) return status;
    // The commit carries the cursor number in data1. It is posted after Graph_Op has released its
    // locks.
    return Ui_Post_Event(panel, control, EVENT_COMMIT, cursor, 0);
}

int Ui_User_Set_Axis_Range(int panel, int control, double x_min, double x_max, double y_min, double y_max) {
    int status = Graph_Op(panel, control, "Zooming", [&](Panel_State& p, Control_State& c, Graph_State& g) {
        if (c.dimmed || !c.visible || !p.visible) return Fail(UI_ERR_BAD_VALUE, "the graph cannot be zoomed now");
        Axis_State x = g.x_axis, y = Active_Y(g);
        // A user zoom always makes both axes manual.
        int s = Set_Axis(x, SCALE_MANUAL, x_min, x_max);
        if (s >= 0) s = Set_Axis(y, SCALE_MANUAL, y_min, y_max);
        if (s < 0) return s;
        // With both y axes on show, the other one is zoomed and panned alike, so the plots on
        // it stay where they were against the active one's.
        const bool right = g.active_y_axis == YAXIS_RIGHT;
        Axis_State& other_axis = right ? g.y_left : g.y_right;
        Axis_State other = other_axis;
        if (g.right_axis_visible) {
            double lo, hi, other_lo, other_hi;
            // Active_Y still holds the old range here, which the other axis is mapped against.
            // Example: active 0 to 10, other 100 to 200, zoom 2 to 4. The scale is 10, giving 120
            // to 140.
            Effective_Range(g, Active_Y(g), false, g.active_y_axis, &lo, &hi);
            Effective_Range(g, other_axis, false, right ? YAXIS_LEFT : YAXIS_RIGHT, &other_lo, &other_hi);
            const double scale = (other_hi - other_lo) / (hi - lo);
            // When the old range is flat or the scale is not finite, the other axis is left
            // unchanged. If Set_Axis refuses the mapped range, the axis also stays as it was.
            if (hi > lo && std::isfinite(scale))
                Set_Axis(other, SCALE_MANUAL, other_lo + (y_min - lo) * scale, other_lo + (y_max - lo) * scale);
        }
        g.x_axis = x;
        Active_Y(g) = y;
        other_axis = other;
        ++g.revision;
        Mark_Dirty(p, c, DIRTY_AXES);
        return UI_OK;
    });
    if (status < 0) return status;
    // Posted after the graph locks are released, and only when the zoom succeeded.
    return Ui_Post_Event(panel, control, EVENT_AXIS_VAL_CHANGE, 0, 0);
}
