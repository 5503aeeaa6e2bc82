// The per-frame display on the real main panel with the shipped ECM modules: data box lines of
// known frames (worked out by hand from the modules' names, equations and flags), the Rally
// choice, gauges, lamps and notices, and the per-frame work after a full Test frame.
#include "app/frame_display.h"

#include "app/air_fuel_block_file.h"
#include "app/air_fuel_blocks.h"
#include "app/panel_ids.h"
#include "app/setup_configuration.h"
#include "app/zanth_aldl_monitor.h"
#include "app/trip_computer.h"
#include "../link/test_readout_texts_fixture.h"

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Frame = std::array<uint16_t, ALDL_FRAME_WORDS>;

// Copies the listed words to the front of a zero-filled frame. Every position past the list stays
// 0, so RALLY's six words leave positions 6 to 24 at zero.
Frame Make(std::initializer_list<uint16_t> words) {
    Frame f{};
    std::copy(words.begin(), words.end(), f.begin());
    return f;
}

// A warm idle, and a busy frame with start bits, flags and values outside the usual ranges.
const Frame IDLE = Make({36, 18, 52, 30, 90, 0, 80, 32, 26, 128, 102, 0, 0, 0, 130, 0, 0, 141, 128, 10, 57, 0, 150, 0, 131});
// Words above 0xFF carry the ninth, start bit, and the data box prints them whole. For example,
// word 0 shows as "0x1A5 421", and its flag columns come from the low byte 0xA5 = bits 7, 5, 2 and
// 0: OLDAF, ALDLPOS, REFPLS and VSSPLS.
const Frame BUSY = Make({0x1A5, 0x0FF, 0x100, 255, 33, 62,  200,  138,  230, 101, 0x1C8, 0x81, 0x42,
                         0x24,  0x18,  0x3C,  0xC4, 125, 150, 5, 100, 200, 226, 0x03, 0xE8});
// Position 5 holds 0x0FF. That is the word that puts the Bad Sync note on the line after the Rally
// table's five named lines.
const Frame RALLY = Make({0x004, 0x080, 0x002, 0x000, 0x06A, 0x0FF});

// Each value comes from a rule the numbers show. The RPM word 32 × 25 = 800. The O2 counter 10
// after a last value of 250 gives (10 − 250 + 256) = +16. Spark 57 shows −5.7, and Act −15.7 is
// that less the 10.0 set point. Base pulse width is (MSB × 256 + LSB) / 1000 ms, so 0 and 131 give
// 0.131. Throttle 26 with 0 % at 43 and 100 % at 222 counts gives (26 − 43) / 179 = −9.5 % LOW.
const std::vector<std::string> IDLE_IMPERIAL_LINES = {
    "                                   Mode Word 2 (MW2) 0x024 036  Flags                 ALDLPOS                 REFPLS                 ",
    "                               PROM ID MSB (PROMIDA) 0x012 018      ~",
    "                               PROM ID LSB (PROMIDB) 0x034 052 0x1234  4660",
    "            Idle Air Control Motor Position (ISSPMP) 0x01E 030     11.8 %                   (Closed <- 50.0 % -> Open)",
    "           Coolant Temperature A/D Counts (COOLDEGA) 0x05A 090     93.5 \xB0" "F  ~=   1822.7 Ohms",
    "                         Vehicle Speed MPH (FILTMPH) 0x000 000      0 MPH",
    "            Manifold Absolute Pressure Volts (ADMAP) 0x050 080     11.768 inHg Abs  1.6 V  (Vacuum <- ~29.921 -> Boost) -18.153 inHg Rel",
    "                           Engine Speed RPM (NTRPMX) 0x020 032    800 RPM",
    "                 Throttle Position Percent (ADTHROT) 0x01A 026     -9.5 % LOW   0.517 V       (Idle <- 50.0 % -> WOT)",
    "                        Closed Loop Integrator (INT) 0x080 128     +0 [INT] Short Term (- Decreasing <- 0 -> + Increasing)",
    "                                   O2 Sensor (ADO2A) 0x066 102    -26 [O2]      0.400 V      (- Lean <- 0 -> + Rich) AFR 14.718:1 L 1.001",
    "                  Malfunction Flag Word 1 (MALFFLG1) 0x000 000  Flags                                                                ",
    "                  Malfunction Flag Word 2 (MALFFLG2) 0x000 000  Flags                                                                ",
    "                  Malfunction Flag Word 3 (MALFFLG3) 0x000 000  Flags                                                                ",
    "                          Air/Fuel Mode Word (MWAF1) 0x082 130  Flags CLOOP                                           BLMENA         ",
    "               Controller I/O Status Word 1 (MCU1IO) 0x000 000  Flags                                                                ",
    "               Controller I/O Status Word 2 (MCU2IO) 0x000 000  Flags                                                                ",
    "                             Battery Voltage (ADBAT) 0x08D 141     14.1 V",
    "                        Block Learn Multiplier (BLM) 0x080 128     +0 [BLM] Long Term      (- Narrow <- 0 -> + Wide)",
    "               O2 Rich/Lean Cross Counter (ALDLCNTR) 0x00A 010    +16 Delta from Previous Value",
    "                       Spark Advance Degrees (SAREF) 0x039 057     -5.7 \xB0" "   Act -15.7 \xB0" "   (- Before <- 10.0 \xB0" "BTDC Distributor Set Point)",
    "                      EGR Duty Cycle Percent (EGRDC) 0x000 000      0.0 %                   (Closed <- 50.0 % -> Open)",
    "           Manifold Air Temperature A/D Counts (MAT) 0x096 150     61.4 \xB0" "F  ~=   5544.9 Ohms",
    "                 Injector Base Pulse Width MSB (BPW) 0x000 000      ~",
    "                  Injector Base Pulse Width ms (BPW) 0x083 131      0.131 ms",
};

