// The graph control's widget: QCustomPlot axes mirroring the model's, the plot store drawn by
// one batched layer, the cursors, the legend, and the user's cursor moves, zooms and pans,
// which go to the model as user actions.
#pragma once

#include "platform/ui/ui_graph_support.h"
#include "platform/ui_qt/graph_render.h"

#include <qcustomplot.h>

#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace graph_view {

// A legend line: a plot with a legend text whose legend flag is set.
struct Legend_Entry {
    int handle = 0;
    std::string text;
    uint32_t color = 0;
    int thickness = 1, line_style = 0, plot_style = 0, point_style = 0, points = 0;
    bool operator==(const Legend_Entry&) const = default;
};

// What the widget last took from the model (under the graph's lock).
struct Graph_Snapshot {
    uint64_t revision = ~uint64_t{0};
    ui_state::Graph_Ranges ranges;
    std::string x_name, y_name[2];
    int x_divisions = 10, y_divisions[2] = {10, 10};
    int x_precision = -1, y_precision[2] = {-1, -1};
    int active_y = YAXIS_LEFT;
    int zoom_enabled = 0, zoom_style = 1;
    int num_cursors = 0;
    struct Cursor {
        double x = 0, y = 0;
        int color = 0;
        int axis = YAXIS_LEFT; // the axis its y is in: its plot's when snapped, else the active one
    } cursors[2];
    int legend_visible = 0;
    int plot_bg_color = 0, grid_color = 0, right_axis_visible = 0;
    std::vector<Legend_Entry> legend;
};

class Overlay_Layer;

class Graph_Widget : public QCustomPlot {
public:
    Graph_Widget(int panel, const ui_state::Control_State& c, QWidget* parent);

    // A model change (`what`: ui_state::Dirty bits): redraws within ~30 ms if the graph changed.
    void Apply(const ui_state::Control_State& c, uint32_t what);
    // Takes the model's state and redraws now if the graph changed since the last drawing.
    void Paint_Now();
    // Draws everything again now, changed or not (the benchmark times this).
    void Redraw_All();

    const Graph_Snapshot& Snapshot() const { return snap_; }
    const Draw_Stats& Last_Draw_Stats() const { return plots_->Last_Stats(); }
    // Traces drawn from the graph's summary (the default) or plot by plot (the reference).
    void Draw_From_Summary(bool use) { plots_->Use_Summary(use); }
    int Draw_Count() const { return plots_->Draw_Count(); }
    QCPAxis* Active_Y_Axis() const { return snap_.active_y == YAXIS_RIGHT ? yAxis2 : yAxis; }
    // Pixel position of a cursor (1 or 2) in widget coordinates.
    QPointF Cursor_Pixel(int cursor) const;
    // The plot area laid out for the model's state now, without drawing.
    QRect Laid_Out_Plot_Area();
    // The axes' and the legend's texts at the panels' scale.
    void Scale_Texts();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class Overlay_Layer;
    enum class Gesture { None, Cursor, Box, Zoom_Hold, Pan, Swallowed };

    void Schedule();
    bool Sync(); // false when the model did not change since the last look
    // Sync(), then whether the drawing lacks what the widget took from the model (also what a
    // Sync() elsewhere took, such as the plot area's layout); the caller then replots.
    bool Sync_For_Drawing();
    void Apply_Snapshot(const Graph_Snapshot& s);
    void Rebuild_Legend(const std::vector<Legend_Entry>& entries);
    // Puts the legend in the corner of the plot area where it hides the fewest points.
    void Place_Legend();
    void Style_Frame();
    void Fit_Axes_To_Height(int height);
    void Press(QMouseEvent* event);
    void Move_Cursor(QPointF pos);
    void Zoom_About(QPointF pos, double factor);
    void Commit_Ranges();
    bool Gesture_Owns_Ranges() const;
    QRectF Band() const;
    void Draw_Overlay(QCPPainter* painter);

    int panel_, control_;
    std::shared_ptr<ui_state::Graph_State> graph_;
    int frame_color_ = -1; // the control's background; -1: the palette's
    bool strip_ = false;   // too low for axes: the plot area alone
    bool force_sync_ = true;
    bool undrawn_ = false; // the axes and look hold model state that the drawing does not show yet
    bool legend_placed_ = false; // for the legend, ranges and size of the last placing
    double texts_scale_ = 0;     // the panel scale the texts have
    Graph_Snapshot snap_;
    Plot_Layer* plots_ = nullptr;
    Overlay_Layer* overlay_ = nullptr;
    QTimer replot_timer_;
    QElapsedTimer since_replot_;
    // the gesture in progress
    Gesture gesture_ = Gesture::None;
    Qt::MouseButton gesture_button_ = Qt::NoButton;
    int cursor_ = 0;
    QPointF cursor_pos_; // where the dragged cursor was last put
    QPointF press_pos_, last_pos_;
    QCPRange press_x_, press_y_;
    int band_style_ = 1;
    QTimer zoom_timer_;
};

} // namespace graph_view
