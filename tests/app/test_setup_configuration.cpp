// The setup file: what each line sets, what a bad line leaves alone, and the bytes written back.
#include "test_setup_support.h"

#include "platform/utility/utility.h"
#include "tests/platform/test_utility_temp_dir.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <vector>

namespace {

using namespace Setup_Control;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// What a start without a setup file writes at exit: the panel's initial values.
const std::string kDefaultFile =
    "          Comm Port : COM 1\n"
    "     Interface Type : ALDL Adapter [Adafruit Trinket M0 or Arduino UNO R3] USB/Serial V1.6.3\n"
    "      Display Units : Imperial\n"
    " Display Resolution : 1440 x 900 Pixels W x H\n"
    "  Resolution Change : Enable\n"
    "  Enable File Marks : No\n"
    " Playback Slew Skip :     10 Frames\n"
    "   ECM Model Number : 1227170\n"
    "   ECM  Data Stream : ALDL 160 Baud - VN\n"
    "  Fuel Injector 1ms :      9.5764801647154593e-06 US Gallons\n"
    "         Fuel Level :      0.0 %\n"
    "Fuel Efficiency Avg :      0.0 MPG\n"
    "           Odometer :      0.0 Miles\n"
    "      Trip Odometer :      0.00 Miles\n"
    "  Knock Sensitivity :      0.0 %\n"
    "   Timing Set Point :     10.0 Degrees BTDC\n"
    "  TPS   0% Position :      0.850 V\n"
    "  TPS 100% Position :      4.360 V\n"
    "     RPM Resolution :     25.000 RPM\n"
    "   MAP Narrow Range :      2.000 V\n"
    "       Transmission : 5 Speed Manual\n"
    " Reverse Gear Ratio :      3.410 : 1\n"
    "     1st Gear Ratio :      3.500 : 1\n"
    "     2nd Gear Ratio :      2.050 : 1\n"
    "     3rd Gear Ratio :      1.380 : 1\n"
    "     4th Gear Ratio :      0.940 : 1\n"
    "     5th Gear Ratio :      0.720 : 1\n"
    "  Final Drive Ratio :      3.610 : 1\n"
    "Front Tire Diameter :     24.700 inches\n"
    " Rear Tire Diameter :     25.200 inches\n";

// A user's file: every setting away from its default.
const std::string kUserFile =
    "          Comm Port : COM 3\n"
    "     Interface Type : ALDL Adapter [Adafruit Trinket M0] USB/Serial V2.0.0\n"
    "      Display Units : Imperial\n"
    " Display Resolution : 1024 x 768 Pixels W x H\n"
    "  Resolution Change : Disable\n"
    "  Enable File Marks : Yes\n"
    " Playback Slew Skip :     25 Frames\n"
    "   ECM Model Number : 1226869\n"
    "   ECM  Data Stream : ALDL 160 Baud - C3\n"
    "  Fuel Injector 1ms :      1.1234567890123457e-05 US Gallons\n"
    "         Fuel Level :     12.3 %\n"
    "Fuel Efficiency Avg :     27.5 MPG\n"
    "           Odometer : 123456.7 Miles\n"
    "      Trip Odometer :    321.09 Miles\n"
    "  Knock Sensitivity :     50.0 %\n"
    "   Timing Set Point :      8.0 Degrees BTDC\n"
    "  TPS   0% Position :      0.430 V\n"
    "  TPS 100% Position :      4.510 V\n"
    "     RPM Resolution :     31.250 RPM\n"
    "   MAP Narrow Range :      2.500 V\n"
    "       Transmission : 3 Speed Automatic\n"
    " Reverse Gear Ratio :      2.300 : 1\n"
    "     1st Gear Ratio :      3.750 : 1\n"
    "     2nd Gear Ratio :      2.190 : 1\n"
    "     3rd Gear Ratio :      1.420 : 1\n"
    "     4th Gear Ratio :      1.000 : 1\n"
    "     5th Gear Ratio :      0.810 : 1\n"
    "  Final Drive Ratio :      3.080 : 1\n"
    "Front Tire Diameter :     26.000 inches\n"
    " Rear Tire Diameter :     26.500 inches\n";

// The same user in Metric units.
const std::string kMetricFile =
    "          Comm Port : COM 12\n"
    "     Interface Type : ALDL Adapter [Adafruit Trinket M0 or Arduino UNO R3] USB/Serial V1.6.3\n"
    "      Display Units : Metric\n"
    " Display Resolution : 1920 x 1080 Pixels W x H\n"
    "  Resolution Change : Enable\n"
    "  Enable File Marks : No\n"
    " Playback Slew Skip :    250 Frames\n"
    "   ECM Model Number : 1227748\n"
    "   ECM  Data Stream : ALDL 8192 Baud - P4\n"
    "  Fuel Injector 1ms :      3.6250920864756160e-05 Liters\n"
    "         Fuel Level :     40.5 %\n"
    "Fuel Efficiency Avg :     11.2 km/L\n"
    "           Odometer :  98765.4 km\n"
    "      Trip Odometer :     12.34 km\n"
    "  Knock Sensitivity :      0.0 %\n"
    "   Timing Set Point :     10.0 Degrees BTDC\n"
    "  TPS   0% Position :      0.850 V\n"
    "  TPS 100% Position :      4.360 V\n"
    "     RPM Resolution :     25.000 RPM\n"
    "   MAP Narrow Range :      2.000 V\n"
    "       Transmission : 4 Speed Manual Alt R Position\n"
    " Reverse Gear Ratio :      3.410 : 1\n"
    "     1st Gear Ratio :      3.500 : 1\n"
    "     2nd Gear Ratio :      2.050 : 1\n"
    "     3rd Gear Ratio :      1.380 : 1\n"
    "     4th Gear Ratio :      0.940 : 1\n"
    "     5th Gear Ratio :      0.720 : 1\n"
    "  Final Drive Ratio :      3.610 : 1\n"
    "Front Tire Diameter :    627.380 mm\n"
    " Rear Tire Diameter :    640.080 mm\n";

// Splits on '\n' with getline and puts a '\n' back on every line, so a last line without a line
// end gains one, while a CR before the '\n' stays in the line; for example "a\nb" gives {"a\n",
// "b\n"}, and an empty string gives no lines.
std::vector<std::string> Lines_Of(const std::string& file) {
    std::vector<std::string> lines;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    return lines;
}

// The file with line `index` replaced by `text` (a line end is added), or deleted when text is null.
std::string With_Line(const std::string& file, int index, const char* text) {
    std::string out;
    auto lines = Lines_Of(file);
    // Copies every line but the one at `index`; an index outside the file replaces nothing, yet
    // the result still differs from the input when the input's last line had no line end.
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        if (i != index) out += lines[i];
        else if (text) out += std::string(text) + "\n";
    }
    return out;
}

