// The trip computer.
#include "app/trip_computer.h"

#include "app/features.h"
#include "app/panel_set.h"
#include "app/setup_configuration.h"
#include "app/unit_factors.h"
#include "link/ecm_loader.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Odometer, trip and fuel level are held in the current display units; Convert_Trip_State_Units
// rescales them when the units change.
double Odometer = 0.0;
double Trip_Odometer = 0.0;
double Fuel_Level = 0.0;
double Fuel_Efficiency_Instant = 0.0;
double Fuel_Efficiency_Average = 0.0;
// A ring of past averages, not instant values. Fuel_Efficiency_History_Sum is kept equal to the
// ring's total, so each new average costs one subtraction and one addition.
double Fuel_Efficiency_History[FUEL_EFFICIENCY_HISTORY_SIZE] = {};
int Fuel_Efficiency_History_Index = 0;
double Fuel_Efficiency_History_Sum = 0.0;
double Frame_Distance = 0.0;
double Frame_Fuel_Used = 0.0;
// Holds "N", "R", "E" or a single digit: one character and its terminator, which fits the three
// bytes.
char Gear_Text[3] = "N";
int Trip_Not_In_Gear_Flag = 0;
int Trip_Stopped_Flag = 0;

// Written by Backup_Fuel_Efficiency_State and read back by Restore_Fuel_Efficiency_State. Unit
// changes rescale them too, so a restore after a switch is in the new units.
double Fuel_Efficiency_Instant_Backup = 0.0;
double Fuel_Efficiency_Average_Backup = 0.0;
double Fuel_Efficiency_History_Backup[FUEL_EFFICIENCY_HISTORY_SIZE] = {};
int Fuel_Efficiency_History_Index_Backup = 0;
double Fuel_Efficiency_History_Sum_Backup = 0.0;

double Odometer_Live = 0.0;
double Trip_Odometer_Live = 0.0;
double Fuel_Level_Live = 0.0;

// One row per speed value 0 to 255, indexed directly by the frame's speed. Build_Gear_RPM_Table
// fills it for the current transmission, tire and ratios.
Gear_RPM_Row Gear_RPM_Table[256] = {};

using namespace trip_controls;

namespace {

constexpr double INCHES_PER_MILE = 63360.0;
constexpr double PI = 3.141592653589793;
constexpr double ODOMETER_WRAP = 1000000.0;
constexpr double TRIP_WRAP = 1000.0;
constexpr double EFFICIENCY_CEILING = 99.9;
// A floor for a frame's fuel, so the instant efficiency never divides by zero. A stopped frame
// gives 0 / 1e-15 = 0; a moving frame with no fuel gives a huge value that the 99.9 ceiling caps.
constexpr double LEAST_FRAME_FUEL = 1e-15;

constexpr int WHITE = 0xFFFFFF;
constexpr int RED = 0xFF0000;
constexpr int YELLOW = 0xFFFF00;
constexpr int GREEN = 0x00FF00;
constexpr int ORANGE = 0xFF8000;

// Manual indicators in the order the setup lays them out, and the automatic's P R N 3 2 1.
constexpr int MANUAL_INDICATORS[] = {78, 77, 76, 75, 73, 72, 74};
constexpr int AUTOMATIC_INDICATORS[] = {131, 130, 129, 128, 127, 126};

// A double as an int, truncated toward zero; NaN gives 0 and values beyond the range the
// nearest limit, so a nonsense setting never makes an undefined conversion.
int Truncate_To_Int(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

// Seconds one frame takes on the wire. The trip computer is fed whole Test frames only, so it
// is the Test stream's period whatever mode the adapter was last set to: a Test log played
// after a start in Normal mode counts the time its frames took. 0 without tables (nothing is
// counted then).
double Frame_Seconds() {
    const ECM_Data_Table* table = Test_Data_Table.load();
    if (table == nullptr) return 0.0;
    double seconds = table->seconds_per_frame;
    // A zero, negative, infinite or NaN period gives 0, so every frame then adds no distance and
    // no fuel.
    return std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
}

void Set_Lamp(int panel, int control, int attribute, int colour) {
    SetControlAttribute(panel, control, attribute, colour);
}

// A wrapped distance as its two texts: formatted, then split at the point. A value that
// rounds up to the wrap value (its text begins with `wrap_text`) shows zeros.
void Show_Wrapped_Distance(int panel, double value, const char* format, const char* wrap_text, int whole_control,
                           int fraction_control) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    std::string text = buffer;
    size_t point = text.find('.');
    std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    // For example, 999999.96 with "%08.1lf" prints "1000000.0", which begins with the wrap text,
    // so the whole part becomes "000000" and the fraction "0". Likewise 999.996 with "%06.2lf"
    // shows "000" and "00".
    if (text.rfind(wrap_text, 0) == 0) whole.assign(std::strlen(wrap_text) - 1, '0');
    SetControlValue(panel, whole_control, whole);
    SetControlValue(panel, fraction_control, fraction);
}

double Finite_Or_Zero(double value) { return std::isfinite(value) ? value : 0.0; }

// Lights one gear indicator after darkening the whole layout.
void Light_Indicator(const int* layout, int count, int control, int colour) {
    int panel = Main_Panel_Handle;
    // Darkening the whole layout first leaves exactly one indicator of that layout lit.
    for (int i = 0; i < count; ++i) Set_Lamp(panel, layout[i], ATTR_LAMP_COLOR_880, GEAR_INDICATOR_DARK);
    Set_Lamp(panel, control, ATTR_LAMP_COLOR_880, colour);
}

} // namespace