// Metric, TPS counts 43 to 200, the automatic gearbox (bit 2 of the last flag word keeps its name).
const std::vector<std::string> BUSY_METRIC_LINES = {
    "                                   Mode Word 2 (MW2) 0x1A5 421  Flags OLDAF           ALDLPOS                 REFPLS          VSSPLS ",
    "                               PROM ID MSB (PROMIDA) 0x0FF 255      ~",
    "                               PROM ID LSB (PROMIDB) 0x100 256 0xFF00 65280",
    "            Idle Air Control Motor Position (ISSPMP) 0x0FF 255    100.0 %                   (Closed <- 50.0 % -> Open)",
    "           Coolant Temperature A/D Counts (COOLDEGA) 0x021 033    121.1 \xB0" "C  ~=    123.4 Ohms",
    "                         Vehicle Speed MPH (FILTMPH) 0x03E 062     99 km/h",
    "            Manifold Absolute Pressure Volts (ADMAP) 0x0C8 200    630.9 mmHg Abs          (Vacuum <- ~760.0 -> Boost) -129.1 mmHg Rel",
    "                           Engine Speed RPM (NTRPMX) 0x08A 138   3450 RPM",
    "                 Throttle Position Percent (ADTHROT) 0x0E6 230    119.1 % HIGH  4.517 V       (Idle <- 50.0 % -> WOT)",
    "                        Closed Loop Integrator (INT) 0x065 101    -27 [INT] Short Term (- Decreasing <- 0 -> + Increasing)",
    "                                   O2 Sensor (ADO2A) 0x1C8 456   +328 [O2]      0.784 V      (- Lean <- 0 -> + Rich) AFR 14.503:1 L 0.986",
    "                  Malfunction Flag Word 1 (MALFFLG1) 0x081 129  Flags NOREF12                                                 VSS24  ",
    "                  Malfunction Flag Word 2 (MALFFLG2) 0x042 066  Flags         UNUSED                                  CYLSL41        ",
    "                  Malfunction Flag Word 3 (MALFFLG3) 0x024 036  Flags                 O2RCH45                 OVRV53                 ",
    "                          Air/Fuel Mode Word (MWAF1) 0x018 024  Flags                         ASYNC   PSTEP                          ",
    "               Controller I/O Status Word 1 (MCU1IO) 0x03C 060  Flags                 IO1B5   IO1B4   IO1B3   IO1B2                  ",
    "               Controller I/O Status Word 2 (MCU2IO) 0x0C4 196  Flags IO2B7   IO2B6                           TCC                    ",
    "                             Battery Voltage (ADBAT) 0x07D 125     12.5 V",
    "                        Block Learn Multiplier (BLM) 0x096 150    +22 [BLM] Long Term      (- Narrow <- 0 -> + Wide)",
    "               O2 Rich/Lean Cross Counter (ALDLCNTR) 0x005 005    +11 Delta from Previous Value",
    "                       Spark Advance Degrees (SAREF) 0x064 100    -10.0 \xB0" "   Act -20.0 \xB0" "   (- Before <- 10.0 \xB0" "BTDC Distributor Set Point)",
    "                      EGR Duty Cycle Percent (EGRDC) 0x0C8 200     78.4 %                   (Closed <- 50.0 % -> Open)",
    "           Manifold Air Temperature A/D Counts (MAT) 0x0E2 226    -32.3 \xB0" "C  ~=  85719.4 Ohms",
    "                 Injector Base Pulse Width MSB (BPW) 0x003 003      ~",
    "                  Injector Base Pulse Width ms (BPW) 0x0E8 232      1.000 ms",
};

