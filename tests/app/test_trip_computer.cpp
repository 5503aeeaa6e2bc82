// The trip computer on the real main and setup panels (headless): the gear table, finding the
// gear, distance and fuel per frame, the efficiency ring, the odometer texts, the gear
// indicators and the live copy around playbacks.
#include "app/apply_setup.h"
#include "app/diagnostic_mode.h"
#include "app/features.h"
#include "app/panel_set.h"
#include "app/setup_configuration.h"
#include "app/trip_computer.h"
#include "link/ecm_loader.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace trip_controls;

// Checks the trip computer's shared state and panel output by driving its functions directly
// against two loaded panels. The fixture points the Test and Rally data-table globals at its own
// tables. It sets a 5-speed manual with these ratios, a 3.61 final drive and a 25.2 inch tyre,
// seeds the efficiency ring, takes the live copy and builds the gear table from those values. Each
// test then calls the gear, frame, display or indicator functions and reads the results back from
// the globals or from panel controls. Slot 0 of this table is reverse and slots 1 to 5 are 1st to
// 5th, matching the R/1–5 columns of the gear table.
constexpr double DEFAULT_RATIOS[6] = {3.41, 3.5, 2.05, 1.38, 0.94, 0.72};
// Seconds per Test frame: all distance and fuel expectations scale with it, e.g. 60 MPH over one
// frame is 60 / 3600 × 1.4625 = 0.024375 miles.
constexpr double TEST_FRAME_SECONDS = 1.4625;
// Rally frame time, set only so a Rally table exists; it must not leak into the distance, which
// FrameTimeIsTheTestStreamsInEveryMode checks.
constexpr double RALLY_FRAME_SECONDS = 0.3375;

// Fixture: fills the trip computer's globals and loads the panels before each test, and clears
// them afterwards so no test sees another's state.
class Trip_Computer : public ::testing::Test {
protected:
    // Owned by the fixture; SetUp points Test_Data_Table at it, so the pointer lives only as long
    // as this object.
    ECM_Data_Table test_table{};
    ECM_Data_Table rally_table{};

    // The order matters: ratios, final drive and tyre must be set before Build_Gear_RPM_Table, and
    // the ring must be seeded before Copy_Live_Values backs it up.
    void SetUp() override {
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
        Main_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 11);
        Setup_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 24);
        ASSERT_GT(Main_Panel_Handle, 0);
        ASSERT_GT(Setup_Panel_Handle, 0);
        test_table.seconds_per_frame = TEST_FRAME_SECONDS;
        // 25 words is the full Test frame that Frame() builds; the short-frame test passes fewer
        // words to the update call instead.
        test_table.word_count = 25;
        Test_Data_Table = &test_table;
        rally_table.seconds_per_frame = RALLY_FRAME_SECONDS;
        rally_table.word_count = 5;
        Rally_Data_Table = &rally_table;
        Current_ALDL_Mode = 1; // a diagnostic mode: full Test frames

        Display_Units = UNITS_IMPERIAL;
        Transmission = TRANSMISSION_5_SPEED_MANUAL;
        // Gear_Ratios is overwritten each time because several tests change single slots.
        std::copy(std::begin(DEFAULT_RATIOS), std::end(DEFAULT_RATIOS), Gear_Ratios);
        Final_Drive_Ratio = 3.61;
        Rear_Tire_Diameter = 25.2;
        RPM_Resolution = 25.0;
        Fuel_Injector_1ms = 9.57648016471546e-06;
        Feature_Gauges = 1;
        Odometer = Trip_Odometer = Fuel_Level = 0.0;
        Fuel_Efficiency_Instant = Fuel_Efficiency_Average = 0.0;
        // With the average at 0 the ring starts as all zeros, so the first update's average is
        // just the instant value over 101.
        Seed_Fuel_Efficiency_History();
        Copy_Live_Values();
        std::strcpy(Gear_Text, "N");
        Build_Gear_RPM_Table();
    }

    // The table pointers are cleared before the fixture's tables are destroyed, so no global is
    // left pointing at freed memory.
    void TearDown() override {
        Test_Data_Table = nullptr;
        Rally_Data_Table = nullptr;
        Current_ALDL_Mode = 0;
        Main_Panel_Handle = 0;
        Setup_Panel_Handle = 0;
        Ui_Reset_For_Tests();
    }

    // The live copy a playback start takes of the values on show.
    static void Copy_Live_Values() {
        Odometer_Live = Odometer;
        Trip_Odometer_Live = Trip_Odometer;
        Fuel_Level_Live = Fuel_Level;
        Backup_Fuel_Efficiency_State();
    }

    // Reads a control's value from the main panel; the empty string, 0 and -1 defaults below are
    // what a failed read leaves.
    std::string Text(int control) {
        std::string text;
        GetControlValue(Main_Panel_Handle, control, &text);
        return text;
    }
    double Number(int control) {
        double value = 0;
        GetControlValue(Main_Panel_Handle, control, &value);
        return value;
    }
    // A returned -1 means the read failed, since no lamp colour in these tests is -1.
    int Colour(int control) {
        int colour = -1;
        GetControlAttribute(Main_Panel_Handle, control, ATTR_LAMP_COLOR_880, &colour);
        return colour;
    }
    int Visible(int control) {
        int visible = -1;
        GetControlAttribute(Main_Panel_Handle, control, ATTR_VISIBLE, &visible);
        return visible;
    }

    // A Test frame: speed, RPM count and injector pulse in microseconds; other words 0.
    static std::vector<uint16_t> Frame(int speed, int rpm_count, int pulse, int mcuio1 = 0) {
        // Any word not named here stays 0, so each frame exercises only speed, RPM count, injector
        // pulse and the park/neutral word.
        std::vector<uint16_t> words(25, 0);
        words[WORD_VSS] = static_cast<uint16_t>(speed);
        words[WORD_RPM] = static_cast<uint16_t>(rpm_count);
        // The pulse is split into two bytes, e.g. 2500 µs is 0x09C4: MSB word 9, LSB word 0xC4.
        words[WORD_INJ_MSB] = static_cast<uint16_t>(pulse >> 8);
        words[WORD_INJ_LSB] = static_cast<uint16_t>(pulse & 0xFF);
        words[WORD_MCUIO1] = static_cast<uint16_t>(mcuio1);
        return words;
    }
};

