// Plotting service of the graph panel's strip chart: every trace grows by one two-point plot
// per frame; traces are hidden, shown, highlighted, cleared and identified by their Graph
// Table row. Also the chart's midscale line, the panel's dimming and Seconds_To_HMS.
#pragma once

#include <cstdint>

enum Graph_Plot_Command {
    GRAPH_PLOT_FRAME = 0,
    GRAPH_PLOT_CLEAR = 1,
    GRAPH_PLOT_FIND_TRACE = 2,
    GRAPH_PLOT_HIDE_TRACE = 3,
    GRAPH_PLOT_SHOW_TRACE = 4,
    GRAPH_PLOT_NORMAL_TRACE = 5,
    GRAPH_PLOT_THICK_TRACE = 6,
};

// Room GRAPH_PLOT_FIND_TRACE needs in its name buffer (a longer name is cut).
inline constexpr int GRAPH_TRACE_NAME_SIZE = 256;

// Always 0. GRAPH_PLOT_FRAME (and any command above 6) plots the frame on show
// (Displayed_Frame_Words, with On_Marked_Frame for the mark strip); GRAPH_PLOT_FIND_TRACE
// writes the name (GRAPH_TRACE_NAME_SIZE bytes at most) and row of the trace whose colour is
// `a` and line style `b`; commands 3 to 6 act on row `a`.
int Graph_Plot(int command, int a, int b, char* name_out, int* index_out);

// Plots one frame: `words` holds at least `word_count` words, `frame_number` is the number the
// O2 sensor panel is given, `marked` puts a point on the mark strip at the frame's x. 0 when
// the chart took the frame; -1 when it takes no more (its graph is full, or memory ran out:
// the main panel's message line said so when it stopped) until it is cleared. The O2 sensor
// panel is fed either way.
int Graph_Plot_Frame(const uint16_t* words, int word_count, int frame_number, bool marked);

// Places the graph panel's midscale line (control 72) at count 128 of the chart, or hides it
// when 128 is outside the chart's y range. Always 0.
int Position_Graph_Midscale_Line();

// 1 dims the graph panel's working controls (and shows its busy notice), 0 undims them.
void Dim_Graph_Panel_Controls(int dim);

// Splits seconds (sign dropped) into hours, minutes and seconds. The seconds are rounded to
// whole ones first (a fraction of 0.5 or more up), so 59.5 s is 00:01:00, never 00:00:60.
void Seconds_To_HMS(double seconds, int* hours, int* minutes, int* secs);

// ---- The chart's bookkeeping, for the cursors ---------------------------------------------

// The trace row and the frame (counted from 0 since the last clear) of a chart plot; false
// for a plot the chart did not make since the last clear. The plots of one frame have
// consecutive handles.
bool Graph_Plot_Trace(int plot, int* row, int* frame);
// The plot of trace `row` in frame `frame` since the last clear, or -1.
int Graph_Trace_Plot(int row, int frame);
// Frames plotted since the last clear.
int Graph_Frames_Plotted_Count();

// Plots per frame: the Test Data Table's word count less 2 for a "V6" engine, else less 1;
// 0 without tables.
int Graph_Plot_Stride();
