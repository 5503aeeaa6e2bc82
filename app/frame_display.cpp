// The per-frame display: one data box line per frame word, the gauges, lamps and notices, the
// O2 sensor panel's sample, and the per-frame work that follows a full Test frame.
#include "app/frame_display.h"

#include "app/air_fuel_blocks.h"
#include "app/features.h"
#include "app/flag_panels.h"
#include "app/graph_plot.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/performance_curves.h"
#include "app/setup_configuration.h"
#include "app/trip_computer.h"
#include "app/unit_factors.h"
#include "link/ecm_loader.h"
#include "link/readout_texts.h"
#include "platform/ui/ui.h"
#include "tools/o2_sensor_panel.h"

#include <algorithm>
#include <cstring>
#include <string>

uint16_t Displayed_Frame_Words[ALDL_FRAME_WORDS] = {};
int Displayed_Frame_Word_Count = 0;
double Engine_RPM = 0.0;
uint8_t Latest_PROMID_MSB = 0;
uint8_t Latest_PROMID_LSB = 0;
double Pressure_Estimate = 0.0;

namespace {

// Main panel controls the display drives.
constexpr int GAUGE_SPEED = 29;
constexpr int GAUGE_PRESSURE = 38;
constexpr int GAUGE_VOLTS = 39;
constexpr int GAUGE_COOLANT = 41;
constexpr int GAUGE_RPM = 42;
constexpr int GAUGE_TPS = 79;
constexpr int GAUGE_MAP = 113;
constexpr int GAUGE_SPARK_ADVANCE = 114;
constexpr int GAUGE_IAT = 116;
constexpr int LAMP_MCUIO2_BIT7 = 43;
constexpr int LAMP_PRESSURE = 56;
constexpr int LAMP_BATTERY = 57;
constexpr int LAMP_COOLANT_HOT = 58;
constexpr int NOTICE_COOLANT_HOT = 81;
constexpr int NOTICE_MCUIO2_BIT6 = 88;

// Lines 0-24 show frame words; line 25 is the link thread's elapsed time.
constexpr int DATA_BOX_WORD_LINES = 25;

constexpr int RED = 0xFF0000;
constexpr int ORANGE = 0xFF7800;
constexpr int BLACK = 0x000000;

constexpr double COOLANT_HOT_F = 250.0;

// Rally line marker bits.
constexpr int RALLY_LINE = 1;
constexpr int RALLY_BAD_SYNC = 2;
constexpr const char* BAD_SYNC_LINE = "                                            Bad Sync (Corrected)";
constexpr const char* SYNC_BIT_NOTE = "  Sync Bit Set with partial Sync Data Bits";

// Rally positions 3 and 4 carry the malfunction flags and the calibration byte (a constant,
// 0x6A in every Normal-mode frame seen): the flag names go with position 3, as the word
// decoders have them, so the calibration byte's bits never read as trouble codes.
constexpr int RALLY_FLAGS_POSITION = WORD_RALLY_FLAGS;
constexpr int RALLY_FIXED_VALUE_POSITION = WORD_RALLY_CAL;

// Kept between frames and runs; the first deltas of a program run are taken against 0.
uint32_t Byte_Pair_Holder = 0;
uint32_t Previous_Word_19 = 0;
int Previous_Rally_Fuel_Byte = 0;
int Rally_Carry = 0;

uint8_t Low_Byte(uint16_t word) { return static_cast<uint8_t>(word & 0xFF); }

// Delta of an 8-bit counter that wraps at 256.
int Wrapped_Delta(int value, int previous) { return value >= previous ? value - previous : value + 256 - previous; }

// Engine speed steps of an estimated oil pressure (PSI), at 25 RPM per count whatever the
// RPM resolution.
double Estimated_Pressure(uint16_t rpm_word) {
    const double k = rpm_word * 25 / 1000.0;
    if (k < 0.1) return 0.0;
    if (k < 0.6) return 15.0;
    if (k < 0.8) return 27.0;
    if (k <= 5.5) return 50.0;
    if (k <= 6.0) return 67.0;
    return 80.0;
}

// Entry i's name, or "" where the table has no entry i (or no table is loaded).
const char* Word_Name(const ECM_Data_Table* table, int i) {
    if (table == nullptr || i >= table->word_count) return "";
    const char* name = ECM_Data_Table_Entries_Const(table)[i].name;
    return name ? name : "";
}

// One frame's drawing state.
struct Frame_Display {
    const uint16_t* words;
    int test_words; // N, the Test Data Table's word count
    int frame_number;
    int panel;
    bool gauges;