// Slots are reverse plus the forward gears: 5 for either four-speed manual, 4 for the automatic,
// and 6 for any other value, which includes the five-speed manual.
int Gear_Slot_Count(int transmission) {
    switch (transmission) {
    case TRANSMISSION_4_SPEED_MANUAL:
    case TRANSMISSION_4_SPEED_MANUAL_ALT_R:
        return 5;
    case TRANSMISSION_3_SPEED_AUTOMATIC:
        return 4;
    default:
        return 6;
    }
}

void Build_Gear_RPM_Table() {
    int slots = Gear_Slot_Count(Transmission);
    // A metric setup holds the diameter in millimetres, so it is turned into inches to match
    // INCHES_PER_MILE.
    double diameter = Display_Units == UNITS_IMPERIAL ? Rear_Tire_Diameter : Rear_Tire_Diameter / MM_PER_INCH;
    for (int v = 0; v < 256; ++v) {
        Gear_RPM_Row& row = Gear_RPM_Table[v];
        row.speed = v;
        // Speed per hour becomes inches per minute, divided by the tire circumference. For
        // example, speed 60 with a 25-inch tire gives 63360 / 78.54 ≈ 806.7 wheel rpm; a slot
        // whose ratio times final drive is 3.0 expects 2420.
        double wheel_rpm = (v * INCHES_PER_MILE / 60.0) / (diameter * PI);
        for (int g = 0; g < slots; ++g)
            row.expected_rpm[g] = Truncate_To_Int(wheel_rpm * (Gear_Ratios[g] * Final_Drive_Ratio));
        // The tolerance is the smallest gap between neighbouring slots, reverse included, minus
        // one. With expected 2420 and 1613 as the closest pair, the gap is 807 and the tolerance
        // 806. Equal neighbours give 0.
        long long smallest_gap = 9999;
        for (int g = 0; g + 1 < slots; ++g) {
            long long gap = std::llabs(static_cast<long long>(row.expected_rpm[g]) - row.expected_rpm[g + 1]);
            smallest_gap = std::min(smallest_gap, gap);
        }
        if (smallest_gap < 1) smallest_gap = 1;
        row.tolerance = static_cast<int>(smallest_gap - 1);
    }
}