// The case loops below call TearDown and SetUp between cases, so each case reads into the
// fixture's starting state rather than into what the case before it left.
class Setup_File_Test : public Setup_Panels_Test {
protected:
    // What the program does with a setup file: read it, apply both groups, write it back.
    std::string Load_Apply_Save(const std::string& file) {
        // EXPECT rather than ASSERT on the load and the save, so a failed step still returns
        // whatever was written, and the byte comparison in the caller shows it.
        Write_Setup_File(file);
        EXPECT_EQ(Load_Setup_Configuration(), 0);
        Apply_Setup_Configuration(1);
        Apply_Setup_Configuration(2);
        EXPECT_EQ(Save_Setup_Configuration(), 0);
        return Read_Setup_File();
    }
};

// With no setup file, the load fails with -4 and names the file on stderr, yet the panel's
// starting values are saved as the complete default file.
TEST_F(Setup_File_Test, WithoutAFileTheDefaultsStayAndAreWrittenAtExit) {
    CaptureStderr();
    EXPECT_EQ(Load_Setup_Configuration(), -4);
    std::string err = GetCapturedStderr();
    // rfind at position 0 only matches at the very start, so this checks that the message begins
    // with "ERROR: ".
    EXPECT_EQ(err.rfind("ERROR: ", 0), 0u) << err;
    EXPECT_NE(err.find(" Load_Setup_Configuration() Line "), std::string::npos) << err;
    EXPECT_NE(err.find(": Failed to open Configuration File for read: Zanth_ALDL_Monitor.cfg\n"), std::string::npos)
        << err;
    EXPECT_EQ(ECM_Module_ID, -1) << "no file, no module";
    EXPECT_EQ(Apply_Setup_Configuration(0), 0);
    // The value in force after the apply is the same number the default file writes on its
    // injector line.
    EXPECT_EQ(Fuel_Injector_1ms, 9.5764801647154593e-06);
    EXPECT_EQ(Save_Setup_Configuration(), 0);
    EXPECT_EQ(Read_Setup_File(), kDefaultFile);
}

// Every setting of the three files must come back unchanged through load, apply and save, and
// again when the saved bytes are read a second time.
TEST_F(Setup_File_Test, AUsersFileSurvivesLoadAndSaveByteForByte) {
    for (const std::string* file : {&kUserFile, &kMetricFile, &kDefaultFile}) {
        SCOPED_TRACE(Lines_Of(*file)[7]);
        EXPECT_EQ(Load_Apply_Save(*file), *file);
        // A second round changes nothing either.
        EXPECT_EQ(Load_Apply_Save(Read_Setup_File()), *file);
    }
}

