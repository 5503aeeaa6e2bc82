// The graph read-out texts and flag lists, on the shipped ECM modules' tables. Expected texts
// were worked out by hand from the modules' equations and flag names.
#include "link/readout_texts.h"

#include "test_readout_texts_fixture.h"

#include <cmath>
#include <cstdio>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Each test starts with the V6 module loaded over the base fixture; a test that needs another
// module calls Load_Model again, and TearDown unloads whichever module is loaded.
class Readout_Texts : public ECM_Module_Fixture {
protected:
    void SetUp() override {
        ECM_Module_Fixture::SetUp();
        Load_Model(MODEL_V6_25_WORDS);
    }
    // Seeds the text with "x:" and then strips it, so the result is only what
    // Add_Raw_Values_To_Units_String appended. A non-zero return is recorded as a failure, but the
    // text is still returned, so the case's own comparison also reports.
    static std::string Text(int kind, uint16_t raw, uint16_t previous = 0, uint8_t msb = 0, uint8_t lsb = 0) {
        std::string text = "x:";
        EXPECT_EQ(Add_Raw_Values_To_Units_String(kind, raw, previous, msb, lsb, text), 0);
        // If the function replaced the string instead of appending to it, this check would fail.
        EXPECT_EQ(text.compare(0, 2, "x:"), 0) << "appends to what the caller started";
        return text.substr(2);
    }
};