int Calculate_Gear_Distance_And_Fuel(int speed, int rpm_count, int injector_pulse, int, int, double* distance,
                                     double* fuel, char* gear, int* not_in_gear, int* stopped) {
    // Engine rpm is the truncated resolution times the frame's count; for example, a resolution of
    // 25 and a count of 80 give 2000.
    int rpm = Truncate_To_Int(static_cast<double>(Truncate_To_Int(RPM_Resolution)) * rpm_count);
    double seconds = Frame_Seconds();
    // An out-of-range speed returns -1 before any output is written, so the caller's previous
    // values stay.
    if (speed < 0 || speed > 255) return -1;

    *distance = speed / 3600.0 * seconds;
    *fuel = seconds * (rpm / 60.0) * 3.0 * Fuel_Injector_1ms * (injector_pulse / 1000.0);

    // A speed of 0 is neutral and counts as matched; otherwise the slot with the nearest expected
    // rpm is taken, the first one on a tie.
    int matched;
    if (speed < 1) {
        std::strcpy(gear, "N");
        matched = 1;
    } else {
        const Gear_RPM_Row& row = Gear_RPM_Table[speed];
        int slots = Gear_Slot_Count(Transmission);
        int best = 0;
        long long best_deviation = 9999;
        for (int g = 0; g < slots; ++g) {
            long long deviation = std::llabs(static_cast<long long>(rpm) - row.expected_rpm[g]);
            if (deviation < best_deviation) {
                best_deviation = deviation;
                best = g;
            }
        }
        long long deviation = std::llabs(static_cast<long long>(rpm) - row.expected_rpm[best]);
        // An rpm farther from the nearest slot than the row's tolerance reads "E" and is not in
        // gear.
        if (deviation > row.tolerance) {
            std::strcpy(gear, "E");
            matched = 0;
        } else {
            matched = 1;
            if (best >= 1) {
                gear[0] = static_cast<char>('0' + best);
                gear[1] = '\0';
            } else {
                // Slot 0 is reverse, accepted only below speed 10. Above that it reads "E",
                // although it still counts as matched.
                std::strcpy(gear, speed < 10 ? "R" : "E");
            }
        }
    }
    *not_in_gear = matched ? (rpm < 25 || speed < 1 ? 1 : 0) : 1;
    *stopped = speed < 1 ? 1 : 0;
    return 0;
}

// Negative values and NaN (whose comparison is false) both become 0.
double Fuel_Level_Held(double fuel_level) { return fuel_level > 0.0 ? fuel_level : 0.0; }

void Display_Odometers_And_Fuel(double* odometer, double* trip, double* fuel_level, double* instant,
                                double* average) {
    // A value that is not a number (from a damaged file or a wild setting) cannot be shown or
    // wrapped: it starts again from 0.
    *odometer = Finite_Or_Zero(*odometer);
    *trip = Finite_Or_Zero(*trip);
    *fuel_level = Fuel_Level_Held(*fuel_level);
    *instant = Finite_Or_Zero(*instant);
    *average = Finite_Or_Zero(*average);
    // Wrapping keeps the remainder; for example, an odometer at 1000123.4 shows 123.4, and a trip
    // at 1002.5 shows 2.5.
    if (*odometer >= ODOMETER_WRAP) *odometer = std::fmod(*odometer, ODOMETER_WRAP);
    if (*trip >= TRIP_WRAP) *trip = std::fmod(*trip, TRIP_WRAP);

    int panel = Main_Panel_Handle;
    Show_Wrapped_Distance(panel, *odometer, "%08.1lf", "1000000", MAIN_ODOMETER, MAIN_ODOMETER_TENTHS);
    Show_Wrapped_Distance(panel, *trip, "%06.2lf", "1000", MAIN_TRIP, MAIN_TRIP_HUNDREDTHS);
    SetControlValue(panel, MAIN_FUEL_LEVEL, *fuel_level);
    SetControlValue(panel, MAIN_FUEL_EFFICIENCY_INSTANT, *instant);
    SetControlValue(panel, MAIN_FUEL_EFFICIENCY_AVERAGE, *average);
}

