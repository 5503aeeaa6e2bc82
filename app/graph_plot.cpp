// Plotting service of the graph panel's strip chart.
#include "app/graph_plot.h"

#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "platform/ui/ui.h"

#include <cmath>

int Graph_Plot(int command, int, int, char*, int*) {
    if (command == GRAPH_PLOT_CLEAR) {
        DeleteGraphPlot(Graph_Panel_Handle, GRAPH_CHART, -1, REDRAW_IMMEDIATE);
        DeleteGraphPlot(Graph_Panel_Handle, GRAPH_MARK_STRIP, -1, REDRAW_IMMEDIATE);
    }
    return 0;
}

void Seconds_To_HMS(double seconds, int* hours, int* minutes, int* secs) {
    double t = std::fabs(seconds);
    // Long enough for any run; keeps the conversion to int defined.
    if (!(t < 2.0e9)) t = std::isnan(t) ? 0.0 : 2.0e9;
    int n = static_cast<int>(t);
    *hours = n / 3600;
    *minutes = (n - *hours * 3600) / 60;
    *secs = n - *hours * 3600 - *minutes * 60;
    if (t - *hours * 3600.0 - *minutes * 60.0 - *secs >= 0.5) *secs += 1;
}