    void Gauge(int control, double value) const { SetControlValue(panel, control, value); }
    void Lamp(int control, bool lit, int colour) const { SetControlValue(panel, control, lit ? colour : BLACK); }
    void Notice(int control, bool shown) const { SetControlAttribute(panel, control, ATTR_VISIBLE, shown ? 1 : 0); }

    void Test_Position(int i, uint16_t raw, std::string& line) const;
    void Rally_Position(int i, uint16_t raw, std::string& line, int* marker) const;
    void End_Of_Frame(int word_count) const;
};

void Frame_Display::Test_Position(int i, uint16_t raw, std::string& line) const {
    const double x = raw;
    // A 20-word stream carries the spark advance at position 19.
    const bool advance = i == WORD_ADVANCE || (i == WORD_O2_DELTA && test_words == ECM_TEST_WORDS_SHORT);
    if (advance) {
        const double actual = Append_Advance_Text(line, x);
        if (gauges) Gauge(GAUGE_SPARK_ADVANCE, actual);
        return;
    }
    switch (i) {
    case WORD_MW2: Add_Flag_Names_To_Units_String(line, raw, 0); break;
    case WORD_PROMID_MSB:
    case WORD_INJ_MSB:
        Byte_Pair_Holder = Low_Byte(raw) * 256u;
        line += "      ~";
        if (i == WORD_PROMID_MSB) Latest_PROMID_MSB = Low_Byte(raw);
        break;
    case WORD_PROMID_LSB:
        // The whole word, start bit included, as the PROM id has always been shown.
        Byte_Pair_Holder |= raw & 0x1FFu;
        Append_Format(line, " 0x%04X %5i", Byte_Pair_Holder, static_cast<int>(Byte_Pair_Holder));
        Latest_PROMID_LSB = static_cast<uint8_t>(Byte_Pair_Holder & 0xFF);
        break;
    case WORD_IAC:
    case WORD_EGR: Append_Percent_Text(line, x); break;
    case WORD_CTS:
    case WORD_IAT: {
        double fahrenheit = 0.0;
        const double shown = Append_Temperature_Text(line, i, x, &fahrenheit);
        if (!gauges) break;
        if (i == WORD_IAT) {
            Gauge(GAUGE_IAT, shown);
            break;
        }
        Gauge(GAUGE_COOLANT, shown);
        const bool hot = fahrenheit >= COOLANT_HOT_F;
        Lamp(LAMP_COOLANT_HOT, hot, RED);
        Notice(NOTICE_COOLANT_HOT, hot);
        break;
    }
    case WORD_VSS: {
        const double speed = Append_Speed_Text(line, x);
        if (gauges) Gauge(GAUGE_SPEED, speed);
        break;
    }
    case WORD_MAP: {
        const double relative = Append_MAP_Text(line, x);
        if (gauges) Gauge(GAUGE_MAP, relative);
        break;
    }
    case WORD_RPM:
        Engine_RPM = x * RPM_Resolution;
        Append_Format(line, "   %4i RPM", Truncated_Int(Engine_RPM));
        if (gauges) Gauge(GAUGE_RPM, Engine_RPM / 1000.0);
        break;
    case WORD_TPS: {
        const double percent = TPS_Percent(x);
        Append_TPS_Text(line, percent, x);
        if (gauges) Gauge(GAUGE_TPS, percent);
        break;
    }
    case WORD_INT: Append_Integrator_Text(line, x); break;
    case WORD_O2:
        // The table has rows for the data byte only; the start bit shows in the value text.
        Append_O2_Text(line, x, Low_Byte(raw));
        if (Feature_O2_Sensor == 1 && O2Sensor_Panel_Handle != 0)
            O2Sensor_Update(frame_number, Low_Byte(raw), Low_Byte(words[WORD_MW2]), Low_Byte(words[WORD_MWAF1]));
        break;
    case WORD_MALF1:
    case WORD_MALF2:
    case WORD_MALF3:
    case WORD_MWAF1:
    case WORD_MCUIO1: Add_Flag_Names_To_Units_String(line, raw, 8 * (i - WORD_MALF1 + 1)); break;
    case WORD_MCUIO2:
        Add_Flag_Names_To_Units_String(line, raw, 48);
        if (gauges) {
            Notice(NOTICE_MCUIO2_BIT6, (raw & 0x40) != 0);
            Lamp(LAMP_MCUIO2_BIT7, (raw & 0x80) != 0, ORANGE);
        }
        break;
    case WORD_VOLTS: {
        Append_Volts_Text(line, x);
        Pressure_Estimate = Estimated_Pressure(words[WORD_RPM]);
        if (!gauges) break;
        const double volts = x / 10.0;
        Gauge(GAUGE_VOLTS, volts);
        Lamp(LAMP_BATTERY, volts < 10.0 || volts > 17.0, RED);
        Gauge(GAUGE_PRESSURE, Display_Units == UNITS_IMPERIAL ? Pressure_Estimate : Pressure_Estimate * BAR_PER_PSI);
        Lamp(LAMP_PRESSURE, Pressure_Estimate < 25.0 || Pressure_Estimate > 70.0, RED);
        break;
    }
    case WORD_BLM: Append_Block_Learn_Text(line, x); break;
    case WORD_O2_DELTA: {
        Append_Delta_Text(line, Wrapped_Delta(static_cast<int>(raw), static_cast<int>(Previous_Word_19)));
        Previous_Word_19 = raw;
        break;
    }
    case WORD_INJ_LSB:
        Byte_Pair_Holder |= Low_Byte(raw);
        Append_Format(line, "   %8.3lf ms", Byte_Pair_Holder / 1000.0);
        break;
    default: break; // positions beyond the Test stream have no text
    }
}

void Frame_Display::Rally_Position(int i, uint16_t raw, std::string& line, int* marker) const {
    *marker = RALLY_LINE;
    switch (i) {
    case WORD_RALLY_FUEL: {
        const int byte = Low_Byte(raw);
        Append_Delta_Text(line, Wrapped_Delta(byte, Previous_Rally_Fuel_Byte));
        Previous_Rally_Fuel_Byte = byte;
        break;
    }
    case RALLY_FIXED_VALUE_POSITION:
        line += "  Fixed Value (Constant)";
        // The last Rally word: a sync byte in the next slot is a bad sync, told on the next line.
        if (words[RALLY_FIXED_VALUE_POSITION + 1] == 0x0FF) *marker |= RALLY_BAD_SYNC;
        break;
    default: break;
    }
    if (raw & 0x100) line += SYNC_BIT_NOTE;
    switch (i) {
    case WORD_RALLY_MW2: Add_Flag_Names_To_Units_String(line, raw, 85); break;
    case WORD_RALLY_STATUS: Add_Flag_Names_To_Units_String(line, raw, 93); break;
    case RALLY_FLAGS_POSITION: Add_Flag_Names_To_Units_String(line, raw, 101); break;
    default: break;
    }
}

void Frame_Display::End_Of_Frame(int word_count) const {
    Update_Flag_Panels(1);
    Update_Trip_Computer(words, word_count, Engine_RPM);
    const bool teaches = Frame_Teaches_Blocks(words, word_count, test_words);
    if (teaches && Feature_Air_Fuel_Blocks == 1 && Blocks_Update_Enabled == 1 &&
        (Blocks_Closed_Loop_Only == 0 || (words[WORD_MWAF1] & 0x80) != 0) &&
        (Blocks_Word0_Bit7_Clear_Only == 0 || (words[WORD_MW2] & 0x80) == 0))
        Update_Air_Fuel_Mixture_Block(1, Low_Byte(words[WORD_RPM]), Low_Byte(words[WORD_MAP]), Low_Byte(words[WORD_BLM]),
                                      Low_Byte(words[WORD_INT]), Low_Byte(words[WORD_O2_DELTA]));
    if (teaches && Feature_Knocks == 1) {
        // The spark advance word: position 19 in a 20-word stream, which has no word 20.
        const int advance = test_words == ECM_TEST_WORDS_SHORT ? WORD_O2_DELTA : WORD_ADVANCE;
        Update_Knock_Counts(Low_Byte(words[WORD_RPM]), Low_Byte(words[advance]));
    }
    if (Graph_Panel_Handle != 0 && Feature_Graph == 1) Graph_Plot(GRAPH_PLOT_FRAME, 0, 0, nullptr, nullptr);
    if (Performance_Curves_Panel_Handle != 0 && Feature_Performance_Curves == 1) Performance_Curves_Plot_RPM(Engine_RPM);
}

} // namespace