void Update_Gear_Indicator(char* gear, int park_neutral, double engine_rpm) {
    // An "E" reading leaves whichever indicator was lit last unchanged.
    if (gear == nullptr || std::strcmp(gear, "E") == 0) return;
    int t = Transmission;
    // Transmission values outside the range from the five-speed manual to the automatic change no
    // indicator.
    if (t < TRANSMISSION_5_SPEED_MANUAL || t > TRANSMISSION_3_SPEED_AUTOMATIC) return;

    if (t == TRANSMISSION_3_SPEED_AUTOMATIC) {
        // The park/neutral input overwrites the caller's gear text itself: "N" at 100 rpm or more,
        // "P" below.
        if (park_neutral != 0) std::strcpy(gear, engine_rpm >= 100.0 ? "N" : "P");
        // Any text not listed below keeps indicator 129 lit red.
        int control = 129;
        int colour = RED;
        if (std::strcmp(gear, "1") == 0) control = 126, colour = WHITE;
        else if (std::strcmp(gear, "2") == 0) control = 127, colour = WHITE;
        else if (std::strcmp(gear, "3") == 0) control = 128, colour = GREEN;
        else if (std::strcmp(gear, "N") == 0) control = 129, colour = YELLOW;
        else if (std::strcmp(gear, "R") == 0) control = 130, colour = 0xFFC000;
        else if (std::strcmp(gear, "P") == 0) control = 131, colour = 0xFF5000;
        Light_Indicator(AUTOMATIC_INDICATORS, 6, control, colour);
        return;
    }

    // Manual layouts: the forward gears' indicators in order, then reverse's.
    static const int FORWARD_5[] = {78, 77, 76, 75, 73};
    static const int FORWARD_4[] = {76, 75, 73, 72};
    const int* forward = t == TRANSMISSION_5_SPEED_MANUAL ? FORWARD_5 : FORWARD_4;
    int forward_count = t == TRANSMISSION_5_SPEED_MANUAL ? 5 : 4;
    // The reverse indicator depends on the layout: 72 for the five-speed, 78 for the four-speed,
    // and 77 for the alternate four-speed.
    int reverse = t == TRANSMISSION_5_SPEED_MANUAL ? 72 : t == TRANSMISSION_4_SPEED_MANUAL ? 78 : 77;

    int control = 74;
    int colour = RED;
    // A digit counts only among the layout's forward gears; for example, "5" on a four-speed falls
    // through to indicator 74 lit red.
    if (gear[0] >= '1' && gear[0] <= '5' && gear[1] == '\0' && gear[0] - '1' < forward_count) {
        control = forward[gear[0] - '1'];
        colour = WHITE;
    } else if (std::strcmp(gear, "N") == 0) {
        colour = YELLOW;
    } else if (std::strcmp(gear, "R") == 0) {
        control = reverse;
        colour = ORANGE;
    }
    Light_Indicator(MANUAL_INDICATORS, 7, control, colour);
}

int Set_Gear_Indicator_Labels() {
    int main_panel = Main_Panel_Handle;
    int setup_panel = Setup_Panel_Handle;
    int t = Transmission;
    // When the setup panel exists, its transmission control's current value is used in place of
    // the Transmission setting.
    if (setup_panel > 0) GetControlValue(setup_panel, SETUP_TRANSMISSION, &t);

    // Every call starts from the manual layout with ratios 4 and 5 dimmed; each case then hides,
    // relabels or undims only what differs.
    for (int control : MANUAL_INDICATORS) SetControlAttribute(main_panel, control, ATTR_VISIBLE, 1);
    for (int control : AUTOMATIC_INDICATORS) SetControlAttribute(main_panel, control, ATTR_VISIBLE, 0);
    SetControlAttribute(main_panel, MAIN_GEAR_TITLE, ATTR_LEFT, 646);
    SetControlAttribute(main_panel, MAIN_GEAR_TITLE, ATTR_TOP, 671);
    SetControlAttribute(setup_panel, SETUP_GEAR_RATIO_4, ATTR_DIMMED, 1);
    SetControlAttribute(setup_panel, SETUP_GEAR_RATIO_5, ATTR_DIMMED, 1);

    auto label = [main_panel](int control, const char* text) {
        SetControlAttribute(main_panel, control, ATTR_LABEL_TEXT, text);
    };
    auto place_neutral = [main_panel](int top) {
        SetControlAttribute(main_panel, 74, ATTR_LEFT, 641);
        SetControlAttribute(main_panel, 74, ATTR_TOP, top);
    };
    switch (t) {
    case TRANSMISSION_4_SPEED_MANUAL:
    case TRANSMISSION_4_SPEED_MANUAL_ALT_R: {
        bool alt = t == TRANSMISSION_4_SPEED_MANUAL_ALT_R;
        // Of indicators 77 and 78, the four-speed hides 77 and labels 78 "R"; the alternate hides
        // 78 and labels 77 "R".
        SetControlAttribute(main_panel, alt ? 78 : 77, ATTR_VISIBLE, 0);
        label(alt ? 77 : 78, "R");
        label(76, "1");
        label(75, "2");
        label(73, "3");
        label(72, "4");
        label(74, "N");
        place_neutral(731);
        SetControlAttribute(setup_panel, SETUP_GEAR_RATIO_4, ATTR_DIMMED, 0);
        break;
    }
    case TRANSMISSION_3_SPEED_AUTOMATIC:
        for (int control : MANUAL_INDICATORS) SetControlAttribute(main_panel, control, ATTR_VISIBLE, 0);
        for (int control : AUTOMATIC_INDICATORS) SetControlAttribute(main_panel, control, ATTR_VISIBLE, 1);
        SetControlAttribute(main_panel, MAIN_GEAR_TITLE, ATTR_LEFT, 621);
        SetControlAttribute(main_panel, MAIN_GEAR_TITLE, ATTR_TOP, 742);
        break;
    default:
        label(78, "1");
        label(77, "2");
        label(76, "3");
        label(75, "4");
        label(73, "5");
        label(72, "R");
        label(74, "N");
        place_neutral(718);
        SetControlAttribute(setup_panel, SETUP_GEAR_RATIO_4, ATTR_DIMMED, 0);
        SetControlAttribute(setup_panel, SETUP_GEAR_RATIO_5, ATTR_DIMMED, 0);
        break;
    }
    ProcessDrawEvents();
    return 0;
}

