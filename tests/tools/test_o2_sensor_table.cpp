// The O2 volts and air/fuel ratio table: values pinned from the curve's definition, its shape,
// and the O2 sensor panel's drawing when the panel is loaded.
#include "tools/o2_sensor_table.h"

#include "app/panel_set.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test starts from a table built by O2Sensor_Init(1), which must return 0; all later reads go
// to the global O2_Volts_AFR_Table that this call fills.
class O2_Table : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(O2Sensor_Init(1), 0); }
};

// Each pin compares floats exactly with EXPECT_EQ, so any change in how an entry is computed, even
// in rounding, fails here. The two flags let an entry pin one column only: entry 30 pins its volts
// alone and entry 178 its ratio alone.
TEST_F(O2_Table, PinnedValues) {
    const struct {
        int entry;
        float volts, afr;
        bool check_volts, check_afr;
    } pins[] = {
        {0, 0.0f, 23.38f, true, true},
        {23, 0.0901960805f, 15.1969995f, true, true}, // the knee's first step rewrote it
        {24, 0.0904222131f, 15.1643143f, true, true},
        {30, 0.101071216f, 0.0f, true, false},
        {45, 0.180576563f, 14.7600136f, true, true},
        {46, 0.180392161f, 14.76f, true, true},
        {115, 0.450980425f, 14.7077274f, true, true},
        {178, 0.0f, 14.66f, false, true}, // the cubic's first step rewrote it
        {255, 1.0f, 7.9339323f, true, true},
    };
    for (const auto& p : pins) {
        SCOPED_TRACE(p.entry);
        if (p.check_volts) {
            EXPECT_EQ(O2_Volts_AFR_Table[p.entry].volts, p.volts);
        }
        if (p.check_afr) {
            EXPECT_EQ(O2_Volts_AFR_Table[p.entry].afr, p.afr);
        }
    }
    char text[16];
    // The last ratio, 7.9339323, is formatted the way "%4.1f" shows it: rounded to 7.9 and padded
    // to width 4 with one leading space.
    std::snprintf(text, sizeof text, "%4.1f", O2_Volts_AFR_Table[255].afr);
    EXPECT_STREQ(text, " 7.9");
    // O2_Raw_To_AFR of a raw reading must give the table's ratio at that index, checked here at
    // 115.
    EXPECT_EQ(O2_Raw_To_AFR(115), O2_Volts_AFR_Table[115].afr);
}

TEST_F(O2_Table, ShapeOfTheCurve) {
    // From each entry to the next, the ratio must stay level or fall and the volts must rise.
    // Entry 46 is the one drop in volts: the pins give 0.180577 at 45 and 0.180392 at 46.
    for (int i = 1; i < 256; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(O2_Volts_AFR_Table[i].afr, O2_Volts_AFR_Table[i - 1].afr) << "the ratio never rises";
        if (i == 46)
            EXPECT_LT(O2_Volts_AFR_Table[i].volts, O2_Volts_AFR_Table[i - 1].volts) << "the knee ends above the line";
        else
            EXPECT_GT(O2_Volts_AFR_Table[i].volts, O2_Volts_AFR_Table[i - 1].volts);
    }
    // Entry 30 lies below the straight line i/255: 0.101071 against 30/255, about 0.117647.
    EXPECT_LT(O2_Volts_AFR_Table[30].volts, 30 / 255.0f);
    // The flat stretch around the stoichiometric ratio.
    EXPECT_GT(O2_Volts_AFR_Table[45].afr, 14.76f);
    // Because the ratio never rises, these two bounds hold every entry from 46 to 176 between
    // entry 177's ratio and entry 45's.
    EXPECT_LT(O2_Volts_AFR_Table[177].afr, 14.67f);
}

TEST_F(O2_Table, PlotColumnsAreTheTableWidened) {
    for (int i = 0; i < 256; ++i) {
        // The plot arrays must hold each table value widened from float to double, so every
        // plotted point matches its entry exactly.
        EXPECT_EQ(O2_Plot_AFR[i], static_cast<double>(O2_Volts_AFR_Table[i].afr)) << i;
        EXPECT_EQ(O2_Plot_Volts[i], static_cast<double>(O2_Volts_AFR_Table[i].volts)) << i;
    }
}

