// Plotting service of the graph panel's strip chart.
//
// Every frame adds one two-point line plot per trace to the chart, in word order, from
// (x, the trace's previous value) to (x + 1, its value); hidden traces are plotted too,
// invisibly, so showing them later only changes attributes. Each trace keeps the list of its
// plots, so hiding, showing and highlighting a trace touch exactly its own plots, whatever
// length the frames had. The chart state is shared by the user-interface thread and the link
// thread (which clears the chart at each stream start), so one lock guards it.
//
// The chart takes frames until its graph is full (the model's limit of plots) or memory runs
// out; then it takes none until it is cleared, and the main panel's message line says which
// frames were not plotted. The O2 sensor panel is fed either way.
#include "app/graph_plot.h"

#include "app/features.h"
#include "app/frame_display.h"
#include "app/graph_panel.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "link/comms_thread.h"
#include "link/ecm_loader.h"
#include "platform/ui/ui.h"
#include "tools/o2_sensor_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <vector>

using namespace graph_controls;

namespace {

constexpr int TRACE_ROWS = ECM_GRAPH_ROWS;
constexpr int MIDSCALE_COUNT = 128;

// Where a chart plot belongs.
struct Plot_Ref {
    int8_t row = -1;
    int frame = -1;
};

// Why the chart takes no more frames.
enum Chart_Stop { CHART_TAKING, CHART_FULL, CHART_NO_MEMORY };

// The chart state (Graph_Trace_Model).
struct Chart {
    int plot_x[2] = {0, 1};
    unsigned char previous_bytes[ECM_TEST_WORDS] = {};
    int first_plot[TRACE_ROWS];
    int last_plot[TRACE_ROWS];
    int frames_plotted = 0;
    uint16_t promid_word = 0;
    // Lists as long as the chart, grown in small blocks: a doubling vector would copy the whole
    // list at every growth, holding the plotting up for a long chart.
    std::deque<int> row_plots[TRACE_ROWS]; // every plot of a row since the clear, in frame order
    // Plots by handle since the clear: refs[handle - first_handle].
    int first_handle = 0;
    std::deque<Plot_Ref> refs;
    Chart_Stop stop = CHART_TAKING;

