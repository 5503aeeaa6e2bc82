// Read-out texts, flag lists and the unit texts of the data box.
#include "link/readout_texts.h"

#include "app/setup_configuration.h"
#include "app/unit_factors.h"
#include "link/ecm_loader.h"
#include "tools/o2_sensor_table.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr double STOICHIOMETRIC_AFR = 14.708;

// Trace kinds beyond the last (TRACE_INJ) have no text.
constexpr int TRACE_KINDS = ECM_GRAPH_ROWS;

// Named in the out-of-range message of Add_Raw_Values_To_Units_String.
constexpr const char* SOURCE_FILE = "readout_texts.cpp";

// Flag table entry `index` of a table with `length` entries, or "" outside it.
const char* Flag_Name(const ECM_Flag_Entry* table, int length, int index) {
    // A null table, an index outside 0..length-1 or an entry without a name gives "", which the
    // flag list then pads to seven spaces like any short name.
    if (table == nullptr || index < 0 || index >= length || table[index].name == nullptr) return "";
    return table[index].name;
}

} // namespace

// Formats into a 256-byte buffer first. Output that does not fit is formatted a second time
// straight into the grown string. An encoding error (negative count) appends nothing.
void Append_Format(std::string& text, const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    // The first vsnprintf consumes args, so the second pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n >= 0 && n < static_cast<int>(sizeof buffer)) {
        text.append(buffer, static_cast<size_t>(n));
    } else if (n > 0) {
        const size_t old = text.size();
        // One extra byte for the terminator vsnprintf writes; the resize two lines down trims it.
        // For example, 300 characters grow the string by 301, then settle at 300.
        text.resize(old + static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data() + old, static_cast<size_t>(n) + 1, format, again);
        text.resize(old + static_cast<size_t>(n));
    }
    va_end(again);
}

int Truncated_Int(double value) {
    // NaN fails both comparisons and, like any value outside int's range, gives 0; the rest
    // truncate toward zero, so -3.7 gives -3.
    if (!(value > static_cast<double>(INT_MIN) - 1.0 && value < static_cast<double>(INT_MAX) + 1.0)) return 0;
    return static_cast<int>(value);
}

// Sums c[j]·x^j for j from 0 to the degree, capped at ECM_EQUATION_MAX_DEGREE. A missing table or
// bad slot gives 0.0, and so does a negative degree, since the loop never runs. Degree 1 with c =
// {-40, 1.5} and x = 100 gives 110.
double ECM_Equation_Value(int slot, double x) {
    const ECM_Equation* table = Equation_Table.load();
    if (table == nullptr || slot < 0 || slot >= ECM_EQUATION_SLOTS) return 0.0;
    const ECM_Equation& e = table[slot];
    const int degree = e.degree > ECM_EQUATION_MAX_DEGREE ? ECM_EQUATION_MAX_DEGREE : e.degree;
    double sum = 0.0;
    for (int j = 0; j <= degree; ++j) sum += e.c[j] * std::pow(x, j);
    return sum;
}

void Append_Percent_Text(std::string& text, double raw) {
    // Shows raw as a share of 255: 128 shows 50.2 %.
    Append_Format(text, "    %5.1lf %%                   (Closed <- 50.0 %% -> Open)", raw / 255.0 * 100.0);
}

// Fahrenheit comes from the coolant or intake-air equation, and Celsius is converted from it.
// Returns the figure shown, in the display's units, and gives the Fahrenheit value through the
// optional pointer.
double Append_Temperature_Text(std::string& text, int word_position, double raw, double* fahrenheit) {
    const bool coolant = word_position == WORD_CTS;
    const double f = ECM_Equation_Value(coolant ? ECM_EQUATION_COOLANT_F : ECM_EQUATION_IAT_F, raw);
    double shown = f;
    if (Display_Units == UNITS_METRIC) {
        shown = (f - FAHRENHEIT_AT_FREEZING) * CELSIUS_PER_FAHRENHEIT;
        Append_Format(text, "    %5.1lf \xB0" "C", shown);
    } else {
        Append_Format(text, "    %5.1lf \xB0" "F", shown);
    }
    int slot;
    // The resistance uses one of two equations split by raw count: coolant up to 58 and intake air
    // below 227 take the low one. A negative result shows as 0 Ohms.
    if (coolant)
        slot = raw <= 58 ? ECM_EQUATION_COOLANT_OHMS_LOW : ECM_EQUATION_COOLANT_OHMS_HIGH;
    else
        slot = raw < 227 ? ECM_EQUATION_IAT_OHMS_LOW : ECM_EQUATION_IAT_OHMS_HIGH;
    double ohms = ECM_Equation_Value(slot, raw);
    if (ohms < 0.0) ohms = 0.0;
    Append_Format(text, "  ~= %8.1lf Ohms", ohms);
    if (fahrenheit) *fahrenheit = f;
    return shown;
}