// Each row fixes the trace kind, the raw count, the previous count (read only by the delta kind)
// and the unit system. The expected text includes the leading padding and the fixed-width columns.
TEST_F(Readout_Texts, EveryTraceKindInBothUnitSystems) {
    const struct {
        int kind;
        uint16_t raw, previous;
        int units;
        const char* text;
    } cases[] = {
        {TRACE_MW2, 0x24, 0, UNITS_IMPERIAL, "  Flags                 ALDLPOS                 REFPLS                 "},
        {TRACE_IAC, 30, 0, UNITS_IMPERIAL, "     11.8 %                   (Closed <- 50.0 % -> Open)"},
        {TRACE_CTS, 90, 0, UNITS_IMPERIAL, "     93.5 \xB0" "F  ~=   1822.7 Ohms"},
        {TRACE_CTS, 90, 0, UNITS_METRIC, "     34.2 \xB0" "C  ~=   1822.7 Ohms"},
        {TRACE_CTS, 20, 0, UNITS_IMPERIAL, "    360.0 \xB0" "F  ~=      0.0 Ohms"}, // negative resistance
        {TRACE_VSS, 62, 0, UNITS_IMPERIAL, "     62 MPH"},
        {TRACE_VSS, 62, 0, UNITS_METRIC, "     99 km/h"},
        {TRACE_MAP, 80, 0, UNITS_IMPERIAL,
         "     11.768 inHg Abs  1.6 V  (Vacuum <- ~29.921 -> Boost) -18.153 inHg Rel"},
        {TRACE_MAP, 80, 0, UNITS_METRIC, "    298.9 mmHg Abs          (Vacuum <- ~760.0 -> Boost) -461.1 mmHg Rel"},
        {TRACE_RPM, 40, 0, UNITS_IMPERIAL, "   1000 RPM"},
        {TRACE_TPS, 43, 0, UNITS_IMPERIAL, "      0.0 % IDLE  0.850 V       (Idle <- 50.0 % -> WOT)"},
        {TRACE_TPS, 222, 0, UNITS_IMPERIAL, "    100.0 % WOT   4.360 V       (Idle <- 50.0 % -> WOT)"},
        {TRACE_TPS, 42, 0, UNITS_IMPERIAL, "     -0.6 % LOW   0.830 V       (Idle <- 50.0 % -> WOT)"},
        {TRACE_TPS, 223, 0, UNITS_IMPERIAL, "    100.6 % HIGH  4.380 V       (Idle <- 50.0 % -> WOT)"},
        {TRACE_INT, 101, 0, UNITS_IMPERIAL, "    -27 [INT] Short Term (- Decreasing <- 0 -> + Increasing)"},
        {TRACE_O2, 102, 0, UNITS_IMPERIAL, "    -26 [O2]      0.400 V      (- Lean <- 0 -> + Rich) AFR 14.718:1 L 1.001"},
        {TRACE_O2, 255, 0, UNITS_METRIC, "   +127 [O2]      1.000 V      (- Lean <- 0 -> + Rich) AFR 7.934:1 L 0.539"},
        {TRACE_MALF1, 0x81, 0, UNITS_IMPERIAL, "  Flags NOREF12                                                 VSS24  "},
        {TRACE_MCUIO1, 0xFF, 0, UNITS_IMPERIAL, "  Flags IO1B7   IO1B6   IO1B5   IO1B4   IO1B3   IO1B2   ACREQ   PNSW   "},
        {TRACE_VOLTS, 141, 0, UNITS_IMPERIAL, "     14.1 V"},
        {TRACE_BLM, 150, 0, UNITS_IMPERIAL, "    +22 [BLM] Long Term      (- Narrow <- 0 -> + Wide)"},
        {TRACE_O2_DELTA, 5, 250, UNITS_IMPERIAL, "    +11 Delta from Previous Value"},
        {TRACE_O2_DELTA, 250, 5, UNITS_IMPERIAL, "   +245 Delta from Previous Value"},
        {TRACE_ADVANCE, 100, 0, UNITS_IMPERIAL,
         "    -10.0 \xB0" "   Act -20.0 \xB0" "   (- Before <- 10.0 \xB0" "BTDC Distributor Set Point)"},
        {TRACE_EGR, 200, 0, UNITS_IMPERIAL, "     78.4 %                   (Closed <- 50.0 % -> Open)"},
        {TRACE_IAT, 226, 0, UNITS_METRIC, "    -32.3 \xB0" "C  ~=  85719.4 Ohms"},
        {TRACE_IAT, 240, 0, UNITS_IMPERIAL, "     -1.9 \xB0" "F  ~= 118967.1 Ohms"}, // the high-count equation
        {TRACE_INJ, 255, 0, UNITS_IMPERIAL, "      1.024 ms (+/- 0.008 ms) as Graphed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " raw " << c.raw << " units " << c.units);
        // Display_Units is global; TearDown puts back the value saved in SetUp, so changing it per
        // row does not leak into other tests.
        Display_Units = c.units;
        EXPECT_EQ(Text(c.kind, c.raw, c.previous), c.text);
    }
}

// The graphed value is raw × 257 (128 → 32896, 255 → 65535). The actual value joins the MSB and
// LSB bytes given separately, so 0x12 and 0x34 read 0x1234 whatever raw is.
TEST_F(Readout_Texts, PromIdShowsTheGraphedValueAndTheActualBytes) {
    EXPECT_EQ(Text(TRACE_PROMID, 128, 0, 0x12, 0x34),
              "     18(MSB) +  52(LSB) Graphed Unscaled as 32896 (+/- 256) Actual 0x1234");
    EXPECT_EQ(Text(TRACE_PROMID, 255, 0, 0xFF, 0x00),
              "    255(MSB) +   0(LSB) Graphed Unscaled as 65535 (+/- 256) Actual 0xFF00");
}

TEST_F(Readout_Texts, RpmTruncatesTheResolutionBeforeTheProduct) {
    // With 12.5 the product is 12 × 40 = 480, not 500, because the resolution is truncated first.
    // With the default of 25, the same count reads 1000, as in the table above.
    RPM_Resolution = 12.5;
    EXPECT_EQ(Text(TRACE_RPM, 40), "    480 RPM");
}

TEST_F(Readout_Texts, ShiftUpNamesBitTwoOfTheLastFlagWordWithAManualGearbox) {
    // Only Transmission 4 names bit 2 (0x04) TCC; values 1 to 3 name it SHIFTUP. The bit sits in
    // the sixth of the eight columns.
    for (int transmission : {1, 2, 3, 4}) {
        SCOPED_TRACE(transmission);
        Transmission = transmission;
        EXPECT_EQ(Text(TRACE_MCUIO2, 0x04), transmission == 4
                                               ? "  Flags                                         TCC                    "
                                               : "  Flags                                         SHIFTUP                ");
    }
}

TEST_F(Readout_Texts, CrossCountKindShowsTheSparkAdvanceOnAnEngineOtherThanV6) {
    // On the L4 module the delta kind ignores the previous count and reads as spark advance, so
    // both calls produce identical text.
    Load_Model(MODEL_L4_20_WORDS);
    EXPECT_EQ(Text(TRACE_O2_DELTA, 100, 5), Text(TRACE_ADVANCE, 100));
}

// The O2 trace's units give the volts of a count; the read-out of that count, from the O2
// table, must say the same, on every shipped module, from the straight run above the knee to
// full scale.
TEST_F(Readout_Texts, TheO2LegendsStepPerCountAgreesWithTheReadOut) {
    for (int model : {MODEL_V6_25_WORDS, MODEL_L4_20_WORDS}) {
        SCOPED_TRACE(model);
        Load_Model(model);
        // The O2 trace's units string must have the form "(x<millivolts> mV)". The parse fails,
        // and the model is skipped, if the form changes.
        const char* units = Graph_Table.load()[TRACE_O2].units;
        double mv_per_count = 0;
        ASSERT_EQ(std::sscanf(units, "(x%lf mV)", &mv_per_count), 1) << units;
        for (int raw : {46, 102, 171, 255}) {
            double volts = -1;
            const std::string text = Text(TRACE_O2, static_cast<uint16_t>(raw));
            // %*d skips the signed count before "[O2]", leaving only the volts to compare.
            ASSERT_EQ(std::sscanf(text.c_str(), "%*d [O2] %lf V", &volts), 1) << text;
            // The legend's last digit and the read-out's both round.
            EXPECT_NEAR(raw * mv_per_count / 1000.0, volts, raw * 0.005 / 1000.0 + 0.0005)
                << units << " x " << raw;
        }
    }
}

TEST_F(Readout_Texts, AKindOutsideTheTableIsReportedAndAppendsNothing) {
    // 23 is one past the last valid kind (22), and -1 and 1000 fall on either side.
    for (int kind : {23, -1, 1000}) {
        std::string text = "kept";
        CaptureStderr();
        EXPECT_EQ(Add_Raw_Values_To_Units_String(kind, 10, 0, 0, 0, text), -1);
        const std::string err = GetCapturedStderr();
        EXPECT_EQ(text, "kept");
        const std::string head = "PGM ERROR: readout_texts.cpp Add_Raw_Values_To_Units_String() Line ";
        const std::string tail = ": Index " + std::to_string(kind) +
                                 " Out of Range, must be >= 0 (Example: Array[0]) and <= (FRAME_SIZE - 2) - 1 "
                                 "(Example: Array[22])\n";
        // Only the head and tail are pinned, because the source line number printed between them
        // is not fixed by the test.
        ASSERT_GT(err.size(), head.size() + tail.size());
        EXPECT_EQ(err.substr(0, head.size()), head);
        EXPECT_EQ(err.substr(err.size() - tail.size()), tail);
    }
}

// Bit 7 fills the leftmost of eight 8-character columns and bit 0 the rightmost; base picks where
// in the flag table the eight names start. For 0x06A (bits 6, 5, 3, 1), the names land in columns
// 2, 3, 5 and 7, and the other columns stay blank.
TEST_F(Readout_Texts, FlagListsByBase) {
    const struct {
        uint16_t word;
        int base;
        const char* text;
    } cases[] = {
        {0x000, 0, "  Flags                                                                "},
        {0x100, 0, "  Flags                                                                "}, // bits 7-0 only
        {0x080, 93, "  Flags CLOOP                                                          "}, // Rally entry 8 + 7
        {0x06A, 101, "  Flags         O2OPN13 CTSHI14         TPSHI21         MATLO23        "},
        {0x0FF, 60, "  Flags                                                                "}, // names no table
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        std::string text;
        Add_Flag_Names_To_Units_String(text, c.word, c.base);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(Readout_Texts, WideNumbersAndLongNamesGrowTheTextInsteadOfOverrunningIt) {
    // Module data the formats never planned for: a huge coefficient and a long flag name.
    ECM_Equation* equations = Equation_Table.load();
    ECM_Flag_Entry* flags = Test_Flag_Table.load();
    ASSERT_TRUE(equations && flags);
    // With a 1e300 coefficient, the fixed-point temperature runs to about 300 digits, so the text
    // must grow rather than be cut off.
    equations[ECM_EQUATION_COOLANT_F].c[0] = 1e300;
    char long_name[] = "A_FLAG_NAME_OF_FORTY_CHARACTERS_AND_MORE";
    char* old_name = flags[7].name;
    // Entry 7 is bit 7's name at base 0. The 40-character name is written whole with no padding
    // after it, then six blank 8-space columns (48), then bit 0's name.
    flags[7].name = long_name;

    const std::string temperature = Text(TRACE_CTS, 90);
    EXPECT_GT(temperature.size(), 300u);
    EXPECT_EQ(temperature.substr(temperature.size() - 5), " Ohms");

    std::string list;
    Add_Flag_Names_To_Units_String(list, 0x81, 0);
    EXPECT_EQ(list, std::string("  Flags ") + long_name + std::string(48, ' ') + " VSSPLS ");
    // Restores the table's own pointer so it no longer refers to the local array, which goes out
    // of scope when the test ends.
    flags[7].name = old_name;
}

TEST_F(Readout_Texts, WithoutTablesTheTextsStillComeOut) {
    // With no module loaded, the equations give 0.0 and every flag name is blank, but the units,
    // padding and columns still come out.
    ASSERT_EQ(Unload_ECM_DLL(), 0);
    EXPECT_EQ(Text(TRACE_CTS, 90), "      0.0 \xB0" "F  ~=      0.0 Ohms");
    EXPECT_EQ(Text(TRACE_MW2, 0xFF), "  Flags" + std::string(64, ' '));
    // The engine text is empty rather than "V6", so the delta kind falls back to the spark advance
    // read-out.
    EXPECT_EQ(Text(TRACE_O2_DELTA, 100), Text(TRACE_ADVANCE, 100)); // no engine text: not "V6"
}

// Truncation is toward zero; 2147483647.5 still fits after truncation. Values beyond int range and
// NaN give 0.
TEST(Readout_Texts_Helpers, TruncationOutsideAnIntGivesZero) {
    EXPECT_EQ(Truncated_Int(-7.9), -7);
    EXPECT_EQ(Truncated_Int(2147483647.5), 2147483647);
    EXPECT_EQ(Truncated_Int(3e9), 0);
    EXPECT_EQ(Truncated_Int(-3e9), 0);
    EXPECT_EQ(Truncated_Int(std::nan("")), 0);
}

} // namespace