TEST_F(O2_Table, BuildingAgainGivesTheSameTable) {
    // The snapshot covers 256 entries. sizeof first sizes both the copy and the compare, so the
    // table must have at least that many entries.
    O2_Volts_AFR_Entry first[256];
    std::memcpy(first, O2_Volts_AFR_Table, sizeof first);
    ASSERT_EQ(O2Sensor_Init(0), 0); // the units do not change the table
    // Every byte must match after the second build, so the units argument can only affect text
    // such as the note, never the curve.
    EXPECT_EQ(std::memcmp(first, O2_Volts_AFR_Table, sizeof first), 0);
}

class O2_Panel_Drawing : public ::testing::Test {
protected:
    // O2Sensor_Init draws into the panel named by the global O2Sensor_Panel_Handle, so that handle
    // must be set before any init in these tests. TearDown sets it back to 0 and resets the UI, so
    // later tests start with no panel.
    void SetUp() override {
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
        O2Sensor_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 21);
        ASSERT_GT(O2Sensor_Panel_Handle, 0) << Ui_Last_Error_Detail();
    }
    void TearDown() override {
        O2Sensor_Panel_Handle = 0;
        Ui_Set_Panel_Folder("");
        Ui_Reset_For_Tests();
    }
    // GRAPH and NOTE are the control ids this test reads on the panel loaded with 21: the graph
    // and the note text.
    static constexpr int GRAPH = 5;
    static constexpr int NOTE = 23;
};

TEST_F(O2_Panel_Drawing, CurveLinesAndNoteInEitherUnits) {
    const int panel = O2Sensor_Panel_Handle;
    ASSERT_EQ(O2Sensor_Init(0), 0);
    std::string note;
    GetControlValue(panel, NOTE, &note);
    // The literal is split after "\xB0" because C is a hex digit and would otherwise extend the
    // escape; the same split protects "F" below.
    EXPECT_EQ(note, "The O2 Sensor outputs 0V until it is heated above 316\xB0" "C. The ECM simulates Stoichiometeric "
                    "O2 values\nbefore reaching this temperature when in Open Loop.");

    std::vector<int> plots;
    GetGraphPlotHandles(panel, GRAPH, &plots);
    // Only the first seven plots are checked, in order; any handles after them are allowed.
    ASSERT_GE(plots.size(), 7u); // the statistics' markers may follow
    const struct {
        int points, colour;
        const char* legend;
        double first_x;
    } expected[] = {
        {2, 0x808080, "", 14.708000183105469},
        {2, 0x808080, "Lambda 1 Point", 7.0},
        {169, 0x00FF00, "Safe Range for 3-Way Catalyst", O2_Plot_AFR[32]},
        {8, 0xFFFF00, "", O2_Plot_AFR[200]},
        {9, 0xFFFF00, "Caution Range", O2_Plot_AFR[24]},
        {49, 0xFF0000, "", O2_Plot_AFR[207]},
        {25, 0xFF0000, "Catalyst/Engine Danger Range", O2_Plot_AFR[0]},
    };
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        int points = 0, colour = 0;
        std::string legend;
        double x = 0, y = 0;
        GetPlotAttribute(panel, GRAPH, plots[k], ATTR_PLOT_NUM_POINTS, &points);
        GetPlotAttribute(panel, GRAPH, plots[k], ATTR_PLOT_COLOR, &colour);
        GetPlotAttribute(panel, GRAPH, plots[k], ATTR_PLOT_LEGEND_TEXT, &legend);
        GetPlotPoint(panel, GRAPH, plots[k], 0, &x, &y);
        EXPECT_EQ(points, expected[k].points);
        EXPECT_EQ(colour, expected[k].colour);
        EXPECT_EQ(legend, expected[k].legend);
        EXPECT_EQ(x, expected[k].first_x);
    }
    double y = 0, x = 0;
    // Point 1 of the "Lambda 1 Point" line must have y equal to the float 0.451 widened to double,
    // not the double 0.451.
    GetPlotPoint(panel, GRAPH, plots[1], 1, &x, &y);
    EXPECT_EQ(y, static_cast<double>(0.451f));

    ASSERT_EQ(O2Sensor_Init(1), 0);
    GetControlValue(panel, NOTE, &note);
    // Init with units 1 rewrites the note in place, so it now gives the temperature in °F.
    EXPECT_NE(note.find("above 600\xB0" "F. The ECM"), std::string::npos);
}

} // namespace