// Checks the load alone, with no apply: some variables already take their values here, while the
// odometer and the timing set point are expected to keep theirs until an apply.
TEST_F(Setup_File_Test, EachLineSetsItsControlAndVariables) {
    Write_Setup_File(kUserFile);
    // Zeroed first, so counts found afterwards can only have been computed by the load from the
    // TPS lines.
    TPS_0_Position_Counts = TPS_100_Position_Counts = 0;
    ASSERT_EQ(Load_Setup_Configuration(), 0);
    EXPECT_EQ(Setup_Int(COM_PORT), 3);
    EXPECT_EQ(Setup_Text(ADAPTER), ADAPTER_NAME_V2_0_0);
    EXPECT_EQ(Setup_Int(UNITS), 1);
    EXPECT_EQ(Display_Resolution_Width, 1024);
    EXPECT_EQ(Display_Resolution_Height, 768);
    EXPECT_EQ(Setup_Text(RESOLUTION), "1024 x 768");
    EXPECT_EQ(Resolution_Change, 0);
    EXPECT_EQ(Setup_Int(RESOLUTION_CHANGE), 0);
    EXPECT_EQ(Enable_File_Marks, 1);
    EXPECT_EQ(Setup_Int(FILE_MARKS), 1);
    EXPECT_EQ(Playback_Slew_Skip, 25);
    EXPECT_EQ(Setup_Int(SLEW_SKIP), 25);
    EXPECT_EQ(ECM_Model_Index, 0);
    EXPECT_EQ(Setup_Int(ECM_MODEL), 0);
    EXPECT_GE(ECM_Module_ID, 0) << "the model line loads its module";
    EXPECT_NE(Test_Data_Table.load(), nullptr);
    EXPECT_EQ(Setup_Int(DATA_STREAM), 0) << "the model's streams were listed before the stream line";
    // The file's 1.1234567890123457e-05 is shown in the control as plain decimal digits, with no
    // exponent.
    EXPECT_EQ(Setup_Text(INJECTOR_FLOW), "0.000011234567890123457");
    EXPECT_EQ(Setup_Double(FUEL_LEVEL), 12.3);
    EXPECT_EQ(Setup_Double(FUEL_EFFICIENCY), 27.5);
    // Every history entry holds the file's average; a sum of 2750.0 at 27.5 each means 100
    // entries, and the index starts again at 0.
    for (double entry : Fuel_Efficiency_History) EXPECT_EQ(entry, 27.5);
    EXPECT_EQ(Fuel_Efficiency_History_Sum, 2750.0);
    EXPECT_EQ(Fuel_Efficiency_History_Index, 0);
    EXPECT_EQ(Setup_Double(ODOMETER), 123456.7);
    EXPECT_EQ(Setup_Double(TRIP_ODOMETER), 321.09);
    EXPECT_EQ(Odometer, 0.0) << "the trip values wait for the apply";
    EXPECT_EQ(Setup_Double(KNOCK_SENSITIVITY), 50.0);
    // The file's 50.0 % is held as the fraction 0.5.
    EXPECT_EQ(Knock_Sensitivity, 0.5);
    EXPECT_EQ(Setup_Double(TIMING_SET_POINT), 8.0);
    EXPECT_EQ(Timing_Set_Point, 10.0) << "the timing set point waits for the apply";
    EXPECT_EQ(TPS_0_Position_Volts, 0.43);
    EXPECT_EQ(TPS_100_Position_Volts, 4.51);
    EXPECT_EQ(TPS_0_Position_Counts, 21.0) << "21.93 counts are cut, not rounded";
    EXPECT_EQ(TPS_100_Position_Counts, 229.0) << "229.997 counts are cut, not rounded";
    EXPECT_EQ(RPM_Resolution, 31.25);
    EXPECT_EQ(Setup_Double(MAP_NARROW_RANGE), 2.5);
    EXPECT_EQ(Setup_Int(TRANSMISSION), TRANSMISSION_3_SPEED_AUTOMATIC);
    const double ratios[6] = {2.3, 3.75, 2.19, 1.42, 1.0, 0.81};
    // GEAR_RATIO[0] is the reverse ratio and 1 to 5 are the forward gears, in the order the file
    // lists them.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Setup_Double(GEAR_RATIO[i]), ratios[i]);
    EXPECT_EQ(Setup_Double(FINAL_DRIVE), 3.08);
    EXPECT_EQ(Setup_Double(FRONT_TIRE), 26.0);
    EXPECT_EQ(Setup_Double(REAR_TIRE), 26.5);
}