// ---------------------------------------------------------------------------------------------
// Gear table

TEST_F(Trip_Computer, GearTableOfTheDefaultsInEitherUnitSystem) {
    // One expected row of Gear_RPM_Table: the engine speed for each of the six slots at this road
    // speed, plus the tolerance.
    struct Row {
        int speed;
        int expected[6];
        int tolerance;
    };
    // Worked out by hand from the wheel's revolutions per minute at each speed.
    const Row rows[] = {
        {0, {0, 0, 0, 0, 0, 0}, 0},
        {1, {164, 168, 98, 66, 45, 34}, 3},
        {10, {1642, 1685, 987, 664, 452, 346}, 42},
        {60, {9852, 10112, 5922, 3987, 2715, 2080}, 259},
        {255, {41871, 42976, 25171, 16944, 11542, 8840}, 1104},
    };
    // The metric run uses 640.08 mm, which is 25.2 × 25.4, so both unit systems must give
    // identical rows.
    for (int units : {UNITS_IMPERIAL, UNITS_METRIC}) {
        Display_Units = units;
        Rear_Tire_Diameter = units == UNITS_IMPERIAL ? 25.2 : 640.08; // the same tyre in mm
        Build_Gear_RPM_Table();
        for (const Row& row : rows) {
            SCOPED_TRACE("units " + std::to_string(units) + " speed " + std::to_string(row.speed));
            // Worked row 60: 60 MPH on a 25.2 inch tyre is 63360 / (π × 25.2) ≈ 800.3 wheel RPM.
            // Multiplying by 2.05 × 3.61 gives 5922.8, kept as 5922. Each tolerance shown is one
            // less than the reverse–1st gap, e.g. 10112 − 9852 − 1 = 259.
            const Gear_RPM_Row& got = Gear_RPM_Table[row.speed];
            EXPECT_EQ(got.speed, row.speed);
            for (int g = 0; g < 6; ++g) EXPECT_EQ(got.expected_rpm[g], row.expected[g]) << "slot " << g;
            EXPECT_EQ(got.tolerance, row.tolerance);
        }
    }
}

TEST_F(Trip_Computer, GearTableUsesOnlyTheTransmissionsSlots) {
    // The 3-speed automatic fills only the slots up to 3rd, so slots 4 and 5 keep the planted
    // 12345 and 54321.
    Transmission = TRANSMISSION_3_SPEED_AUTOMATIC;
    Gear_RPM_Table[60].expected_rpm[4] = 12345;
    Gear_RPM_Table[60].expected_rpm[5] = 54321;
    Gear_Ratios[4] = 3.0; // 4th and 5th are no slots of the automatic: their gaps do not count
    Build_Gear_RPM_Table();
    EXPECT_EQ(Gear_RPM_Table[60].expected_rpm[3], 3987);
    EXPECT_EQ(Gear_RPM_Table[60].expected_rpm[4], 12345);
    EXPECT_EQ(Gear_RPM_Table[60].expected_rpm[5], 54321);
    EXPECT_EQ(Gear_RPM_Table[60].tolerance, 259);
    // Slot counts include reverse: a 4-speed manual has 5 slots, and an unlisted transmission
    // value such as 7 gets all 6.
    EXPECT_EQ(Gear_Slot_Count(TRANSMISSION_4_SPEED_MANUAL), 5);
    EXPECT_EQ(Gear_Slot_Count(TRANSMISSION_4_SPEED_MANUAL_ALT_R), 5);
    EXPECT_EQ(Gear_Slot_Count(7), 6);
}

TEST_F(Trip_Computer, ATyreOfNoSizeGivesNoGearInsteadOfUndefinedNumbers) {
    // A zero diameter would divide by zero when the wheel speed is derived; the call must still
    // return 0 and report "E" and not in gear.
    Rear_Tire_Diameter = 0.0;
    Build_Gear_RPM_Table();
    double distance = 0, fuel = 0;
    char gear[3] = "N";
    int not_in_gear = 0, stopped = 0;
    ASSERT_EQ(Calculate_Gear_Distance_And_Fuel(60, 100, 0, 0, 0, &distance, &fuel, gear, &not_in_gear, &stopped), 0);
    EXPECT_STREQ(gear, "E");
    EXPECT_EQ(not_in_gear, 1);
}

// ---------------------------------------------------------------------------------------------
// Finding the gear

