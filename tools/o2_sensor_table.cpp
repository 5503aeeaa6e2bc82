// The O2 sensor's volts and air/fuel ratio table, and the O2 sensor panel's fixed drawing.
//
// The curve falls from 23.38:1 at 0 V: a straight run over counts 0-23, a quarter-circle knee
// over 23-45, a nearly flat stretch around the stoichiometric ratio over 46-178 and a cubic
// fall over 178-255. Products and sums are formed in double and each field is stored as float;
// the exact values matter (the block file and the panel's searches meet them), so the steps
// below keep their order, their repeated additions and their re-reading of entry 23.
#include "tools/o2_sensor_table.h"

#include "app/panel_set.h"
#include "platform/ui/ui.h"
#include "tools/o2_sensor_panel.h"

#include <cmath>

#ifdef __clang__
#pragma STDC FP_CONTRACT OFF
#endif

O2_Volts_AFR_Entry O2_Volts_AFR_Table[256];
double O2_Plot_AFR[256];
double O2_Plot_Volts[256];

namespace {

// O2 sensor panel (resource 21).
constexpr int O2_GRAPH = 5;
constexpr int O2_NOTE = 23;

constexpr float VOLTS_PER_COUNT = 0.003921569f; // 1/255 in single precision
constexpr double PI = 3.141592653589793;

void Build_Table() {
    O2_Volts_AFR_Entry* t = O2_Volts_AFR_Table;

    // Counts 0-23: a straight line.
    for (int i = 0; i <= 23; ++i) {
        t[i].volts = static_cast<float>(static_cast<double>(VOLTS_PER_COUNT) * i);
        t[i].afr = static_cast<float>(static_cast<double>(23.38f) - static_cast<double>(0.35565215f) * i);
    }

    // Counts 23-45: the knee, a quarter circle hung from entry 23 as it stands at each step
    // (so from count 24 on, its first-step value, 0.003 lower in ratio).
    double theta = -PI / 2.0;
    for (int i = 23; i <= 45; ++i) {
        const double v23 = t[23].volts;
        const double a23 = t[23].afr;
        t[i].volts = static_cast<float>((0.097 * std::sin(theta) + v23) + 0.097);
        t[i].afr = static_cast<float>((0.435 * std::cos(theta) + a23) - 0.003);
        theta += -0.06829549246934333; // -pi/46
    }

    // Counts 46-178: almost flat around the stoichiometric ratio.
    for (int i = 46; i <= 178; ++i) {
        const int k = i - 46;
        t[i].volts = static_cast<float>(static_cast<double>(VOLTS_PER_COUNT) * i);
        t[i].afr = static_cast<float>(static_cast<double>(14.76f) - static_cast<double>(0.00075757864f) * k);
    }

    // Counts 178-255: a cubic fall; x grows by repeated addition.
    double x = 0.0;
    for (int i = 178; i <= 255; ++i) {
        const int k = i - 178;
        t[i].volts = static_cast<float>(static_cast<double>(VOLTS_PER_COUNT) * i);
        const float s = static_cast<float>(std::pow(x, 2.0));
        t[i].afr = static_cast<float>(static_cast<double>(14.66f) - (static_cast<double>(s) * 0.58f) * k);
        x += 0.00504;
    }

    for (int i = 0; i < 256; ++i) {
        O2_Plot_AFR[i] = t[i].afr;
        O2_Plot_Volts[i] = t[i].volts;
    }
}

int Plot_Line(int panel, const double* x, const double* y, int count, int colour, const char* legend) {
    int plot = PlotXY(panel, O2_GRAPH, x, y, count, PLOT_DOUBLE, PLOT_DOUBLE, PLOT_STYLE_THIN_LINE,
                      POINT_EMPTY_SQUARE, LINE_SOLID, colour);
    if (plot > 0) SetPlotAttribute(panel, O2_GRAPH, plot, ATTR_PLOT_LEGEND_TEXT, legend);
    return plot;
}

// The panel's reference lines, the table's curve coloured by catalyst safety, and the note.
// The markers of the present reading and the statistics are drawn by O2Sensor_Reset.
void Draw_Panel_Furniture(int panel, int units) {
    const double lambda_1_afr = 14.708f;
    const double lambda_1_volts = 0.451f;
    const double vertical_x[2] = {lambda_1_afr, lambda_1_afr}, vertical_y[2] = {-0.1, 1.1};
    Plot_Line(panel, vertical_x, vertical_y, 2, 0x808080, "");
    const double horizontal_x[2] = {7.0, 24.0}, horizontal_y[2] = {lambda_1_volts, lambda_1_volts};
    Plot_Line(panel, horizontal_x, horizontal_y, 2, 0x808080, "Lambda 1 Point");

    const struct {
        int first, last, colour;
        const char* legend;
    } stretches[] = {
        {32, 200, 0x00FF00, "Safe Range for 3-Way Catalyst"},
        {200, 207, 0xFFFF00, ""},
        {24, 32, 0xFFFF00, "Caution Range"},
        {207, 255, 0xFF0000, ""},
        {0, 24, 0xFF0000, "Catalyst/Engine Danger Range"},
    };
    for (const auto& s : stretches)
        Plot_Line(panel, O2_Plot_AFR + s.first, O2_Plot_Volts + s.first, s.last - s.first + 1, s.colour, s.legend);

    SetControlValue(panel, O2_NOTE,
                    units == 0 ? "The O2 Sensor outputs 0V until it is heated above 316\xB0"
                                 "C. The ECM simulates Stoichiometeric O2 values\nbefore reaching this "
                                 "temperature when in Open Loop."
                               : "The O2 Sensor outputs 0V until it is heated above 600\xB0"
                                 "F. The ECM simulates Stoichiometeric O2 values\nbefore reaching this "
                                 "temperature when in Open Loop.");
}

} // namespace

int O2Sensor_Init(int units) {
    Build_Table();
    const int panel = O2Sensor_Panel_Handle;
    if (panel != 0) Draw_Panel_Furniture(panel, units);
    O2Sensor_Reset();
    return 0;
}

float O2_Raw_To_AFR(unsigned char raw) { return O2_Volts_AFR_Table[raw].afr; }