// A line changed in the user's file, and what the reader makes of it.
struct Line_Case {
    // The case's label, shown by SCOPED_TRACE when a check fails.
    const char* name;
    // Index of the line in kUserFile to replace or delete, counted from 0.
    int line;
    const char* text; // null deletes the line
    // Runs after the load; values it expects that differ from kUserFile's are the panel's starting
    // values, since each case starts afresh.
    std::function<void()> check;
};

TEST_F(Setup_File_Test, OddLinesAreReadAsTheFormatSaysAndBadValuesKeepTheOldOne) {
    // The label is padded with 300 blanks, so the line is well past 254 characters.
    const std::string long_line =
        std::string(300, ' ') + "Interface Type : ALDL Adapter [Adafruit Trinket M0] USB/Serial V2.0.0";
    const Line_Case cases[] = {
        {"resolution without blanks", 3, " Display Resolution : 1024x768",
         [] {
             EXPECT_EQ(Display_Resolution_Width, 1024);
             EXPECT_EQ(Display_Resolution_Height, 768);
             EXPECT_EQ(Setup_Text(RESOLUTION), "1024 x 768");
         }},
        {"resolution without an x", 3, " Display Resolution : 800 by 600",
         [] {
             // Only the width parses; the height and the resolution text keep the starting 1440 x
             // 900.
             EXPECT_EQ(Display_Resolution_Width, 800) << "a width read stays";
             EXPECT_EQ(Display_Resolution_Height, 900);
             EXPECT_EQ(Setup_Text(RESOLUTION), "1440 x 900");
         }},
        {"a label edited by hand", 0, "My own words : COM 7", [] { EXPECT_EQ(Setup_Int(COM_PORT), 7); }},
        {"a port beyond the list", 0, "          Comm Port : COM 300", [] { EXPECT_EQ(Setup_Int(COM_PORT), 1); }},
        {"a negative port", 0, "          Comm Port : COM -3", [] { EXPECT_EQ(Setup_Int(COM_PORT), 1); }},
        {"units in lower case", 2, "      Display Units : imperial", [] { EXPECT_EQ(Setup_Int(UNITS), 0); }},
        {"an unknown model", 7, "   ECM Model Number : 9999999",
         [] {
             // The fallback is index 1, model 1227170, whose module is loaded and whose stream
             // list has no C3, so the stream falls back as well.
             EXPECT_EQ(ECM_Model_Index, 1);
             EXPECT_EQ(Setup_Int(ECM_MODEL), 1);
             EXPECT_GE(ECM_Module_ID, 0) << "model 1227170 is loaded in its place";
             EXPECT_TRUE(Engine_Is_V6());
             EXPECT_EQ(Setup_Int(DATA_STREAM), 1) << "the C3 stream is not one of 1227170's";
         }},
        {"an unknown stream", 8, "   ECM  Data Stream : ALDL 9600 Baud", [] { EXPECT_EQ(Setup_Int(DATA_STREAM), 2); }},
        {"an unknown transmission", 20, "       Transmission : 6 Speed Manual",
         [] { EXPECT_EQ(Setup_Int(TRANSMISSION), 1); }},
        {"an odometer that is no number", 12, "           Odometer : abc Miles",
         [] { EXPECT_EQ(Setup_Double(ODOMETER), 0.0); }},
        {"a tyre of size 0", 28, "Front Tire Diameter :      0.000 inches",
         [] { EXPECT_EQ(Setup_Double(FRONT_TIRE), 24.7); }},
        {"an infinite tyre", 29, " Rear Tire Diameter :   inf inches", [] { EXPECT_EQ(Setup_Double(REAR_TIRE), 25.2); }},
        {"a ratio that is not a number", 21, " Reverse Gear Ratio :   nan : 1",
         [] { EXPECT_EQ(Setup_Double(GEAR_RATIO[0]), 3.41); }},
        {"a slew skip of 0", 6, " Playback Slew Skip :      0 Frames",
         [] {
             // 0 frames is refused, so both the variable and the control keep 10.
             EXPECT_EQ(Playback_Slew_Skip, 10);
             EXPECT_EQ(Setup_Int(SLEW_SKIP), 10);
         }},
        {"a knock sensitivity above 100 %", 14, "  Knock Sensitivity :    150.0 %",
         [] {
             // Above 100 % is refused, and both stay at 0.
             EXPECT_EQ(Knock_Sensitivity, 0.0);
             EXPECT_EQ(Setup_Double(KNOCK_SENSITIVITY), 0.0);
         }},
        {"TPS 0 % equal to 100 %", 16, "  TPS   0% Position :      4.360 V",
         [] {
             // A 0 % voltage equal to the 100 % one is refused, leaving the starting 0.85 V and
             // its 43 counts.
             EXPECT_EQ(TPS_0_Position_Volts, 0.85);
             EXPECT_EQ(TPS_0_Position_Counts, 43.0);
         }},
        {"an RPM resolution of 0", 18, "     RPM Resolution :      0.000 RPM", [] { EXPECT_EQ(RPM_Resolution, 25.0); }},
        {"a three-digit exponent", 9, "  Fuel Injector 1ms :     9.5764801647154600e-006 US Gallons",
         [] { EXPECT_EQ(Setup_Text(INJECTOR_FLOW), "0.00000957648016471546"); }},
        {"a negative injector", 9, "  Fuel Injector 1ms :     -1.0e-05 US Gallons",
         [] { EXPECT_EQ(Setup_Text(INJECTOR_FLOW), "0.00000957648016471546"); }},
        {"a line without a colon", 4, "  Resolution Change   Disable",
         [] {
             // A line with no colon sets nothing, so Resolution_Change keeps its starting 1
             // although the user's word was Disable, and it does not shift the lines after it.
             EXPECT_EQ(Resolution_Change, 1);
             EXPECT_EQ(Enable_File_Marks, 1) << "the next line is still line 5";
         }},
        {"a line longer than 254 characters", 1, long_line.c_str(),
         [] {
             // The long line's setting is still taken, and the units on the next line still land
             // on the units.
             EXPECT_EQ(Setup_Text(ADAPTER), ADAPTER_NAME_V2_0_0);
             EXPECT_EQ(Setup_Int(UNITS), 1) << "the long line shifted nothing";
             EXPECT_EQ(Playback_Slew_Skip, 25);
         }},
        // Settings are known by their line number: without line 0, each value lands one early.
        {"line 0 deleted", 0, nullptr,
         [] {
             EXPECT_EQ(Setup_Int(COM_PORT), 1) << "the adapter's name is no port";
             EXPECT_EQ(Setup_Text(ADAPTER), ADAPTER_NAME_V1_6_3) << "\"Imperial\" is no adapter";
             EXPECT_EQ(Setup_Int(UNITS), 0) << "\"1024\" is not \"Imperial\"";
             EXPECT_EQ(Display_Resolution_Width, 1440) << "\"Disable\" is no width";
             EXPECT_EQ(Resolution_Change, 0) << "\"Yes\" is not \"Enable\"";
             EXPECT_EQ(Setup_Text(INJECTOR_FLOW), "12.3") << "the fuel level";
             EXPECT_EQ(Setup_Double(FUEL_LEVEL), 27.5) << "the efficiency";
             EXPECT_EQ(Setup_Double(ODOMETER), 321.09) << "the trip odometer";
             EXPECT_EQ(Setup_Double(FRONT_TIRE), 26.5) << "the rear tyre";
             EXPECT_EQ(Setup_Double(REAR_TIRE), 25.2) << "no line 29 any more";
         }},
    };
    // Each case writes kUserFile with one line changed, loads it into a fresh state, and runs the
    // case's own checks.
    for (const Line_Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset between cases so values a case sets do not carry into the next.
        TearDown();
        SetUp();
        Write_Setup_File(With_Line(kUserFile, c.line, c.text));
        ASSERT_EQ(Load_Setup_Configuration(), 0);
        c.check();
    }
}