TEST_F(Trip_Computer, GearFoundFromSpeedAndEngineSpeed) {
    // At the fixture's 25 RPM per count, 5922 + 259 and 5922 + 260 would not both be reachable; 1
    // RPM per count makes each RPM exact.
    RPM_Resolution = 1.0; // one RPM per count, to reach every boundary
    struct Case {
        const char* what;
        int speed, rpm;
        const char* gear;
        int not_in_gear, stopped;
    };
    // Row 60: 9852 10112 5922 3987 2715 2080, tolerance 259. Row 5: reverse 821, 1st 842.
    const int r5 = Gear_RPM_Table[5].expected_rpm[0];
    // Rules: at 0 MPH the result is N and stopped, whatever the RPM. A slot matches within
    // ±tolerance inclusive. Reverse is accepted only below 10 MPH, and an RPM matching reverse at
    // 60 gives "E" while not_in_gear stays 0. Rolling with the engine off is "E" and not in gear.
    const Case cases[] = {
        {"standing, engine running", 0, 800, "N", 1, 1},
        {"standing, engine off", 0, 0, "N", 1, 1},
        {"2nd exactly", 60, 5922, "2", 0, 0},
        {"2nd at the tolerance", 60, 5922 + 259, "2", 0, 0},
        {"2nd past the tolerance", 60, 5922 + 260, "E", 1, 0},
        {"5th below it", 60, 2080 - 259, "5", 0, 0},
        {"reverse below 10", 5, r5, "R", 0, 0},
        {"reverse at 10 or more", 60, 9852, "E", 0, 0},
        {"nothing near", 60, 7500, "E", 1, 0},
        {"rolling with the engine off", 1, 0, "E", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every output is primed with a value the call never produces, so each field is shown to
        // be written.
        double distance = -1, fuel = -1;
        char gear[3] = "?";
        int not_in_gear = -1, stopped = -1;
        ASSERT_EQ(Calculate_Gear_Distance_And_Fuel(c.speed, c.rpm, 0, 0, 0, &distance, &fuel, gear, &not_in_gear, &stopped),
                  0);
        EXPECT_STREQ(gear, c.gear);
        EXPECT_EQ(not_in_gear, c.not_in_gear);
        EXPECT_EQ(stopped, c.stopped);
    }
}

TEST_F(Trip_Computer, EqualSlotsKeepTheFirstAndLowEngineSpeedIsNoGear) {
    // With reverse equal to 1st, every row has two equal slots and the tolerance falls to 0; the
    // exact match must then pick the earlier slot, reverse.
    Gear_Ratios[1] = Gear_Ratios[0]; // reverse and 1st alike: every row ties, tolerance 0
    Build_Gear_RPM_Table();
    RPM_Resolution = 1.0;
    double distance, fuel;
    char gear[3];
    int not_in_gear, stopped;
    int rpm = Gear_RPM_Table[5].expected_rpm[0];
    Calculate_Gear_Distance_And_Fuel(5, rpm, 0, 0, 0, &distance, &fuel, gear, &not_in_gear, &stopped);
    EXPECT_STREQ(gear, "R");
    EXPECT_EQ(Gear_RPM_Table[5].tolerance, 0);

    // 1 MPH in 5th is 34 RPM: in gear. With a final drive of 1.0 it is 9 RPM: matched, yet
    // below 25 RPM it counts as no gear.
    std::copy(std::begin(DEFAULT_RATIOS), std::end(DEFAULT_RATIOS), Gear_Ratios);
    Build_Gear_RPM_Table();
    Calculate_Gear_Distance_And_Fuel(1, 34, 0, 0, 0, &distance, &fuel, gear, &not_in_gear, &stopped);
    EXPECT_STREQ(gear, "5");
    EXPECT_EQ(not_in_gear, 0);
    // A final drive of 1.0 drops 1 MPH in 5th to 9 RPM. The gear still reads "5", but anything
    // under 25 RPM sets not_in_gear.
    Final_Drive_Ratio = 1.0;
    Build_Gear_RPM_Table();
    ASSERT_EQ(Gear_RPM_Table[1].expected_rpm[5], 9);
    Calculate_Gear_Distance_And_Fuel(1, 9, 0, 0, 0, &distance, &fuel, gear, &not_in_gear, &stopped);
    EXPECT_STREQ(gear, "5");
    EXPECT_EQ(not_in_gear, 1);
}

TEST_F(Trip_Computer, ResolutionIsTruncatedForTheGear) {
    // 12.5 RPM per count works as 12: 5922 / 12 = 493.5 counts, so 494 counts is 5928 RPM.
    RPM_Resolution = 12.5;
    double distance, fuel;
    char gear[3];
    int not_in_gear, stopped;
    Calculate_Gear_Distance_And_Fuel(60, 494, 1000, 0, 0, &distance, &fuel, gear, &not_in_gear, &stopped);
    EXPECT_STREQ(gear, "2");
    // Fuel per frame is frame seconds × revolutions per second × 3.0 × injector flow per ms ×
    // pulse in ms. Here that is 1.4625 × 5928/60 × 3.0 × Fuel_Injector_1ms × 1.0, so the truncated
    // resolution reaches the fuel figure too.
    EXPECT_DOUBLE_EQ(fuel, TEST_FRAME_SECONDS * (5928 / 60.0) * 3.0 * Fuel_Injector_1ms * 1.0);
}

TEST_F(Trip_Computer, SpeedOutsideAByteWritesNothing) {
    // Outputs are primed with odd values to show that a rejected speed returns -1 before anything
    // is written.
    double distance = 7, fuel = 8;
    char gear[3] = "3";
    int not_in_gear = 5, stopped = 6;
    for (int speed : {-1, 256, 300}) {
        EXPECT_EQ(Calculate_Gear_Distance_And_Fuel(speed, 100, 1000, 0, 0, &distance, &fuel, gear, &not_in_gear, &stopped),
                  -1);
        EXPECT_EQ(distance, 7);
        EXPECT_EQ(fuel, 8);
        EXPECT_STREQ(gear, "3");
        EXPECT_EQ(not_in_gear, 5);
        EXPECT_EQ(stopped, 6);
    }
}

// ---------------------------------------------------------------------------------------------
// Distance, fuel and efficiency per frame

TEST_F(Trip_Computer, DistanceAndFuelOfOneFrameInEitherUnitSystem) {
    // 60 MPH for one 1.4625 s frame; 2000 RPM (80 counts) at a 2.5 ms pulse.
    const double miles = 60 / 3600.0 * TEST_FRAME_SECONDS;
    // Worked: 1.4625 × 2000/60 × 3.0 × 2.5 = 365.625, times Fuel_Injector_1ms gives ≈ 0.0035
    // gallons. Against 0.024375 miles that is about 6.96 MPG.
    const double gallons = TEST_FRAME_SECONDS * (2000 / 60.0) * 3.0 * Fuel_Injector_1ms * 2.5;
    for (int units : {UNITS_IMPERIAL, UNITS_METRIC}) {
        SCOPED_TRACE(units);
        Display_Units = units;
        Odometer = 100.0;
        Trip_Odometer = 10.0;
        Fuel_Level = 40.0;
        auto frame = Frame(60, 80, 2500);
        // 80 counts × 25 RPM per count is the 2000.0 passed alongside.
        ASSERT_EQ(Update_Trip_Computer(frame.data(), 25, 2000.0), 0);
        // Frame_Distance and Frame_Fuel_Used stay in miles and US gallons in both systems; only
        // the held totals and the efficiency are scaled to km and litres.
        EXPECT_DOUBLE_EQ(Frame_Distance, miles);
        EXPECT_DOUBLE_EQ(Frame_Fuel_Used, gallons);
        double km = units == UNITS_METRIC ? 1.609344 : 1.0;
        double litres = units == UNITS_METRIC ? 3.785411784 : 1.0;
        EXPECT_DOUBLE_EQ(Odometer, 100.0 + miles * km);
        EXPECT_DOUBLE_EQ(Trip_Odometer, 10.0 + miles * km);
        EXPECT_DOUBLE_EQ(Fuel_Level, 40.0 - gallons * litres);
        EXPECT_DOUBLE_EQ(Fuel_Efficiency_Instant, (miles * km) / (gallons * litres));
        EXPECT_DOUBLE_EQ(Number(MAIN_FUEL_LEVEL), Fuel_Level);
    }
}

// A tank runs dry at 0: driving on leaves the level at 0, never below it, so neither the main
// panel nor the setup and mark files (which print it with one decimal) ever show "-0.0". A level
// below 0 from an older file or typed into the setup is taken as an empty tank too.
TEST_F(Trip_Computer, AnEmptyTankStaysAtZero) {
    // Prints as the one-decimal files do; a negative zero would come out as " -0.0".
    auto printed = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%5.1lf", v);
        return std::string(text);
    };
    auto expect_empty = [&](const char* where) {
        SCOPED_TRACE(where);
        EXPECT_EQ(Fuel_Level, 0.0);
        // signbit separates -0.0 from 0.0, which compare equal.
        EXPECT_FALSE(std::signbit(Fuel_Level));
        EXPECT_EQ(printed(Number(MAIN_FUEL_LEVEL)), "  0.0");
        EXPECT_EQ(printed(Fuel_Level), "  0.0");
    };
    const struct {
        const char* name;
        int units;
        double start; // US gallons or litres
    } drives[] = {
        {"driving from 0, Imperial", UNITS_IMPERIAL, 0.0},
        {"driving from 0, Metric", UNITS_METRIC, 0.0},
        {"the last drop used up", UNITS_IMPERIAL, 1e-7},
    };
    auto cruise = Frame(60, 80, 2500);
    for (const auto& d : drives) {
        SCOPED_TRACE(d.name);
        Display_Units = d.units;
        // 1e-7 gallons is far less than one cruise frame burns (about 0.0035), so the first frame
        // must clamp rather than go negative.
        Fuel_Level = d.start;
        for (int i = 0; i < 3; ++i) ASSERT_EQ(Update_Trip_Computer(cruise.data(), 25, 2000.0), 0);
        expect_empty("after the frames");
        // The trip goes on as before.
        EXPECT_GT(Odometer, 0.0);
        EXPECT_GT(Fuel_Efficiency_Instant, 0.0);
    }
    Display_Units = UNITS_IMPERIAL;
    // -0.0 and -2.5 are both levels below zero that must come back as an empty tank. The first
    // path is Display_Odometers_And_Fuel; the second is the setup field applied by
    // Apply_Setup_Configuration.
    for (double old_level : {-0.0, -2.5}) {
        Fuel_Level = old_level;
        Display_Odometers_And_Fuel(&Odometer, &Trip_Odometer, &Fuel_Level, &Fuel_Efficiency_Instant,
                                   &Fuel_Efficiency_Average);
        expect_empty("a level read from a file");
        ASSERT_EQ(SetControlValue(Setup_Panel_Handle, Setup_Control::FUEL_LEVEL, old_level), 0);
        // Set to 5.0 so that reading 0 afterwards proves the value came from the setup field.
        Fuel_Level = 5.0;
        Apply_Setup_Configuration(2);
        expect_empty("the setup's level");
        // Applying the setup also updates the live copy, so a playback cannot restore the negative
        // level.
        EXPECT_EQ(Fuel_Level_Live, 0.0);
        double field = -1.0;
        GetControlValue(Setup_Panel_Handle, Setup_Control::FUEL_LEVEL, &field);
        EXPECT_EQ(printed(field), "  0.0") << "the field the setup file is written from";
    }
}