    Chart() { Reset(); }
    // Back to an empty chart; the lists' memory is given back.
    void Reset() {
        plot_x[0] = 0;
        plot_x[1] = 1;
        frames_plotted = 0;
        std::fill(std::begin(first_plot), std::end(first_plot), -1);
        std::fill(std::begin(last_plot), std::end(last_plot), -1);
        for (auto& list : row_plots) std::deque<int>().swap(list);
        std::deque<Plot_Ref>().swap(refs);
        first_handle = 0;
        stop = CHART_TAKING;
    }
    void Remember(int handle, int row) {
        if (handle <= 0) return;
        if (refs.empty()) first_handle = handle;
        if (handle < first_handle) return;
        const size_t at = static_cast<size_t>(handle - first_handle);
        if (at >= refs.size()) refs.resize(at + 1);
        refs[at] = {static_cast<int8_t>(row), plot_x[0]};
        row_plots[row].push_back(handle);
    }
};

std::mutex chart_mutex;
Chart chart;

// Graph Table rows in use: bounded by the table's counted length.
ECM_Graph_Entry* Trace_Row(int row) {
    ECM_Graph_Entry* t = Graph_Table.load();
    if (!t || row < 0 || row >= TRACE_ROWS || row >= ECM_Table_Lengths.graph_rows) return nullptr;
    return &t[row];
}

unsigned char Low_Byte(uint16_t word) { return static_cast<unsigned char>(word & 0xFF); }

// The platform's round to nearest: halves away from zero.
unsigned char Scaled_Byte(double value) { return static_cast<unsigned char>(static_cast<long>(std::lround(value)) & 0xFF); }

// What a frame plot asks of the O2 sensor panel once the chart lock is released.
struct O2_Sample {
    bool wanted = false;
    unsigned char raw = 0, status = 0;
    uint16_t valid = 0;
};

// The O2 sensor panel's sample of a frame: its O2 and PROM id words, when the panel is fed.
O2_Sample O2_Of(const uint16_t* w, int count) {
    if (count < 11 || Feature_O2_Sensor != 1 || O2Sensor_Panel_Handle == 0) return {};
    return {true, Low_Byte(w[10]), Low_Byte(w[14]), static_cast<uint16_t>((w[1] << 8) | w[2])};
}

// Whether the chart's graph has room for a whole frame's plots.
bool Room_For_Frame(int panel, int count) {
    int room = 0;
    return GetGraphPlotRoom(panel, CHART, &room) < 0 || room >= count;
}

// The plots a frame has made so far, newest last, so a frame that cannot be plotted whole
// can be taken back.
struct Frame_Plots {
    int handle[ECM_TEST_WORDS];
    int row[ECM_TEST_WORDS];
    int count = 0;
    int mark = 0; // the mark strip's point, 0: none
};

// Records the plots in the chart's lists: all of them, or (memory running out) none.
bool Remember_All(const Frame_Plots& made, int from, int to) {
    const size_t refs_before = chart.refs.size();
    const int first_before = chart.first_handle;
    int done = from;
    try {
        for (; done < to; ++done)
            chart.Remember(made.handle[done], made.row[done]);
        return true;
    } catch (const std::bad_alloc&) {
        while (done > from) {
            --done;
            if (made.handle[done] >= chart.first_handle) chart.row_plots[made.row[done]].pop_back();
        }
        while (chart.refs.size() > refs_before)
            chart.refs.pop_back(); // gives, never takes, memory
        chart.first_handle = first_before;
        return false;
    }
}

// Takes a frame's plots back out of the graph, newest first. A plot the graph could not
// delete stays, and so do those before it: the chart keeps them in its lists, so hiding and
// highlighting a trace still reach every plot the graph holds.
void Take_Back(int panel, const Frame_Plots& made) {
    if (made.mark > 0) DeleteGraphPlot(panel, MARK_STRIP, made.mark, REDRAW_DELAYED);
    int left = made.count;
    while (left > 0 &&
           DeleteGraphPlot(panel, CHART, made.handle[left - 1], REDRAW_DELAYED) != UI_ERR_NO_MEMORY)
        --left;
    if (left > 0) Remember_All(made, 0, left);
}

// Plots a frame on the chart whole, or not at all: a frame the graph has no room or no memory
// for leaves the chart as it was, and the chart stops taking frames.
void Plot_Frame_Locked(const uint16_t* w, int count, bool marked, O2_Sample* o2) {
    const ECM_Data_Table* test = Test_Data_Table.load();
    if (!test) return;
    const int table_words = std::min<int>(test->word_count, ECM_TEST_WORDS);
    const ECM_Data_Entry* entries = ECM_Data_Table_Entries_Const(test);
    const int panel = Graph_Panel_Handle;
    count = std::clamp(count, 0, ALDL_FRAME_WORDS);
    *o2 = O2_Of(w, count); // the O2 panel takes the frame whether the chart does or not
    if (chart.stop == CHART_TAKING && !Room_For_Frame(panel, count)) chart.stop = CHART_FULL;
    if (chart.stop != CHART_TAKING) return;

    // The frame's value per trace, in word order.
    struct Value {
        int row;
        unsigned char v;
    } values[ECM_TEST_WORDS];
    int value_count = 0;
    bool counted = false, mark = false;
    for (int i = 0; i < count; ++i) {
        unsigned char v;
        if (i == 1) {
            counted = true;
            v = Scaled_Byte((w[1] * 256.0 + w[2]) / 65535.0 * 255.0);
            i = 2;
        } else if (i == 23) {
            i = 24;
            v = Scaled_Byte((w[23] * 256.0 + w[24]) / 1024.0 * 255.0);
            if (v == 0) v = 1;
        } else {
            v = Low_Byte(w[i]);
        }
        if (i == count - 1 && marked) mark = true;
        if (i >= table_words) continue; // no Test Data Table entry names this word's trace
        const int r = entries[i].graph_row;
        if (!Trace_Row(r)) continue;
        values[value_count++] = {r, v};
    }

    Frame_Plots made;
    bool whole = true;
    auto fail = [&](Chart_Stop why) {
        chart.stop = why;
        whole = false;
    };
    for (int k = 0; k < value_count && whole; ++k) {
        const int r = values[k].row;
        const ECM_Graph_Entry* row = Trace_Row(r);
        const unsigned char v = values[k].v;
        // The first segment after a clear is flat.
        const unsigned char y[2] = {chart.plot_x[0] == 0 ? v : chart.previous_bytes[r], v};
        const int handle = PlotXY(panel, CHART, chart.plot_x, y, 2, PLOT_INT, PLOT_UNSIGNED_CHAR, PLOT_STYLE_THIN_LINE,
                                  POINT_EMPTY_SQUARE, row->line_style, row->colour);
        if (handle == UI_ERR_NO_MEMORY) fail(CHART_NO_MEMORY);
        if (handle == UI_ERR_GRAPH_FULL) fail(CHART_FULL);
        if (handle <= 0) continue;
        made.handle[made.count] = handle;
        made.row[made.count++] = r;
        if (SetPlotAttribute(panel, CHART, handle, ATTR_PLOT_VISIBLE, row->visible ? 1 : 0) ==
                UI_ERR_NO_MEMORY ||
            (row->thickness != 1 &&
             SetPlotAttribute(panel, CHART, handle, ATTR_PLOT_THICKNESS, row->thickness) == UI_ERR_NO_MEMORY))
            fail(CHART_NO_MEMORY);
    }
    if (whole && mark) {
        const double x = chart.plot_x[1];
        const unsigned char one = 1;
        const int handle = PlotXY(panel, MARK_STRIP, &x, &one, 1, PLOT_DOUBLE, PLOT_UNSIGNED_CHAR,
                                  PLOT_STYLE_SCATTER, POINT_SMALL_SOLID_SQUARE, LINE_SOLID, 0xFFFFFF);
        if (handle == UI_ERR_NO_MEMORY) fail(CHART_NO_MEMORY);
        if (handle > 0) made.mark = handle;
    }
    if (whole && !Remember_All(made, 0, made.count)) fail(CHART_NO_MEMORY);
    if (!whole) {
        Take_Back(panel, made);
        return;
    }

    unsigned char bytes[ECM_TEST_WORDS] = {};
    for (int k = 0; k < value_count; ++k)
        bytes[values[k].row] = values[k].v;
    for (int k = 0; k < made.count; ++k) {
        if (chart.plot_x[0] == 0) chart.first_plot[made.row[k]] = made.handle[k];
        chart.last_plot[made.row[k]] = made.handle[k];
    }
    if (counted) {
        ++chart.frames_plotted;
        chart.promid_word = static_cast<uint16_t>((w[1] << 8) | w[2]);
    }
    std::copy(std::begin(bytes), std::end(bytes), std::begin(chart.previous_bytes));
    ++chart.plot_x[0];
    ++chart.plot_x[1];
}

// The message line's word on a chart that stopped taking frames.
void Tell_Stop(Chart_Stop stop, int frames) {
    if (Main_Panel_Handle == 0) return;
    char text[96];
    std::snprintf(text, sizeof text, "%s: frames after %d are not plotted",
                  stop == CHART_FULL ? "Graph full" : "Out of memory for the graph", frames);
    SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, text);
}

