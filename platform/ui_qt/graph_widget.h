// The graph control's widget: QCustomPlot axes with one custom layer that draws the model's
// plot store in batches, the two cursors, zoom and pan.
#pragma once

#include "platform/ui/ui_state.h"

#include <QWidget>

// Makes the widget of graph control `c` on panel `panel`, drawing from c.graph.
QWidget* Make_Graph_Widget(int panel, const ui_state::Control_State& c, QWidget* parent);
// Brings the widget up to date after a change (`what` holds ui_state::Dirty bits).
void Apply_Graph_Change(QWidget* widget, const ui_state::Control_State& c, uint32_t what);
// Changes are drawn at most every ~30 ms after Apply_Graph_Change; a repaint() of the widget, or
// this call, draws a waiting change at once.
// The widget turns Ctrl zooms and pans into Ui_User_Set_Axis_Range and left clicks and drags
// in the plot area into Ui_User_Move_Cursor; reporting plain presses and releases
// (Ui_User_Mouse_Press / Ui_User_Mouse_Release) is left to the view, as for every control.
void Paint_Graph_Now(QWidget* widget);
// The plot area of a graph widget (left, top, width, height in the widget, in panel units) laid
// out for the model's state now, shown or not; false for a widget that is no graph.
bool Graph_Plot_Area(QWidget* widget, int area[4]);
// Sizes the graph's texts (axes, legend, cursor numbers) for the panels' scale.
void Scale_Graph_Texts(QWidget* widget);