// The trip computer is fed Test frames only: each counts the Test stream's frame time, also
// after a start in Normal mode (mode 0), whose Rally frames are 4.3 times shorter.
TEST_F(Trip_Computer, FrameTimeIsTheTestStreamsInEveryMode) {
    double distance = 0, fuel = 0;
    char gear[3];
    int not_in_gear, stopped;
    // Mode 0 is Normal; its Rally frames are 0.3375 s, yet the distance must still be based on the
    // 1.4625 s Test frame in every mode.
    for (int mode : {0, 1, 2, 3}) {
        Current_ALDL_Mode = mode;
        Calculate_Gear_Distance_And_Fuel(60, 80, 0, 0, 0, &distance, &fuel, gear, &not_in_gear, &stopped);
        EXPECT_DOUBLE_EQ(distance, 60 / 3600.0 * TEST_FRAME_SECONDS) << mode; // 0.024375 miles
    }
}

TEST_F(Trip_Computer, NoFuelUsedMeetsTheCeilingAndStandingStillGivesZero) {
    // A zero pulse would divide by zero. The fuel is floored at 1e-15 instead, and the efficiency
    // is capped at 99.9 for display.
    auto coasting = Frame(60, 80, 0);
    Update_Trip_Computer(coasting.data(), 25, 2000.0);
    EXPECT_EQ(Frame_Fuel_Used, 1e-15);
    EXPECT_EQ(Fuel_Efficiency_Instant, 99.9);
    EXPECT_DOUBLE_EQ(Number(MAIN_FUEL_EFFICIENCY_INSTANT), 99.9);

    // 32 counts × 25 = 800 RPM; with no distance, the instant efficiency is 0 and not 0 over the
    // fuel.
    auto idle = Frame(0, 32, 2000);
    Update_Trip_Computer(idle.data(), 25, 800.0);
    EXPECT_EQ(Frame_Distance, 0.0);
    EXPECT_EQ(Fuel_Efficiency_Instant, 0.0);
}