void Clear_Locked() {
    const int panel = Graph_Panel_Handle;
    chart.Reset(); // its lists first, so the graph's clear gives all the memory back at once
    DeleteGraphPlot(panel, CHART, -1, REDRAW_IMMEDIATE);
    DeleteGraphPlot(panel, MARK_STRIP, -1, REDRAW_IMMEDIATE);
}

void Find_Trace_Locked(int colour, int line_style, char* name_out, int* index_out) {
    if (!name_out) return;
    const int stride = Graph_Plot_Stride();
    for (int r = 0; r < stride; ++r) {
        const ECM_Graph_Entry* row = Trace_Row(r);
        if (!row || row->colour != colour || row->line_style != line_style) continue;
        std::snprintf(name_out, GRAPH_TRACE_NAME_SIZE, "%s", row->name ? row->name : "");
        if (index_out) *index_out = r;
        return;
    }
}

void Hide_Show_Locked(int command, int r) {
    ECM_Graph_Entry* row = Trace_Row(r);
    if (!row) return;
    const int visible = command - GRAPH_PLOT_HIDE_TRACE;
    if (visible == row->visible) return;
    row->visible = visible;
    row->visible_copy = visible;
    const int panel = Graph_Panel_Handle;
    for (int handle : chart.row_plots[r]) {
        SetPlotAttribute(panel, CHART, handle, ATTR_PLOT_VISIBLE, visible);
        SetPlotAttribute(panel, CHART, handle, ATTR_PLOT_VISIBLE_2, visible);
    }
}