// The limits the settings are checked by (and the mark file's header values) are the ranges the
// user meets in the setup panel's fields: every numeric field has its limits in the table, and
// the panel file gives each the same range.
TEST_F(Setup_File_Test, TheSetupFieldsRangesAreTheSettingsLimits) {
    std::vector<int> fields;
    // Scans control ids 1 to 200 and keeps the numeric ones, in ascending order.
    for (int control = 1; control <= 200; ++control) {
        int kind = -1;
        if (GetControlKind(Setup_Panel_Handle, control, &kind) == 0 && kind == KIND_NUMERIC) fields.push_back(control);
    }
    std::vector<int> in_table;
    for (const Setup_Field_Limits& f : SETUP_FIELD_LIMITS) in_table.push_back(f.control);
    // Sorted so the table's order does not matter when it is compared with the scanned list.
    std::sort(in_table.begin(), in_table.end());
    EXPECT_EQ(in_table, fields) << "the numeric fields of the setup panel";
    for (int control : fields) {
        double lowest = 0, highest = 0;
        // The field's own minimum and maximum must equal the table's limits for that control.
        GetControlAttribute(Setup_Panel_Handle, control, ATTR_MIN_VALUE, &lowest);
        GetControlAttribute(Setup_Panel_Handle, control, ATTR_MAX_VALUE, &highest);
        EXPECT_EQ(Setup_Value_Limits(control).lowest, lowest) << "field " << control;
        EXPECT_EQ(Setup_Value_Limits(control).highest, highest) << "field " << control;
    }
}

