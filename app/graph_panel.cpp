// Callbacks of the graph panel: the trace checkboxes and the buttons that act on all traces,
// the chart's axes, zoom and midscale line, the graph help and the panel's close. The cursor
// controls are handled in graph_cursors.cpp.
#include "app/graph_panel.h"

#include "app/features.h"
#include "app/graph_cursors.h"
#include "app/graph_plot.h"
#include "app/panel_set.h"
#include "app/performance_curves.h"
#include "link/ecm_loader.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "tools/o2_sensor_panel.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace graph_controls;

// The number of cursors on the chart, 0 to 2; Graph_Cursors_Follow_Controls sets it from the count
// ring, and the cursor code reads only that many.
int Graph_Cursor_Count = 2;
// While 1, every change of the chart's axes here moves the midscale line to the new range; the
// midscale switch sets it.
int Graph_Midscale_Line_Enabled = 1;
// Set on a right-click over a trace checkbox and cleared on the release, so a release only acts
// after a press on a checkbox.
int Graph_Trace_Highlight_Active = 0;
// The row drawn thick during a right-click, -1 when none.
int Graph_Highlighted_Row = -1;

namespace {

constexpr int TRACE_ROWS = ECM_GRAPH_ROWS;
constexpr double DEFAULT_Y_MIN = -5.0;
constexpr double DEFAULT_Y_MAX = 260.0;
// Fit widens the autoscaled range by this much at each end: a y range of 0 to 255 gives 5 at each
// end, -5 to 260, the same as the default y range.
constexpr double FIT_MARGIN = 0.0196078431372549; // 1/51 of the span at each end
// Graph Table rows the flag button toggles; a row whose checkbox is unknown is skipped.
constexpr int FLAG_ROWS[] = {0, 10, 11, 12, 13, 14, 15};

const char* CLICK_HINT_TEXT = "Left Click on any point of any Trace for details.";

// The zoom hint of each zoom style; style 4 (zoom off) has none.
const char* Zoom_Hint(int style) {
    // Style 1 and any unknown style get the box-drawing hint.
    switch (style) {
    case 0: return "  Zoom In: <Ctrl><Left Click>\nZoom Out: <Ctrl><Right Click>   Pan:<Ctrl><Shift><Left Click><Drag>";
    case 2: return "  Zoom In: <Ctrl><Left Click><Slide Left/Right>\nZoom Out: <Ctrl><Right Click>   Pan:<Ctrl><Shift><Left Click><Drag>";
    case 3: return "  Zoom In: <Ctrl><Left Click><Slide Up/Down>\nZoom Out: <Ctrl><Right Click>   Pan:<Ctrl><Shift><Left Click><Drag>";
    case 4: return "";
    default: return "  Zoom In: <Ctrl><Left Click><Draw Box>\nZoom Out: <Ctrl><Right Click>   Pan:<Ctrl><Shift><Left Click><Drag>";
    }
}

int Graph() { return Graph_Panel_Handle; }

// v starts at 0, so a call that leaves it unset reads as 0.
int Value(int control) {
    int v = 0;
    GetControlValue(Graph(), control, &v);
    return v;
}

// The Graph Table row of a trace checkbox, or -1 (also without tables).
int Row_Of_Checkbox(int control) {
    const ECM_Graph_Entry* t = Graph_Table.load();
    // The search stops at the shorter of TRACE_ROWS and the loaded table; when two rows name the
    // same checkbox, the first wins.
    for (int r = 0; t && r < TRACE_ROWS && r < ECM_Table_Lengths.graph_rows; ++r)
        if (t[r].checkbox_control == control) return r;
    return -1;
}

// The panel's trace checkboxes are 4 to 25 and 27; a module may name others as well.
bool Is_Trace_Checkbox(int control) {
    return (control >= 4 && control <= 25) || control == 27 || Row_Of_Checkbox(control) >= 0;
}

int Checkbox_Of_Row(int row) {
    const ECM_Graph_Entry* t = Graph_Table.load();
    // A row outside either the panel's rows or the loaded table has no checkbox, and callers skip
    // it.
    if (!t || row < 0 || row >= TRACE_ROWS || row >= ECM_Table_Lengths.graph_rows) return -1;
    return t[row].checkbox_control;
}

void Position_Midscale_If_Enabled() {
    if (Graph_Midscale_Line_Enabled == 1) Position_Graph_Midscale_Line();
}

// Runs work between dimming and undimming the panel's controls.
template <class Work> void Dimmed(Work work) {
    Dim_Graph_Panel_Controls(1);
    work();
    Dim_Graph_Panel_Controls(0);
}

// The checkbox is set to match before the trace changes, and the panel is redrawn after each
// trace, so a long Show All or Hide All shows its progress row by row.
void Set_Trace(int row, int show) {
    const int checkbox = Checkbox_Of_Row(row);
    if (checkbox < 0) return;
    SetControlValue(Graph(), checkbox, show);
    Graph_Plot(show ? GRAPH_PLOT_SHOW_TRACE : GRAPH_PLOT_HIDE_TRACE, row, 0, nullptr, nullptr);
    ProcessDrawEvents();
}

// Rows past the loaded table give no checkbox and are left alone.
void Show_Or_Hide_All(int show) {
    Dimmed([&] {
        for (int r = 0; r < TRACE_ROWS; ++r) Set_Trace(r, show);
    });
}

// Each flag trace flips by its own checkbox: with some shown and some hidden, the shown ones hide
// and the hidden ones show.
void Toggle_Flag_Traces() {
    Dimmed([] {
        for (int r : FLAG_ROWS) {
            const int checkbox = Checkbox_Of_Row(r);
            if (checkbox < 0) continue;
            Set_Trace(r, Value(checkbox) ? 0 : 1);
        }
    });
}

void Normal_All() {
    Dimmed([] {
        for (int r = 0; r < TRACE_ROWS; ++r) Graph_Plot(GRAPH_PLOT_NORMAL_TRACE, r, 0, nullptr, nullptr);
    });
}

// A data1 of 1 clears without asking; graph-only playback presses Clear that way before it plots.
void Clear(int data1) {
    if (data1 != 1 &&
        ConfirmPopup("Zanth GT ALDL Monitor: Graph - Clear Graph",
                     "Traces will be erased and cannot be recovered after clearing the Graph.\nClear the Graph now?") != 1)
        return;
    Dimmed([] { Graph_Plot(GRAPH_PLOT_CLEAR, 0, 0, nullptr, nullptr); });
}

// The x span of control 37: at least one frame, so the axis never has zero width. Control 37
// is the user's setting: Fit, zooms and pans change the chart only, so Default range goes back
// to the span the user chose.
int X_Span() { return std::max(1, Value(X_SPAN)); }

// Both axes get fixed ranges, y the default one, and the mark strip takes the same x range so
// marks line up with their frames.
void Set_X_Span() {
    const int n = X_Span();
    SetAxisRange(Graph(), CHART, SCALE_MANUAL, 0.0, n, SCALE_MANUAL, DEFAULT_Y_MIN, DEFAULT_Y_MAX);
    SetAxisScalingMode(Graph(), MARK_STRIP, 0, SCALE_MANUAL, 0.0, n);
    Position_Midscale_If_Enabled();
}

// Modes other than manual and autoscale act as manual.
int Scaling_Mode(int ring_value) { return ring_value == SCALE_AUTO ? SCALE_AUTO : SCALE_MANUAL; }

// The scaling ring is set to 0 before it is read back, so the mode used is the one ring value 0
// gives; the badges then show the ranges are the defaults.
void Default_Range() {
    Dimmed([] {
        SetControlValue(Graph(), SCALING, 0);
        const int n = X_Span();
        const int mode = Scaling_Mode(Value(SCALING));
        SetAxisScalingMode(Graph(), CHART, 0, mode, 0.0, n);
        SetAxisScalingMode(Graph(), CHART, 1, mode, DEFAULT_Y_MIN, DEFAULT_Y_MAX);
        SetAxisScalingMode(Graph(), MARK_STRIP, 0, mode, 0.0, n);
        SetControlAttribute(Graph(), DEFAULT_Y_BADGE, ATTR_VISIBLE, 1);
        SetControlAttribute(Graph(), DEFAULT_X_BADGE, ATTR_VISIBLE, 1);
        Position_Midscale_If_Enabled();
    });
}

// The chart keeps the range it shows and changes only its scaling mode; the range is no longer the
// default, so the badges hide.
void Scaling_Ring() {
    Dimmed([] {
        int x_mode = 0, y_mode = 0;
        double x_min = 0, x_max = 1, y_min = 0, y_max = 1;
        GetAxisRange(Graph(), CHART, &x_mode, &x_min, &x_max, &y_mode, &y_min, &y_max);
        const int mode = Scaling_Mode(Value(SCALING));
        SetAxisScalingMode(Graph(), CHART, 0, mode, x_min, x_max);
        SetAxisScalingMode(Graph(), CHART, 1, mode, y_min, y_max);
        SetAxisScalingMode(Graph(), MARK_STRIP, 0, mode, x_min, x_max);
        SetControlAttribute(Graph(), DEFAULT_Y_BADGE, ATTR_VISIBLE, 0);
        SetControlAttribute(Graph(), DEFAULT_X_BADGE, ATTR_VISIBLE, 0);
        Position_Midscale_If_Enabled();
    });
}

// Whether the chart has a visible trace with plots: without one, Fit has nothing to fit.
bool Chart_Has_Visible_Data() {
    // A failed count counts as no plots.
    int count = 0;
    if (GetGraphPlotCount(Graph(), CHART, &count) < 0 || count == 0) return false;
    const ECM_Graph_Entry* t = Graph_Table.load();
    for (int r = 0; t && r < TRACE_ROWS && r < ECM_Table_Lengths.graph_rows; ++r)
        if (t[r].visible && Graph_Trace_Plot(r, 0) > 0) return true;
    return false;
}

// Fit lets the chart autoscale, reads the range that gives, widens it by FIT_MARGIN and fixes it
// as manual; the mark strip takes the same x range. Without visible data the lambda returns early,
// and the panel is still undimmed.
void Fit() {
    Dimmed([] {
        const int graph = Graph();
        if (!Chart_Has_Visible_Data()) return;
        for (int a : {ATTR_GRAPH_1154, ATTR_GRAPH_1155, ATTR_GRAPH_1153, ATTR_GRAPH_1152})
            SetControlAttribute(graph, CHART, a, 1);
        for (int a : {ATTR_GRAPH_1154, ATTR_GRAPH_1152}) SetControlAttribute(graph, MARK_STRIP, a, 1);
        SetAxisScalingMode(graph, CHART, 0, SCALE_AUTO, 0, 0);
        SetAxisScalingMode(graph, CHART, 1, SCALE_AUTO, 0, 0);
        SetAxisScalingMode(graph, MARK_STRIP, 0, SCALE_AUTO, 0, 0);
        for (int a : {ATTR_GRAPH_1152, ATTR_GRAPH_1153}) SetControlAttribute(graph, CHART, a, 0);
        SetControlAttribute(graph, MARK_STRIP, ATTR_GRAPH_1152, 0);
        int x_mode = 0, y_mode = 0;
        double x_min = 0, x_max = 1, y_min = 0, y_max = 1;
        GetAxisRange(graph, CHART, &x_mode, &x_min, &x_max, &y_mode, &y_min, &y_max);
        // For an autoscaled x of 0 to 510, dx is 10, so the chart shows -10 to 520.
        const double dx = (x_max - x_min) * FIT_MARGIN, dy = (y_max - y_min) * FIT_MARGIN;
        SetAxisRange(graph, CHART, SCALE_MANUAL, x_min - dx, x_max + dx, SCALE_MANUAL, y_min - dy, y_max + dy);
        SetAxisScalingMode(graph, MARK_STRIP, 0, SCALE_MANUAL, x_min - dx, x_max + dx);
        SetControlAttribute(graph, DEFAULT_Y_BADGE, ATTR_VISIBLE, 0);
        SetControlAttribute(graph, DEFAULT_X_BADGE, ATTR_VISIBLE, 0);
        SetControlValue(graph, SCALING, 0);
        Position_Midscale_If_Enabled();
    });
}

// After the user's zoom or pan: the mark strip follows the chart's x range.
void Zoomed_Or_Panned() {
    // Only the x range carries over; the mark strip's y stays fixed at 0 to 2.
    int x_mode = 0, y_mode = 0;
    double x_min = 0, x_max = 1, y_min = 0, y_max = 1;
    GetAxisRange(Graph(), CHART, &x_mode, &x_min, &x_max, &y_mode, &y_min, &y_max);
    SetAxisRange(Graph(), MARK_STRIP, SCALE_MANUAL, x_min, x_max, SCALE_MANUAL, 0.0, 2.0);
    Position_Midscale_If_Enabled();
}

void Zoom_Style() {
    const int z = Value(ZOOM_STYLE);
    // Style 4 turns zoom and pan off and leaves the zoom hint empty.
    if (z == 4) {
        SetControlAttribute(Graph(), CHART, ATTR_ENABLE_ZOOM_AND_PAN, 0);
    } else {
        SetControlAttribute(Graph(), CHART, ATTR_ENABLE_ZOOM_AND_PAN, 1);
        SetControlAttribute(Graph(), CHART, ATTR_ZOOM_STYLE, z);
    }
    SetControlValue(Graph(), ZOOM_HINT, Zoom_Hint(z));
    SetControlValue(Graph(), CLICK_HINT, CLICK_HINT_TEXT);
}

// Every report names this file and Graph_Control as its function, with the line the caller passes.
void Report(const char* what, const std::string& file, int line) {
    std::fprintf(stderr, "ERROR: %s %s() Line %i: %s: %s\n", __FILE__, "Graph_Control", line, what, file.c_str());
}

// The graph help text: the user's copy in the working folder, else the one shipped.
std::string Graph_Help_Path() {
    // FileExists returning 1 means a copy in the working folder, which takes precedence over the
    // resource copy.
    long size = 0;
    return FileExists(GRAPH_HELP_FILE, &size) == 1 ? std::string(GRAPH_HELP_FILE) : Resource_Path(GRAPH_HELP_FILE);
}

// The help text with its CR LF line ends made plain line breaks; only what was read is kept.
void Load_Graph_Help_Text(int panel) {
    // A help text is some 6 KB; a file beyond this is no help text and is not held.
    constexpr size_t GRAPH_HELP_MOST_BYTES = 1024 * 1024;
    const std::string path = Graph_Help_Path();
    std::string buffer;
    const int status = Read_Whole_File(path.c_str(), &buffer, GRAPH_HELP_MOST_BYTES);
    // A missing file, a folder, a file that is not regular and an empty one all count as having no
    // help; the utility's error text is added only when the cause was not a missing file.
    if (status == UTIL_ERR_NOT_FOUND || status == UTIL_ERR_IS_FOLDER || status == UTIL_ERR_NOT_REGULAR ||
        (status == UTIL_SUCCESS && buffer.empty())) {
        Report("Help File size is zero", path, __LINE__);
        if (status != UTIL_SUCCESS && status != UTIL_ERR_NOT_FOUND)
            std::fprintf(stderr, "       %s\n", Utility_Error_Text(status));
        return;
    }
    // A file over GRAPH_HELP_MOST_BYTES is reported the same way as a failed allocation.
    if (status == UTIL_ERR_TOO_LARGE || status == UTIL_ERR_NO_MEMORY)
        return Report("Failed to allocate memory for Help File", path, __LINE__);
    if (status != UTIL_SUCCESS) {
        Report("Failed to open File for read", path, __LINE__);
        std::fprintf(stderr, "       %s\n", Utility_Error_Text(status));
        return;
    }
    std::string text;
    try {
        text.reserve(buffer.size());
        // NUL characters go too: the text box gets a C string, which would end at the first one.
        for (char c : buffer)
            if (c != '\r' && c != '\0') text += c;
    } catch (const std::exception&) {
        return Report("Failed to allocate memory for Help File", path, __LINE__);
    }
    // A text of more lines than the text box holds shows as far as it goes.
    if (ResetTextBox(panel, HELP_TEXT, text.c_str()) == UI_ERR_NO_MEMORY)
        Report("Failed to allocate memory for Help File", path, __LINE__);
}

void Graph_Help() {
    // The help panel is loaded and filled once; later presses only scroll it back to the top and
    // show it again. A failed load leaves the handle 0, so the next press tries again.
    if (Graph_Help_Panel_Handle == 0) {
        const int panel = LoadPanelEx(0, MAIN_UIR_FILE, HELP_PANEL_RESOURCE, nullptr);
        if (panel <= 0) return;
        Graph_Help_Panel_Handle = panel;
        Load_Graph_Help_Text(panel);
    }
    const int panel = Graph_Help_Panel_Handle;
    SetPanelAttribute(panel, ATTR_TITLE, "Zanth GT ALDL Monitor - Graph Help");
    SetControlAttribute(panel, HELP_TEXT, ATTR_LABEL_TEXT, "Graph Help");
    SetControlAttribute(panel, HELP_TEXT, ATTR_FIRST_VISIBLE_LINE, 0);
    DisplayPanel(panel);
}

void Performance_Curves() {
    // Likewise the curves panel is loaded and drawn once, then only shown again.
    if (Performance_Curves_Panel_Handle == 0) {
        const int panel = LoadPanelEx(0, MAIN_UIR_FILE, PERFORMANCE_CURVES_PANEL_RESOURCE, nullptr);
        if (panel <= 0) return;
        Performance_Curves_Panel_Handle = panel;
        Performance_Curves_Draw(panel);
    }
    DisplayPanel(Performance_Curves_Panel_Handle);
}

void Commit(int control, int data1) {
    // The cursor controls are tried first; a control none of the cases here names may still be a
    // trace checkbox.
    if (Graph_Cursor_Event(control, data1)) return;
    switch (control) {
    case NORMAL_ALL: Normal_All(); return;
    case SHOW_ALL: Show_Or_Hide_All(1); return;
    case HIDE_ALL: Show_Or_Hide_All(0); return;
    case FLAG_TRACES: Toggle_Flag_Traces(); return;
    case CLEAR: Clear(data1); return;
    case X_SPAN: Set_X_Span(); return;
    case DEFAULT_RANGE: Default_Range(); return;
    case SCALING: Scaling_Ring(); return;
    case FIT: Fit(); return;
    case ZOOM_STYLE: Zoom_Style(); return;
    case MIDSCALE_SWITCH: Graph_Midscale_Line_Follow_Switch(); return;
    case GRAPH_OPTION: SetControlAttribute(Graph(), CHART, ATTR_GRAPH_1146, Value(GRAPH_OPTION)); return;
    case HELP: Graph_Help(); return;
    case PERFORMANCE_CURVES: Performance_Curves(); return;
    case CLOSE: HidePanel(Graph()); return;
    default: break;
    }
    const int row = Row_Of_Checkbox(control);
    // The checkbox's 0 or 1 is added to GRAPH_PLOT_HIDE_TRACE: 0 asks to hide the trace, 1 asks
    // for the command code after it.
    if (row >= 0) Graph_Plot(Value(control) + GRAPH_PLOT_HIDE_TRACE, row, 0, nullptr, nullptr);
}

} // namespace

