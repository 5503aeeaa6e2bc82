// The performance curves panel: power on the left axis, torque and the sum on the right (both
// axes share one range), each curve green, purple or yellow up to row 240 with its high-RPM
// part drawn over it in red, and the markers of the current RPM in the curves' colours.
//
// The axes run from 0 to 260 (Imperial) or 320 (metric) unless a curve rises above that: the
// sum of power and torque of a usual table peaks well above either, so both axes then grow by
// whole divisions until the highest point of every curve shows.
#include "app/performance_curves.h"

#include "app/panel_set.h"
#include "app/setup_configuration.h"
#include "link/ecm_loader.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>

namespace c = performance_curves_controls;

int Performance_Curves_Markers[3] = {-1, -1, -1};

namespace {

constexpr int ROWS = ECM_PERFORMANCE_CURVE_ROWS;
constexpr double PS_PER_HP_DIVISOR = 0.9863200706;  // hp / this = metric horsepower (PS)
constexpr double FT_LB_PER_NM = 0.737562149294347;  // ft-lb / this = newton metres

constexpr int POWER_COLOUR = 0x00FF00;
constexpr int TORQUE_COLOUR = 0x995EBD;
constexpr int SUM_COLOUR = 0xFFFF00;
constexpr int REDLINE_COLOUR = 0xFF0000;
// Rows 0-240 in the curve's colour; the red part from row 240 (V6) or 200 up to row 254.
constexpr int CURVE_POINTS = 241;
constexpr int LAST_REDLINE_ROW = 254;

enum { MARKER_TORQUE, MARKER_POWER, MARKER_SUM };

// The panel the marker handles belong to: plot handles are per graph, so a discarded
// panel's handles are never deleted from its successor.
int Marker_Panel = 0;

bool Metric() { return Display_Units == UNITS_METRIC; }
double Power(const ECM_Performance_Curve_Entry& row) { return Metric() ? row.power / PS_PER_HP_DIVISOR : row.power; }
double Torque(const ECM_Performance_Curve_Entry& row) { return Metric() ? row.torque / FT_LB_PER_NM : row.torque; }

struct Axis_Settings {
    double max;
    int divisions;
    const char* name;
};

// The axis grown by whole divisions, if need be, until `highest` is on it.
Axis_Settings Reaching(Axis_Settings a, double highest) {
    const double step = a.max / a.divisions;
    if (highest > a.max && std::isfinite(highest)) {
        const int more = static_cast<int>(std::ceil((highest - a.max) / step));
        a.max += more * step;
        a.divisions += more;
    }
    return a;
}

void Set_Active_Axis(int panel, int axis, const Axis_Settings& a) {
    SetControlAttribute(panel, c::GRAPH, ATTR_ACTIVE_YAXIS, axis);
    SetAxisScalingMode(panel, c::GRAPH, 0, SCALE_MANUAL, 0.0, 7000.0);
    SetAxisScalingMode(panel, c::GRAPH, 1, SCALE_MANUAL, 0.0, a.max);
    SetControlAttribute(panel, c::GRAPH, ATTR_YDIVISIONS, a.divisions);
    SetControlAttribute(panel, c::GRAPH, ATTR_YNAME, a.name);
}

int Plot_Line(int panel, const double* x, const double* y, int count, int colour, const char* legend) {
    const int plot = PlotXY(panel, c::GRAPH, x, y, count, PLOT_DOUBLE, PLOT_DOUBLE, PLOT_STYLE_THIN_LINE,
                            POINT_EMPTY_SQUARE, LINE_SOLID, colour);
    if (plot > 0) SetPlotAttribute(panel, c::GRAPH, plot, ATTR_PLOT_LEGEND_TEXT, legend);
    return plot;
}

// One curve: rows 0-240 in its colour, then its red part over it.
void Plot_Curve(int panel, const double* x, const double* y, int redline_row, int colour, const char* legend,
                const char* redline_legend) {
    Plot_Line(panel, x, y, CURVE_POINTS, colour, legend);
    Plot_Line(panel, x + redline_row, y + redline_row, LAST_REDLINE_ROW - redline_row + 1, REDLINE_COLOUR,
              redline_legend);
}

void Delete_Markers(int panel) {
    for (int& plot : Performance_Curves_Markers) {
        if (plot != -1 && Marker_Panel == panel) DeleteGraphPlot(panel, c::GRAPH, plot, REDRAW_DELAYED);
        plot = -1;
    }
    Marker_Panel = panel;
}

// The table row of an RPM: whole RPM over whole RPM per row; -1 outside the table.
int Row_Of(double rpm) {
    if (!(rpm > -2147483648.0 && rpm < 2147483648.0)) return -1; // NaN and values no int holds
    // A resolution below 1 (0 when truncated) has no rows; the setup refuses such values anyway.
    if (!(RPM_Resolution >= 1.0 && RPM_Resolution < 2147483648.0)) return -1;
    const int row = static_cast<int>(rpm) / static_cast<int>(RPM_Resolution);
    return row >= 0 && row < ROWS ? row : -1;
}

int Plot_Marker(int panel, double x, double y, int colour) {
    const int plot = PlotPoint(panel, c::GRAPH, x, y < 0.0 ? 0.0 : y, POINT_SOLID_CIRCLE, colour);
    return plot > 0 ? plot : -1;
}

} // namespace