void Thickness_Locked(int command, int r) {
    ECM_Graph_Entry* row = Trace_Row(r);
    if (!row) return;
    row->thickness = command == GRAPH_PLOT_THICK_TRACE ? 5 : 1;
    const int panel = Graph_Panel_Handle;
    for (int handle : chart.row_plots[r]) SetPlotAttribute(panel, CHART, handle, ATTR_PLOT_THICKNESS, row->thickness);
}

} // namespace

int Graph_Plot_Stride() {
    const ECM_Data_Table* test = Test_Data_Table.load();
    if (!test) return 0;
    return std::max(0, test->word_count - (Engine_Is_V6() ? 2 : 1));
}

int Graph_Plot_Frame(const uint16_t* words, int word_count, int frame_number, bool marked) {
    if (!words) return 0;
    O2_Sample o2;
    Chart_Stop stopped = CHART_TAKING; // set when this frame stopped the chart
    int frames = 0;
    bool taken = false;
    {
        std::lock_guard<std::mutex> lock(chart_mutex);
        const Chart_Stop before = chart.stop;
        try {
            Plot_Frame_Locked(words, word_count, marked, &o2);
        } catch (const std::bad_alloc&) {
            chart.stop = CHART_NO_MEMORY; // the O2 sample was taken before the plotting
        }
        if (before == CHART_TAKING && chart.stop != CHART_TAKING) {
            stopped = chart.stop;
            frames = chart.plot_x[0];
        }
        taken = chart.stop == CHART_TAKING;
    }
    if (stopped != CHART_TAKING) Tell_Stop(stopped, frames);
    // The O2 panel is fed outside the lock: it draws, and may process events. Without the
    // memory for it, it misses this frame.
    try {
        if (o2.wanted) O2Sensor_Update(frame_number, o2.raw, o2.valid, o2.status);
    } catch (const std::bad_alloc&) {
    }
    return taken ? 0 : -1;
}

int Graph_Plot(int command, int a, int b, char* name_out, int* index_out) {
    switch (command) {
    case GRAPH_PLOT_CLEAR: {
        std::lock_guard<std::mutex> lock(chart_mutex);
        Clear_Locked();
        break;
    }
    case GRAPH_PLOT_FIND_TRACE: {
        std::lock_guard<std::mutex> lock(chart_mutex);
        Find_Trace_Locked(a, b, name_out, index_out);
        break;
    }
    case GRAPH_PLOT_HIDE_TRACE:
    case GRAPH_PLOT_SHOW_TRACE: {
        std::lock_guard<std::mutex> lock(chart_mutex);
        Hide_Show_Locked(command, a);
        break;
    }
    case GRAPH_PLOT_NORMAL_TRACE:
    case GRAPH_PLOT_THICK_TRACE: {
        std::lock_guard<std::mutex> lock(chart_mutex);
        Thickness_Locked(command, a);
        break;
    }
    default: // GRAPH_PLOT_FRAME and any value above 6: the frame on show
        if (command < 0) break;
        Graph_Plot_Frame(Displayed_Frame_Words, Displayed_Frame_Word_Count, Frame_Counter, On_Marked_Frame == 1);
        break;
    }
    return 0;
}

bool Graph_Plot_Trace(int plot, int* row, int* frame) {
    std::lock_guard<std::mutex> lock(chart_mutex);
    if (chart.refs.empty() || plot < chart.first_handle) return false;
    const size_t at = static_cast<size_t>(plot - chart.first_handle);
    if (at >= chart.refs.size() || chart.refs[at].row < 0) return false;
    *row = chart.refs[at].row;
    *frame = chart.refs[at].frame;
    return true;
}

