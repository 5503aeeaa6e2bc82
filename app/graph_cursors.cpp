// The graph panel's cursors and read-outs.
//
// A cursor snapped to a chart plot stands on point 1 of a frame's segment, the frame's own
// value; the chart's bookkeeping tells its trace and frame. The move buttons keep their
// meaning whatever the frame length: previous or next visible trace of the same frame, the
// same trace one frame earlier or later.
#include "app/graph_cursors.h"

#include "app/frame_display.h"
#include "app/graph_panel.h"
#include "app/graph_plot.h"
#include "app/marks.h"
#include "app/panel_set.h"
#include "app/performance_curves.h"
#include "app/setup_configuration.h"
#include "link/ecm_loader.h"
#include "link/readout_texts.h"
#include "platform/ui/ui.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>

using namespace graph_controls;

namespace {

constexpr int CURSOR_1_COLOUR = 0xFFFF99;
constexpr int CURSOR_2_COLOUR = 0x99FF99;
constexpr int NO_CAPTURE = 0xFFFF;
constexpr int SEGMENT_END = 1; // point 1 of a frame's plot: the frame's value

int Graph() { return Graph_Panel_Handle; }

int Value(int control) {
    int v = 0;
    GetControlValue(Graph(), control, &v);
    return v;
}

void Text(int control, const std::string& text) { SetControlValue(Graph(), control, text); }

void Show(int control, int visible) { SetControlAttribute(Graph(), control, ATTR_VISIBLE, visible); }

void Set_Up_Cursor(int cursor) {
    SetCursorAttribute(Graph(), CHART, cursor, ATTR_CURSOR_COLOR, cursor == 1 ? CURSOR_1_COLOUR : CURSOR_2_COLOUR);
    SetCursorAttribute(Graph(), CHART, cursor, ATTR_CURSOR_1205, 1);
    SetCursorAttribute(Graph(), CHART, cursor, ATTR_CURSOR_MODE, Value(CURSOR_MODE) == CURSOR_SNAP ? CURSOR_SNAP : CURSOR_FREE);
}

// What lies under one cursor.
struct Under_Cursor {
    double x = 0.0, y = 0.0;
    int plot = -1;  // the chart plot it stands on, -1 when free
    int row = -1;   // that plot's trace
    int frame = -1; // that plot's frame since the clear
    bool snapped() const { return row >= 0; }
    int X() const { return static_cast<int>(std::trunc(x)); }
    int Y() const { return static_cast<int>(std::trunc(y)); }
    unsigned B() const { return static_cast<unsigned>(Y()) & 0xFF; }
};

// Positions beyond the int range are shown at its end; they cannot be frames anyway.
double Bounded(double v) { return std::isfinite(v) ? std::fmax(-2.0e9, std::fmin(2.0e9, v)) : 0.0; }

Under_Cursor Read_Cursor(int cursor) {
    Under_Cursor u;
    GetGraphCursor(Graph(), CHART, cursor, &u.x, &u.y);
    u.x = Bounded(u.x);
    u.y = Bounded(u.y);
    int index = -1;
    GetCursorPoint(Graph(), CHART, cursor, &u.plot, &index);
    int row = -1, frame = -1;
    if (u.plot > 0 && Graph_Plot_Trace(u.plot, &row, &frame)) {
        u.row = row;
        u.frame = frame;
        // The start of a frame's segment is the end of the one before: read out that frame.
        const int before = index == 0 && frame > 0 ? Graph_Trace_Plot(row, frame - 1) : -1;
        if (before > 0) {
            u.plot = before;
            u.frame = frame - 1;
        }
    } else if (u.plot > 0) {
        // Not one of this chart's traces since the clear: named by colour and line style.
        int colour = 0, style = 0;
        char name[GRAPH_TRACE_NAME_SIZE] = "";
        GetPlotAttribute(Graph(), CHART, u.plot, ATTR_PLOT_COLOR, &colour);
        GetPlotAttribute(Graph(), CHART, u.plot, ATTR_PLOT_LINE_STYLE, &style);
        Graph_Plot(GRAPH_PLOT_FIND_TRACE, colour, style, name, &row);
        u.row = row;
    }
    return u;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string Time_Text(double t) {
    int h = 0, m = 0, s = 0;
    Seconds_To_HMS(t, &h, &m, &s);
    return Format("Time=%10.6lf seconds H:M:S %02i:%02i:%02i", t, h, m, s);
}

// Shows the cursor's marked-frame indicator and the mark's comment when its frame is marked.
void Check_Marked_Frame(const Under_Cursor& u, int indicator) {
    const int frame = u.snapped() ? u.X() : static_cast<int>(std::lround(u.x));
    int index = 0;
    if (Is_Marked_Frame(frame, &index) != 1) return;
    Show(indicator, 1);
    Show_Frame_Comment(frame, index);
}

// The trace's name for the read-out; the row's name, or "" when the row is unknown.
std::string Trace_Name(int row) {
    const ECM_Graph_Entry* t = Graph_Table.load();
    if (!t || row < 0 || row >= ECM_Table_Lengths.graph_rows || !t[row].name) return "";
    return t[row].name;
}

// The read-out line of a cursor: free, or on a trace with its value in units. A snapped
// cursor on the RPM trace that the user moved captures its count for the curves' markers.
std::string Cursor_Line(const Under_Cursor& u, int cursor, int moved, int indicator, int* capture) {
    if (!u.snapped()) {
        Check_Marked_Frame(u, indicator);
        return Format("Frame=%0.3lf  Raw Value=0x%02X %0.3lf", u.x, u.B(), u.y);
    }
    const std::string name = Trace_Name(u.row);
    std::string text = Format(u.row == TRACE_PROMID || u.row == TRACE_INJ
                                  ? "Frame=%4i  Raw Value=0x%02X %3i  Param=%8s(Scaled)  "
                                  : "Frame=%4i  Raw Value=0x%02X %3i  Param=%8s          ",
                              u.X(), u.B(), u.B(), name.c_str());
    Check_Marked_Frame(u, indicator);
    // The previous count is where this frame's segment starts: the trace one frame earlier
    // (the same value on the flat first segment after a clear).
    double x0 = 0.0, y0 = 0.0;
    const unsigned previous = GetPlotPoint(Graph(), CHART, u.plot, 0, &x0, &y0) >= 0
                                  ? static_cast<unsigned>(static_cast<int>(std::trunc(Bounded(y0)))) & 0xFFFF
                                  : 0;
    if (moved == cursor && u.row == TRACE_RPM) *capture = u.Y();
    Add_Raw_Values_To_Units_String(u.row, static_cast<uint16_t>(u.Y()), static_cast<uint16_t>(previous),
                                   Latest_PROMID_MSB, Latest_PROMID_LSB, text);
    return text;
}

void Empty_Lines(std::initializer_list<int> lines) {
    for (int line : lines) Text(line, "");
}

void Refresh(int data1) {
    const int moved = data1 & 0xFF;
    int capture = NO_CAPTURE;
    int n = 0;
    GetControlAttribute(Graph(), CHART, ATTR_NUM_CURSORS, &n);
    const double spf = Graph_Seconds_Per_Frame();
    Under_Cursor c1, c2;
    if (Graph_Cursor_Count == 2) c2 = Read_Cursor(2);
    if (Graph_Cursor_Count >= 1) c1 = Read_Cursor(1);
    if (n == 0) {
        Empty_Lines({CURSOR_1_TEXT, CURSOR_2_TEXT, CURSOR_RAW_TEXT, CURSOR_TIME_TEXT});
        for (int c : {MARKED_FRAME_PLAYING, CURSOR_1_MARKED, CURSOR_2_MARKED}) Show(c, 0);
        Hide_Frame_Comment();
        return;
    }
    if (n != 1 && n != 2) return;
    if (n == 2) {
        Show(MARKED_FRAME_PLAYING, 0);
        Show(CURSOR_2_MARKED, 0);
        Hide_Frame_Comment();
        Text(CURSOR_2_TEXT, Cursor_Line(c2, 2, moved, CURSOR_2_MARKED, &capture));
        const double t = (c2.x - c1.x) * spf;
        if (c2.snapped()) {
            const int dy = c2.Y() - c1.Y();
            Text(CURSOR_TIME_TEXT, Format("Delta Frames=%3i  ", c2.X() - c1.X()) + Time_Text(t));
            Text(CURSOR_RAW_TEXT, Format("Delta Raw Values=0x%03X %3i", static_cast<unsigned>(dy) & 0x1FF, dy));
        } else {
            const double dy = c2.y - c1.y;
            Text(CURSOR_TIME_TEXT, Format("Delta Frames=%0.3lf  ", c2.x - c1.x) + Time_Text(t));
            Text(CURSOR_RAW_TEXT,
                 Format("Delta Raw Values=0x%03X %0.3lf", static_cast<unsigned>(c2.Y() - c1.Y()) & 0x1FF, dy));
        }
    }
    // Cursor 1: a comment shown for cursor 2 stays.
    Show(CURSOR_1_MARKED, 0);
    int cursor_2_marked = 0;
    GetControlAttribute(Graph(), CURSOR_2_MARKED, ATTR_VISIBLE, &cursor_2_marked);
    if (!cursor_2_marked) Hide_Frame_Comment();
    Text(CURSOR_1_TEXT, Cursor_Line(c1, 1, moved, CURSOR_1_MARKED, &capture));
    if (n == 1) {
        const double t = c1.x * spf;
        if (c1.snapped()) {
            Text(CURSOR_TIME_TEXT, Format("Point Frame=%3i  ", c1.X()) + Time_Text(t));
            Text(CURSOR_RAW_TEXT, Format("Point Raw Value=0x%03X %3i", static_cast<unsigned>(c1.Y()) & 0x1FF, c1.Y()));
        } else {
            Text(CURSOR_TIME_TEXT, Format("Point Frame=%0.3lf  ", c1.x) + Time_Text(t));
            Text(CURSOR_RAW_TEXT, Format("Point Raw Value=0x%03X %0.3lf", c1.B(), c1.y));
        }
    }
    if (capture != NO_CAPTURE) Performance_Curves_Plot_RPM(capture * RPM_Resolution);
}

// The count ring's value: 0, 1, or 2 for any other.
int Chosen_Cursor_Count() {
    const int n = Value(CURSOR_COUNT);
    return n == 0 || n == 1 ? n : 2;
}

void Cursor_Count() {
    Graph_Cursors_Follow_Controls();
    if (Graph_Cursor_Count == 0) {
        Empty_Lines({CURSOR_1_TEXT, CURSOR_2_TEXT, CURSOR_RAW_TEXT, CURSOR_TIME_TEXT});
        Show(CURSOR_1_MARKED, 0);
        Show(CURSOR_2_MARKED, 0);
        Hide_Frame_Comment();
    } else if (Graph_Cursor_Count == 1) {
        Empty_Lines({CURSOR_2_TEXT, CURSOR_RAW_TEXT, CURSOR_TIME_TEXT});
        Show(CURSOR_2_MARKED, 0);
        Hide_Frame_Comment();
    }
    Refresh(0);
}

void Cursor_Mode() {
    const int m = Value(CURSOR_MODE) == CURSOR_SNAP ? CURSOR_SNAP : CURSOR_FREE;
    if (Graph_Cursor_Count == 2) SetCursorAttribute(Graph(), CHART, 2, ATTR_CURSOR_MODE, m);
    if (Graph_Cursor_Count >= 1) SetCursorAttribute(Graph(), CHART, 1, ATTR_CURSOR_MODE, m);
}

bool Plot_Visible(int plot) {
    int visible = 0;
    return GetPlotAttribute(Graph(), CHART, plot, ATTR_PLOT_VISIBLE, &visible) >= 0 && visible == 1;
}

// The next visible trace of the same frame, searching by `step` (-1 or +1) from `plot`.
void Move_To_Trace(int cursor, int plot, int frame, int step) {
    for (int h = plot + step; h > 0; h += step) {
        int row = -1, f = -1;
        if (!Graph_Plot_Trace(h, &row, &f) || f != frame) return;
        if (Plot_Visible(h) && SetCursorToPoint(Graph(), CHART, cursor, h, SEGMENT_END) >= 0) return;
    }
}

void Move_Cursor(int control) {
    const int cursor = Value(CURSOR_TO_MOVE) == 2 ? 2 : 1;
    const int mode = Value(CURSOR_MODE);
    const Under_Cursor u = Read_Cursor(cursor);
    if (mode == CURSOR_FREE || (mode == CURSOR_SNAP && u.frame < 0)) {
        double x = u.x, y = u.y;
        switch (control) {
        case MOVE_UP: y += 1; break;
        case MOVE_DOWN: y -= 1; break;
        case MOVE_LEFT: x -= 1; break;
        default: x += 1; break;
        }
        SetGraphCursor(Graph(), CHART, cursor, x, y);
    } else if (mode == CURSOR_SNAP) {
        switch (control) {
        case MOVE_UP: Move_To_Trace(cursor, u.plot, u.frame, -1); break;
        case MOVE_DOWN: Move_To_Trace(cursor, u.plot, u.frame, +1); break;
        default: {
            const int to = Graph_Trace_Plot(u.row, u.frame + (control == MOVE_LEFT ? -1 : 1));
            if (to > 0) SetCursorToPoint(Graph(), CHART, cursor, to, SEGMENT_END);
            break;
        }
        }
    }
    // The buttons name no cursor: the read-outs refresh without moving the curves' markers.
    Graph_Control(Graph(), CHART, EVENT_COMMIT, nullptr, 0, 0);
}

} // namespace

void Graph_Cursors_Follow_Controls() {
    const int n = Chosen_Cursor_Count();
    SetControlAttribute(Graph(), CHART, ATTR_NUM_CURSORS, n);
    Graph_Cursor_Count = n;
    if (n == 2) Set_Up_Cursor(2);
    if (n >= 1) Set_Up_Cursor(1);
}

double Graph_Seconds_Per_Frame() {
    const ECM_Data_Table* table = Test_Data_Table.load();
    return table && std::isfinite(table->seconds_per_frame) ? table->seconds_per_frame : 0.0;
}

bool Graph_Cursor_Event(int control, int data1) {
    switch (control) {
    case CURSOR_COUNT: Cursor_Count(); return true;
    case CURSOR_MODE: Cursor_Mode(); return true;
    case CURSOR_TO_MOVE: return true;
    case MOVE_UP:
    case MOVE_DOWN:
    case MOVE_LEFT:
    case MOVE_RIGHT: Move_Cursor(control); return true;
    case CHART: Refresh(data1); return true;
    default: return false;
    }
}
