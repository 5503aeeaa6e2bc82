// Drawing a graph's plot store: one QCustomPlot layerable that draws every visible plot in
// batches (never one QCustomPlot object per plot), and the pens and point symbols that the
// legend shares with it.
#pragma once

#include "platform/ui/ui_state.h"

#include <qcustomplot.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace graph_view {

// The pen of a plot's line: colour 0xRRGGBB, width in pixels, line style 0 solid, 1 dash,
// 2 dot, 3 dash-dot, 4 dash-dot-dot (any other: solid).
QPen Plot_Pen(uint32_t color, int thickness, int line_style);
// Whether a plot of this style and point count draws its line, its point symbols or both.
bool Draws_Line(int plot_style, int point_count);
bool Draws_Points(int plot_style, int point_count);
// Point symbols of one style and colour: 12 solid circle, 0 empty square, 18 X, 21 small
// solid square, any other a small dot.
void Draw_Point_Symbols(QPainter* painter, const std::vector<QPointF>& points, int point_style, QColor color);

// What the last drawing did (the benchmark and tests read it).
struct Draw_Stats {
    int plots = 0;        // visible plots with a point in the x range
    int line_groups = 0;  // (colour, thickness, line style) batches
    int lines = 0;        // line segments handed to the painter after decimation
    int polylines = 0;    // chains drawn as polylines (patterned pens)
    int points = 0;       // point symbols drawn (one per pixel per batch)
    double gather_ms = 0; // reading the store into batches, under the graph's lock
    double paint_ms = 0;  // painting the batches
};

// Draws the plots of `graph` over the axis rect of `plot` (x: xAxis, y: yAxis for the left
// axis, yAxis2 for the right). The graph's lock is held while drawing.
class Plot_Layer : public QCPLayerable {
public:
    Plot_Layer(QCustomPlot* plot, std::shared_ptr<ui_state::Graph_State> graph);
    ~Plot_Layer() override;
    const Draw_Stats& Last_Stats() const { return stats_; }
    int Draw_Count() const { return draws_; }
    // Whether traces are drawn from the graph's summary (the default) or plot by plot; both
    // draw the same pixels, the summary in time bound by the plot area's width.
    void Use_Summary(bool use) { use_summary_ = use; }

protected:
    QRect clipRect() const override;
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    struct Batches;
    struct Pass;
    std::shared_ptr<ui_state::Graph_State> graph_;
    std::unique_ptr<Batches> batches_; // kept between drawings to reuse their storage
    Draw_Stats stats_;
    int draws_ = 0;
    bool use_summary_ = true;
};

} // namespace graph_view