// CR LF input, lines after the thirtieth and a last line without a colon all still save as the
// plain user file with LF line ends.
TEST_F(Setup_File_Test, CrLfLinesExtraLinesAndShortFilesReadAsTheyShould) {
    std::string crlf;
    // substr drops each line's '\n' so that "\r\n" can take its place.
    for (const std::string& line : Lines_Of(kUserFile)) crlf += line.substr(0, line.size() - 1) + "\r\n";
    EXPECT_EQ(Load_Apply_Save(crlf), kUserFile);
    // Appends a thirty-first line and a last line with no colon and no line end; neither appears
    // in what is saved.
    EXPECT_EQ(Load_Apply_Save(kUserFile + "      Thirty-first : COM 9\nno colon at all"), kUserFile);

    TearDown();
    SetUp();
    std::string five;
    // Only the first five lines, which end before the slew skip and model lines.
    for (int i = 0; i < 5; ++i) five += Lines_Of(kUserFile)[i];
    Write_Setup_File(five.substr(0, five.size() - 1)); // the last line without its line end
    ASSERT_EQ(Load_Setup_Configuration(), 0);
    EXPECT_EQ(Resolution_Change, 0) << "a last line without a line end counts";
    // No slew skip line, so the starting 10 stays; no model line, so no module is loaded.
    EXPECT_EQ(Setup_Int(SLEW_SKIP), 10);
    EXPECT_EQ(ECM_Module_ID, -1);
}

// Saving puts knock sensitivity, both TPS voltages and the RPM resolution in force, and shows or
// hides the knocks-off notice.
TEST_F(Setup_File_Test, SavingPutsItsFourValuesInForceAndWritesMetricUnits) {
    SetControlValue(Setup_Panel_Handle, KNOCK_SENSITIVITY, 0.0);
    SetControlValue(Setup_Panel_Handle, TPS_0_VOLTS, 0.5);
    SetControlValue(Setup_Panel_Handle, TPS_100_VOLTS, 4.5);
    SetControlValue(Setup_Panel_Handle, RPM_RESOLUTION, 12.5);
    // Set away from the control's 0.0 so that finding 0.0 afterwards shows the save took the
    // control's value.
    Knock_Sensitivity = 0.3;
    ASSERT_EQ(Save_Setup_Configuration(), 0);
    int notice = -1;
    // The notice is visible while knock sensitivity is 0.
    GetControlAttribute(Knocks_Panel_Handle, KNOCKS_OFF_NOTICE, ATTR_VISIBLE, &notice);
    EXPECT_EQ(Knock_Sensitivity, 0.0);
    EXPECT_EQ(notice, 1);
    EXPECT_EQ(TPS_0_Position_Volts, 0.5);
    EXPECT_EQ(TPS_100_Position_Volts, 4.5);
    // The TPS voltages change at save, but the counts keep their 43 until an apply.
    EXPECT_EQ(TPS_0_Position_Counts, 43.0) << "the counts wait for the apply";
    EXPECT_EQ(RPM_Resolution, 12.5);
    SetControlValue(Setup_Panel_Handle, KNOCK_SENSITIVITY, 25.0);
    ASSERT_EQ(Save_Setup_Configuration(), 0);
    GetControlAttribute(Knocks_Panel_Handle, KNOCKS_OFF_NOTICE, ATTR_VISIBLE, &notice);
    // The control's 25.0 % is put in force as 0.25, and the notice is hidden again.
    EXPECT_EQ(Knock_Sensitivity, 0.25);
    EXPECT_EQ(notice, 0);

    // Metric: the unit words change; an injector text that does not parse writes the quantity in force.
    Display_Units = UNITS_METRIC;
    SetControlValue(Setup_Panel_Handle, UNITS, 0);
    // Text that does not parse as a number, so the save falls back to the quantity in force.
    SetControlValue(Setup_Panel_Handle, INJECTOR_FLOW, "about a drop");
    Fuel_Injector_1ms = 1e-5;
    ASSERT_EQ(Save_Setup_Configuration(), 0);
    auto lines = Lines_Of(Read_Setup_File());
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines[2], "      Display Units : Metric\n");
    // The 1e-5 US gallons in force are written in litres: 1e-5 × 3.785411784 gives
    // 3.785411784e-05, written as 3.7854117839999999e-05.
    EXPECT_EQ(lines[9], "  Fuel Injector 1ms :      3.7854117839999999e-05 Liters\n");
    EXPECT_EQ(lines[11], "Fuel Efficiency Avg :      0.0 km/L\n");
    EXPECT_EQ(lines[12], "           Odometer :      0.0 km\n");
    EXPECT_EQ(lines[13], "      Trip Odometer :      0.00 km\n");
    // The tyre values are written as the controls hold them; only the unit word changes, to mm.
    EXPECT_EQ(lines[28], "Front Tire Diameter :     24.700 mm\n");
    EXPECT_EQ(lines[29], " Rear Tire Diameter :     25.200 mm\n");
}