void Clear_Rally_Carry_Flag() { Rally_Carry = 0; }

void Display_Frame(const uint16_t* words, int word_count, int frame_number) {
    if (words == nullptr) return;
    std::memcpy(Displayed_Frame_Words, words, sizeof Displayed_Frame_Words);
    const uint16_t* w = Displayed_Frame_Words;
    int count = std::clamp(word_count, 0, ALDL_FRAME_WORDS);

    const ECM_Data_Table* test = Test_Data_Table.load();
    const ECM_Data_Table* rally = Rally_Data_Table.load();
    const int n = test ? std::min<int>(test->word_count, ALDL_FRAME_WORDS) : 0;

    // Test or Rally: a frame that ended early is a Rally frame, and so is every full-length
    // frame after one in the same run (5 words, or 11 when word 5 has its start bit).
    bool rally_frame = count < n;
    if (count == n && Rally_Carry) {
        rally_frame = true;
        count = (w[5] & 0x100) ? 11 : 5;
    }
    Rally_Carry = rally_frame ? 1 : 0;
    Displayed_Frame_Word_Count = count;

    const Frame_Display frame{w, n, frame_number, Main_Panel_Handle.load(), Feature_Gauges == 1};
    const bool data_box = Feature_Data_Box == 1;
    std::string line;
    line.reserve(256);
    for (int i = 0; i < count; ++i) {
        const uint16_t raw = w[i];
        int marker = 0;
        line.clear();
        Append_Format(line, "%52s 0x%03lX %03li", Word_Name(rally_frame ? rally : test, i),
                      static_cast<unsigned long>(raw), static_cast<long>(raw));
        if (rally_frame)
            frame.Rally_Position(i, raw, line, &marker);
        else
            frame.Test_Position(i, raw, line);
        if (data_box && i < DATA_BOX_WORD_LINES) ReplaceTextBoxLine(frame.panel, MAIN_DATA_BOX, i, line.c_str());
        if (marker != 0 && data_box && i + 1 < DATA_BOX_WORD_LINES)
            ReplaceTextBoxLine(frame.panel, MAIN_DATA_BOX, i + 1, (marker & RALLY_BAD_SYNC) ? BAD_SYNC_LINE : "");
        if (!rally_frame && i == n - 1) frame.End_Of_Frame(count);
    }
}