// The fuel counter's +8 is 2 − 250 + 256. Prime leaves the fuel byte last at 250. The calibration
// word gets no scaled value, only the fixed-value note.
const std::vector<std::string> RALLY_LINES = {
    "                                   Mode Word 2 (MW2) 0x004 004  Flags                                         REFPLS                 ",
    "                                Status Word (STATUS) 0x080 128  Flags CLOOP                                                          ",
    "                        Fuel Delivery Counter (FUEL) 0x002 002     +8 Delta from Previous Value",
    "                           Malfunction Flags (FLAGS) 0x000 000  Flags                                                                ",
    "                                Calibration ID (CAL) 0x06A 106  Fixed Value (Constant)",
};
// The note starts 44 columns in, on the line after the last Rally word, when position 5 of a Rally
// frame holds 0x0FF.
const std::string BAD_SYNC = std::string(44, ' ') + "Bad Sync (Corrected)";
// The name column is 52 characters wide and names are right-aligned in it. A word with no table
// entry therefore starts with 52 blanks before its " 0x..." hex field.
const std::string NO_NAME(52, ' ');

// Main panel controls.
constexpr int SPEED = 29, PRESSURE = 38, VOLTS = 39, COOLANT = 41, RPM = 42, TPS = 79, MAP = 113, SPARK = 114,
              IAT = 116, LAMP_BIT7 = 43, LAMP_PRESSURE = 56, LAMP_BATTERY = 57, LAMP_HOT = 58, NOTICE_HOT = 81,
              NOTICE_BIT6 = 88;
// Lamps are read back through their control value, which is their colour as a 0xRRGGBB integer.
constexpr int RED = 0xFF0000, ORANGE = 0xFF7800, BLACK = 0;
// A distance the trip computer never writes. Frame_End_Ran compares against it to tell whether the
// end-of-frame steps ran.
constexpr double NOT_RUN = -1.0;

// Each test starts on the 25-word V6 module with the Rally carry flag cleared. Otherwise a Rally
// frame from an earlier test would keep later full frames on the Rally table.
class Frame_Display_Test : public ECM_Module_Fixture {
protected:
    void SetUp() override {
        ECM_Module_Fixture::SetUp();
        Load_Model(MODEL_V6_25_WORDS);
        Clear_Rally_Carry_Flag();
        Frame_Distance = NOT_RUN;
    }
    // The carry flag is global, so it is cleared on the way out as well as on the way in.
    void TearDown() override {
        Clear_Rally_Carry_Flag();
        ECM_Module_Fixture::TearDown();
    }

    // Each call passes a new, increasing frame number, starting at 1 in every test, so no two
    // calls present the same frame.
    void Show(const Frame& frame, int count) { Display_Frame(frame.data(), count, ++frame_number_); }
    // Word 19 and the Rally fuel byte were last 250 (their deltas count from there).
    void Prime() {
        Frame f = IDLE;
        f[WORD_O2_DELTA] = 250;
        // A whole 25-word frame sets the last O2 counter value that later Test frames take their
        // delta from.
        Show(f, ECM_TEST_WORDS);
        Frame r = RALLY;
        r[WORD_RALLY_FUEL] = 250;
        // A Rally-length frame sets the last fuel byte. It also sets the Rally carry flag, which
        // the next line undoes.
        Show(r, ECM_RALLY_WORDS);
        // Without clearing here, the test's own full frame would be shown on the Rally table.
        // Resetting the distance means only the test's frame counts toward Frame_End_Ran.
        Clear_Rally_Carry_Flag();
        Frame_Distance = NOT_RUN;
    }
    // The end-of-frame steps ran (the trip computer wrote the frame's distance).
    static bool Frame_End_Ran() { return Frame_Distance != NOT_RUN; }

    static std::string Line(int i) {
        std::string s;
        // A failed read fails the test but still returns the empty string, so the comparison that
        // follows reports the line as blank.
        EXPECT_EQ(GetTextBoxLine(Main_Panel_Handle, MAIN_DATA_BOX, i, &s), 0);
        return s;
    }
    static void Set_Line(int i, const char* text) { ReplaceTextBoxLine(Main_Panel_Handle, MAIN_DATA_BOX, i, text); }
    // Gauge values are read as doubles. A control that cannot be read leaves 0.
    static double Value(int control) {
        double v = 0;
        GetControlValue(Main_Panel_Handle, control, &v);
        return v;
    }
    // Same read as Value, but as an integer, because a lamp's value is its colour.
    static int Colour(int control) {
        int v = 0;
        GetControlValue(Main_Panel_Handle, control, &v);
        return v;
    }
    static bool Visible(int control) {
        int v = 0;
        // Notices are shown or hidden rather than coloured, so their state is the visible
        // attribute.
        GetControlAttribute(Main_Panel_Handle, control, ATTR_VISIBLE, &v);
        return v != 0;
    }
    // The Test frame IDLE with one word changed, shown whole.
    void Show_Idle_With(int position, uint16_t value) {
        Frame f = IDLE;
        f[position] = value;
        Show(f, ECM_TEST_WORDS);
    }