TEST_F(Setup_File_Test, AFailedWriteLeavesTheFileAndTheSettingsAlone) {
    Write_Setup_File(kUserFile);
    // A folder of the file's name in the way: nothing can be written.
    std::filesystem::rename(SETUP_CONFIGURATION_FILE, "kept.cfg");
    std::filesystem::create_directory(SETUP_CONFIGURATION_FILE);
    std::filesystem::rename("kept.cfg", std::filesystem::path(SETUP_CONFIGURATION_FILE) / "inside.cfg");
    // Had the failed save put this in force, Knock_Sensitivity would read 0.4.
    SetControlValue(Setup_Panel_Handle, KNOCK_SENSITIVITY, 40.0);
    CaptureStderr();
    EXPECT_EQ(Save_Setup_Configuration(), -1);
    std::string err = GetCapturedStderr();
    EXPECT_NE(err.find(" Save_Setup_Configuration() Line "), std::string::npos) << err;
    // The error names the file and gives the reason on the next line, indented by seven blanks.
    EXPECT_NE(err.find(": Failed to open Configuration File for write: Zanth_ALDL_Monitor.cfg\n       " +
                       std::string(Utility_Error_Text(UTIL_ERR_IS_FOLDER)) + "\n"),
              std::string::npos)
        << "the reason follows: " << err;
    EXPECT_EQ(Knock_Sensitivity, 0.0) << "nothing else changes";
    std::ifstream kept(std::filesystem::path(SETUP_CONFIGURATION_FILE) / "inside.cfg", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), kUserFile);
    // Only the folder may remain in the current directory, so no temporary file is left behind.
    auto leftovers = std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator());
    EXPECT_EQ(leftovers, 1) << "no temporary file is left behind";
}

// A file whose lines are not where their labels say: each setting is still taken by its line,
// the first wrong line is named, and the original is kept once as "<name>.bad" before the
// first write replaces it. A file with every label in place keeps no copy.
TEST_F(Setup_File_Test, AGarbledFileIsNamedAndKeptOnceBeforeItIsReplaced) {
    // Built with an explicit length of 10 because the first part holds NUL bytes, where a C string
    // would stop; the rest adds a CR LF, a colon and 50 bytes of 0xff.
    const std::string junk = std::string("\x7f"
                                         "ELF\x02\x01\x01\0\0\0",
                                         10) +
                             "\x89PNG\r\n:\x1a\n" + std::string(50, '\xff');
    struct Case {
        const char* name;
        std::string file;
        int first_wrong_line; // from 1; 0 for none
        const char* label;    // what that line reads
    };
    const Case cases[] = {
        {"one line added at the top", "# my car\n" + kUserFile, 1, "# my car"},
        {"binary junk", junk, 1, "?ELF???????PNG"},
        {"a label edited by hand", With_Line(kUserFile, 5, "My own words : Yes"), 6, "My own words"},
        {"a line without a colon", With_Line(kUserFile, 4, "  Resolution Change   Disable"), 5,
         "Resolution Change   Disable"},
        {"a user's file", kUserFile, 0, ""},
        {"a Metric file with CR LF line ends", std::string(), 0, ""},
        {"a short file", kUserFile.substr(0, kUserFile.find("   ECM Model")), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::string file = c.file;
        // Builds the CR LF form of the Metric file when the case gives none.
        if (file.empty())
            for (const std::string& line : Lines_Of(kMetricFile))
                file += line.substr(0, line.size() - 1) + "\r\n";
        Write_Setup_File(file);
        CaptureStderr();
        ASSERT_EQ(Load_Setup_Configuration(), 0);
        std::string err = GetCapturedStderr();
        const std::string bad = std::string(SETUP_CONFIGURATION_FILE) + ".bad";
        // With every label in place, nothing goes to stderr and a save leaves no .bad copy.
        if (c.first_wrong_line == 0) {
            EXPECT_EQ(err, "");
            ASSERT_EQ(Save_Setup_Configuration(), 0);
            EXPECT_FALSE(std::filesystem::exists(bad));
            continue;
        }
        EXPECT_EQ(err.rfind("ERROR: ", 0), 0u) << err;
        EXPECT_NE(err.find(" Load_Setup_Configuration() Line "), std::string::npos) << err;
        std::string named =
            "Configuration File line " + std::to_string(c.first_wrong_line) + " reads \"" + c.label + "\"";
        EXPECT_NE(err.find(named), std::string::npos) << err;
        EXPECT_NE(err.find("Zanth_ALDL_Monitor.cfg.bad"), std::string::npos) << err;
        // The load only names the copy; the copy is made by the save.
        EXPECT_FALSE(std::filesystem::exists(bad)) << "kept only when the file is about to be replaced";

        ASSERT_EQ(Save_Setup_Configuration(), 0);
        // The copy holds the original bytes exactly as they were, and the new file has its 30
        // lines.
        EXPECT_EQ(Read_All(bad), file) << "the original, byte for byte";
        std::string written = Read_Setup_File();
        EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 30);
        // A second save in the same run replaces only the setup file: the copy stays the user's.
        SetControlValue(Setup_Panel_Handle, ODOMETER, 4321.0);
        ASSERT_EQ(Save_Setup_Configuration(), 0);
        EXPECT_EQ(Read_All(bad), file);
        EXPECT_NE(Read_Setup_File(), written);
    }
}