TEST_F(Trip_Computer, AverageIsTheRingOfPastAveragesAndTheInstantValue) {
    // A steady 99.9 climbs toward 99.9; the ring wraps after 100 frames.
    auto coasting = Frame(60, 80, 0);
    Update_Trip_Computer(coasting.data(), 25, 2000.0);
    // The average is the ring's sum plus the instant value, over 101. The ring was seeded with
    // zeros, so the first frame gives 99.9 / 101.
    EXPECT_DOUBLE_EQ(Fuel_Efficiency_Average, 99.9 / 101.0);
    EXPECT_EQ(Fuel_Efficiency_History_Index, 1);
    for (int i = 1; i < 100; ++i) Update_Trip_Computer(coasting.data(), 25, 2000.0);
    // After 100 frames the index wraps back to slot 0. The running sum must still equal a fresh
    // sum of all entries.
    EXPECT_EQ(Fuel_Efficiency_History_Index, 0);
    double sum = 0;
    for (double entry : Fuel_Efficiency_History) sum += entry;
    EXPECT_NEAR(Fuel_Efficiency_History_Sum, sum, 1e-9);
    double before = Fuel_Efficiency_Average;
    Update_Trip_Computer(coasting.data(), 25, 2000.0);
    EXPECT_GT(Fuel_Efficiency_Average, before);
    EXPECT_LT(Fuel_Efficiency_Average, 99.9);
    // Each new average is stored in the slot the index points to, which here is slot 0 after the
    // wrap.
    EXPECT_EQ(Fuel_Efficiency_History[0], Fuel_Efficiency_Average);

    // Standing still: each frame the average is 100/101 of the ring's mean.
    Fuel_Efficiency_Average = 30.0;
    // Seeding fills all 100 entries with the current average: 100 × 30 gives the sum of 3000.
    Seed_Fuel_Efficiency_History();
    EXPECT_DOUBLE_EQ(Fuel_Efficiency_History_Sum, 3000.0);
    auto idle = Frame(0, 32, 2000);
    Update_Trip_Computer(idle.data(), 25, 800.0);
    // Standing still adds an instant value of 0, so the average is 3000 / 101 = 30 × 100 / 101.
    EXPECT_DOUBLE_EQ(Fuel_Efficiency_Average, 30.0 * 100.0 / 101.0);
    EXPECT_DOUBLE_EQ(Number(MAIN_FUEL_EFFICIENCY_AVERAGE), Fuel_Efficiency_Average);
}

TEST_F(Trip_Computer, ASpeedWordWithItsStartBitSetSkipsTheFrame) {
    auto good = Frame(60, 80, 2500);
    Update_Trip_Computer(good.data(), 25, 2000.0);
    double odometer = Odometer, fuel = Fuel_Level, average = Fuel_Efficiency_Average;
    int index = Fuel_Efficiency_History_Index;
    // 0x100 | 60 = 316 does not fit in a byte, so the frame is refused and no total, average or
    // ring index moves.
    auto bad = Frame(0x100 | 60, 80, 2500);
    EXPECT_EQ(Update_Trip_Computer(bad.data(), 25, 2000.0), -1);
    EXPECT_EQ(Odometer, odometer);
    EXPECT_EQ(Fuel_Level, fuel);
    EXPECT_EQ(Fuel_Efficiency_Average, average);
    EXPECT_EQ(Fuel_Efficiency_History_Index, index);
}

TEST_F(Trip_Computer, AShortFrameCountsItsMissingWordsAsZero) {
    // A 20-word stream has no injector words: no fuel is counted, distance still is.
    auto frame = Frame(60, 80, 2500);
    ASSERT_EQ(Update_Trip_Computer(frame.data(), 20, 2000.0), 0);
    EXPECT_EQ(Frame_Fuel_Used, 1e-15);
    EXPECT_GT(Frame_Distance, 0.0);
    // Five words, or no frame at all, is refused with -1.
    EXPECT_EQ(Update_Trip_Computer(frame.data(), 5, 2000.0), -1);
    EXPECT_EQ(Update_Trip_Computer(nullptr, 25, 2000.0), -1);
}

