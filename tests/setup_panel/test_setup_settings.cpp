// The setup panel's other actions on the real panel files: the units switch, the display
// resolution, the transmission, OK, and the buttons that open the tools.
#include "../app/test_setup_support.h"
#include "../tools/test_screen_resolution_fake.h"
#include "app/setup_panel.h"
#include "app/zanth_aldl_monitor.h"
#include "tools/screen_resolution.h"
#include "tools/tps_setup.h"
#include "tools/vin_lookup.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

// Declared here so the test can read the card index that the reference cards' Previous and Next
// step through.
extern int Reference_Card_Index;

namespace {

using namespace Setup_Control;
using namespace setup_panel_controls;

// US gallon in litres, MPG per km/L, mile in km and inch in mm: the factors the expectations
// multiply or divide the Imperial values by.
constexpr double LITRES = 3.785411784;
constexpr double MPG = 2.3521458;
constexpr double KM = 1.609344;
constexpr double MM = 25.4;

// Calls the setup panel's callback directly, as if the user had committed the control; the
// callback reads the control's new value itself.
void Commit(int control) { Zanth_ALDL_Monitor_Control(Setup_Panel_Handle, control, EVENT_COMMIT, nullptr, 0, 0); }

// Used for controls on panels other than the setup panel, such as the main panel, the reference
// cards and the VIN lookup.
std::string Text(int panel, int control) {
    std::string s;
    GetControlValue(panel, control, &s);
    return s;
}

int Panel_Visible(int panel) {
    // Starts at -1 so that a failed attribute read shows as neither visible (1) nor hidden (0).
    int v = -1;
    GetPanelAttribute(panel, ATTR_VISIBLE, &v);
    return v;
}

class Setup_Settings_Test : public Setup_Panels_Test {
protected:
    // Detaches the fake screen backend, which lives only as long as its test, and zeroes the tool
    // panels' handles so no later test reuses a panel loaded here.
    void TearDown() override {
        Set_Screen_Mode_Backend(nullptr);
        for (auto* h : {&Setup_Info_Panel_Handle, &Reference_Card_Panel_Handle, &VIN_Lookup_Panel_Handle,
                        &TPS_Setup_Panel_Handle, &Adapter_Error_Panel_Handle})
            *h = 0;
        Setup_Panels_Test::TearDown();
    }
    // The values on show in Imperial units, the trip computer's alike.
    void Show_Imperial_Values() {
        int p = Setup_Panel_Handle;
        SetControlValue(p, UNITS, UNITS_IMPERIAL);
        SetControlValue(p, ODOMETER, 100.0);
        SetControlValue(p, TRIP_ODOMETER, 10.0);
        SetControlValue(p, FUEL_EFFICIENCY, 25.0);
        SetControlValue(p, FUEL_LEVEL, 10.0);
        SetControlValue(p, FRONT_TIRE, 24.7);
        SetControlValue(p, REAR_TIRE, 25.2);
        // The injector quantity goes in as text, in the exponent form the setup file keeps.
        SetControlValue(p, INJECTOR_FLOW, "9.5764801647154593e-06");
        // Both unit variables are set to Imperial so the switch knows the shown values' units;
        // with Previous_Display_Units at -1 nothing would be converted.
        Display_Units = UNITS_IMPERIAL;
        Previous_Display_Units = UNITS_IMPERIAL;
        // The trip computer's own values match the panel's, so one switch can be checked
        // converting both.
        Odometer = 100.0;
        Trip_Odometer = 10.0;
        Fuel_Level = 10.0;
        Fuel_Efficiency_Average = 25.0;
        // Called after Fuel_Efficiency_Average is set; the test later expects
        // Fuel_Efficiency_History[0] converted along with the average.
        Seed_Fuel_Efficiency_History();
    }
    // Snapshot of the numeric fields the units switch converts, read back after each switch.
    struct Shown {
        double odometer, trip, efficiency, fuel, front, rear, injector;
    };
    static Shown Shown_Values() {
        Shown s{};
        s.odometer = Setup_Double(ODOMETER);
        s.trip = Setup_Double(TRIP_ODOMETER);
        s.efficiency = Setup_Double(FUEL_EFFICIENCY);
        s.fuel = Setup_Double(FUEL_LEVEL);
        s.front = Setup_Double(FRONT_TIRE);
        s.rear = Setup_Double(REAR_TIRE);
        // The injector field is text, so it is parsed with strtod; a text that is no number reads
        // as 0.
        s.injector = std::strtod(Setup_Text(INJECTOR_FLOW).c_str(), nullptr);
        return s;
    }
    // The six unit labels in a fixed order, then the main panel's control 122, which the
    // expectations treat as a seventh, efficiency, label.
    static std::vector<std::string> Unit_Texts() {
        std::vector<std::string> t;
        for (int c : {FUEL_UNIT, EFFICIENCY_UNIT, ODOMETER_UNIT, TRIP_UNIT, FRONT_TIRE_UNIT, REAR_TIRE_UNIT})
            t.push_back(Setup_Text(c));
        t.push_back(Text(Main_Panel_Handle, 122));
        return t;
    }
    // Sets the ring and commits it, as a user choosing on the panel would.
    static void Switch_Units(int units) {
        SetControlValue(Setup_Panel_Handle, UNITS, units);
        Commit(UNITS);
    }
};

TEST_F(Setup_Settings_Test, TheUnitsSwitchConvertsEveryShownValueAndTheTripComputerWithIt) {
    Show_Imperial_Values();
    // Kept to check that the program's injector variable stays in US gallons whatever units the
    // panel shows.
    const double injector_gallons = Fuel_Injector_1ms;
    Switch_Units(UNITS_METRIC);
    Shown m = Shown_Values();
    EXPECT_DOUBLE_EQ(m.odometer, 100.0 * KM);
    EXPECT_DOUBLE_EQ(m.trip, 10.0 * KM);
    EXPECT_DOUBLE_EQ(m.efficiency, 25.0 / MPG);
    EXPECT_DOUBLE_EQ(m.fuel, 10.0 * LITRES) << "10 US gallons are 37.85 litres, not 10";
    EXPECT_DOUBLE_EQ(m.front, 24.7 * MM);
    EXPECT_DOUBLE_EQ(m.rear, 25.2 * MM);
    EXPECT_DOUBLE_EQ(m.injector, 9.5764801647154593e-06 * LITRES);
    EXPECT_EQ(Unit_Texts(), (std::vector<std::string>{"Liters", "km/L", "km", "km", "mm", "mm", "km/L"}));
    EXPECT_EQ(Display_Units, UNITS_METRIC);
    EXPECT_EQ(Previous_Display_Units, UNITS_METRIC);
    EXPECT_NEAR(Fuel_Injector_1ms, injector_gallons, 1e-18) << "always US gallons";
    // The trip computer counts on in the new units from the values it had.
    EXPECT_DOUBLE_EQ(Odometer, 100.0 * KM);
    EXPECT_DOUBLE_EQ(Trip_Odometer, 10.0 * KM);
    EXPECT_DOUBLE_EQ(Fuel_Level, 10.0 * LITRES);
    // (The panel's factor is the rounded 2.3521458 MPG per km/L; the trip computer's the exact one.)
    EXPECT_NEAR(Fuel_Efficiency_Average, 25.0 / MPG, 1e-6);
    EXPECT_NEAR(Fuel_Efficiency_History[0], 25.0 / MPG, 1e-6);

    // Back to Imperial must give the starting values again: 100 miles becomes 160.9344 km and then
    // 100 miles, within EXPECT_DOUBLE_EQ's few-ULP tolerance.
    Switch_Units(UNITS_IMPERIAL);
    Shown i = Shown_Values();
    EXPECT_DOUBLE_EQ(i.odometer, 100.0);
    EXPECT_DOUBLE_EQ(i.trip, 10.0);
    EXPECT_DOUBLE_EQ(i.efficiency, 25.0);
    EXPECT_DOUBLE_EQ(i.fuel, 10.0);
    EXPECT_DOUBLE_EQ(i.front, 24.7);
    EXPECT_DOUBLE_EQ(i.rear, 25.2);
    EXPECT_DOUBLE_EQ(i.injector, 9.5764801647154593e-06);
    EXPECT_EQ(Unit_Texts(), (std::vector<std::string>{"US Gallons", "MPG", "Miles", "Miles", "inches", "inches", "MPG"}));
    EXPECT_NEAR(Fuel_Injector_1ms, injector_gallons, 1e-18);
    EXPECT_DOUBLE_EQ(Odometer, 100.0);
    EXPECT_DOUBLE_EQ(Fuel_Level, 10.0);
}

// The injector quantity reads in fixed point, with just the digits that give the number back,
// and a value too far from 1 for that keeps the exponent form.
TEST(Injector_Flow_Text, FixedPointWithTheDigitsThatGiveTheNumberBack) {
    // Each case is checked twice: the exact text, and that strtod of that text gives back the very
    // same double; the second case is the first in litres, as the metric panel shows it.
    const struct {
        double quantity;
        const char* text;
    } cases[] = {
        {9.57648016471546e-06, "0.00000957648016471546"},
        {9.57648016471546e-06 * LITRES, "0.00003625092086475616"},
        {2e-05, "0.00002"},
        {1.1234567890123457e-05, "0.000011234567890123457"},
        {12.3, "12.3"},
        {1e-300, "1.0000000000000000e-300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = Injector_Flow_Text(c.quantity);
        EXPECT_EQ(text, c.text);
        // Exact equality rather than DOUBLE_EQ: the text must round-trip the quantity bit for bit.
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.quantity);
    }
}

// The setup file keeps its exponent form and its exact value through a start, the units switch
// there and back, and an exit: only the panel shows the quantity in fixed point.
TEST_F(Setup_Settings_Test, TheInjectorFlowShowsInFixedPointAndTheFileKeepsItsValue) {
    const std::string default_line = "  Fuel Injector 1ms :      9.5764801647154593e-06 US Gallons";
    // Reads the setup file afresh on each call and returns the line at index 9, the injector
    // entry.
    auto line_9 = [] {
        std::string file = Read_Setup_File(), line;
        std::istringstream in(file);
        for (int i = 0; i <= 9; ++i) std::getline(in, line);
        return line;
    };
    // A first save writes the panel's default text unchanged; that whole file is kept to compare
    // with the last save.
    ASSERT_EQ(Save_Setup_Configuration(), 0);
    EXPECT_EQ(line_9(), default_line) << "a first start's panel text";
    const std::string first_file = Read_Setup_File();

    // A different value in the variable shows that the load puts the file's value into the panel
    // and the apply then puts it into the variable.
    Fuel_Injector_1ms = 1e-5;
    ASSERT_EQ(Load_Setup_Configuration(), 0);
    EXPECT_EQ(Setup_Text(INJECTOR_FLOW), "0.00000957648016471546");
    Apply_Setup_Configuration(2);
    // Exact equality: the fixed-point text parses back to the same double the file holds in
    // exponent form.
    EXPECT_EQ(Fuel_Injector_1ms, 9.57648016471546e-06);

    // Set so the switch knows the panel shows Imperial; with it unknown the first switch would
    // convert nothing.
    Previous_Display_Units = UNITS_IMPERIAL;
    Switch_Units(UNITS_METRIC);
    EXPECT_EQ(Setup_Text(INJECTOR_FLOW), "0.00003625092086475616");
    Switch_Units(UNITS_IMPERIAL);
    EXPECT_EQ(Setup_Text(INJECTOR_FLOW), "0.00000957648016471546");
    ASSERT_EQ(Save_Setup_Configuration(), 0);
    // The trip to metric and back must leave the file byte for byte as the first save wrote it.
    EXPECT_EQ(Read_Setup_File(), first_file);
}

TEST_F(Setup_Settings_Test, TheUnitsInEffectOnlyRewriteTheUnitTexts) {
    Show_Imperial_Values();
    // Unit labels spoiled on purpose: switching to the units already in effect must rewrite them
    // while converting no value.
    for (int c : {FUEL_UNIT, EFFICIENCY_UNIT, ODOMETER_UNIT, TRIP_UNIT, FRONT_TIRE_UNIT, REAR_TIRE_UNIT})
        SetControlValue(Setup_Panel_Handle, c, "?");
    Switch_Units(UNITS_IMPERIAL);
    Shown s = Shown_Values();
    EXPECT_EQ(s.odometer, 100.0);
    EXPECT_EQ(s.fuel, 10.0);
    EXPECT_EQ(s.front, 24.7);
    EXPECT_EQ(Odometer, 100.0);
    EXPECT_EQ(Unit_Texts(), (std::vector<std::string>{"US Gallons", "MPG", "Miles", "Miles", "inches", "inches", "MPG"}));
    // Before the first apply the shown values' units are unknown: nothing is converted.
    Previous_Display_Units = -1;
    Display_Units = UNITS_METRIC;
    Switch_Units(UNITS_METRIC);
    EXPECT_EQ(Setup_Double(ODOMETER), 100.0);
    // An injector text that is no number is left alone, and so is the variable.
    SetControlValue(Setup_Panel_Handle, INJECTOR_FLOW, "lots");
    Fuel_Injector_1ms = 1e-5;
    Switch_Units(UNITS_IMPERIAL);
    EXPECT_EQ(Setup_Text(INJECTOR_FLOW), "lots");
    EXPECT_EQ(Fuel_Injector_1ms, 1e-5);
}

TEST_F(Setup_Settings_Test, TheResolutionFieldTakesWidthXHeightAndAppliesItWhenChangesAreOn) {
    // The fake backend records each call as text, which the test searches for "set " plus
    // Fake_Screen::Size of the expected size.
    Fake_Screen screen;
    screen.width = 1440;
    screen.height = 900;
    Set_Screen_Mode_Backend(&screen);
    // Reads the starting size through the fake into the saved size before any change is tried.
    ASSERT_EQ(Screen_Resoultion_Get(&Saved_Screen_Width, &Saved_Screen_Height), 0);
    Current_Screen_Width = 1440;
    Current_Screen_Height = 900;
    // Each row gives the text typed, Resolution_Change, the text expected back in the field, the
    // width and height then in force, and whether the fake must see a set for that size; rows
    // depend on their order, so "1600" keeps the height 1024 left by the row before.
    const struct {
        const char* typed;
        int change;
        const char* shown;
        int width, height;
        bool applied;
    } cases[] = {
        {"1024x768", 1, "1024 x 768", 1024, 768, true},
        {"  800 x 600 Pixels", 1, "800 x 600", 800, 600, true},
        {"1280 x 1024", 0, "1280 x 1024", 1280, 1024, false},
        // Text that is no whole "W x H" is not left on the screen: the field shows the values in
        // force, which the setup file keeps.
        {"1600", 1, "1600 x 1024", 1600, 1024, false},       // the width alone: the height stays
        {"wide x 700", 1, "1600 x 1024", 1600, 1024, false}, // nothing parses
        {"abc", 0, "1600 x 1024", 1600, 1024, false},
        {"", 0, "1600 x 1024", 1600, 1024, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Cleared for each case so that a set found belongs to this commit alone.
        screen.calls.clear();
        Resolution_Change = c.change;
        SetControlValue(Setup_Panel_Handle, RESOLUTION, c.typed);
        Commit(RESOLUTION);
        EXPECT_EQ(Setup_Text(RESOLUTION), c.shown);
        EXPECT_EQ(Display_Resolution_Width, c.width);
        EXPECT_EQ(Display_Resolution_Height, c.height);
        std::string set_call = "set " + Fake_Screen::Size(c.width, c.height);
        bool set = std::find(screen.calls.begin(), screen.calls.end(), set_call) != screen.calls.end();
        EXPECT_EQ(set, c.applied);
        // Current_Screen_Width is checked only where a set was made.
        if (c.applied) {
            EXPECT_EQ(Current_Screen_Width, c.width);
        }
    }
    // Enabling changes applies the size in the field at once.
    SetControlValue(Setup_Panel_Handle, RESOLUTION, "1440 x 900");
    SetControlValue(Setup_Panel_Handle, RESOLUTION_CHANGE, 0);
    Commit(RESOLUTION_CHANGE);
    EXPECT_EQ(Resolution_Change, 0);
    screen.calls.clear();
    SetControlValue(Setup_Panel_Handle, RESOLUTION_CHANGE, 1);
    Commit(RESOLUTION_CHANGE);
    EXPECT_EQ(Resolution_Change, 1);
    EXPECT_NE(std::find(screen.calls.begin(), screen.calls.end(), "set 1440x900"), screen.calls.end());
    EXPECT_EQ(Current_Screen_Width, 1440);
}

TEST_F(Setup_Settings_Test, TheTransmissionDimsTheGearRatiosItLacks) {
    // Each row is a transmission type and the dimmed state expected for gear ratios 4 and 5; the
    // last row returns to type 1 to check that dimming is undone as well as set.
    const struct {
        int type, fourth, fifth;
    } cases[] = {{1, 0, 0}, {2, 0, 1}, {3, 0, 1}, {4, 1, 1}, {1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        SetControlValue(Setup_Panel_Handle, TRANSMISSION, c.type);
        Commit(TRANSMISSION);
        int fourth = -1, fifth = -1;
        GetControlAttribute(Setup_Panel_Handle, GEAR_RATIO[4], ATTR_DIMMED, &fourth);
        GetControlAttribute(Setup_Panel_Handle, GEAR_RATIO[5], ATTR_DIMMED, &fifth);
        EXPECT_EQ(fourth, c.fourth);
        EXPECT_EQ(fifth, c.fifth);
        EXPECT_EQ(Transmission, TRANSMISSION_5_SPEED_MANUAL) << "the value itself waits for OK";
    }
}

TEST_F(Setup_Settings_Test, FileMarksAndSlewSkipTakeEffectAtOnce) {
    // Unlike the transmission, these two globals change on commit, without OK.
    SetControlValue(Setup_Panel_Handle, FILE_MARKS, 1);
    Commit(FILE_MARKS);
    EXPECT_EQ(Enable_File_Marks, 1);
    SetControlValue(Setup_Panel_Handle, SLEW_SKIP, 25);
    Commit(SLEW_SKIP);
    EXPECT_EQ(Playback_Slew_Skip, 25);
}

TEST_F(Setup_Settings_Test, OkAppliesSavesAndClosesButKeepsThePanelWhenTheApplyFails) {
    DisplayPanel(Setup_Panel_Handle);
    // A failing apply: the display resolution tried on the first apply is refused.
    Fake_Screen screen;
    screen.test_status = -1;
    Set_Screen_Mode_Backend(&screen);
    ASSERT_EQ(Screen_Resoultion_Get(&Saved_Screen_Width, &Saved_Screen_Height), 0);
    // First_Setup_Apply with Resolution_Change on makes the apply try 1024 x 768 through the fake,
    // whose test_status of -1 refuses it.
    First_Setup_Apply = 1;
    Resolution_Change = 1;
    Display_Resolution_Width = 1024;
    Display_Resolution_Height = 768;
    // The main panel's control 23 is dimmed beforehand to see that the failed OK leaves it so and
    // the good one undims it.
    SetControlAttribute(Main_Panel_Handle, 23, ATTR_DIMMED, 1);
    Commit(OK);
    EXPECT_EQ(Panel_Visible(Setup_Panel_Handle), 1);
    // No setup file exists after the failed OK: nothing was saved.
    EXPECT_FALSE(std::filesystem::exists(SETUP_CONFIGURATION_FILE));
    int error_codes = -1;
    GetControlAttribute(Main_Panel_Handle, 23, ATTR_DIMMED, &error_codes);
    EXPECT_EQ(error_codes, 1);
    Set_Screen_Mode_Backend(nullptr);

    // The next OK applies both groups, saves and closes.
    Build_Gear_RPM_Table();
    int rpm_before = Gear_RPM_Table[60].expected_rpm[5];
    SetControlValue(Setup_Panel_Handle, ODOMETER, 1234.5);
    SetControlValue(Setup_Panel_Handle, REAR_TIRE, 26.0);
    Commit(OK);
    EXPECT_EQ(Panel_Visible(Setup_Panel_Handle), 0);
    EXPECT_EQ(Odometer, 1234.5);
    EXPECT_EQ(Rear_Tire_Diameter, 26.0);
    std::string cfg = Read_Setup_File();
    EXPECT_NE(cfg.find("           Odometer :   1234.5 Miles\n"), std::string::npos) << cfg;
    GetControlAttribute(Main_Panel_Handle, 23, ATTR_DIMMED, &error_codes);
    EXPECT_EQ(error_codes, 0);
    // The gear table follows the new tire: at 60 mph in 5th gear the bigger tire turns the engine slower.
    EXPECT_LT(Gear_RPM_Table[60].expected_rpm[5], rpm_before);
}

TEST_F(Setup_Settings_Test, TheToolButtonsOpenTheirPanels) {
    Commit(INFO);
    ASSERT_NE(Setup_Info_Panel_Handle, 0);
    EXPECT_EQ(Panel_Visible(Setup_Info_Panel_Handle), 1);

    // Reference cards: the first card, from which Previous and Next step.
    Commit(REFERENCE_CARDS);
    int cards = Reference_Card_Panel_Handle;
    ASSERT_NE(cards, 0);
    EXPECT_EQ(Text(cards, 2), "Zanth_ALDL_Monitor_Reference_Card_1.bmp");
    std::string image;
    GetControlAttribute(cards, 3, ATTR_IMAGE_FILE, &image);
    EXPECT_NE(image.find("Zanth_ALDL_Monitor_Reference_Card_1.bmp"), std::string::npos);
    Zanth_ALDL_Monitor_Control(cards, 5, EVENT_COMMIT, nullptr, 0, 0); // Next
    ASSERT_EQ(Reference_Card_Index, 1);
    // After Next moved the index to 1, reopening must reset it to 0 and show the first card on the
    // same panel handle.
    Commit(REFERENCE_CARDS);
    EXPECT_EQ(Reference_Card_Panel_Handle, cards) << "loaded once";
    EXPECT_EQ(Text(cards, 2), "Zanth_ALDL_Monitor_Reference_Card_1.bmp");
    EXPECT_EQ(Reference_Card_Index, 0);

    // VIN twice: one panel, its VIN text parsed each time.
    Commit(VIN);
    int vin = VIN_Lookup_Panel_Handle;
    ASSERT_NE(vin, 0);
    EXPECT_EQ(Text(vin, vin_controls::VIN), "????????0??000000") << "an empty VIN: every field unknown";
    SetControlValue(vin, vin_controls::VIN, "1G4AH59H45G118341");
    Commit(VIN);
    EXPECT_EQ(VIN_Lookup_Panel_Handle, vin);
    EXPECT_EQ(Text(vin, vin_controls::VIN), "1G4AH59H45G118341");
    EXPECT_EQ(Panel_Visible(vin), 1);

    // TPS: its panel with the introduction.
    Commit(TPS);
    ASSERT_NE(TPS_Setup_Panel_Handle, 0);
    std::string first;
    // Only the first line of the TPS text box is checked.
    GetTextBoxLine(TPS_Setup_Panel_Handle, tps_controls::TEXT, 0, &first);
    EXPECT_EQ(first, "This procedure is used to help set the TPS position limit voltages into this GUI.");
    EXPECT_EQ(Panel_Visible(TPS_Setup_Panel_Handle), 1);
}

} // namespace