// The injector quantity is held in US gallons; the control shows it in the units the file
// selects. A units line that does not read "Imperial" selects Metric: an injector line in
// US gallons, or the US-gallon default when the line is missing, is then converted, so the
// quantity in force stays the same and is written with the word "Liters" in litres.
TEST_F(Setup_File_Test, TheInjectorQuantityIsConvertedToTheUnitsTheFileSelects) {
    // US-gallon values of the user file's injector line and of the default.
    const double user_gallons = 1.1234567890123457e-05, default_gallons = 9.5764801647154593e-06;
    std::string head_without_injector;
    for (int i = 0; i < 9; ++i)
        head_without_injector += Lines_Of(kUserFile)[i];
    struct Case {
        const char* name;
        std::string file;
        double gallons; // the quantity in force after the apply
        const char* written_unit;
    };
    const Case cases[] = {
        {"units unreadable, injector in US gallons", With_Line(kUserFile, 2, "      Display Units : Imperal"),
         user_gallons, "Liters"},
        {"units unreadable, no injector line",
         With_Line(head_without_injector, 2, "      Display Units : ???"), default_gallons, "Liters"},
        {"Metric, no injector line", With_Line(head_without_injector, 2, "      Display Units : Metric"),
         default_gallons, "Liters"},
        {"Imperial, injector in litres",
         With_Line(kUserFile, 9, "  Fuel Injector 1ms :      4.2526889680000003e-05 Liters"),
         4.2526889680000003e-05 / 3.785411784, "US Gallons"},
        {"Imperial, no injector line", head_without_injector, default_gallons, "US Gallons"},
        {"Imperial, injector in US gallons", kUserFile, user_gallons, "US Gallons"},
        {"Metric, injector in litres", kMetricFile, 3.6250920864756160e-05 / 3.785411784, "Liters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Write_Setup_File(c.file);
        CaptureStderr();
        ASSERT_EQ(Load_Setup_Configuration(), 0);
        GetCapturedStderr();
        ASSERT_EQ(Apply_Setup_Configuration(0), 0);
        // Relative tolerance of 1e-12 on the quantity in force, in US gallons.
        EXPECT_NEAR(Fuel_Injector_1ms, c.gallons, c.gallons * 1e-12);
        ASSERT_EQ(Save_Setup_Configuration(), 0);
        std::string line = Lines_Of(Read_Setup_File())[9];
        double written = 0;
        // Parses the number after the colon on the injector line; its unit word is checked
        // separately below.
        ASSERT_TRUE(Parse_Setup_Number(line.substr(line.find(':') + 1), &written)) << line;
        bool litres = std::string(c.written_unit) == "Liters";
        // A looser relative tolerance of 1e-11, since the written number has also gone through
        // text.
        EXPECT_NEAR(written, c.gallons * (litres ? 3.785411784 : 1.0), c.gallons * 1e-11) << line;
        EXPECT_NE(line.find(std::string(" ") + c.written_unit + "\n"), std::string::npos) << line;
        // Read once more into the same panel: nothing is converted twice.
        Write_Setup_File(c.file);
        CaptureStderr();
        ASSERT_EQ(Load_Setup_Configuration(), 0);
        GetCapturedStderr();
        ASSERT_EQ(Apply_Setup_Configuration(0), 0);
        EXPECT_NEAR(Fuel_Injector_1ms, c.gallons, c.gallons * 1e-12) << "read twice";
    }
}

} // namespace
