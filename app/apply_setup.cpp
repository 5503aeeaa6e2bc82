// Applying the setup: the setup panel's controls into the settings variables, then the
// displays that depend on them.
#include "app/apply_setup.h"

#include "app/graph_panel.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/performance_curves.h"
#include "app/setup_configuration.h"
#include "app/trip_computer.h"
#include "app/unit_factors.h"
#include "link/adapter_port.h"
#include "link/ecm_loader.h"
#include "platform/ui/ui.h"
#include "tools/screen_resolution.h"

#include <cmath>
#include <iterator>
#include <string>

int First_Setup_Apply = 1;

namespace {

using namespace Setup_Control;

// Main panel (resource 11)
constexpr int MAIN_SPEED_GAUGE = 29;
constexpr int MAIN_PRESSURE_GAUGE = 38;
constexpr int MAIN_COOLANT_GAUGE = 41;
constexpr int MAIN_TACHOMETER = 42;
constexpr int MAIN_TACH_MARK_2 = 103;
constexpr int MAIN_TACH_MARK_1 = 107;
constexpr int MAIN_MAP_GAUGE = 113;
constexpr int MAIN_SPARK_GAUGE = 114;
constexpr int MAIN_IAT_GAUGE = 116;
constexpr int MAIN_EFFICIENCY_UNIT = 122;
// Flags A (resource 25), air/fuel blocks (resource 2), performance curves (22), graph (14)
constexpr int FLAGS_A_SHIFTUP_TCC = 33;
constexpr int BLOCKS_PRESSURE_UNIT = 2;
constexpr int BLOCKS_GRID = 3;
constexpr int CURVES_CLOSE = 2;
constexpr int GRAPH_PERFORMANCE_CURVES = 65;

// A gauge's Metric value is (Imperial value - imperial_base) x factor + metric_base, as a
// frame's words give it in either units system: km/h from MPH, degrees C from F, bar from PSI,
// and the manifold pressure relative to each system's own atmosphere, mmHg from inHg.
struct Gauge_Units_Conversion {
    int control;
    double imperial_base, factor, metric_base;
};
constexpr Gauge_Units_Conversion GAUGE_UNITS_CONVERSIONS[] = {
    {MAIN_SPEED_GAUGE, 0.0, KM_PER_MILE, 0.0},
    {MAIN_COOLANT_GAUGE, FAHRENHEIT_AT_FREEZING, CELSIUS_PER_FAHRENHEIT, 0.0},
    {MAIN_PRESSURE_GAUGE, 0.0, BAR_PER_PSI, 0.0},
    {MAIN_IAT_GAUGE, FAHRENHEIT_AT_FREEZING, CELSIUS_PER_FAHRENHEIT, 0.0},
    {MAIN_MAP_GAUGE, -ATMOSPHERE_INHG, MM_PER_INCH, -ATMOSPHERE_MMHG},
};

// A setting from its control, kept as it is when the control cannot be read or holds a value
// outside the setting's range.
void Take(int control, double* setting) {
    double v = 0;
    if (GetControlValue(Setup_Panel_Handle, control, &v) >= 0 && Setup_Value_Valid(control, v)) *setting = v;
}
void Take(int control, int* setting) {
    int v = 0;
    if (GetControlValue(Setup_Panel_Handle, control, &v) >= 0) *setting = v;
}
void Take(int control, std::atomic<int>* setting) {
    int v = *setting;
    Take(control, &v);
    *setting = v;
}

void Apply_Communication() {
    Take(COM_PORT, &Comm_Port_Number);
    Take(SIMULATION, &Adapter_Simulation_Mode);
    int kind = Adapter_Interface_Kind;
    Get_Adapter_Interface_Kind(&kind);
    Adapter_Interface_Kind = kind;
    int model = ECM_Model_Index, stream = ECM_Data_Stream_Index, bit_type = Bit_Decode_Type, baud = Adapter_Baud_Rate;
    Get_Adapter_Bit_Type_And_Baud(kind, &model, &stream, &bit_type, &baud);
    ECM_Model_Index = model;
    ECM_Data_Stream_Index = stream;
    Bit_Decode_Type = bit_type;
    Adapter_Baud_Rate = baud;
}

void Apply_Fuel_And_Trip() {
    // The injector text holds litres while the units are Metric; the variable always US gallons.
    std::string text;
    double injector = 0;
    if (GetControlValue(Setup_Panel_Handle, INJECTOR_FLOW, &text) >= 0 && Parse_Setup_Number(text, &injector) &&
        Setup_Value_Valid(INJECTOR_FLOW, injector))
        Fuel_Injector_1ms = Display_Units == UNITS_METRIC ? injector / LITRES_PER_US_GALLON : injector;
    Take(ODOMETER, &Odometer);
    Take(TRIP_ODOMETER, &Trip_Odometer);
    Take(FUEL_LEVEL, &Fuel_Level);
    // An empty tank is 0, also in the field the setup file is written from.
    Fuel_Level = Fuel_Level_Held(Fuel_Level);
    SetControlValue(Setup_Panel_Handle, FUEL_LEVEL, Fuel_Level);
    Take(FUEL_EFFICIENCY, &Fuel_Efficiency_Average);
    Odometer_Live = Odometer;
    Trip_Odometer_Live = Trip_Odometer;
    Fuel_Level_Live = Fuel_Level;
    Backup_Fuel_Efficiency_State();
    Display_Odometers_And_Fuel(&Odometer, &Trip_Odometer, &Fuel_Level, &Fuel_Efficiency_Instant,
                               &Fuel_Efficiency_Average);
}

// Closes the performance curves panel and opens it again, drawn with the settings now in force.
void Redraw_Performance_Curves() {
    int panel = Performance_Curves_Panel_Handle;
    if (panel == 0) return;
    Performance_Curves_Control(panel, CURVES_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
    Graph_Control(Graph_Panel_Handle, GRAPH_PERFORMANCE_CURVES, EVENT_COMMIT, nullptr, 0, 0);
}

void Apply_Vehicle() {
    Take(TIMING_SET_POINT, &Timing_Set_Point);
    // Equal 0 % and 100 % positions would leave the throttle's span empty: keep the pair in force.
    double tps_0 = TPS_0_Position_Volts, tps_100 = TPS_100_Position_Volts;
    Take(TPS_0_VOLTS, &tps_0);
    Take(TPS_100_VOLTS, &tps_100);
    if (tps_0 != tps_100) {
        TPS_0_Position_Volts = tps_0;
        TPS_100_Position_Volts = tps_100;
    }
    TPS_0_Position_Counts = std::trunc(TPS_0_Position_Volts / TPS_Volts_Per_Count);
    TPS_100_Position_Counts = std::trunc(TPS_100_Position_Volts / TPS_Volts_Per_Count);
    Take(RPM_RESOLUTION, &RPM_Resolution);
    Take(MAP_NARROW_RANGE, &MAP_Narrow_Range);
    Take(TRANSMISSION, &Transmission);
    for (int i = 0; i < 6; ++i) Take(GEAR_RATIO[i], &Gear_Ratios[i]);
    Take(FINAL_DRIVE, &Final_Drive_Ratio);
    Take(FRONT_TIRE, &Front_Tire_Diameter);
    Take(REAR_TIRE, &Rear_Tire_Diameter);
    Set_Gear_Indicator_Labels();
}

void Set_Spark_Advance_Ramp() {
    double tsp = Timing_Set_Point;
    Ui_Color_Ramp ramp;
    if (tsp < 1.0)
        ramp.points = {{-25.535, 0xFF8000}, {-2.0, 0x0FF000}, {-0.5, 0xFFFFFF}, {0.0, 0xFFFFFF}};
    else
        ramp.points = {{-25.535 - tsp, 0xFF8000}, {-1.0 - tsp, 0x00FF00}, {1.0 - tsp, 0xFFFFFF}, {0.0, 0xFF0000}};
    SetGaugeColorRamp(Main_Panel_Handle, MAIN_SPARK_GAUGE, ramp);
}

void Set_Transmission_Flag_Label() {
    bool manual = Transmission >= 1 && Transmission <= 3;
    SetControlAttribute(Flags_A_Panel_Handle, FLAGS_A_SHIFTUP_TCC, ATTR_LABEL_TEXT,
                        manual ? "Shift Up to a Higher Gear is Recommended (SHIFTUP) [Manual Transmission]"
                               : "Transmission Converter/Clutch Locked (TCC) [Automatic Transmission]");
}

// The tachometer's bands and its two face marks, by engine.
void Set_Tachometer() {
    int panel = Main_Panel_Handle;
    bool v6 = Engine_Is_V6();
    Ui_Color_Ramp ramp;
    ramp.points = {{0.0, 0x000000}, {0.6, 0xFF0000}, {0.8, 0xFF9900}, {1.0, 0xFFFFFF}, {2.0, 0x0099FF}};
    if (v6)
        ramp.points.insert(ramp.points.end(), {{3.425, 0x000000}, {3.75, 0x995EBD}, {4.075, 0x000000},
                                               {4.375, 0x00FF00}, {5.5, 0x000000}, {6.0, 0xFF9900}, {7.0, 0xFF0000}});
    else
        ramp.points.insert(ramp.points.end(), {{3.175, 0x000000}, {3.475, 0x995EBD}, {3.625, 0x000000},
                                               {3.925, 0x00FF00}, {4.5, 0x000000}, {5.0, 0xFF9900}, {7.0, 0xFF0000}});
    SetGaugeColorRamp(panel, MAIN_TACHOMETER, ramp);
    const struct {
        int control, top, left;
    } marks[] = {{MAIN_TACH_MARK_1, 535, v6 ? 556 : 571}, {MAIN_TACH_MARK_2, v6 ? 531 : 535, v6 ? 578 : 588}};
    for (const auto& m : marks) {
        SetControlAttribute(panel, m.control, ATTR_TOP, m.top);
        SetControlAttribute(panel, m.control, ATTR_LEFT, m.left);
    }
}

// One gauge's scale in one unit system. A NaN minimum or default leaves that one alone.
struct Gauge_Scale {
    int control;
    const char* label;
    double min, max, default_value;
    int divisions;
    Ui_Color_Ramp ramp;
};

struct Unit_System_Look {
    const char* efficiency_unit;
    const char* pressure_unit;
    const char* block_rows[5];
    Gauge_Scale gauges[5];
};

const Unit_System_Look& Look_Of(bool imperial) {
    static const Unit_System_Look imperial_look{
        "MPG",
        "inHg",
        {"MAP\n0.347 - 6.163", "MAP\n6.282 - 12.322", "MAP\n12.455 - 18.623", "MAP\n18.747 - 24.916",
         "MAP\n25.038 - 31.210"},
        {
            {MAIN_SPEED_GAUGE, "MPH", NAN, 120.0, NAN, 12,
             {{{54.0, 0x000000}, {55.0, 0xFF7000}, {56.0, 0x000000}, {120.0, 0x000000}}, false, 0x000000}},
            {MAIN_COOLANT_GAUGE, "\xB0" "F", 100.0, 280.0, -40.0, 9,
             {{{150.6, 0x0080FF}, {195.0, 0x000000}, {230.0, 0x00FF00}, {240.0, 0x000000}, {250.0, 0xFFFF00},
               {280.0, 0xFF0000}},
              false,
              0x000000}},
            {MAIN_PRESSURE_GAUGE, "PSI", 0.0, 80.0, NAN, 8,
             {{{25.0, 0xFF0000}, {30.0, 0xFFFF00}, {34.0, 0x000000}, {63.0, 0x00FF00}, {65.0, 0x000000},
               {70.0, 0xFFFF00}, {80.0, 0xFF0000}},
              false,
              0x000000}},
            {MAIN_IAT_GAUGE, "Intake Air Temperature \xB0" "F", -40.0, 280.0, NAN, 8,
             {{{0.0, 0x0080FF}, {40.0, 0x00FF00}, {180.0, 0xFFFF00}, {280.0, 0xFF0000}}, true, 0x000000}},
            {MAIN_MAP_GAUGE, "Manifold Pressure inHg Rel", -30.0, 10.0, NAN, 4,
             {{{-28.0, 0xFFFF00}, {-8.0, 0x00FF00}, {-1.0, 0xFF8000}, {1.0, 0xFFFFFF}, {10.0, 0xFF0000}},
              false,
              0x000000}},
        }};
    static const Unit_System_Look metric_look{
        "km/L",
        "mmHg",
        {"MAP\n8.814 - 156.5", "MAP\n159.7 - 313.0", "MAP\n316.4 - 473.0", "MAP\n476.2 - 632.9", "MAP\n636.0 - 792.7"},
        {
            {MAIN_SPEED_GAUGE, "km/h", NAN, 200.0, NAN, 10,
             {{{87.5, 0x000000}, {89.0, 0xFF7000}, {91.0, 0x000000}, {200.0, 0x000000}}, false, 0x000000}},
            {MAIN_COOLANT_GAUGE, "\xB0" "C", 40.0, 140.0, -40.0, 5,
             {{{65.6, 0x0080FF}, {90.0, 0x000000}, {112.8, 0x00FF00}, {115.6, 0x000000}, {121.1, 0xFFFF00},
               {137.8, 0xFF0000}},
              false,
              0xFF0000}},
            {MAIN_PRESSURE_GAUGE, "Bar", 0.0, 6.0, NAN, 6,
             {{{1.7, 0xFF0000}, {2.1, 0xFFFF00}, {2.3, 0x000000}, {4.3, 0x00FF00}, {4.4, 0x000000}, {4.8, 0xFFFF00},
               {6.0, 0xFF0000}},
              false,
              0x000000}},
            {MAIN_IAT_GAUGE, "Intake Air Temperature \xB0" "C", -40.0, 140.0, NAN, 6,
             {{{-18.0, 0x0080FF}, {5.0, 0x00FF00}, {80.0, 0xFFFF00}, {140.0, 0xFF0000}}, true, 0x000000}},
            {MAIN_MAP_GAUGE, "Manifold Pressure mmHg Rel", -700.0, 100.0, NAN, 4,
             {{{-680.0, 0xFFFF00}, {-203.0, 0x00FF00}, {-25.0, 0xFF8000}, {25.0, 0xFFFFFF}, {100.0, 0xFF0000}},
              false,
              0x000000}},
        }};
    return imperial ? imperial_look : metric_look;
}

// The value a gauge shows, in the other units system: its needle and its read-out show the
// same quantity before and after the switch.
void Convert_Gauge_Value(int panel, int control, bool to_metric) {
    for (const Gauge_Units_Conversion& c : GAUGE_UNITS_CONVERSIONS) {
        if (c.control != control) continue;
        double v = 0;
        if (GetControlValue(panel, control, &v) < 0) return;
        SetControlValue(panel, control, to_metric ? (v - c.imperial_base) * c.factor + c.metric_base
                                                  : (v - c.metric_base) / c.factor + c.imperial_base);
        return;
    }
}

void Set_Units() {
    int units = Display_Units;
    if (units != UNITS_IMPERIAL && units != UNITS_METRIC) return;
    const bool imperial = units == UNITS_IMPERIAL;
    const Unit_System_Look& look = Look_Of(imperial);
    const Unit_System_Look& other = Look_Of(!imperial);
    int panel = Main_Panel_Handle;
    SetControlValue(panel, MAIN_EFFICIENCY_UNIT, look.efficiency_unit);
    for (size_t i = 0; i < std::size(look.gauges); ++i) {
        const Gauge_Scale& g = look.gauges[i];
        // A gauge labelled in the other units shows its value in those (a frame's, or the idle
        // value): it comes along with the scale, so no number stays under units it is not in.
        std::string label;
        if (GetControlAttribute(panel, g.control, ATTR_LABEL_TEXT, &label) >= 0 && label == other.gauges[i].label)
            Convert_Gauge_Value(panel, g.control, !imperial);
        SetControlAttribute(panel, g.control, ATTR_LABEL_TEXT, g.label);
        if (!std::isnan(g.min)) SetControlAttribute(panel, g.control, ATTR_MIN_VALUE, g.min);
        SetControlAttribute(panel, g.control, ATTR_MAX_VALUE, g.max);
        if (!std::isnan(g.default_value)) SetControlAttribute(panel, g.control, ATTR_DEFAULT_VALUE, g.default_value);
        SetControlAttribute(panel, g.control, ATTR_DIVISIONS, g.divisions);
        if (g.control == MAIN_SPEED_GAUGE) SetControlAttribute(panel, g.control, ATTR_GAUGE_686, 12);
        SetGaugeColorRamp(panel, g.control, g.ramp);
    }
    int blocks = Air_Fuel_Blocks_Panel_Handle;
    SetControlValue(blocks, BLOCKS_PRESSURE_UNIT, look.pressure_unit);
    for (int row = 0; row < 5; ++row) SetTableRowLabel(blocks, BLOCKS_GRID, row, look.block_rows[row]);
}

// The configured display resolution, tried once per run of the program.
int Apply_Start_Up_Resolution() {
    if (!First_Setup_Apply) return 0;
    First_Setup_Apply = 0;
    if (Resolution_Change != 1) return 0;
    Current_Screen_Width = Saved_Screen_Width;
    Current_Screen_Height = Saved_Screen_Height;
    int width = Display_Resolution_Width, height = Display_Resolution_Height;
    if (width == Current_Screen_Width && height == Current_Screen_Height) return 0;
    int status = Apply_Screen_Resolution(width, height);
    if (status == 0) {
        Current_Screen_Width = width;
        Current_Screen_Height = height;
    }
    return status;
}

} // namespace

int Apply_Setup_Configuration(int part) {
    bool group_a = part != 2, group_b = part != 1;
    if (group_a) Apply_Communication();
    Take(UNITS, &Display_Units);
    Previous_Display_Units = Display_Units;
    if (group_b) Apply_Fuel_And_Trip();
    Show_Knocks_Notice();
    Redraw_Performance_Curves();
    if (group_a) {
        Apply_Vehicle();
        Set_Spark_Advance_Ramp();
        Set_Transmission_Flag_Label();
        Set_Tachometer();
        Set_Units();
    }
    return Apply_Start_Up_Resolution();
}