int Graph_Trace_Plot(int row, int frame) {
    std::lock_guard<std::mutex> lock(chart_mutex);
    if (row < 0 || row >= TRACE_ROWS || frame < 0) return -1;
    // A row misses the frames that ended before its word, so its list is searched by frame.
    const std::deque<int>& list = chart.row_plots[row];
    auto frame_of = [](int handle) { return chart.refs[static_cast<size_t>(handle - chart.first_handle)].frame; };
    auto it = std::lower_bound(list.begin(), list.end(), frame,
                               [&](int handle, int f) { return frame_of(handle) < f; });
    return it != list.end() && frame_of(*it) == frame ? *it : -1;
}

int Graph_Frames_Plotted_Count() {
    std::lock_guard<std::mutex> lock(chart_mutex);
    return chart.frames_plotted;
}

// ---- The midscale line --------------------------------------------------------------------

int Position_Graph_Midscale_Line() {
    const int panel = Graph_Panel_Handle;
    int x_mode = 0, y_mode = 0;
    double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
    if (GetAxisRange(panel, CHART, &x_mode, &x_min, &x_max, &y_mode, &y_min, &y_max) < 0) return 0;
    if (!(y_max > y_min) || y_max < MIDSCALE_COUNT || y_min > MIDSCALE_COUNT) {
        SetControlAttribute(panel, MIDSCALE_LINE, ATTR_VISIBLE, 0);
        return 0;
    }
    // The plot area as drawn for these ranges: wide tick labels push its left edge right.
    int left = 0, top = 0, area_left = 0, area_top = 0, width = 0, height = 0;
    GetControlAttribute(panel, CHART, ATTR_LEFT, &left);
    GetControlAttribute(panel, CHART, ATTR_TOP, &top);
    GetGraphPlotArea(panel, CHART, &area_left, &area_top, &width, &height);
    // The area's bottom edge is y_min; each count above it is height / span pixels higher.
    const double fraction = (MIDSCALE_COUNT - y_min) / (y_max - y_min);
    const int row = static_cast<int>(std::lround(area_top + height - fraction * height));
    SetControlAttribute(panel, MIDSCALE_LINE, ATTR_LEFT, left + area_left);
    SetControlAttribute(panel, MIDSCALE_LINE, ATTR_WIDTH, std::max(1, width));
    SetControlAttribute(panel, MIDSCALE_LINE, ATTR_TOP, top + std::min(row, area_top + height - 1));
    SetControlAttribute(panel, MIDSCALE_LINE, ATTR_VISIBLE, 1);
    return 0;
}

// ---- Dimming ------------------------------------------------------------------------------

void Dim_Graph_Panel_Controls(int dim) {
    const int panel = Graph_Panel_Handle;
    SetControlAttribute(panel, BUSY_NOTICE, ATTR_VISIBLE, dim ? 1 : 0);
    static constexpr int WORKING[] = {NORMAL_ALL,       SHOW_ALL,       FLAG_TRACES,     HIDE_ALL,        SCALING,
                                      FIT,              DEFAULT_RANGE,  CLEAR,           MOVE_TITLE,      X_SPAN,
                                      CURSOR_COUNT,     CURSOR_MODE,    ZOOM_STYLE,      GRAPH_OPTION,    CHART,
                                      MARK_STRIP,       CURSOR_RAW_TEXT, CURSOR_TIME_TEXT, CURSOR_1_TEXT, CURSOR_2_TEXT,
                                      CURSOR_TO_MOVE,   MOVE_UP,        MOVE_DOWN,       MOVE_LEFT,       MOVE_RIGHT,
                                      CLOSE};
    const int dimmed = dim ? 1 : 0;
    for (int control : WORKING) SetControlAttribute(panel, control, ATTR_DIMMED, dimmed);
    for (int r = 0; r < TRACE_ROWS; ++r)
        if (const ECM_Graph_Entry* row = Trace_Row(r)) SetControlAttribute(panel, row->checkbox_control, ATTR_DIMMED, dimmed);
    ProcessDrawEvents();
}

void Seconds_To_HMS(double seconds, int* hours, int* minutes, int* secs) {
    double t = std::fabs(seconds);
    // Long enough for any run; keeps the conversion to int defined.
    if (!(t < 2.0e9)) t = std::isnan(t) ? 0.0 : 2.0e9;
    const int n = static_cast<int>(std::floor(t + 0.5));
    *hours = n / 3600;
    *minutes = n % 3600 / 60;
    *secs = n % 60;
}
