// The O2 sensor panel and its statistics.
//
// One sample per displayed Test frame moves five markers over the sensor's curve (drawn by
// O2Sensor_Init): the maximum and minimum count seen, the present count, and the first counts
// whose voltage reaches the 50-sample moving average and the running average. The panel's
// numbers show the same points as air/fuel ratios and lambdas. Everything runs on the
// user-interface thread.
#include "tools/o2_sensor_panel.h"

#include "app/panel_set.h"
#include "app/program.h"
#include "platform/ui/ui.h"
#include "tools/o2_sensor_table.h"

#include <vector>

namespace c = o2_sensor_controls;

namespace {

constexpr int START_INDEX = 115; // the count nearest the stoichiometric ratio
constexpr float START_VOLTS = 0.451f;
// The single-precision value of 50 x 0.451f: the ring's sum after a reset.
constexpr double START_MOVING_SUM = 22.55000114440918;
constexpr double STOICHIOMETRIC_AFR = 14.708;
constexpr float LAMBDA_1_AFR = 14.708f;

} // namespace

int O2_Point_Index[O2_POINT_COUNT] = {START_INDEX, START_INDEX, START_INDEX, START_INDEX, START_INDEX};
float O2_Moving_Ring[O2_MOVING_SAMPLES];
double O2_Moving_Sum = START_MOVING_SUM;
int O2_Moving_Position = 0;
float O2_Moving_Volts = START_VOLTS;
uint32_t O2_Sample_Count = 0;
double O2_Volts_Total = 0.0;
float O2_Average_Volts = START_VOLTS;

namespace {

struct Marker_Style {
    int point_style;
    int colour;
    const char* legend; // "" keeps the marker out of the legend
};
// By O2_Point: one legend entry serves both extremes.
constexpr Marker_Style MARKER_STYLES[O2_POINT_COUNT] = {
    {POINT_SOLID_CIRCLE, 0x20A0FF, "Min/Max Points"},
    {POINT_SOLID_CIRCLE, 0x20A0FF, ""},
    {POINT_SOLID_CIRCLE, 0xFFFFFF, "Present Reading"},
    {POINT_EMPTY_SQUARE, 0xFFFFFF, "Moving Average (50 Samples)"},
    {POINT_X, 0xFFFFFF, "Average"},
};

// The markers' plot handles and the panel they were drawn on. Plot handles are per graph, so
// handles of a panel since discarded must never be deleted from its successor.
int Marker_Panel = 0;
int Marker_Plot[O2_POINT_COUNT] = {-1, -1, -1, -1, -1};

// 1 while the test sweep runs (its button is dimmed, but code could press it again).
int Sweep_Running = 0;

void Adopt_Markers(int panel) {
    if (Marker_Panel == panel) return;
    Marker_Panel = panel;
    for (int& plot : Marker_Plot) plot = -1;
}

void Delete_Marker(int panel, int point) {
    Adopt_Markers(panel);
    if (Marker_Plot[point] > 0) DeleteGraphPlot(panel, c::GRAPH, Marker_Plot[point], REDRAW_DELAYED);
    Marker_Plot[point] = -1;
}

void Draw_Marker(int panel, int point) {
    Adopt_Markers(panel);
    const Marker_Style& style = MARKER_STYLES[point];
    const int n = O2_Point_Index[point];
    const int plot = PlotPoint(panel, c::GRAPH, O2_Plot_AFR[n], O2_Plot_Volts[n], style.point_style, style.colour);
    Marker_Plot[point] = plot > 0 ? plot : -1;
    if (plot > 0) SetPlotAttribute(panel, c::GRAPH, plot, ATTR_PLOT_LEGEND_TEXT, style.legend);
}

// The curve's stretches that carry a legend entry, known by colour and first point.
void Restore_Curve_Legends(int panel) {
    static const struct {
        int first_entry, colour;
        const char* legend;
    } named[] = {
        {32, 0x00FF00, "Safe Range for 3-Way Catalyst"},
        {24, 0xFFFF00, "Caution Range"},
        {0, 0xFF0000, "Catalyst/Engine Danger Range"},
    };
    std::vector<int> plots;
    GetGraphPlotHandles(panel, c::GRAPH, &plots);
    for (int plot : plots) {
        int points = 0, colour = 0;
        double x = 0, y = 0;
        if (GetPlotAttribute(panel, c::GRAPH, plot, ATTR_PLOT_NUM_POINTS, &points) < 0 || points < 2) continue;
        GetPlotAttribute(panel, c::GRAPH, plot, ATTR_PLOT_COLOR, &colour);
        GetPlotPoint(panel, c::GRAPH, plot, 0, &x, &y);
        for (const auto& n : named) {
            if (colour != n.colour || x != O2_Plot_AFR[n.first_entry] || y != O2_Plot_Volts[n.first_entry]) continue;
            SetPlotAttribute(panel, c::GRAPH, plot, ATTR_PLOT_LEGEND_TEXT, n.legend);
            SetPlotAttribute(panel, c::GRAPH, plot, ATTR_PLOT_LEGEND_VISIBLE, 1);
        }
    }
}

// The first count whose voltage reaches `volts`, scanning up from 0; -1 when none does.
int First_Count_Reaching(float volts) {
    for (int n = 0; n < 256; ++n)
        if (O2_Plot_Volts[n] >= volts) return n;
    return -1;
}

float Lambda_Of(int n) { return static_cast<float>(O2_Plot_AFR[n] / LAMBDA_1_AFR); }

void Set(int panel, int control, double value) { SetControlValue(panel, control, value); }

void Run_Dimmed(int panel, int button, int (*action)()) {
    SetControlAttribute(panel, button, ATTR_DIMMED, 1);
    ProcessDrawEvents();
    action();
    // The panel may have been closed meanwhile: its handle is then stale and these do nothing.
    SetControlAttribute(panel, button, ATTR_DIMMED, 0);
    ProcessDrawEvents();
}

int Reset_And_Test() {
    O2Sensor_Reset();
    return O2Sensor_Test();
}

} // namespace