TEST_F(Trip_Computer, WithoutTablesNothingIsCounted) {
    Test_Data_Table = nullptr;
    Rally_Data_Table = nullptr;
    auto frame = Frame(60, 80, 2500);
    // Without tables there is no frame time, so nothing accumulates, but the call still succeeds.
    // The gear is still found: 80 × 25 = 2000 RPM is within 259 of 5th's 2080.
    ASSERT_EQ(Update_Trip_Computer(frame.data(), 25, 2000.0), 0);
    EXPECT_EQ(Frame_Distance, 0.0);
    EXPECT_EQ(Odometer, 0.0);
    EXPECT_STREQ(Gear_Text, "5"); // 2000 RPM at 60 MPH
}

TEST_F(Trip_Computer, LampsAndIndicatorFollowTheFrameOnlyWithTheGauges) {
    Fuel_Level = 10.0; // fuel in the tank, so that every frame lowers its level
    auto standing = Frame(0, 32, 2000);
    Update_Trip_Computer(standing.data(), 25, 800.0);
    int lamp = -1;
    // TRIP_LAMP_LIT is checked through ATTR_LAMP_COLOR_640, while the gear indicators are read
    // through ATTR_LAMP_COLOR_880.
    GetControlAttribute(Main_Panel_Handle, MAIN_STOPPED_LAMP, ATTR_LAMP_COLOR_640, &lamp);
    EXPECT_EQ(lamp, TRIP_LAMP_LIT);
    GetControlAttribute(Main_Panel_Handle, MAIN_NOT_IN_GEAR_LAMP, ATTR_LAMP_COLOR_640, &lamp);
    EXPECT_EQ(lamp, TRIP_LAMP_LIT);
    // Control 74 is the manual layout's N indicator, lit yellow when standing.
    EXPECT_EQ(Colour(74), 0xFFFF00);

    // 60 MPH in 2nd: 5922 RPM is 236.88 counts; 237 counts is 5925 RPM.
    auto second = Frame(60, 237, 2000);
    Update_Trip_Computer(second.data(), 25, 5925.0);
    GetControlAttribute(Main_Panel_Handle, MAIN_STOPPED_LAMP, ATTR_LAMP_COLOR_640, &lamp);
    EXPECT_EQ(lamp, 0);
    GetControlAttribute(Main_Panel_Handle, MAIN_NOT_IN_GEAR_LAMP, ATTR_LAMP_COLOR_640, &lamp);
    EXPECT_EQ(lamp, 0);
    // In the 5-speed layout, control 77 is 2nd, lit white, and the N indicator goes dark.
    EXPECT_EQ(Colour(77), 0xFFFFFF);
    EXPECT_EQ(Colour(74), GEAR_INDICATOR_DARK);

    // With the gauges off, the panel is left alone: the lamp stays dark, 77 stays white and the
    // fuel number is unchanged. Fuel_Level still drops, and Gear_Text reads N from the standing
    // frame.
    Feature_Gauges = 0;
    double shown_fuel = Number(MAIN_FUEL_LEVEL);
    double fuel = Fuel_Level;
    Update_Trip_Computer(standing.data(), 25, 800.0);
    GetControlAttribute(Main_Panel_Handle, MAIN_STOPPED_LAMP, ATTR_LAMP_COLOR_640, &lamp);
    EXPECT_EQ(lamp, 0);
    EXPECT_EQ(Colour(77), 0xFFFFFF);
    EXPECT_EQ(Number(MAIN_FUEL_LEVEL), shown_fuel);
    EXPECT_LT(Fuel_Level, fuel); // the values still advance
    EXPECT_STREQ(Gear_Text, "N");
}

// ---------------------------------------------------------------------------------------------
// Odometer and trip texts

TEST_F(Trip_Computer, OdometerAndTripWrapAndTheirTexts) {
    struct Case {
        double odometer, trip;
        const char *whole, *tenths, *trip_whole, *hundredths;
        double odometer_after, trip_after;
    };
    // The trip wraps at 1000 and keeps two decimals; the odometer wraps at 1,000,000 and keeps one
    // decimal.
    const double nan = std::nan("");
    const Case cases[] = {
        {0.0, 0.0, "000000", "0", "000", "00", 0.0, 0.0},
        {12345.67, 12.3456, "012345", "7", "012", "35", 12345.67, 12.3456},
        {999999.96, 999.996, "000000", "0", "000", "00", 999999.96, 999.996}, // round up to the wrap
        {1000000.5, 1000.25, "000000", "5", "000", "25", 0.5, 0.25},
        {2500000.25, 12345.5, "500000", "2", "345", "50", 500000.25, 345.5}, // more than once round
        {1e300, 1e300, nullptr, nullptr, nullptr, nullptr, -1, -1},          // huge: wrapped, no overrun
        {nan, INFINITY, "000000", "0", "000", "00", 0.0, 0.0},              // not numbers: start again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.odometer);
        double odometer = c.odometer, trip = c.trip, fuel = 12.5, instant = 20.0, average = 25.0;
        Display_Odometers_And_Fuel(&odometer, &trip, &fuel, &instant, &average);
        if (c.whole == nullptr) {
            EXPECT_TRUE(odometer >= 0 && odometer < 1000000.0);
            EXPECT_TRUE(trip >= 0 && trip < 1000.0);
            EXPECT_EQ(Text(MAIN_ODOMETER).size(), 6u);
            EXPECT_EQ(Text(MAIN_TRIP).size(), 3u);
            continue;
        }
        EXPECT_EQ(Text(MAIN_ODOMETER), c.whole);
        EXPECT_EQ(Text(MAIN_ODOMETER_TENTHS), c.tenths);
        EXPECT_EQ(Text(MAIN_TRIP), c.trip_whole);
        EXPECT_EQ(Text(MAIN_TRIP_HUNDREDTHS), c.hundredths);
        EXPECT_DOUBLE_EQ(odometer, c.odometer_after);
        EXPECT_DOUBLE_EQ(trip, c.trip_after);
        // The fuel and efficiency numbers must be shown unchanged beside the odometers.
        EXPECT_DOUBLE_EQ(Number(MAIN_FUEL_LEVEL), 12.5);
        EXPECT_DOUBLE_EQ(Number(MAIN_FUEL_EFFICIENCY_INSTANT), 20.0);
        EXPECT_DOUBLE_EQ(Number(MAIN_FUEL_EFFICIENCY_AVERAGE), 25.0);
    }
}

