// Callbacks of the graph panel.
#include "app/graph_panel.h"

#include "app/graph_plot.h"
#include "app/panel_ids.h"
#include "platform/ui/ui.h"

int Graph_Panel(int, int, void*, int, int) { return 0; }

int Graph_Control(int, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    if (control == GRAPH_CLEAR) Graph_Plot(GRAPH_PLOT_CLEAR, 0, 0, nullptr, nullptr);
    return 0;
}