void Backup_Fuel_Efficiency_State() {
    Fuel_Efficiency_Instant_Backup = Fuel_Efficiency_Instant;
    Fuel_Efficiency_Average_Backup = Fuel_Efficiency_Average;
    std::copy(std::begin(Fuel_Efficiency_History), std::end(Fuel_Efficiency_History),
              Fuel_Efficiency_History_Backup);
    Fuel_Efficiency_History_Index_Backup = Fuel_Efficiency_History_Index;
    Fuel_Efficiency_History_Sum_Backup = Fuel_Efficiency_History_Sum;
}

// Restores the values saved by Backup_Fuel_Efficiency_State and also shows the restored instant
// and average values.
void Restore_Fuel_Efficiency_State() {
    Fuel_Efficiency_Instant = Fuel_Efficiency_Instant_Backup;
    Fuel_Efficiency_Average = Fuel_Efficiency_Average_Backup;
    std::copy(std::begin(Fuel_Efficiency_History_Backup), std::end(Fuel_Efficiency_History_Backup),
              Fuel_Efficiency_History);
    Fuel_Efficiency_History_Index = Fuel_Efficiency_History_Index_Backup;
    Fuel_Efficiency_History_Sum = Fuel_Efficiency_History_Sum_Backup;
    int panel = Main_Panel_Handle;
    SetControlValue(panel, MAIN_FUEL_EFFICIENCY_INSTANT, Fuel_Efficiency_Instant);
    SetControlValue(panel, MAIN_FUEL_EFFICIENCY_AVERAGE, Fuel_Efficiency_Average);
}