// ---------------------------------------------------------------------------------------------
// Gear indicators

TEST_F(Trip_Computer, IndicatorLabelsAndPlacesByTransmission) {
    auto label = [this](int control) {
        std::string text;
        GetControlAttribute(Main_Panel_Handle, control, ATTR_LABEL_TEXT, &text);
        return text;
    };
    auto attribute = [](int panel, int control, int attr) {
        int value = -1;
        GetControlAttribute(panel, control, attr, &value);
        return value;
    };
    struct Case {
        int transmission;
        // One character per control, in the order of manual[] below.
        const char* labels; // of 78 77 76 75 73 72 74, "-" for a hidden one
        int neutral_top, title_left, title_top, dim_4th, dim_5th;
    };
    // Transmission 4 hides every manual control, shows 126–131 instead, and dims both the 4th and
    // 5th ratio fields. Transmissions 2 and 3 dim only 5th and move N down to top 731.
    const Case cases[] = {
        {1, "12345RN", 718, 646, 671, 0, 0},
        {2, "R-1234N", 731, 646, 671, 0, 1},
        {3, "-R1234N", 731, 646, 671, 0, 1},
        {4, "-------", -1, 621, 742, 1, 1},
    };
    const int manual[] = {78, 77, 76, 75, 73, 72, 74};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transmission);
        // The labels come from the setup panel's transmission field, not from the Transmission
        // global.
        SetControlValue(Setup_Panel_Handle, SETUP_TRANSMISSION, c.transmission);
        EXPECT_EQ(Set_Gear_Indicator_Labels(), 0);
        for (int i = 0; i < 7; ++i) {
            bool shown = c.labels[i] != '-';
            EXPECT_EQ(Visible(manual[i]), shown ? 1 : 0) << manual[i];
            if (shown) {
                EXPECT_EQ(label(manual[i]), std::string(1, c.labels[i])) << manual[i];
            }
        }
        for (int control = 126; control <= 131; ++control) EXPECT_EQ(Visible(control), c.transmission == 4 ? 1 : 0);
        if (c.neutral_top > 0) {
            EXPECT_EQ(attribute(Main_Panel_Handle, 74, ATTR_TOP), c.neutral_top);
            EXPECT_EQ(attribute(Main_Panel_Handle, 74, ATTR_LEFT), 641);
        }
        EXPECT_EQ(attribute(Main_Panel_Handle, MAIN_GEAR_TITLE, ATTR_LEFT), c.title_left);
        EXPECT_EQ(attribute(Main_Panel_Handle, MAIN_GEAR_TITLE, ATTR_TOP), c.title_top);
        EXPECT_EQ(attribute(Setup_Panel_Handle, SETUP_GEAR_RATIO_4, ATTR_DIMMED), c.dim_4th);
        EXPECT_EQ(attribute(Setup_Panel_Handle, SETUP_GEAR_RATIO_5, ATTR_DIMMED), c.dim_5th);
    }
}

TEST_F(Trip_Computer, OneIndicatorLitPerGearAndTransmission) {
    struct Case {
        int transmission;
        const char* gear;
        int control, colour;
    };
    // Forward gears light white, N yellow and R orange. A gear the layout has no slot for, such as
    // P or 5 on a 4-speed, lights the N place red. The automatic also has its own colours for 3rd,
    // R and P.
    const Case cases[] = {
        {1, "1", 78, 0xFFFFFF}, {1, "2", 77, 0xFFFFFF}, {1, "3", 76, 0xFFFFFF}, {1, "4", 75, 0xFFFFFF},
        {1, "5", 73, 0xFFFFFF}, {1, "N", 74, 0xFFFF00}, {1, "R", 72, 0xFF8000}, {1, "P", 74, 0xFF0000},
        {2, "1", 76, 0xFFFFFF}, {2, "4", 72, 0xFFFFFF}, {2, "5", 74, 0xFF0000}, {2, "R", 78, 0xFF8000},
        {3, "2", 75, 0xFFFFFF}, {3, "3", 73, 0xFFFFFF}, {3, "R", 77, 0xFF8000}, {3, "N", 74, 0xFFFF00},
        {4, "1", 126, 0xFFFFFF}, {4, "2", 127, 0xFFFFFF}, {4, "3", 128, 0x00FF00}, {4, "4", 129, 0xFF0000},
        {4, "N", 129, 0xFFFF00}, {4, "R", 130, 0xFFC000}, {4, "P", 131, 0xFF5000}, {4, "X", 129, 0xFF0000},
    };
    const std::vector<int> manual = {72, 73, 74, 75, 76, 77, 78};
    const std::vector<int> automatic = {126, 127, 128, 129, 130, 131};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.transmission) + " " + c.gear);
        Transmission = c.transmission;
        const auto& layout = c.transmission == 4 ? automatic : manual;
        // Every control starts at 0x123456, so each one the call leaves untouched shows up as a
        // mismatch: the lit one or dark.
        for (int control : layout) SetControlAttribute(Main_Panel_Handle, control, ATTR_LAMP_COLOR_880, 0x123456);
        char gear[3];
        std::strcpy(gear, c.gear);
        Update_Gear_Indicator(gear, 0, 800.0);
        for (int control : layout)
            EXPECT_EQ(Colour(control), control == c.control ? c.colour : GEAR_INDICATOR_DARK) << control;
    }
}

