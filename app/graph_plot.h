// Plotting service of the graph panel's strip chart.
#pragma once

enum Graph_Plot_Command {
    GRAPH_PLOT_FRAME = 0,
    GRAPH_PLOT_CLEAR = 1,
    GRAPH_PLOT_FIND_TRACE = 2,
    GRAPH_PLOT_HIDE_TRACE = 3,
    GRAPH_PLOT_SHOW_TRACE = 4,
    GRAPH_PLOT_NORMAL_TRACE = 5,
    GRAPH_PLOT_THICK_TRACE = 6,
};

int Graph_Plot(int command, int a, int b, char* name_out, int* index_out);

// Splits seconds (sign dropped) into hours, minutes and seconds; a fraction of 0.5 or more
// rounds the seconds up, without carrying into the minutes.
void Seconds_To_HMS(double seconds, int* hours, int* minutes, int* secs);