int Update_Trip_Computer(const uint16_t* words, int word_count, double engine_rpm) {
    // At least WORD_RPM + 1 words are needed; any position beyond word_count reads as 0.
    if (words == nullptr || word_count <= WORD_RPM) return -1;
    auto word = [&](int position) -> int { return position < word_count ? words[position] : 0; };

    // A speed word with its start bit set is no speed: the frame counts for nothing.
    if (Calculate_Gear_Distance_And_Fuel(word(WORD_VSS), word(WORD_RPM), word(WORD_INJ_LSB) + 256 * word(WORD_INJ_MSB),
                                         word(WORD_INT), word(WORD_VOLTS), &Frame_Distance, &Frame_Fuel_Used,
                                         Gear_Text, &Trip_Not_In_Gear_Flag, &Trip_Stopped_Flag) != 0)
        return -1;

    Frame_Fuel_Used = std::max(Frame_Fuel_Used, LEAST_FRAME_FUEL);
    if (Display_Units == UNITS_METRIC) {
        double km = Frame_Distance * KM_PER_MILE;
        double litres = Frame_Fuel_Used * LITRES_PER_US_GALLON;
        Odometer += km;
        Trip_Odometer += km;
        Fuel_Level -= litres;
        // Metric distance and fuel are converted from miles and US gallons before they are added,
        // so the totals stay in the display units.
        Fuel_Efficiency_Instant = km / litres;
    } else {
        Odometer += Frame_Distance;
        Trip_Odometer += Frame_Distance;
        Fuel_Level -= Frame_Fuel_Used;
        Fuel_Efficiency_Instant = Frame_Distance / Frame_Fuel_Used;
    }
    Fuel_Level = Fuel_Level_Held(Fuel_Level);
    // Capping at 99.9 also bounds the huge values that the fuel floor allows.
    if (Fuel_Efficiency_Instant > EFFICIENCY_CEILING) Fuel_Efficiency_Instant = EFFICIENCY_CEILING;

    // The average: the ring's 100 past averages and the instant value, weighted 100 to 1.
    Fuel_Efficiency_Average = (Fuel_Efficiency_History_Sum + Fuel_Efficiency_Instant) / 101.0;
    int& index = Fuel_Efficiency_History_Index;
    // An index outside the ring is reset to 0 before it is used.
    if (index < 0 || index >= FUEL_EFFICIENCY_HISTORY_SIZE) index = 0;
    Fuel_Efficiency_History_Sum -= Fuel_Efficiency_History[index];
    Fuel_Efficiency_History[index] = Fuel_Efficiency_Average;
    Fuel_Efficiency_History_Sum += Fuel_Efficiency_Average;
    if (++index == FUEL_EFFICIENCY_HISTORY_SIZE) index = 0;

    // Totals and the average update even with the gauges feature off; only the display depends on
    // it.
    if (Feature_Gauges == 1) {
        Display_Odometers_And_Fuel(&Odometer, &Trip_Odometer, &Fuel_Level, &Fuel_Efficiency_Instant,
                                   &Fuel_Efficiency_Average);
        // Bit 0x80 of WORD_MCUIO1 is passed as the park/neutral input.
        Update_Gear_Indicator(Gear_Text, word(WORD_MCUIO1) & 0x80, engine_rpm);
        int panel = Main_Panel_Handle;
        Set_Lamp(panel, MAIN_NOT_IN_GEAR_LAMP, ATTR_LAMP_COLOR_640, Trip_Not_In_Gear_Flag == 1 ? TRIP_LAMP_LIT : 0);
        Set_Lamp(panel, MAIN_STOPPED_LAMP, ATTR_LAMP_COLOR_640, Trip_Stopped_Flag == 1 ? TRIP_LAMP_LIT : 0);
    }
    return 0;
}

// Fills every ring entry with the current average, so the next averages start from it instead of
// being pulled toward 0.
void Seed_Fuel_Efficiency_History() {
    Fuel_Efficiency_History_Sum = 0.0;
    for (double& entry : Fuel_Efficiency_History) {
        entry = Fuel_Efficiency_Average;
        Fuel_Efficiency_History_Sum += entry;
    }
    Fuel_Efficiency_History_Index = 0;
}

void Convert_Trip_State_Units(int from_units, int to_units) {
    // Equal units, or either value not metric or imperial, leave everything unchanged.
    if (from_units == to_units) return;
    if ((from_units != UNITS_METRIC && from_units != UNITS_IMPERIAL) ||
        (to_units != UNITS_METRIC && to_units != UNITS_IMPERIAL))
        return;
    bool to_metric = to_units == UNITS_METRIC;
    double distance = to_metric ? KM_PER_MILE : 1.0 / KM_PER_MILE;
    double fuel = to_metric ? LITRES_PER_US_GALLON : 1.0 / LITRES_PER_US_GALLON;
    // Efficiency is distance over fuel, so its factor is the distance factor divided by the fuel
    // factor. Going to metric, miles per gallon become kilometres per litre.
    double efficiency = distance / fuel;

    for (double* value : {&Odometer, &Trip_Odometer, &Odometer_Live, &Trip_Odometer_Live}) *value *= distance;
    for (double* value : {&Fuel_Level, &Fuel_Level_Live}) *value *= fuel;
    for (double* value : {&Fuel_Efficiency_Instant, &Fuel_Efficiency_Average, &Fuel_Efficiency_History_Sum,
                          &Fuel_Efficiency_Instant_Backup, &Fuel_Efficiency_Average_Backup,
                          &Fuel_Efficiency_History_Sum_Backup})
        *value *= efficiency;
    // Both rings, the live one and the backup, are rescaled, with their sums above, so the sums
    // still match their entries.
    for (double& entry : Fuel_Efficiency_History) entry *= efficiency;
    for (double& entry : Fuel_Efficiency_History_Backup) entry *= efficiency;
    Display_Odometers_And_Fuel(&Odometer, &Trip_Odometer, &Fuel_Level, &Fuel_Efficiency_Instant,
                               &Fuel_Efficiency_Average);
}