    // Counts up across one test only, since the fixture is rebuilt for each test.
    int frame_number_ = 0;
};

TEST_F(Frame_Display_Test, DataBoxLinesOfWholeTestFrames) {
    const struct {
        const char* name;
        int model, units, transmission;
        double tps_100;
        const Frame* frame;
        const std::vector<std::string>* lines;
    } cases[] = {
        {"V6 imperial", MODEL_V6_25_WORDS, UNITS_IMPERIAL, 1, 222.0, &IDLE, &IDLE_IMPERIAL_LINES},
        {"V6 metric", MODEL_V6_25_WORDS, UNITS_METRIC, 4, 200.0, &BUSY, &BUSY_METRIC_LINES},
    };
    // Each case reloads its model and sets units, gearbox and the 100 % throttle count before
    // priming. The O2 delta of both cases is then counted from the same 250.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load_Model(c.model);
        Display_Units = c.units;
        Transmission = c.transmission;
        // The metric case uses 200 counts as 100 %. Its throttle word 230 is then (230 − 43) / 157
        // = 119.1 % HIGH.
        TPS_100_Position_Counts = c.tps_100;
        Prime();
        Show(*c.frame, ECM_TEST_WORDS);
        // Checks every Test position against the hand-worked table. A mismatch names the line.
        for (int i = 0; i < ECM_TEST_WORDS; ++i) EXPECT_EQ(Line(i), (*c.lines)[static_cast<size_t>(i)]) << "line " << i;
        EXPECT_TRUE(Frame_End_Ran());
    }
    // What the graph read-outs take from the last Test frame.
    EXPECT_EQ(Latest_PROMID_MSB, 0xFF);
    EXPECT_EQ(Latest_PROMID_LSB, 0x00);
    EXPECT_EQ(Engine_RPM, 138 * 25.0);
}

TEST_F(Frame_Display_Test, TwentyWordTableShowsTheAdvanceAtNineteenAndEndsThere) {
    // The 20-word module puts the advance at position 19, where the 25-word module has the O2
    // counter.
    Load_Model(MODEL_L4_20_WORDS);
    Frame f = IDLE;
    f[WORD_O2_DELTA] = 10;
    f[WORD_ADVANCE] = 99; // not part of this stream
    Show(f, ECM_TEST_WORDS_SHORT);
    EXPECT_EQ(Line(17), IDLE_IMPERIAL_LINES[17]);
    // Word 19 is 10, so the advance is −1.0° and Act −11.0° with the 10.0° set point.
    EXPECT_EQ(Line(19), "                       Spark Advance Degrees (SAREF) 0x00A 010     -1.0 \xB0"
                        "   Act -11.0 \xB0" "   (- Before <- 10.0 \xB0" "BTDC Distributor Set Point)");
    // The spark gauge shows the actual figure, not the raw advance.
    EXPECT_EQ(Value(SPARK), -11.0);
    // Position 20 gets no line, because the short stream ends before it.
    EXPECT_EQ(Line(20), "");
    EXPECT_TRUE(Frame_End_Ran());
}