TEST_F(Trip_Computer, NoGearOrAnUnknownTransmissionLeavesTheIndicators) {
    SetControlAttribute(Main_Panel_Handle, 76, ATTR_LAMP_COLOR_880, 0xFFFFFF);
    // "E" and an unknown transmission value of 9 both return without touching any indicator, so 76
    // keeps the white set here.
    char gear[3] = "E";
    Update_Gear_Indicator(gear, 0, 800.0);
    EXPECT_EQ(Colour(76), 0xFFFFFF);
    Transmission = 9;
    std::strcpy(gear, "2");
    Update_Gear_Indicator(gear, 0, 800.0);
    EXPECT_EQ(Colour(76), 0xFFFFFF);
}

TEST_F(Trip_Computer, AutomaticParkNeutralBitWritesTheGear) {
    Transmission = TRANSMISSION_3_SPEED_AUTOMATIC;
    char gear[3] = "2";
    // With bit 0x80 set, "2" at 800 RPM becomes N; N at 99.9 RPM becomes P. The gear string is
    // rewritten in place, not just lit.
    Update_Gear_Indicator(gear, 0x80, 800.0);
    EXPECT_STREQ(gear, "N");
    EXPECT_EQ(Colour(129), 0xFFFF00);
    std::strcpy(gear, "N");
    Update_Gear_Indicator(gear, 0x80, 99.9);
    EXPECT_STREQ(gear, "P");
    EXPECT_EQ(Colour(131), 0xFF5000);
    EXPECT_EQ(Colour(129), GEAR_INDICATOR_DARK);

    // Through the frame: word 15's bit 7 is the park/neutral switch.
    auto parked = Frame(0, 0, 0, 0x80);
    Update_Trip_Computer(parked.data(), 25, 0.0);
    EXPECT_STREQ(Gear_Text, "P");
}

// ---------------------------------------------------------------------------------------------
// Backup, live copy and units

TEST_F(Trip_Computer, BackupAndRestoreOfTheEfficiencyState) {
    Fuel_Efficiency_Instant = 21.0;
    Fuel_Efficiency_Average = 18.0;
    Seed_Fuel_Efficiency_History();
    // 42 is an arbitrary ring position, so the restore is shown to bring the index back too.
    Fuel_Efficiency_History_Index = 42;
    Backup_Fuel_Efficiency_State();

    auto frame = Frame(60, 80, 2500);
    // Five frames change the average, index and ring, so the restore below has something to undo.
    for (int i = 0; i < 5; ++i) Update_Trip_Computer(frame.data(), 25, 2000.0);
    ASSERT_NE(Fuel_Efficiency_Average, 18.0);

    Restore_Fuel_Efficiency_State();
    EXPECT_EQ(Fuel_Efficiency_Instant, 21.0);
    EXPECT_EQ(Fuel_Efficiency_Average, 18.0);
    EXPECT_EQ(Fuel_Efficiency_History_Index, 42);
    // The restored sum is 100 × 18, the value seeded before the backup. Restoring also redraws
    // both efficiency numbers.
    EXPECT_DOUBLE_EQ(Fuel_Efficiency_History_Sum, 1800.0);
    for (double entry : Fuel_Efficiency_History) EXPECT_EQ(entry, 18.0);
    EXPECT_DOUBLE_EQ(Number(MAIN_FUEL_EFFICIENCY_INSTANT), 21.0);
    EXPECT_DOUBLE_EQ(Number(MAIN_FUEL_EFFICIENCY_AVERAGE), 18.0);
}

TEST_F(Trip_Computer, UnitsChangeConvertsEveryHeldValue) {
    Odometer = 100.0;
    Trip_Odometer = 10.0;
    Fuel_Level = 10.0;
    Fuel_Efficiency_Instant = 30.0;
    Fuel_Efficiency_Average = 25.0;
    Seed_Fuel_Efficiency_History();
    // The live copy and its backup must be converted as well; otherwise a playback started after a
    // units change would restore values in the old units.
    Copy_Live_Values();
    Convert_Trip_State_Units(UNITS_IMPERIAL, UNITS_METRIC);
    // Miles per gallon to kilometres per litre: × 1.609344 / 3.785411784.
    const double per = 1.609344 / 3.785411784;
    EXPECT_DOUBLE_EQ(Odometer, 160.9344);
    EXPECT_DOUBLE_EQ(Odometer_Live, 160.9344);
    EXPECT_DOUBLE_EQ(Trip_Odometer, 16.09344);
    EXPECT_DOUBLE_EQ(Fuel_Level, 37.85411784);
    EXPECT_DOUBLE_EQ(Fuel_Level_Live, 37.85411784);
    EXPECT_DOUBLE_EQ(Fuel_Efficiency_Instant, 30.0 * per);
    // Entry 57 and the backup's sum stand for the whole ring and its backup, each scaled by the
    // same factor.
    EXPECT_DOUBLE_EQ(Fuel_Efficiency_History[57], 25.0 * per);
    EXPECT_DOUBLE_EQ(Fuel_Efficiency_History_Sum_Backup, 2500.0 * per);
    // The conversion also redraws the odometer text: 160.9344 km shows as 000160.
    EXPECT_EQ(Text(MAIN_ODOMETER), "000160");
    // Converting back must return 100 and 25 within double precision, with no drift from the round
    // trip.
    Convert_Trip_State_Units(UNITS_METRIC, UNITS_IMPERIAL);
    EXPECT_DOUBLE_EQ(Odometer, 100.0);
    EXPECT_DOUBLE_EQ(Fuel_Efficiency_Average, 25.0);
}

} // namespace