int Performance_Curves_Panel(int, int, void*, int, int) { return 0; }

int Performance_Curves_Control(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT || control != c::CLOSE) return 0;
    DiscardPanel(panel);
    Performance_Curves_Panel_Handle = 0;
    for (int& plot : Performance_Curves_Markers) plot = -1;
    Marker_Panel = 0;
    return 0;
}

int Performance_Curves_Draw(int panel) {
    DeleteGraphPlot(panel, c::GRAPH, -1, REDRAW_DELAYED); // the legend starts empty
    const bool metric = Metric();
    Axis_Settings power_axis = metric ? Axis_Settings{320.0, 16, "Power: Metric Horse Power (PS)"}
                                      : Axis_Settings{260.0, 26, "Power: Horse Power (HP)"};
    Axis_Settings torque_axis = metric ? Axis_Settings{320.0, 16, "Torque: Newton Meters (Nm)"}
                                       : Axis_Settings{260.0, 26, "Torque: Foot Pounds (Ft Lbs)"};
    const ECM_Performance_Curve_Entry* table = Performance_Curves_Table;
    if (table == nullptr) { // no module: the axes alone
        Set_Active_Axis(panel, YAXIS_RIGHT, torque_axis);
        Set_Active_Axis(panel, YAXIS_LEFT, power_axis);
        return 0;
    }
    const int redline_row = Engine_Is_V6() ? 240 : 200;

    double x[ROWS], power[ROWS], torque[ROWS], sum[ROWS];
    for (int i = 0; i < ROWS; ++i) {
        x[i] = table[i].rpm;
        power[i] = Power(table[i]);
        torque[i] = Torque(table[i]);
        sum[i] = power[i] + torque[i];
    }
    double highest = 0.0;
    for (int i = 0; i <= LAST_REDLINE_ROW; ++i) highest = std::max({highest, power[i], torque[i], sum[i]});
    power_axis = Reaching(power_axis, highest);
    torque_axis = Reaching(torque_axis, highest);
    Set_Active_Axis(panel, YAXIS_LEFT, power_axis);
    Plot_Curve(panel, x, power, redline_row, POWER_COLOUR, "Power", "");
    Set_Active_Axis(panel, YAXIS_RIGHT, torque_axis);
    Plot_Curve(panel, x, torque, redline_row, TORQUE_COLOUR, "Torque", "");
    Plot_Curve(panel, x, sum, redline_row, SUM_COLOUR, "Performance (Unscaled)", "Redline");
    return 0;
}

void Performance_Curves_Plot_RPM(double rpm) {
    const int panel = Performance_Curves_Panel_Handle;
    if (panel == 0) return;
    Delete_Markers(panel);
    const ECM_Performance_Curve_Entry* table = Performance_Curves_Table;
    const int row = Row_Of(rpm);
    if (table == nullptr || row < 0) return;
    const double x = table[row].rpm;
    const double power = Power(table[row]), torque = Torque(table[row]);
    Performance_Curves_Markers[MARKER_TORQUE] = Plot_Marker(panel, x, torque, TORQUE_COLOUR);
    Performance_Curves_Markers[MARKER_POWER] = Plot_Marker(panel, x, power, POWER_COLOUR);
    Performance_Curves_Markers[MARKER_SUM] = Plot_Marker(panel, x, power + torque, SUM_COLOUR);
}