double Append_Speed_Text(std::string& text, double raw) {
    // The text shows the speed truncated, but the unrounded value in the display's units is
    // returned.
    if (Display_Units == UNITS_METRIC) {
        const double kmh = raw * KM_PER_MILE;
        Append_Format(text, "    %3i km/h", Truncated_Int(kmh));
        return kmh;
    }
    Append_Format(text, "    %3i MPH", Truncated_Int(raw));
    return raw;
}

// Returns the pressure relative to one atmosphere, in the units shown; only the inch text carries
// the sensor volts.
double Append_MAP_Text(std::string& text, double raw) {
    const double inhg = ECM_Equation_Value(ECM_EQUATION_MAP_INHG, raw);
    double volts = ECM_Equation_Value(ECM_EQUATION_MAP_VOLTS, raw);
    if (volts < 0.0) volts = 0.0;
    if (Display_Units == UNITS_METRIC) {
        const double mmhg = inhg * MM_PER_INCH;
        const double relative = mmhg - ATMOSPHERE_MMHG;
        Append_Format(text, "    %5.1lf mmHg Abs          (Vacuum <- ~760.0 -> Boost) %6.1lf mmHg Rel", mmhg, relative);
        return relative;
    }
    const double relative = inhg - ATMOSPHERE_INHG;
    Append_Format(text, "     %6.3lf inHg Abs %4.1lf V  (Vacuum <- ~29.921 -> Boost) %7.3lf inHg Rel", inhg, volts,
                  relative);
    return relative;
}

double TPS_Percent(double raw) {
    const double span = TPS_100_Position_Counts - TPS_0_Position_Counts;
    // A zero span would divide by zero, so it is treated as a step: above the 0 % count is 100,
    // else 0. With 0 % at 20 counts and 100 % at 220, raw 120 gives 50 %.
    if (span == 0.0) return raw > TPS_0_Position_Counts ? 100.0 : 0.0;
    return (raw - TPS_0_Position_Counts) / span * 100.0;
}

void Append_TPS_Text(std::string& text, double percent, double raw) {
    const char* label = "    ";
    // The labels test exact values, so only a percent landing exactly on 0 or 100 reads IDLE or
    // WOT.
    if (percent == 0.0)
        label = "IDLE";
    else if (percent == 100.0)
        label = "WOT ";
    else if (percent < 0.0)
        label = "LOW ";
    else if (percent > 100.0)
        label = "HIGH";
    // A raw 43 reads 0.85 V, and each count adds TPS_Volts_Per_Count.
    const double volts = (raw - 43.0) * TPS_Volts_Per_Count + 0.85;
    Append_Format(text, "    %5.1lf %% %s %6.3lf V       (Idle <- 50.0 %% -> WOT)", percent, label, volts);
}

void Append_Integrator_Text(std::string& text, double raw) {
    // Centred on 128: raw 120 shows -8.
    Append_Format(text, "   %+4.0lf [INT] Short Term (- Decreasing <- 0 -> + Increasing)", raw - 128.0);
}

void Append_Block_Learn_Text(std::string& text, double raw) {
    Append_Format(text, "   %+4.0lf [BLM] Long Term      (- Narrow <- 0 -> + Wide)", raw - 128.0);
}

void Append_O2_Text(std::string& text, double raw, uint8_t row) {
    // The row is the raw word's low byte (the caller masks it).
    const O2_Volts_AFR_Entry& e = O2_Volts_AFR_Table[row];
    Append_Format(text, "   %+4.0lf [O2]     %6.3lf V      (- Lean <- 0 -> + Rich) AFR %5.3f:1 L %5.3f", raw - 128.0,
                  static_cast<double>(e.volts), static_cast<double>(e.afr), e.afr / STOICHIOMETRIC_AFR);
}

// Tenths of a volt: 142 shows 14.2 V.
void Append_Volts_Text(std::string& text, double raw) { Append_Format(text, "     %4.1f V", raw / 10.0); }

void Append_Delta_Text(std::string& text, int delta) { Append_Format(text, "   %+4i Delta from Previous Value", delta); }

double Append_Advance_Text(std::string& text, double raw) {
    // Raw 100 gives -10.0; with a set point of 10 the returned actual figure is -20.0.
    const double advance = raw * -0.1;
    const double actual = advance - Timing_Set_Point;
    Append_Format(text, "  %7.1lf \xB0   Act %4.1lf \xB0   (- Before <- %4.1lf \xB0" "BTDC Distributor Set Point)",
                  advance, actual, Timing_Set_Point);
    return actual;
}

