// Knock counts on the real knocks panel (headless): the RPM bands, the drop of the spark
// advance that counts as a knock at each sensitivity, the colours, and Clear and Close.
#include "tests/app/test_air_fuel_blocks_support.h"

#include "app/setup_configuration.h"
#include "sim/engine_model.h"

namespace {

class Knock_Counts : public Blocks_Panels {
protected:
    double saved_sensitivity = Knock_Sensitivity;
    void TearDown() override {
        Knock_Sensitivity = saved_sensitivity;
        Blocks_Panels::TearDown();
    }
    int Count_Shown(int row) const {
        int count = -1;
        GetTableCellValue(Knocks(), KNOCKS_TABLE, row, 0, &count);
        return count;
    }
    int Colour(int row) const {
        int colour = -1;
        GetTableCellAttribute(Knocks(), KNOCKS_TABLE, row, 0, ATTR_TEXT_BGCOLOR, &colour);
        return colour;
    }
    // Two frames at one engine speed: the advance byte falls from `from` to `to`.
    void Drop(int rpm, int from, int to) {
        Update_Knock_Counts(static_cast<unsigned char>(rpm), static_cast<unsigned char>(from));
        Update_Knock_Counts(static_cast<unsigned char>(rpm), static_cast<unsigned char>(to));
    }
};

TEST_F(Knock_Counts, TableOfBandsEndsWithAnEmptyRow) {
    for (int row = 0; row < KNOCK_ROWS; ++row) EXPECT_EQ(Knock_Table[row].rpm, 600 + 200 * row);
    EXPECT_EQ(Knock_Table[KNOCK_ROWS].rpm, 0);
    EXPECT_EQ(Knock_Table[KNOCK_ROWS].count, 0);
}

TEST_F(Knock_Counts, AKnockIsADropOfTheAdvanceBeyondTheSensitivitysThreshold) {
    struct Case {
        double sensitivity;
        int from, to;
        bool counted;
    };
    // Threshold in advance counts: 50 + 65 x (1 - sensitivity).
    const Case cases[] = {
        {1.0, 100, 49, true},  {1.0, 100, 50, false}, {0.5, 100, 17, true}, {0.5, 100, 18, false},
        {0.0, 255, 0, false},  {1.0, 50, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sensitivity) + " " + std::to_string(c.from) + " -> " + std::to_string(c.to));
        Knock_Sensitivity = c.sensitivity;
        Knock_Table[5].count = 0;
        Drop(60, c.from, c.to); // 1500 RPM: row 5, labelled 1600
        EXPECT_EQ(Knock_Table[5].count, c.counted ? 1 : 0);
        EXPECT_DOUBLE_EQ(Knock_Previous_Value, c.to * -0.1); // followed at every sensitivity
    }
}

TEST_F(Knock_Counts, RowsByEngineSpeedAndTheirColours) {
    Knock_Sensitivity = 1.0;
    const std::pair<int, int> bands[] = {{20, 0}, {27, 0}, {28, 1}, {235, 26}, {236, 27}, {243, 27}, {255, 27}};
    for (auto [rpm, row] : bands) {
        SCOPED_TRACE(rpm);
        int before = Knock_Table[row].count;
        Drop(rpm, 200, 100);
        EXPECT_EQ(Knock_Table[row].count, before + 1);
        EXPECT_EQ(Count_Shown(row), before + 1);
        EXPECT_EQ(Colour(row), before == 0 ? 0xFFFF00 : 0xFF0000);
    }
}

TEST_F(Knock_Counts, BelowFiveHundredRpmNothingCountsOrIsRemembered) {
    Knock_Sensitivity = 1.0;
    Update_Knock_Counts(40, 100); // -10.0 degrees
    Update_Knock_Counts(19, 0);   // idle below 500 RPM: ignored, even the advance
    EXPECT_DOUBLE_EQ(Knock_Previous_Value, -10.0);
    Update_Knock_Counts(40, 40); // compared with the frame before the idle
    EXPECT_EQ(Knock_Table[2].count, 1);
}

TEST_F(Knock_Counts, ClearAsksFirstUnlessPressedFromCode) {
    Knock_Sensitivity = 1.0;
    Drop(60, 200, 100);
    Drop(60, 200, 100);
    ASSERT_EQ(Knock_Table[5].count, 2);

    popups.answers = {0};
    Press(Knocks(), KNOCKS_CLEAR);
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(popups.shown[0], "Zanth GT ALDL Monitor: Knocks - Clear Knocks|"
                               "Knocks will be erased and cannot be recovered after clearing");
    EXPECT_EQ(Knock_Table[5].count, 2);

    popups.answers = {1};
    Press(Knocks(), KNOCKS_CLEAR);
    EXPECT_EQ(Knock_Table[5].count, 0);
    EXPECT_EQ(Count_Shown(5), 0);
    EXPECT_EQ(Colour(5), 0xFFFFFF);
    EXPECT_EQ(Knock_Table[KNOCK_ROWS].rpm, 0); // the end row stays

    // The run control's press at every start: (Knocks, 34, commit, eventData1 1), no question.
    Drop(60, 200, 100);
    Zanth_ALDL_Monitor_Control(Knocks(), KNOCKS_CLEAR, EVENT_COMMIT, nullptr, 1, 0);
    EXPECT_EQ(popups.shown.size(), 2u);
    EXPECT_EQ(Knock_Table[5].count, 0);
}

// The simulated car, frame by frame as the simulator sends it in ALDL mode (the Test frames a
// user monitors, with the spark fixed at 20 degrees), through two drives: every knock retard it
// makes is counted once, and nothing else is, at a sensitivity of 90 % or more.
TEST_F(Knock_Counts, EachKnockOfTheSimulatedCarCountsOnce) {
    const double frame_s = (9.0 + 9.0 * sim::TEST_FRAME_WORDS) / sim::ECM_BIT_RATE;
    for (double sensitivity : {0.9, 1.0}) {
        SCOPED_TRACE(sensitivity);
        Zanth_ALDL_Monitor_Control(Knocks(), KNOCKS_CLEAR, EVENT_COMMIT, nullptr, 1, 0);
        Knock_Previous_Value = 0.0;
        Knock_Sensitivity = sensitivity;
        sim::Engine_Model car;
        car.Set_Diagnostic_Mode(1);
        int knocks = 0;
        bool knocking = false;
        while (car.Scenario_Time() < sim::Cycle_Start() + 2 * sim::Cycle_Length()) {
            car.Advance(frame_s);
            sim::Test_Frame w = car.Make_Test_Frame();
            bool knock = (w[sim::WORD_MW2] & 0x02) != 0; // the ESC retards the spark
            if (knock && !knocking) ++knocks;
            knocking = knock;
            Update_Knock_Counts(w[sim::WORD_RPM], w[sim::WORD_ADVANCE]);
        }
        int counted = 0;
        for (int row = 0; row < KNOCK_ROWS; ++row) counted += Knock_Table[row].count;
        EXPECT_GE(knocks, 3);
        EXPECT_EQ(counted, knocks);
    }
}

TEST_F(Knock_Counts, CloseHidesThePanel) {
    DisplayPanel(Knocks());
    Press(Knocks(), KNOCKS_CLOSE);
    int visible = -1;
    GetPanelAttribute(Knocks(), ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 0);
}

} // namespace