// The panel's own callback does nothing with any event.
int Graph_Panel(int, int, void*, int, int) { return 0; }

void Graph_Midscale_Line_Follow_Switch() {
    // The switch value is kept as read, while the line's visibility is always given as 0 or 1.
    Graph_Midscale_Line_Enabled = Value(MIDSCALE_SWITCH);
    SetControlAttribute(Graph(), MIDSCALE_LINE, ATTR_VISIBLE, Graph_Midscale_Line_Enabled ? 1 : 0);
    Position_Midscale_If_Enabled();
}

void Show_Graph_Off_Notices() {
    // The notices show while the graph feature is off; the O2 panel's notice is set only when that
    // panel has a handle.
    const int off = Feature_Graph ? 0 : 1;
    SetControlAttribute(Graph_Panel_Handle, GRAPH_OFF_NOTICE, ATTR_VISIBLE, off);
    if (int o2 = O2Sensor_Panel_Handle) SetControlAttribute(o2, O2_GRAPH_OFF_NOTICE, ATTR_VISIBLE, off);
}

int Graph_Control(int, int control, int event, void*, int data1, int) {
    switch (event) {
    case EVENT_COMMIT: Commit(control, data1); break;
    case EVENT_RIGHT_CLICK:
    case EVENT_RIGHT_DOUBLE_CLICK: {
        if (!Is_Trace_Checkbox(control)) break;
        // The highlight is marked active even for a checkbox with no table row, so its release
        // still resets the state.
        Graph_Trace_Highlight_Active = 1;
        const int row = Row_Of_Checkbox(control);
        if (row < 0) break;
        Graph_Plot(GRAPH_PLOT_THICK_TRACE, row, 0, nullptr, nullptr);
        Graph_Highlighted_Row = row;
        break;
    }
    case EVENT_RIGHT_CLICK_UP: {
        // A release with no press before it, or off a trace checkbox, changes nothing.
        if (Graph_Trace_Highlight_Active != 1 || !Is_Trace_Checkbox(control)) break;
        const int row = Row_Of_Checkbox(control);
        if (row >= 0) Graph_Plot(GRAPH_PLOT_NORMAL_TRACE, row, 0, nullptr, nullptr);
        Graph_Highlighted_Row = -1;
        Graph_Trace_Highlight_Active = 0;
        break;
    }
    case EVENT_AXIS_VAL_CHANGE:
        // Only the chart's own axis changes move the mark strip and the midscale line.
        if (control == CHART) Zoomed_Or_Panned();
        break;
    default: break;
    }
    return 0;
}