void Add_Flag_Names_To_Units_String(std::string& text, uint16_t word, int flag_base) {
    const ECM_Flag_Entry* table = nullptr;
    int length = 0, first = 0;
    // Bases up to 55 index the Test table at base+bit, bases from 85 the Rally table at
    // base-85+bit; bases between leave the table null, so set bits show no names.
    if (flag_base <= 55) {
        table = Test_Flag_Table.load();
        length = ECM_Table_Lengths.test_flags;
        first = flag_base;
    } else if (flag_base >= 85) {
        table = Rally_Flag_Table.load();
        length = ECM_Table_Lengths.rally_flags;
        first = flag_base - 85;
    }
    const bool manual = Transmission >= TRANSMISSION_5_SPEED_MANUAL && Transmission <= TRANSMISSION_4_SPEED_MANUAL_ALT_R;
    text += "  Flags";
    // Each bit from 7 down to 0 takes at least eight characters: spaces when clear, a space and
    // its name padded to seven when set. Longer names are not cut.
    for (int bit = 7; bit >= 0; --bit) {
        if (!(word & (1u << bit))) {
            text += "        ";
            continue;
        }
        // Base 48 bit 2 reads SHIFTUP with any manual transmission, whatever the table says.
        const char* name = flag_base == 48 && bit == 2 && manual ? "SHIFTUP" : Flag_Name(table, length, first + bit);
        text += ' ';
        const size_t start = text.size();
        text += name;
        if (text.size() - start < 7) text.append(7 - (text.size() - start), ' ');
    }
}

// Appends the read-out text for one trace kind and returns 0, or prints an error and returns -1
// for a kind with no text.
int Add_Raw_Values_To_Units_String(int kind, uint16_t raw, uint16_t previous, uint8_t msb, uint8_t lsb,
                                   std::string& text) {
    const double x = raw;
    switch (kind) {
    case TRACE_MW2: Add_Flag_Names_To_Units_String(text, raw & 0xFF, 0); break;
    case TRACE_PROMID: {
        // Scales raw 0..255 onto 0..65535 and rounds: raw 255 gives 65535.
        const uint16_t graphed = static_cast<uint16_t>(std::lround(x / 255.0 * 65535.0) & 0xFFFF);
        Append_Format(text, "    %3i(MSB) + %3i(LSB) Graphed Unscaled as %5i (+/- 256) Actual 0x%02X%02X", msb, lsb,
                      graphed, msb, lsb);
        break;
    }
    case TRACE_IAC: Append_Percent_Text(text, x); break;
    case TRACE_CTS: Append_Temperature_Text(text, WORD_CTS, x, nullptr); break;
    case TRACE_VSS: Append_Speed_Text(text, x); break;
    case TRACE_MAP: Append_MAP_Text(text, x); break;
    case TRACE_RPM:
        // The resolution is truncated before the product (the data box truncates the product).
        Append_Format(text, "   %4i RPM", Truncated_Int(static_cast<double>(Truncated_Int(RPM_Resolution)) * raw));
        break;
    case TRACE_TPS: {
        // The percent is narrowed to float before the exact IDLE and WOT tests.
        const float percent = static_cast<float>(TPS_Percent(x));
        Append_TPS_Text(text, percent, x);
        break;
    }
    case TRACE_INT: Append_Integrator_Text(text, x); break;
    case TRACE_O2: Append_O2_Text(text, x, static_cast<uint8_t>(raw & 0xFF)); break;
    case TRACE_MALF1:
    case TRACE_MALF2:
    case TRACE_MALF3:
    case TRACE_MWAF1:
    case TRACE_MCUIO1:
    // TRACE_MALF1 takes flag base 8 and each kind after it 8 more; TRACE_MW2 takes base 0.
    case TRACE_MCUIO2: Add_Flag_Names_To_Units_String(text, raw & 0xFF, 8 * (kind - TRACE_MALF1 + 1)); break;
    case TRACE_VOLTS: Append_Volts_Text(text, x); break;
    case TRACE_BLM: Append_Block_Learn_Text(text, x); break;
    case TRACE_O2_DELTA:
        if (Engine_Is_V6()) {
            int delta = static_cast<int>(raw) - static_cast<int>(previous);
            // A low byte that fell is taken to have wrapped: raw 3 after 250 gives -247 + 256 = 9.
            if ((raw & 0xFF) < (previous & 0xFF)) delta += 256;
            Append_Delta_Text(text, delta);
        } else {
            Append_Advance_Text(text, x);
        }
        break;
    case TRACE_ADVANCE: Append_Advance_Text(text, x); break;
    case TRACE_EGR: Append_Percent_Text(text, x); break;
    case TRACE_IAT: Append_Temperature_Text(text, WORD_IAT, x, nullptr); break;
    // Raw 255 shows 1.024 ms.
    case TRACE_INJ: Append_Format(text, "   %8.3lf ms (+/- 0.008 ms) as Graphed", x / 255.0 * 1024.0 / 1000.0); break;
    default:
        std::fprintf(stderr,
                     "PGM ERROR: %s %s() Line %i: Index %i Out of Range, must be >= 0 (Example: Array[0]) and <= "
                     "(FRAME_SIZE - 2) - 1 (Example: Array[22])\n",
                     SOURCE_FILE, "Add_Raw_Values_To_Units_String", __LINE__, kind);
        return -1;
    }
    // Compilation fails if a trace kind is added after TRACE_INJ without a text here.
    static_assert(TRACE_INJ == TRACE_KINDS - 1, "one text per graph trace kind");
    return 0;
}