TEST_F(Frame_Display_Test, RallyFrameWithAndWithoutBadSync) {
    Prime();
    // A Rally-length frame needs no Prime to be shown on the Rally table, but Prime sets the fuel
    // byte's last value to 250.
    Show(RALLY, ECM_RALLY_WORDS); // word 5 holds 0x0FF
    for (int i = 0; i < ECM_RALLY_WORDS; ++i) EXPECT_EQ(Line(i), RALLY_LINES[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(Line(5), BAD_SYNC);

    Frame r = RALLY;
    // Clearing position 5 drops the Bad Sync note, so that line is blank again.
    r[5] = 0x000;
    // The low byte is still 2, the same as the last fuel byte, so the delta is +0. The start bit
    // only adds the sync note after the delta text.
    r[WORD_RALLY_FUEL] = 0x102; // start bit: the sync note; the fuel byte is the same
    Show(r, ECM_RALLY_WORDS);
    EXPECT_EQ(Line(2), "                        Fuel Delivery Counter (FUEL) 0x102 258     +0 Delta from Previous Value"
                       "  Sync Bit Set with partial Sync Data Bits");
    EXPECT_EQ(Line(5), "");
    // Neither Rally frame runs the end-of-frame steps, so the trip computer never wrote a
    // distance.
    EXPECT_FALSE(Frame_End_Ran());
}

// A Normal-mode frame as captured from a car without trouble codes: the calibration byte
// (0x6A in every captured frame) is a fixed value, and only the malfunction flags at position
// 3 name codes, however the two bytes are set.
TEST_F(Frame_Display_Test, NormalModeDataBoxOfACapturedFrame) {
    Prime(); // the fuel counter was last 250
    // The fuel byte 0x0B = 11 after 250 gives 11 − 250 + 256 = +17.
    Show(Make({0x04, 0x00, 0x0B, 0x00, 0x6A}), ECM_RALLY_WORDS);
    // Position 5 is zero here, so its line stays blank instead of showing the Bad Sync note.
    const std::vector<std::string> captured = {
        "                                   Mode Word 2 (MW2) 0x004 004  Flags                                         REFPLS                 ",
        "                                Status Word (STATUS) 0x000 000  Flags                                                                ",
        "                        Fuel Delivery Counter (FUEL) 0x00B 011    +17 Delta from Previous Value",
        "                           Malfunction Flags (FLAGS) 0x000 000  Flags                                                                ",
        "                                Calibration ID (CAL) 0x06A 106  Fixed Value (Constant)",
        "",
    };
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Line(i), captured[static_cast<size_t>(i)]) << "line " << i;

    // The flag columns are 8 characters each, with bit 7 first. 0x081 names bits 7 and 0. 0x16A
    // has its start bit and low byte 0x6A, so the sync note comes before the flags of bits 6, 5, 3
    // and 1. A start bit on the calibration word puts the note after the fixed-value text instead.
    const struct {
        uint16_t flags, cal;
        const char* line3;
        const char* line4;
    } cases[] = {
        {0x081, 0x06A, "0x081 129  Flags NOREF12                                                 VSS24  ",
         "0x06A 106  Fixed Value (Constant)"},
        {0x000, 0x1FF, "0x000 000  Flags                                                                ",
         "0x1FF 511  Fixed Value (Constant)  Sync Bit Set with partial Sync Data Bits"},
        {0x16A, 0x000, "0x16A 362  Sync Bit Set with partial Sync Data Bits  Flags         O2OPN13 CTSHI14         "
                       "TPSHI21         MATLO23        ",
         "0x000 000  Fixed Value (Constant)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        Show(Make({0x04, 0x00, 0x0B, c.flags, c.cal}), ECM_RALLY_WORDS);
        EXPECT_EQ(Line(3), "                           Malfunction Flags (FLAGS) " + std::string(c.line3));
        EXPECT_EQ(Line(4), "                                Calibration ID (CAL) " + std::string(c.line4));
    }
}

TEST_F(Frame_Display_Test, AfterARallyFrameFullFramesStayRallyUntilTheRunStops) {
    // Nothing clears the carry flag after this Rally frame, so the following full frames stay on
    // the Rally table.
    Show(RALLY, ECM_RALLY_WORDS);
    Frame f = IDLE;
    f[5] = 0x100 | 7; // start bit in word 5: eleven Rally positions
    f[9] = 0x180;
    // Marks a line past the eleven positions so the test can see that the display clears it.
    Set_Line(11, "old");
    Show(f, ECM_TEST_WORDS);
    // IDLE's word 1 is 18 = 0x12. On the Rally table that is the status word, with bit 4 ASYNC and
    // bit 1 BLMENA.
    EXPECT_EQ(Line(1), "                                Status Word (STATUS) 0x012 018  Flags                         ASYNC   "
                       "                BLMENA         ");
    // Positions 5 to 10 are past the Rally table's five names, so they have blank names and no
    // scaled value. A start bit still adds the sync note.
    EXPECT_EQ(Line(5), NO_NAME + " 0x107 263  Sync Bit Set with partial Sync Data Bits");
    EXPECT_EQ(Line(9), NO_NAME + " 0x180 384  Sync Bit Set with partial Sync Data Bits");
    EXPECT_EQ(Line(10), NO_NAME + " 0x066 102");
    EXPECT_EQ(Line(11), "");
    EXPECT_FALSE(Frame_End_Ran());

    // This line was written by the previous frame. The next frame must clear it, because that
    // frame has only five positions.
    Set_Line(5, "old");
    Show(IDLE, ECM_TEST_WORDS); // no start bit in word 5: five positions
    // Only the name column is compared. The Rally table's calibration entry now names IDLE's word
    // 4.
    EXPECT_EQ(Line(4).substr(0, 52), "                                Calibration ID (CAL)");
    EXPECT_EQ(Line(5), "");
    EXPECT_FALSE(Frame_End_Ran());

    Clear_Rally_Carry_Flag(); // a Stopped pass
    // With the carry flag cleared, the same frame is read as a Test frame again, and its
    // end-of-frame steps run.
    Show(IDLE, ECM_TEST_WORDS);
    EXPECT_EQ(Line(1), IDLE_IMPERIAL_LINES[1]);
    EXPECT_TRUE(Frame_End_Ran());
}

TEST_F(Frame_Display_Test, AnEarlyEndedTestFrameHasNamesOnlyWhereTheRallyTableHasThem) {
    // This line is the first one past the 12 words shown. It must be cleared.
    Set_Line(12, "old");
    // Twelve words are fewer than a whole Test frame. The Rally table names positions 0 to 4, and
    // nothing names positions 5 to 11.
    Show(IDLE, 12);
    EXPECT_EQ(Line(4).substr(0, 52), "                                Calibration ID (CAL)");
    for (int i = 5; i < 12; ++i) EXPECT_EQ(Line(i).substr(0, 53), NO_NAME + " ") << i;
    EXPECT_EQ(Line(12), "");
    EXPECT_FALSE(Frame_End_Ran());
}

TEST_F(Frame_Display_Test, CoolantHotLampAtTwoHundredFiftyFahrenheitInEitherUnits) {
    const struct {
        int units;
        uint16_t raw;
        double shown;
        bool hot;
    } cases[] = {
        {UNITS_IMPERIAL, 32, 256.93, true}, {UNITS_IMPERIAL, 33, 249.92, false},
        {UNITS_METRIC, 32, 124.96, true},   {UNITS_METRIC, 33, 121.07, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.units << " " << c.raw);
        Display_Units = c.units;
        Show_Idle_With(WORD_CTS, c.raw);
        EXPECT_NEAR(Value(COOLANT), c.shown, 0.01);
        EXPECT_EQ(Colour(LAMP_HOT), c.hot ? RED : BLACK);
        EXPECT_EQ(Visible(NOTICE_HOT), c.hot);
    }
}

TEST_F(Frame_Display_Test, BatteryLampOutsideTenToSeventeenVolts) {
    const struct {
        uint16_t raw;
        double volts;
        int lamp;
    } cases[] = {{100, 10.0, BLACK}, {99, 9.9, RED}, {170, 17.0, BLACK}, {171, 17.1, RED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        Show_Idle_With(WORD_VOLTS, c.raw);
        EXPECT_DOUBLE_EQ(Value(VOLTS), c.volts);
        EXPECT_EQ(Colour(LAMP_BATTERY), c.lamp);
    }
}

TEST_F(Frame_Display_Test, PressureEstimateStepsWithTheEngineSpeed) {
    RPM_Resolution = 12.5; // the estimate counts 25 RPM per count whatever the resolution
    const struct {
        uint16_t rpm_word;
        double psi;
        int lamp;
    } cases[] = {{3, 0, RED}, {4, 15, RED}, {10, 15, RED}, {23, 15, RED}, {24, 27, BLACK}, {200, 50, BLACK},
                 {220, 50, BLACK}, {230, 67, BLACK}, {240, 67, BLACK}, {250, 80, RED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rpm_word);
        Show_Idle_With(WORD_RPM, c.rpm_word);
        EXPECT_EQ(Pressure_Estimate, c.psi);
        EXPECT_EQ(Value(PRESSURE), c.psi);
        EXPECT_EQ(Colour(LAMP_PRESSURE), c.lamp);
    }
    Display_Units = UNITS_METRIC;
    Show_Idle_With(WORD_RPM, 200);
    // In metric the gauge shows bar: 50 psi × 0.0689475729 = 3.447.
    EXPECT_DOUBLE_EQ(Value(PRESSURE), 50 * 0.0689475729); // bar
}

TEST_F(Frame_Display_Test, ThrottleLabelsAtAndBeyondTheCalibratedCounts) {
    const struct {
        double tps_0, tps_100;
        uint16_t raw;
        double percent;
        const char* label;
    } cases[] = {
        {43, 222, 43, 0.0, "IDLE"},   {43, 222, 222, 100.0, "WOT "}, {43, 222, 42, -100.0 / 179, "LOW "},
        {43, 222, 223, 100.0 + 100.0 / 179, "HIGH"},
        // Equal counts (a setup that was never calibrated): no division by zero.
        {43, 43, 43, 0.0, "IDLE"},    {43, 43, 50, 100.0, "WOT "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tps_0 << "-" << c.tps_100 << " raw " << c.raw);
        TPS_0_Position_Counts = c.tps_0;
        TPS_100_Position_Counts = c.tps_100;
        Show_Idle_With(WORD_TPS, c.raw);
        EXPECT_DOUBLE_EQ(Value(TPS), c.percent);
        // The four-character label sits at columns 74 to 77 of the throttle line.
        EXPECT_EQ(Line(WORD_TPS).substr(74, 4), c.label) << Line(WORD_TPS);
    }
}

TEST_F(Frame_Display_Test, GaugesFollowTheirWords) {
    Display_Units = UNITS_METRIC;
    Show(BUSY, ECM_TEST_WORDS);
    // The speed gauge keeps the fraction (62 × 1.609344 = 99.78), while the data box shows 99
    // km/h.
    EXPECT_DOUBLE_EQ(Value(SPEED), 62 * 1.609344);
    // The RPM gauge reads thousands: 138 × 25 = 3450 shows 3.45.
    EXPECT_DOUBLE_EQ(Value(RPM), 3.45);
    // The gauge shows the actual advance: raw 100 gives −10.0°, less the 10.0° set point, so
    // −20.0.
    EXPECT_DOUBLE_EQ(Value(SPARK), -20.0);
    EXPECT_NEAR(Value(MAP), -129.1, 0.05);
    EXPECT_NEAR(Value(IAT), -32.3, 0.05);
    // Word 16: bit 6 shows the notice, bit 7 lights the lamp orange.
    EXPECT_TRUE(Visible(NOTICE_BIT6));
    EXPECT_EQ(Colour(LAMP_BIT7), ORANGE);
    // 0x40 and 0x80 set each bit alone, showing that each control follows only its own bit.
    Show_Idle_With(WORD_MCUIO2, 0x40);
    EXPECT_TRUE(Visible(NOTICE_BIT6));
    EXPECT_EQ(Colour(LAMP_BIT7), BLACK);
    Show_Idle_With(WORD_MCUIO2, 0x80);
    EXPECT_FALSE(Visible(NOTICE_BIT6));
    EXPECT_EQ(Colour(LAMP_BIT7), ORANGE);
}

// The lamp that bit 7 of word 16 lights is labelled with what that bit is in every module the
// program ships (a "Shift" label promised the shift-up flag, which is bit 2).
TEST_F(Frame_Display_Test, TheWord16Bit7LampIsLabelledWithThatFlagInEveryModule) {
    std::string label;
    // The label is read from the panel itself, so a relabelled lamp is checked as it stands.
    ASSERT_EQ(GetControlAttribute(Main_Panel_Handle, LAMP_BIT7, ATTR_LABEL_TEXT, &label), 0);
    for (int model = 0; model < ECM_MODEL_COUNT; ++model) {
        Load_Model(model);
        const ECM_Data_Entry& word = ECM_Data_Table_Entries(Test_Data_Table.load())[WORD_MCUIO2];
        // Takes the entry that is seven past the word's first flag entry, which this test treats
        // as bit 7.
        const ECM_Flag_Entry& bit_7 = Test_Flag_Table.load()[word.first_flag + 7];
        EXPECT_TRUE(std::string(bit_7.led_label).find(label) != std::string::npos)
            << "model " << model << ": the lamp \"" << label << "\" shows " << bit_7.led_label;
        // Each model is unloaded before the next one is loaded.
        Unload_ECM_DLL();
    }
}

TEST_F(Frame_Display_Test, FeatureSwitchesLeaveTheirPartAlone) {
    // With gauges off, a value set by hand must survive the frame, while the data box is still
    // written.
    Feature_Gauges = 0;
    SetControlValue(Main_Panel_Handle, RPM, 6.5);
    Show(IDLE, ECM_TEST_WORDS);
    EXPECT_EQ(Value(RPM), 6.5);
    EXPECT_EQ(Line(7), IDLE_IMPERIAL_LINES[7]);
    EXPECT_TRUE(Frame_End_Ran());

    Feature_Gauges = 1;
    Feature_Data_Box = 0;
    // Resets the sentinel so the second frame's end-of-frame steps are seen on their own.
    Frame_Distance = NOT_RUN;
    Show(BUSY, ECM_TEST_WORDS);
    EXPECT_EQ(Line(7), IDLE_IMPERIAL_LINES[7]);
    EXPECT_EQ(Value(RPM), 3.45);
    EXPECT_TRUE(Frame_End_Ran());
}

TEST_F(Frame_Display_Test, WithoutTablesFramesAreShownWithoutNames) {
    ASSERT_EQ(Unload_ECM_DLL(), 0);
    // Counts of zero, below zero and far past the frame length must be shown without the module's
    // tables.
    for (int count : {ECM_TEST_WORDS, ECM_RALLY_WORDS, 0, ALDL_FRAME_WORDS, -3, 1000}) {
        SCOPED_TRACE(count);
        Show(BUSY, count);
    }
    // The lines come from the last count shown, 1000. RPM still scales as 138 × 25, but the
    // coolant reads 0.0 with no table to convert it.
    EXPECT_EQ(Line(7), NO_NAME + " 0x08A 138   3450 RPM");
    EXPECT_EQ(Line(4), NO_NAME + " 0x021 033      0.0 \xB0" "F  ~=      0.0 Ohms");
    EXPECT_FALSE(Frame_End_Ran());
    EXPECT_EQ(Line(25), "") << "the elapsed-time line is the link thread's";
}

// The blocks and the knock counts learn from a whole Test frame only. A frame played from a log
// that lost characters runs into the next frame's sync: the link thread still makes 25 words of
// it, those after the loss shifted, and the sync's ones give a later word its start bit. Shown
// as it is, it teaches neither; the same frame whole does. (A frame cut short by a sync is a
// Rally frame on the display and never reaches them.)
TEST_F(Frame_Display_Test, OnlyAWholeFrameTeachesTheBlocksAndTheKnockCounts) {
    // The RPM word 70 and the MAP word 60 choose the block. The BLM word 131 is what a learning
    // frame writes into it.
    Frame whole = IDLE; // closed loop, word 0's bit 7 clear
    whole[WORD_RPM] = 70;
    whole[WORD_MAP] = 60; // row 2, column 4
    whole[WORD_BLM] = 131;
    // The link thread's framing of the log text: 25 words of 9 characters after the sync.
    auto framed = [](const std::string& text) {
        // Skips the 9 sync characters, then reads each word's 9 characters with the most
        // significant bit first, as '1' or anything else.
        Frame f{};
        for (int i = 0; i < ECM_TEST_WORDS; ++i)
            for (int b = 0; b < 9; ++b) f[i] = static_cast<uint16_t>(f[i] * 2 + (text[9 + 9 * i + b] == '1'));
        return f;
    };
    auto bits = [](const Frame& f) {
        // Nine ones stand for the sync in front of the 25 words.
        std::string t = "111111111";
        for (int i = 0; i < ECM_TEST_WORDS; ++i)
            for (int b = 8; b >= 0; --b) t += (f[i] >> b) & 1 ? '1' : '0';
        return t;
    };
    // Dropping 20 characters in word 15 shifts every later word. The next frame's sync ones then
    // land in a later word and give it a start bit.
    std::string lost = bits(whole).erase(9 + 15 * 9, 20) + bits(IDLE); // 20 characters lost from word 15
    // Checks that bits and framed are inverses, so any difference in the lost case comes only from
    // the dropped characters.
    ASSERT_EQ(framed(bits(whole)), whole);
    Frame short_frame = whole;
    // Zeroes positions 15 onward; with a count of 15 those words are not shown.
    std::fill(short_frame.begin() + 15, short_frame.end(), 0);
    const struct {
        const char* what;
        Frame frame;
        int count;
        bool teaches;
    } cases[] = {
        {"a frame that lost characters", framed(lost), ECM_TEST_WORDS, false},
        {"a frame cut short by a sync", short_frame, 15, false},
        {"the frame whole", whole, ECM_TEST_WORDS, true},
    };
    const double sensitivity = Knock_Sensitivity;
    // Saved and restored around the cases. Sensitivity 1.0 makes each frame's advance count as a
    // knock after the previous value.
    Knock_Sensitivity = 1.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the grid through the panel's own control callback, as a click on the clear button
        // would.
        Zanth_ALDL_Monitor_Control(Air_Fuel_Blocks_Panel_Handle, block_controls::BLOCKS_CLEAR, EVENT_COMMIT, nullptr, 1, 0);
        for (int row = 0; row < KNOCK_ROWS; ++row) Knock_Table[row].count = 0;
        // Each case starts from the same previous advance, so any knock count comes only from that
        // case's frame.
        Knock_Previous_Value = -20.0; // the advance of every frame here is a knock after it
        // Keeps the short case's Rally carry from reaching the whole frame that comes after it.
        Clear_Rally_Carry_Flag();
        Show(c.frame, c.count);
        std::string cell;
        GetTableCellValue(Air_Fuel_Blocks_Panel_Handle, block_controls::BLOCKS_GRID, 1, 3, &cell);
        // Only the whole frame fills the cell. The other two leave the cleared text.
        EXPECT_EQ(cell, c.teaches ? Block_Cell_Text(O2_Raw_To_AFR(10), 131, 128, 10) : BLOCK_CELL_CLEARED);
        // The knock row is (70 − 20) / 8 = 6 for the RPM word 70.
        EXPECT_EQ(Knock_Table[(70 - 20) / 8].count, c.teaches ? 1 : 0);
    }
    Knock_Sensitivity = sensitivity;
    // The short frame can leave the carry flag set, so it is cleared before the fixture's
    // TearDown.
    Clear_Rally_Carry_Flag();
}

} // namespace
