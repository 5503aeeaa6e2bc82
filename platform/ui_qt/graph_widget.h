// The graph control's widget: QCustomPlot axes with one custom layer that draws the model's
// plot store in batches, the two cursors, zoom and pan.
#pragma once

#include "platform/ui/ui_state.h"

#include <QWidget>

// Makes the widget of graph control `c` on panel `panel`, drawing from c.graph.
QWidget* Make_Graph_Widget(int panel, const ui_state::Control_State& c, QWidget* parent);
// Brings the widget up to date after a change (`what` holds ui_state::Dirty bits).
void Apply_Graph_Change(QWidget* widget, const ui_state::Control_State& c, uint32_t what);