int O2Sensor_Reset() {
    for (int& index : O2_Point_Index) index = START_INDEX;
    O2_Sample_Count = 0;
    O2_Volts_Total = 0.0;
    const int panel = O2Sensor_Panel_Handle;
    if (panel != 0) {
        for (int point = 0; point < O2_POINT_COUNT; ++point) Delete_Marker(panel, point);
        for (int point = 0; point < O2_POINT_COUNT; ++point) Draw_Marker(panel, point);
    }
    for (float& volts : O2_Moving_Ring) volts = START_VOLTS;
    O2_Moving_Sum = START_MOVING_SUM;
    O2_Moving_Position = 0;
    if (panel != 0) {
        SetControlValue(panel, c::FRAME, 0);
        SetControlValue(panel, c::RAW, START_INDEX);
        Set(panel, c::PRESENT_VOLTS, START_VOLTS);
        for (int control : {c::PRESENT_AFR, c::MINIMUM_AFR, c::MOVING_AFR, c::AVERAGE_AFR, c::MAXIMUM_AFR})
            Set(panel, control, STOICHIOMETRIC_AFR);
        for (int control : {c::PRESENT_LAMBDA, c::MOVING_LAMBDA, c::AVERAGE_LAMBDA}) Set(panel, control, 1.0);
        SetControlAttribute(panel, c::OPEN_LOOP, ATTR_VISIBLE, 0);
        Restore_Curve_Legends(panel);
        SetControlAttribute(panel, c::GRAPH_OFF_NOTICE, ATTR_VISIBLE, 0);
    }
    return 0;
}

