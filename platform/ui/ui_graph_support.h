// Helpers over a graph's store for its view: the ranges the axes show.
#pragma once

#include "platform/ui/ui_state.h"

namespace ui_state {

// What a graph's axes show: the stored range of a manual axis, or for an autoscaled axis the
// bounds of the visible plots' data (a flat range widened by 1 each way; the stored range when
// no visible plot has data there). y[0] is the left axis, y[1] the right one.
struct Graph_Ranges {
    double x_min = 0, x_max = 1;
    double y_min[2] = {0, 0}, y_max[2] = {1, 1};
};
// The graph's lock must be held.
Graph_Ranges Graph_Shown_Ranges(const Graph_State& g);

} // namespace ui_state