int O2Sensor_Update(int frame, unsigned char raw, unsigned short valid, unsigned char status) {
    const int panel = O2Sensor_Panel_Handle;
    if (valid == 0 || panel == 0) return 1;

    bool maximum_changed = false, minimum_changed = false;
    if (raw < O2_Point_Index[O2_POINT_MINIMUM]) {
        O2_Point_Index[O2_POINT_MINIMUM] = raw;
        minimum_changed = true;
    } else if (raw > O2_Point_Index[O2_POINT_MAXIMUM]) {
        O2_Point_Index[O2_POINT_MAXIMUM] = raw;
        maximum_changed = true;
    }
    O2_Point_Index[O2_POINT_PRESENT] = raw;

    O2_Moving_Sum -= O2_Moving_Ring[O2_Moving_Position];
    O2_Moving_Ring[O2_Moving_Position] = static_cast<float>(O2_Plot_Volts[raw]);
    O2_Moving_Sum += O2_Moving_Ring[O2_Moving_Position];
    if (++O2_Moving_Position >= O2_MOVING_SAMPLES) O2_Moving_Position = 0;
    O2_Moving_Volts = static_cast<float>(O2_Moving_Sum) / static_cast<float>(O2_MOVING_SAMPLES);
    if (int n = First_Count_Reaching(O2_Moving_Volts); n >= 0) O2_Point_Index[O2_POINT_MOVING_AVERAGE] = n;

    O2_Sample_Count += 1;
    O2_Volts_Total += O2_Plot_Volts[raw];
    O2_Average_Volts = static_cast<float>(O2_Volts_Total) / static_cast<float>(O2_Sample_Count);
    if (int n = First_Count_Reaching(O2_Average_Volts); n >= 0) O2_Point_Index[O2_POINT_AVERAGE] = n;

    const int moving = O2_Point_Index[O2_POINT_MOVING_AVERAGE];
    const int average = O2_Point_Index[O2_POINT_AVERAGE];

    // Markers: the extremes only when they moved, the other three always.
    std::vector<int> redraw;
    if (maximum_changed) redraw.push_back(O2_POINT_MAXIMUM);
    if (minimum_changed) redraw.push_back(O2_POINT_MINIMUM);
    for (int point : {O2_POINT_PRESENT, O2_POINT_MOVING_AVERAGE, O2_POINT_AVERAGE}) redraw.push_back(point);
    for (int point : redraw) Delete_Marker(panel, point);
    for (int point : redraw) Draw_Marker(panel, point);

    SetControlValue(panel, c::FRAME, frame);
    SetControlValue(panel, c::RAW, static_cast<int>(raw));
    Set(panel, c::PRESENT_VOLTS, O2_Plot_Volts[raw]);
    Set(panel, c::PRESENT_AFR, O2_Plot_AFR[raw]);
    Set(panel, c::PRESENT_LAMBDA, Lambda_Of(raw));
    Set(panel, c::MINIMUM_AFR, O2_Plot_AFR[O2_Point_Index[O2_POINT_MINIMUM]]);
    Set(panel, c::MOVING_AFR, O2_Plot_AFR[moving]);
    Set(panel, c::AVERAGE_AFR, O2_Plot_AFR[average]);
    Set(panel, c::MOVING_LAMBDA, Lambda_Of(moving));
    Set(panel, c::AVERAGE_LAMBDA, Lambda_Of(average));
    Set(panel, c::MAXIMUM_AFR, O2_Plot_AFR[O2_Point_Index[O2_POINT_MAXIMUM]]);
    SetControlAttribute(panel, c::OPEN_LOOP, ATTR_VISIBLE, (status & 0x80) == 0 ? 1 : 0);
    return 0;
}

int O2Sensor_Test() {
    const int panel = O2Sensor_Panel_Handle;
    if (panel == 0 || Sweep_Running) return 0;
    Sweep_Running = 1;
    int frame = 0;
    // False once the panel was closed (or closed and opened again) or the program quits.
    auto sample = [&](int raw, unsigned char status) {
        if (O2Sensor_Panel_Handle != panel || Quit_Flag) return false;
        O2Sensor_Update(++frame, static_cast<unsigned char>(raw), 0xFFFF, status);
        ProcessSystemEvents();
        return true;
    };
    bool going = true;
    for (int raw = 0; going && raw <= 255; ++raw) going = sample(raw, 0xFF);
    for (int raw = 255; going && raw >= START_INDEX; --raw) going = sample(raw, 0xFF);
    for (int k = 0; going && k < 1074; ++k) going = sample(START_INDEX, 0x00); // open loop
    if (going) {
        // The running average lands on the stoichiometric point.
        O2_Volts_Total = 0.451 * O2_Sample_Count;
        going = sample(START_INDEX, 0xFF);
    }
    if (going && O2Sensor_Panel_Handle == panel) {
        Set(panel, c::MOVING_AFR, STOICHIOMETRIC_AFR);
        Set(panel, c::AVERAGE_AFR, STOICHIOMETRIC_AFR);
    }
    Sweep_Running = 0;
    return 0;
}

int O2Sensor_Panel(int, int, void*, int, int) { return 0; }

int O2Sensor_Control(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    switch (control) {
    case c::TEST:
        if (!Sweep_Running) Run_Dimmed(panel, c::TEST, Reset_And_Test);
        break;
    case c::RESET: Run_Dimmed(panel, c::RESET, O2Sensor_Reset); break;
    case c::CLOSE:
        DiscardPanel(panel);
        O2Sensor_Panel_Handle = 0;
        Adopt_Markers(0);
        break;
    default: break;
    }
    return 0;
}
