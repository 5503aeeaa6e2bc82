// Marks: the mark file reader on small fixtures (header values back in the units on show,
// marks with and without comments, the older bare numbers, line limits, hand-edited and
// damaged files, the mark strip), the marked-frame look-up and comment display, and marks
// taken during a recording through the logger with the real Mark and Comment panels.
#include "app/frame_logger.h"
#include "app/log_files.h"
#include "app/mark_file_format.h"
#include "app/marks.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/program.h"
#include "app/run_control.h"
#include "app/setup_configuration.h"
#include "app/trip_computer.h"
#include "app/zanth_aldl_monitor.h"
#include "link/comms_thread.h"
#include "link/frame_log_queue.h"
#include "platform/ui/ui.h"
#include "tests/platform/test_utility_temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// Exact definitions of the mile and the US gallon, so the expected values below are worked out
// apart from the program's own conversions.
constexpr double KM_PER_MILE = 1.609344;
constexpr double LITRES_PER_GALLON = 3.785411784;

// Mark panel (resource 20) and Comment panel (resource 6).
constexpr int MARK_BUTTON = 2, MARK_COMMENT_SWITCH = 3;
constexpr int COMMENT_TEXT = 2, COMMENT_OK = 3, COMMENT_TITLE = 4;

using Marks = std::vector<std::pair<int, std::string>>;

// Loads the main, Comment and Mark panels from the resource folder into the program's global
// handles, because the reader, the logger and the callbacks under test reach the panels only
// through those globals.
class Marks_Test : public ::testing::Test {
protected:
    Temp_Dir dir;
    // Taken when the fixture is built, before any test changes the global units, and put back in
    // TearDown so one test's units never leak into the next.
    int saved_units = Display_Units;

    void SetUp() override {
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
        Register_Callbacks();
        Main_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 11);
        Comment_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 6);
        Mark_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 20);
        ASSERT_GT(Main_Panel_Handle, 0);
        ASSERT_GT(Comment_Panel_Handle, 0);
        ASSERT_GT(Mark_Panel_Handle, 0);
        // The mark globals are shared by every test, so each one starts from the same resting
        // state.
        Reset_State();
        // The reader's error messages end with this name, which the stderr checks below look for
        // word for word.
        Mark_File_Name = dir / "drive.mrk";
    }

    void TearDown() override {
        // Closes any log or mark stream a test left open; exchange leaves nullptr behind, so a
        // stream already closed by Mark_File() or by Stop is never closed twice.
        for (auto* stream : {&Log_File_Stream, &Mark_File_Stream})
            if (FILE* f = stream->exchange(nullptr)) std::fclose(f);
        Reset_State();
        Display_Units = saved_units;
        // Ui_Reset_For_Tests drops the panels, so stale handles are cleared and cannot be used by
        // the next test.
        for (auto* h : {&Main_Panel_Handle, &Comment_Panel_Handle, &Mark_Panel_Handle}) *h = 0;
        Ui_Set_Panel_Folder("");
        Ui_Reset_For_Tests();
    }

    // Comment_Panel_Idle is 1 at rest while the other comment flags are 0; Expect_Idle checks for
    // this state after a comment is finished.
    static void Reset_State() {
        Current_Run_Mode = RUN_MODE_STOPPED;
        Frame_Counter = 0;
        Last_Marked_Frame = 0;
        Mark_Requested = Mark_Comment_Wanted = Mark_Comment_Entered = 0;
        Comment_Panel_Idle = 1;
        Comment_Frame = 0;
        Mark_Count = 0;
        Mark_Frames.clear();
        Mark_Comments.clear();
        Log_File_Last_Frame_Index = 0;
        Frame_Log_Queue_Clear();
        Frame_Logger_Reset();
    }

    // Reads `text` as a mark file; the reader's result.
    int Read(const std::string& text) {
        // Writes `text` to a real file and hands the open FILE to the reader, so the reader's own
        // line reading is tested; the status is 0, or -1 when the reading stops early.
        std::string path = dir.Write("read.mrk", text);
        FILE* f = std::fopen(path.c_str(), "r");
        EXPECT_NE(f, nullptr);
        int status = Get_Saved_Settings_And_Marks_From_File(f);
        std::fclose(f);
        return status;
    }

    static Marks Read_Marks() {
        Marks m;
        // The count and the two parallel lists must agree before they are zipped into frame and
        // comment pairs.
        EXPECT_EQ(Mark_Count, static_cast<int>(Mark_Frames.size()));
        EXPECT_EQ(Mark_Frames.size(), Mark_Comments.size());
        for (size_t i = 0; i < Mark_Frames.size(); ++i) m.emplace_back(Mark_Frames[i], Mark_Comments[i]);
        return m;
    }
};

// The same layout the logger writes: a 22-character label, then the frame right-aligned in six
// columns, then one space and the comment if there is one. For example, frame 12 gives "
// Mark Frame :     12" plus a line end, 28 characters before it.
std::string Mark_Line(int frame, const std::string& comment = "") {
    char line[64];
    std::snprintf(line, sizeof line, "         Mark Frame : %6i", frame);
    return std::string(line) + (comment.empty() ? "" : " " + comment) + "\n";
}

// ---- The reader: marks ----

struct Marks_Case {
    const char* name;
    std::string file;
    Marks marks;
    // The expected reader result; -1 means the reading stopped at that line.
    int status = 0;
};

TEST_F(Marks_Test, ReaderTakesMarksByTheirRules) {
    const std::string comment_255(255, 'c');
    // A 22-character label, then "1 " and 260 y's: 284 characters, so the comment is 260 bytes and
    // must be cut to 255.
    const std::string line_284 = "         Mark Frame : 1 " + std::string(260, 'y'); // 284 characters
    const Marks_Case cases[] = {
        {"with and without comments",
         Mark_Line(12) + Mark_Line(13, "Hard acceleration, 3rd gear") + Mark_Line(13),
         {{12, "<No Comment>"}, {13, "Hard acceleration, 3rd gear"}, {13, "<No Comment>"}}},
        {"the older bare-number form", "17\n   17\n\t42 trailing words\n+8\n", {{17, ""}, {17, ""}, {42, ""}, {8, ""}}},
        {"numbers are decimal, whatever their leading zeros", "017\n" + Mark_Line(0) + "         Mark Frame : 0010 x\n",
         {{17, ""}, {0, "<No Comment>"}, {10, "x"}}},
        {"numbers beyond the int range or below 0 are refused",
         "2147483648\n-5\n99999999999999999999999\n         Mark Frame : 99999999999 far\n"
         "         Mark Frame :     -3 back\n2147483647\n",
         {{2147483647, ""}}},
        {"a Mark Frame line without a number marks frame 0", "         Mark Frame : none at all\n         Mark Frame : \n",
         {{0, "<No Comment>"}, {0, "<No Comment>"}}},
        {"CR LF line ends", "         Mark Frame :     12 note\r\n21\r\n\r\n", {{12, "note"}, {21, ""}}},
        {"a CR inside a line ends the comment", "         Mark Frame :      9 left\rright\n", {{9, "left"}}},
        {"a NUL inside a line ends it", std::string("         Mark Frame :      9 ab\0cd\n", 35) + "4\n",
         {{9, "ab"}, {4, ""}}},
        {"garbage, blank lines and unknown labels are skipped",
         "\n   \ngarbage 12\nFuel Level : 50 %\n\x01\x02\xff\n  Mark Frame : 3\n" + Mark_Line(5), {{5, "<No Comment>"}}},
        {"a comment of 255 characters is kept", Mark_Line(7, comment_255), {{7, comment_255}}},
        {"a comment longer than 255 characters is cut to 255", line_284 + "\n" + Mark_Line(2),
         {{1, std::string(255, 'y')}, {2, "<No Comment>"}}},
        {"284 characters and CR LF still fit", line_284 + "\r\n6\n", {{1, std::string(255, 'y')}, {6, ""}}},
        {"a UTF-8 comment longer than 255 bytes loses the character byte 255 is in",
         "         Mark Frame : 1 " + std::string(254, 'y') + "\xE5\x9D\x82zz\n", {{1, std::string(254, 'y')}}},
        {"a Windows-1252 comment longer than 255 bytes is cut at 255, a byte a character",
         "         Mark Frame : 1 " + std::string(254, '\xE9') + std::string(6, '\xB0') + "\n",
         {{1, std::string(254, '\xE9') + "\xB0"}}},
        {"285 characters end the reading", "3\n" + line_284 + "y\n6\n", {{3, ""}}, -1},
        {"a 300-character line ends the reading", "3\n" + Mark_Line(4, std::string(271, 'z')) + "5\n", {{3, ""}}, -1},
        {"a last line without a line end", "3\n" + Mark_Line(4, "end").substr(0, 32), {{3, ""}, {4, "end"}}},
        {"an empty file", "", {}},
    };
    // Each case runs with stderr captured. A case that reads to the end must print nothing; a case
    // that stops must print the over-255 comment error, and the marks read before the long line
    // are still kept.
    for (const Marks_Case& c : cases) {
        testing::internal::CaptureStderr();
        int status = Read(c.file);
        std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(Read_Marks(), c.marks) << c.name;
        if (c.status == 0) {
            EXPECT_EQ(errors, "") << c.name;
        } else {
            EXPECT_EQ(errors.rfind("ERROR: ", 0), 0u) << c.name << ": " << errors;
            EXPECT_NE(errors.find(" Get_Saved_Settings_And_Marks_From_File() Line "), std::string::npos) << errors;
            EXPECT_NE(errors.find(": Comment greater than 255 chars in Mark File: " + Mark_File_Name + "\n"),
                      std::string::npos)
                << c.name << ": " << errors;
        }
    }
}

// A mark file of more marks than a recording can have is read up to that many marks: the
// playback gets them, the standard error stream says the rest was not read.
TEST_F(Marks_Test, ReaderTakesAtMostTheMarksARecordingCanHave) {
    std::string file;
    // The lines are bare numbers counting up from 0, so the last mark kept, MARK_FILE_MOST_MARKS -
    // 1, shows that the first marks are the ones kept, in their order.
    for (size_t k = 0; k < MARK_FILE_MOST_MARKS + 5; ++k) file += std::to_string(k) + "\n";
    testing::internal::CaptureStderr();
    int status = Read(file);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, -1);
    ASSERT_EQ(Mark_Frames.size(), MARK_FILE_MOST_MARKS);
    EXPECT_EQ(Mark_Count, static_cast<int>(MARK_FILE_MOST_MARKS));
    EXPECT_EQ(Mark_Frames.back(), static_cast<int>(MARK_FILE_MOST_MARKS) - 1);
    EXPECT_EQ(errors.rfind("ERROR: ", 0), 0u) << errors;
    EXPECT_NE(errors.find(" Get_Saved_Settings_And_Marks_From_File() Line "), std::string::npos) << errors;
    EXPECT_NE(errors.find(": More than " + std::to_string(MARK_FILE_MOST_MARKS) +
                          " Marks in Mark File, the rest are not read: " + Mark_File_Name + "\n"),
              std::string::npos)
        << errors;
}

TEST_F(Marks_Test, ANewReadingStartsItsListAgain) {
    Read("1\n2\n3\n");
    // A playback position left from the last reading must go back to 0, and the old marks must be
    // replaced rather than added to.
    Next_Mark_Index = 2;
    Read("9\n");
    EXPECT_EQ(Read_Marks(), (Marks{{9, ""}}));
    EXPECT_EQ(Next_Mark_Index, 0);
}

// ---- The reader: header values ----

struct Header_Case {
    const char* name;
    std::string file;
    int units;
    double fuel, efficiency, odometer, trip;
};

// Every setting starts at this value, so a refused header value shows up as OLD left in place.
constexpr double OLD = 7.0; // the value each test starts from

TEST_F(Marks_Test, HeaderValuesComeBackInTheUnitsOnShow) {
    const std::string imperial = "         Fuel Level :     50.0 %\n"
                                 "Fuel Efficiency Avg :     23.5 MPG\n"
                                 "           Odometer :  12345.6 Miles\n"
                                 "      Trip Odometer :     12.25 Miles\n";
    const std::string metric = "         Fuel Level :     25.0 %\n"
                               "Fuel Efficiency Avg :     10.0 km/L\n"
                               "           Odometer :   1000.0 km\n"
                               "      Trip Odometer :      5.00 km\n";
    // The expected fuel follows a 10.5-gallon tank: 50 % gives 5.25 gallons, or about 19.87
    // litres.
    const double tank_gallons = 10.5, tank_litres = 10.5 * LITRES_PER_GALLON;
    // About 0.425144, so 23.5 MPG is expected to read as about 9.99 km/L.
    const double mpg_to_kml = KM_PER_MILE / LITRES_PER_GALLON;
    std::string crlf = imperial;
    // Puts a CR before each LF; adding 2 steps past the CR just inserted and the LF itself, so the
    // same LF is not found again.
    for (size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) crlf.insert(at, "\r");
    const Header_Case cases[] = {
        {"imperial file, imperial on show", imperial, UNITS_IMPERIAL, 0.5 * tank_gallons, 23.5, 12345.6, 12.25},
        {"imperial file, metric on show", imperial, UNITS_METRIC, 0.5 * tank_litres, 23.5 * mpg_to_kml,
         12345.6 * KM_PER_MILE, 12.25 * KM_PER_MILE},
        {"metric file, metric on show", metric, UNITS_METRIC, 0.25 * tank_litres, 10.0, 1000.0, 5.0},
        {"metric file, imperial on show", metric, UNITS_IMPERIAL, 0.25 * tank_gallons, 10.0 / mpg_to_kml,
         1000.0 / KM_PER_MILE, 5.0 / KM_PER_MILE},
        {"CR LF line ends", crlf, UNITS_IMPERIAL, 0.5 * tank_gallons, 23.5, 12345.6, 12.25},
        {"values without unit words are taken as they stand",
         "         Fuel Level : 100\nFuel Efficiency Avg : 30\n           Odometer : 500\n      Trip Odometer : 2\n",
         UNITS_METRIC, tank_litres, 30.0, 500.0, 2.0},
        {"damaged values keep the old ones",
         "         Fuel Level :      nan %\nFuel Efficiency Avg :     -3.0 MPG\n"
         "           Odometer :      inf Miles\n      Trip Odometer :    twelve Miles\n",
         UNITS_IMPERIAL, OLD, OLD, OLD, OLD},
        {"a value too large for the units on show keeps the old one",
         "           Odometer : 1.7e308 Miles\n", UNITS_METRIC, OLD, OLD, OLD, OLD},
        {"an empty fuel tank and a tank run below empty", "         Fuel Level :     -4.0 %\n", UNITS_IMPERIAL,
         -0.04 * tank_gallons, OLD, OLD, OLD},
        {"labels must be exact", "        Fuel Level :     50.0 %\nFuel Efficiency Avg:      23.5 MPG\n", UNITS_IMPERIAL,
         OLD, OLD, OLD, OLD},
    };
    for (const Header_Case& c : cases) {
        Display_Units = c.units;
        Fuel_Level = Fuel_Efficiency_Average = Odometer = Trip_Odometer = OLD;
        // The read-out is set to OLD first, so when a line is refused the read-out still showing
        // OLD matches the expected efficiency.
        SetControlValue(Main_Panel_Handle, 104, OLD);
        EXPECT_EQ(Read(c.file), 0) << c.name;
        EXPECT_NEAR(Fuel_Level, c.fuel, 1e-9) << c.name;
        EXPECT_NEAR(Fuel_Efficiency_Average, c.efficiency, 1e-9) << c.name;
        // The odometer values run to about 20000 km, so after conversion they are compared with a
        // looser absolute tolerance than the smaller values.
        EXPECT_NEAR(Odometer, c.odometer, 1e-6) << c.name;
        EXPECT_NEAR(Trip_Odometer, c.trip, 1e-9) << c.name;
        double shown = 0;
        GetControlValue(Main_Panel_Handle, 104, &shown);
        EXPECT_NEAR(shown, c.efficiency, 1e-9) << c.name << ": the average efficiency read-out";
        // Header lines alone must not produce any marks.
        EXPECT_TRUE(Read_Marks().empty()) << c.name;
    }
}

TEST_F(Marks_Test, HeaderWrittenInOneUnitSystemReadsBackInTheOther) {
    struct {
        int written, read;
        double fuel, efficiency, odometer, trip; // as written, in the units written
        const char* text;
    } cases[] = {
        {UNITS_IMPERIAL, UNITS_METRIC, 5.25, 23.5, 12345.6, 12.25,
         "         Fuel Level :     50.0 %\nFuel Efficiency Avg :     23.5 MPG\n"
         "           Odometer :  12345.6 Miles\n      Trip Odometer :     12.25 Miles\n"},
        {UNITS_METRIC, UNITS_IMPERIAL, 0.75 * 10.5 * LITRES_PER_GALLON, 8.5, 160934.4, 16.0,
         "         Fuel Level :     75.0 %\nFuel Efficiency Avg :      8.5 km/L\n"
         "           Odometer : 160934.4 km\n      Trip Odometer :     16.00 km\n"},
    };
    for (const auto& c : cases) {
        Display_Units = c.written;
        Fuel_Level = c.fuel;
        Fuel_Efficiency_Average = c.efficiency;
        Odometer = c.odometer;
        Trip_Odometer = c.trip;
        std::string path = dir / "header.mrk";
        FILE* f = std::fopen(path.c_str(), "w");
        // Writes the header in the units on show and checks its exact text, then reads it back
        // with the other units on show. In the second case, 160934.4 km is 100000 miles.
        ASSERT_EQ(Write_Mark_File_Header(f), 0);
        std::fclose(f);
        EXPECT_EQ(Read_All(path), c.text);

        Display_Units = c.read;
        bool metric = c.read == UNITS_METRIC;
        // Reading into metric multiplies distances and fuel by these factors, and the other way
        // divides; efficiency is distance per fuel, so 23.5 MPG becomes 23.5 × 1.609344 /
        // 3.785411784.
        double distance = metric ? KM_PER_MILE : 1.0 / KM_PER_MILE;
        double fuel = metric ? LITRES_PER_GALLON : 1.0 / LITRES_PER_GALLON;
        ASSERT_EQ(Read(Read_All(path)), 0);
        EXPECT_NEAR(Fuel_Level, c.fuel * fuel, 1e-9);
        EXPECT_NEAR(Fuel_Efficiency_Average, c.efficiency * distance / fuel, 1e-9);
        EXPECT_NEAR(Odometer, c.odometer * distance, 1e-6);
        EXPECT_NEAR(Trip_Odometer, c.trip * distance, 1e-9);
    }
}

// A header value beyond what the setup takes for the same setting (its panel's range, in the
// units on show) is refused as the setup file refuses it: the old value stays, and the marks
// after it are still read. The limits themselves are taken.
TEST_F(Marks_Test, HeaderValuesBeyondTheSetupsRangesKeepTheOldOnesAndTheMarks) {
    struct Case {
        const char* line;
        int units;
        double* setting;
        // A pointer to the global the line sets, so one table covers all four settings.
        double expected; // OLD: refused
    };
    const double tank_gallons = 10.5;
    const Case cases[] = {
        {"         Fuel Level : 1e308 %", UNITS_IMPERIAL, &Fuel_Level, OLD},
        {"         Fuel Level : 95228 %", UNITS_IMPERIAL, &Fuel_Level, 95228 / 100.0 * tank_gallons},
        {"         Fuel Level : 95229 %", UNITS_IMPERIAL, &Fuel_Level, OLD}, // 9999.05 US gallons
        {"         Fuel Level : -95239 %", UNITS_IMPERIAL, &Fuel_Level, OLD},
        {"         Fuel Level : 25156 %", UNITS_METRIC, &Fuel_Level, 25156 / 100.0 * tank_gallons * LITRES_PER_GALLON},
        {"         Fuel Level : 25157 %", UNITS_METRIC, &Fuel_Level, OLD}, // 9999.1 litres
        {"Fuel Efficiency Avg : 999.9 MPG", UNITS_IMPERIAL, &Fuel_Efficiency_Average, 999.9},
        {"Fuel Efficiency Avg : 1000.0 MPG", UNITS_IMPERIAL, &Fuel_Efficiency_Average, OLD},
        {"Fuel Efficiency Avg : 1e300 km/L", UNITS_METRIC, &Fuel_Efficiency_Average, OLD},
        {"           Odometer : 99999999 Miles", UNITS_IMPERIAL, &Odometer, 99999999.0},
        {"           Odometer : 100000000 Miles", UNITS_IMPERIAL, &Odometer, OLD},
        {"           Odometer : 62137118 Miles", UNITS_METRIC, &Odometer, 62137118 * KM_PER_MILE},
        {"           Odometer : 62137119 Miles", UNITS_METRIC, &Odometer, OLD}, // 99,999,999.6 km
        {"      Trip Odometer : 9999999 km", UNITS_METRIC, &Trip_Odometer, 9999999.0},
        {"      Trip Odometer : 1e7 km", UNITS_METRIC, &Trip_Odometer, OLD},
    };
    for (const Case& c : cases) {
        Display_Units = c.units;
        Fuel_Level = Fuel_Efficiency_Average = Odometer = Trip_Odometer = OLD;
        // A mark line follows each header line, to show that a refused value does not stop the
        // reading.
        EXPECT_EQ(Read(std::string(c.line) + "\n" + Mark_Line(5, "after")), 0) << c.line;
        EXPECT_NEAR(*c.setting, c.expected, 1e-6) << c.line;
        EXPECT_EQ(Read_Marks(), (Marks{{5, "after"}})) << c.line;
    }

    // The ranges are the setup panel's own.
    const int setup_panel = LoadPanel(0, MAIN_UIR_FILE, 24);
    ASSERT_GT(setup_panel, 0);
    const std::pair<int, int> controls[] = {{MARK_LINE_FUEL_LEVEL, Setup_Control::FUEL_LEVEL},
                                            {MARK_LINE_FUEL_EFFICIENCY, Setup_Control::FUEL_EFFICIENCY},
                                            {MARK_LINE_ODOMETER, Setup_Control::ODOMETER},
                                            {MARK_LINE_TRIP_ODOMETER, Setup_Control::TRIP_ODOMETER}};
    for (const auto& [kind, control] : controls) {
        double lowest = 0, highest = 0;
        GetControlAttribute(setup_panel, control, ATTR_MIN_VALUE, &lowest);
        GetControlAttribute(setup_panel, control, ATTR_MAX_VALUE, &highest);
        EXPECT_EQ(Mark_Header_Value_Range(kind).lowest, lowest) << "line kind " << kind;
        EXPECT_EQ(Mark_Header_Value_Range(kind).highest, highest) << "line kind " << kind;
    }
    DiscardPanel(setup_panel);
}

// ---- The mark strip and the look-up ----

TEST_F(Marks_Test, MarkStripHasAWhitePointPerMarkFromZeroToJustUnderOneHundred) {
    // The axis is put in auto mode first, so finding manual mode afterwards proves that the
    // reading set it.
    SetAxisScalingMode(Main_Panel_Handle, MAIN_MARK_STRIP, 0, SCALE_AUTO, 0.0, 1.0);
    Log_File_Last_Frame_Index = 99;
    // Frames 0, 50 and 99, with 99 as the last frame index in the log; each mark gets its own plot
    // holding one point at y 1, and x is expected to equal the frame.
    ASSERT_EQ(Read(Mark_Line(0) + "50\n" + Mark_Line(99, "last")), 0);
    int mode = -1;
    double min = 0, max = 0;
    GetAxisScalingMode(Main_Panel_Handle, MAIN_MARK_STRIP, 0, &mode, &min, &max);
    EXPECT_EQ(mode, SCALE_MANUAL);
    EXPECT_EQ(min, -1.0);
    EXPECT_EQ(max, 103.0);
    std::vector<int> plots;
    GetGraphPlotHandles(Main_Panel_Handle, MAIN_MARK_STRIP, &plots);
    ASSERT_EQ(plots.size(), 3u);
    const double xs[] = {0.0, 50.0, 99.0};
    for (size_t i = 0; i < plots.size(); ++i) {
        double x = -1, y = -1;
        ASSERT_EQ(GetPlotPoint(Main_Panel_Handle, MAIN_MARK_STRIP, plots[i], 0, &x, &y), 0);
        EXPECT_DOUBLE_EQ(x, xs[i]);
        EXPECT_EQ(y, 1.0);
        int colour = 0, style = -1, point = -1, line = -1;
        GetPlotAttribute(Main_Panel_Handle, MAIN_MARK_STRIP, plots[i], ATTR_PLOT_COLOR, &colour);
        GetPlotAttribute(Main_Panel_Handle, MAIN_MARK_STRIP, plots[i], ATTR_PLOT_STYLE, &style);
        GetPlotAttribute(Main_Panel_Handle, MAIN_MARK_STRIP, plots[i], ATTR_PLOT_POINT_STYLE, &point);
        GetPlotAttribute(Main_Panel_Handle, MAIN_MARK_STRIP, plots[i], ATTR_PLOT_LINE_STYLE, &line);
        EXPECT_EQ(colour, 0xFFFFFF);
        EXPECT_EQ(style, 1);
        EXPECT_EQ(point, 21);
        EXPECT_EQ(line, 0);
    }
}

TEST_F(Marks_Test, MarkedFrameIsFoundAtItsFirstOccurrenceAmongTheCountedMarks) {
    // Frame 5 appears twice, at index 0 and index 2; the look-up must return the first.
    ASSERT_EQ(Read("5\n9\n5\n"), 0);
    struct {
        int frame, found, index;
    } cases[] = {{5, 1, 0}, {9, 1, 1}, {7, 0, 0}, {0, 0, 0}, {-1, 0, 0}};
    for (const auto& c : cases) {
        int index = -1;
        EXPECT_EQ(Is_Marked_Frame(c.frame, &index), c.found) << c.frame;
        EXPECT_EQ(index, c.index) << c.frame;
    }
    // The search covers only the first Mark_Count marks, so frame 9, the second mark, is no longer
    // found.
    Mark_Count = 1; // only the first mark counts
    int index = -1;
    EXPECT_EQ(Is_Marked_Frame(9, &index), 0);
    EXPECT_EQ(index, 0);
}

TEST_F(Marks_Test, PlayedCommentIsShownOnYellowAndHiddenWithTheIndicator) {
    // Frame 8 has no comment, so the reader stores "<No Comment>", and that is what the window
    // shows.
    ASSERT_EQ(Read(Mark_Line(4, "Idle surge") + Mark_Line(8)), 0);
    ASSERT_EQ(Show_Frame_Comment(8, 1), 0);
    int c = Comment_Panel_Handle;
    std::string title, text;
    GetControlValue(c, COMMENT_TITLE, &title);
    GetControlValue(c, COMMENT_TEXT, &text);
    EXPECT_EQ(title, "Comment for Frame 8");
    EXPECT_EQ(text, "<No Comment>");
    Show_Frame_Comment(4, 0);
    GetControlValue(c, COMMENT_TEXT, &text);
    EXPECT_EQ(text, "Idle surge");
    int bold = -1, colour = -1, active = -1, visible = -1;
    GetControlAttribute(c, COMMENT_TEXT, ATTR_TEXT_BOLD, &bold);
    GetControlAttribute(c, COMMENT_TEXT, ATTR_TEXT_BGCOLOR, &colour);
    GetActiveControl(c, &active);
    GetPanelAttribute(c, ATTR_VISIBLE, &visible);
    // The playback look: not bold, a yellow background, with OK as the active control. The
    // comment-entry look checked in the recording tests is the opposite: bold, white, with the
    // text field active.
    EXPECT_EQ(bold, 0);
    EXPECT_EQ(colour, 0xFFFF00);
    EXPECT_EQ(active, COMMENT_OK);
    EXPECT_EQ(visible, 1);

    // The indicator is shown first, so finding it hidden proves Hide_Frame_Comment hides it along
    // with the window.
    SetControlAttribute(Main_Panel_Handle, MAIN_MARKED_FRAME, ATTR_VISIBLE, 1);
    ASSERT_EQ(Hide_Frame_Comment(), 0);
    GetPanelAttribute(c, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 0);
    GetControlAttribute(Main_Panel_Handle, MAIN_MARKED_FRAME, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 0);
}

// ---- Marks taken during a recording ----

class Recording_Marks : public Marks_Test {
protected:
    std::string log_path, mark_path;

    void SetUp() override {
        Marks_Test::SetUp();
        Start_Recording("drive");
    }

    // Opens both files, resets the counters, the queue and the logger, and shows the Mark panel;
    // the run mode is set last. A test can call it again to start a second recording once Stop has
    // closed the first.
    void Start_Recording(const std::string& name, int mode = RUN_MODE_RECORDING) {
        log_path = dir / (name + ".txt");
        mark_path = dir / (name + ".mrk");
        Log_File_Stream = std::fopen(log_path.c_str(), "w");
        Mark_File_Stream = std::fopen(mark_path.c_str(), "w");
        ASSERT_NE(Log_File_Stream.load(), nullptr);
        ASSERT_NE(Mark_File_Stream.load(), nullptr);
        Frame_Counter = 0;
        Last_Marked_Frame = 0;
        Frame_Log_Queue_Clear();
        Frame_Logger_Reset();
        DisplayPanel(Mark_Panel_Handle);
        Current_Run_Mode = mode;
    }

    // The mark file as written so far (closes it).
    std::string Mark_File() {
        // Closing flushes what the logger wrote before the file is read back; the stream is left
        // as nullptr, so TearDown does not close it again.
        if (FILE* f = Mark_File_Stream.exchange(nullptr)) std::fclose(f);
        return Read_All(mark_path);
    }

    // A frame arrives: the link thread counts and queues it, the polling loop logs it.
    static void Next_Frame() {
        // The counter moves first, as the link thread counts before it queues; Log_Queued_Frames
        // then writes the frame and any mark line that is due, so a mark appears in the file only
        // after a later frame.
        ++Frame_Counter;
        const uint16_t words[5] = {1, 2, 3, 4, 5};
        Frame_Log_Queue_Push(words, 5);
        Log_Queued_Frames();
    }

    static void User_Press(int panel, int control) {
        // ProcessSystemEvents runs the button's callback, so the globals are up to date when the
        // test checks them.
        ASSERT_EQ(Ui_User_Press_Button(panel, control), 0);
        ProcessSystemEvents();
    }
    static void Comment_Switch(int on) {
        ASSERT_EQ(Ui_User_Set_Value(Mark_Panel_Handle, MARK_COMMENT_SWITCH, on), 0);
        ProcessSystemEvents();
    }
    // Sets the text with no user event, so nothing is confirmed; Ui_User_Set_Value, used
    // elsewhere, stands for typing followed by Enter.
    static void Type_Comment(const std::string& text) { SetControlValue(Comment_Panel_Handle, COMMENT_TEXT, text); }

    static int Visible(int panel) {
        int v = -1;
        GetPanelAttribute(panel, ATTR_VISIBLE, &v);
        return v;
    }
    static void Expect_Idle() {
        EXPECT_EQ(Mark_Requested, 0);
        EXPECT_EQ(Mark_Comment_Wanted, 0);
        EXPECT_EQ(Mark_Comment_Entered, 0);
        EXPECT_EQ(Comment_Panel_Idle, 1);
    }
};

TEST_F(Recording_Marks, AtMostOneMarkPerFrameNoneBeforeTheFirstFrame) {
    // Frame_Counter is still 0, so there is no frame to mark.
    User_Press(Mark_Panel_Handle, MARK_BUTTON); // no frame yet
    EXPECT_EQ(Mark_Requested, 0);
    Next_Frame();
    User_Press(Mark_Panel_Handle, MARK_BUTTON);
    User_Press(Mark_Panel_Handle, MARK_BUTTON); // the same frame: ignored
    Next_Frame();
    User_Press(Mark_Panel_Handle, MARK_BUTTON);
    Next_Frame();
    Next_Frame();
    // The two presses at frame 1 give one line; each line is written by the frame that follows the
    // press.
    EXPECT_EQ(Mark_File(), Mark_Line(1) + Mark_Line(2));
    Expect_Idle();
}

TEST_F(Recording_Marks, CaptureTakesMarksMonitoringDoesNot) {
    Current_Run_Mode = RUN_MODE_MONITORING;
    Frame_Counter = 3;
    // While monitoring, a press neither requests a mark nor moves Last_Marked_Frame; while
    // capturing, it takes the current frame, 3.
    User_Press(Mark_Panel_Handle, MARK_BUTTON);
    EXPECT_EQ(Mark_Requested, 0);
    EXPECT_EQ(Last_Marked_Frame, 0);
    Current_Run_Mode = RUN_MODE_CAPTURING;
    User_Press(Mark_Panel_Handle, MARK_BUTTON);
    EXPECT_EQ(Mark_Requested, 1);
    EXPECT_EQ(Last_Marked_Frame, 3);
}

TEST_F(Recording_Marks, WithoutAMarkFileOpenPressesOnlyMoveTheLastMarkedFrame) {
    // With no mark file open, a press only records the frame and requests nothing to write.
    std::fclose(Mark_File_Stream.exchange(nullptr));
    Next_Frame();
    Next_Frame();
    User_Press(Mark_Panel_Handle, MARK_BUTTON);
    EXPECT_EQ(Mark_Requested, 0);
    EXPECT_EQ(Last_Marked_Frame, 2);
}

TEST_F(Recording_Marks, CommentOpensAtTheNextFrameAndIsWrittenAfterOkWithTheFirstFrame) {
    Comment_Switch(1);
    Next_Frame();
    User_Press(Mark_Panel_Handle, MARK_BUTTON);
    // The entry does not open at the press itself; "left over" is set here to show that opening
    // the entry clears the text.
    EXPECT_EQ(Visible(Comment_Panel_Handle), 0);
    SetControlValue(Comment_Panel_Handle, COMMENT_TEXT, "left over");
    Next_Frame(); // the comment entry opens for frame 1
    int c = Comment_Panel_Handle;
    std::string title, text;
    GetControlValue(c, COMMENT_TITLE, &title);
    GetControlValue(c, COMMENT_TEXT, &text);
    int bold = -1, colour = -1, active = -1;
    GetControlAttribute(c, COMMENT_TEXT, ATTR_TEXT_BOLD, &bold);
    GetControlAttribute(c, COMMENT_TEXT, ATTR_TEXT_BGCOLOR, &colour);
    GetActiveControl(c, &active);
    EXPECT_EQ(title, "Add Comment to Frame 1 Mark");
    EXPECT_EQ(text, "");
    EXPECT_EQ(bold, 1);
    EXPECT_EQ(colour, 0xFFFFFF);
    EXPECT_EQ(active, COMMENT_TEXT);
    EXPECT_EQ(Visible(c), 1);

    Next_Frame();
    // Frames so far: pressed at 1, opened at 2, and this press comes at 3. It adds no line, so the
    // typed comment goes on the frame 1 line.
    User_Press(Mark_Panel_Handle, MARK_BUTTON); // joins the open entry
    Next_Frame();
    Next_Frame();
    Type_Comment("Knock at 3000 RPM");
    User_Press(c, COMMENT_OK);
    EXPECT_EQ(Visible(c), 0);
    EXPECT_EQ(Mark_Comment_Entered, 1);
    Next_Frame();
    Expect_Idle();
    // With the switch off, the press at frame 6 is written without a comment when frame 7 arrives.
    Comment_Switch(0);
    User_Press(Mark_Panel_Handle, MARK_BUTTON);
    Next_Frame();
    EXPECT_EQ(Mark_File(), Mark_Line(1, "Knock at 3000 RPM") + Mark_Line(6));
}

TEST_F(Recording_Marks, EnterInTheCommentTextConfirmsLikeOk) {
    Comment_Switch(1);
    Next_Frame();
    User_Press(Mark_Panel_Handle, MARK_BUTTON);
    Next_Frame();
    ASSERT_EQ(Ui_User_Set_Value(Comment_Panel_Handle, COMMENT_TEXT, "typed"), 0); // typed, then Enter
    ProcessSystemEvents();
    EXPECT_EQ(Visible(Comment_Panel_Handle), 0);
    Next_Frame();
    EXPECT_EQ(Mark_File(), Mark_Line(1, "typed"));
}

TEST_F(Recording_Marks, AnOkWithoutAnOpenEntryDoesNotConfirmTheNextOne) {
    // An OK pressed while no entry is pending must not be kept and then confirm the entry that
    // opens later.
    DisplayPanel(Comment_Panel_Handle);
    User_Press(Comment_Panel_Handle, COMMENT_OK);
    Comment_Switch(1);
    Next_Frame();
    User_Press(Mark_Panel_Handle, MARK_BUTTON);
    Next_Frame(); // the entry opens
    Next_Frame();
    Next_Frame();
    EXPECT_EQ(Visible(Comment_Panel_Handle), 1) << "the entry waits for its own OK";
    Type_Comment("mine");
    User_Press(Comment_Panel_Handle, COMMENT_OK);
    Next_Frame();
    EXPECT_EQ(Mark_File(), Mark_Line(1, "mine"));
}

TEST_F(Recording_Marks, CommentsStayOneLineAndA255CharacterCommentReadsBack) {
    Comment_Switch(1);
    Next_Frame();
    User_Press(Mark_Panel_Handle, MARK_BUTTON);
    Next_Frame();
    // Each CR and each LF becomes a space, so CR LF leaves two spaces. The text that looks like a
    // header line stays inside the comment, and reading it back leaves Fuel_Level at OLD.
    Type_Comment("first line\r\nsecond line\n         Fuel Level :      0.0 %");
    User_Press(Comment_Panel_Handle, COMMENT_OK);
    Next_Frame();
    User_Press(Mark_Panel_Handle, MARK_BUTTON);
    Next_Frame();
    const std::string longest(255, 'L');
    // 261 characters are typed and 255 are kept; this line is pressed at frame 3 and written when
    // frame 5 arrives.
    Type_Comment(longest + "beyond");
    User_Press(Comment_Panel_Handle, COMMENT_OK);
    Next_Frame();
    std::string written = Mark_File();
    EXPECT_EQ(written, Mark_Line(1, "first line  second line          Fuel Level :      0.0 %") + Mark_Line(3, longest));

    Display_Units = UNITS_IMPERIAL;
    Fuel_Level = OLD;
    ASSERT_EQ(Read(written), 0);
    EXPECT_EQ(Read_Marks(), (Marks{{1, "first line  second line          Fuel Level :      0.0 %"}, {3, longest}}));
    EXPECT_EQ(Fuel_Level, OLD);
}

// A comment is kept as the UTF-8 bytes typed, at most 255 of them and never a character cut in
// two: by the comment field's own limit, and by the mark line with the field's limit off.
TEST_F(Recording_Marks, CommentsKeepTheBytesTypedUpTo255WithoutCuttingACharacter) {
    const std::string ya = "\xD0\xB9", slope = "\xE5\x9D\x82", clef = "\xF0\x9D\x84\x9E"; // "й", "坂", "𝄞"
    auto a = [](size_t n) { return std::string(n, 'a'); };
    // Each of these is 3 bytes, so 85 of them fill exactly 255 bytes and the 86th is dropped
    // whole.
    auto slopes = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += slope;
        return s;
    };
    const struct {
        const char* what;
        std::string typed, kept;
    } cases[] = {
        {"255 ASCII", a(255) + "b", a(255)},
        {"a two-byte letter ending on byte 255", a(253) + ya, a(253) + ya},
        {"a two-byte letter one byte over", a(254) + ya, a(254)},
        {"a three-byte character ending on byte 255", a(252) + slope, a(252) + slope},
        {"a three-byte character one byte over", a(253) + slope, a(253)},
        {"a three-byte character two bytes over", a(254) + slope, a(254)},
        {"a four-byte character one byte over", a(252) + clef, a(252)},
        {"85 CJK characters fill 255 bytes", slopes(86), slopes(85)},
        {"Cyrillic and CJK within the limit", "\xD0\xB2\xD1\x82\xD0\xBE\xD1\x80\xD0\xB0\xD1\x8F " + slope + " hill",
         "\xD0\xB2\xD1\x82\xD0\xBE\xD1\x80\xD0\xB0\xD1\x8F " + slope + " hill"},
    };
    Comment_Switch(1);
    Next_Frame();
    std::string expected;
    Marks marks;
    // The cases run first with the field's limit at 255 and then with it off (0). Both must keep
    // the same bytes, so the mark line enforces the limit itself.
    for (int field_limit : {255, 0}) {
        ASSERT_EQ(SetControlAttribute(Comment_Panel_Handle, COMMENT_TEXT, ATTR_MAX_LENGTH, field_limit), 0);
        for (const auto& c : cases) {
            User_Press(Mark_Panel_Handle, MARK_BUTTON);
            Next_Frame(); // the entry opens
            // The entry has just opened; Comment_Frame holds the frame the mark belongs to, which
            // is earlier than the current frame.
            const int frame = Comment_Frame;
            ASSERT_EQ(Ui_User_Set_Value(Comment_Panel_Handle, COMMENT_TEXT, c.typed.c_str()), 0); // typed, Enter
            ProcessSystemEvents();
            Next_Frame(); // the line is written
            expected += Mark_Line(frame, c.kept);
            marks.emplace_back(frame, c.kept);
        }
    }
    const std::string written = Mark_File();
    EXPECT_EQ(written, expected);
    ASSERT_EQ(Read(written), 0);
    EXPECT_EQ(Read_Marks(), marks);
}

TEST_F(Recording_Marks, StopWritesThePendingCommentAsTypedAndTheNextRecordingStartsClean) {
    Comment_Switch(1);
    Next_Frame();
    User_Press(Mark_Panel_Handle, MARK_BUTTON);
    Next_Frame();
    Next_Frame();
    Type_Comment("half typ");
    // Calls the main panel's callback directly, as a commit on the Stop button would.
    Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_STOP, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(Current_Run_Mode, RUN_MODE_STOPPED);
    EXPECT_EQ(Mark_File_Stream.load(), nullptr);
    EXPECT_EQ(Log_File_Stream.load(), nullptr);
    // The comment was never confirmed, yet Stop writes it as typed; the log holds the three frames
    // that came before Stop.
    EXPECT_EQ(Read_All(mark_path), Mark_Line(1, "half typ"));
    EXPECT_EQ(Read_All(log_path).size(), 1u + 3 * 54);
    EXPECT_EQ(Visible(Comment_Panel_Handle), 0);
    Expect_Idle();

    // A mark without comment still waiting at Stop has no frame in the log: it is dropped.
    Start_Recording("second");
    Comment_Switch(0);
    Next_Frame();
    User_Press(Mark_Panel_Handle, MARK_BUTTON);
    Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_STOP, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(Read_All(mark_path), "");
    Expect_Idle();

    Start_Recording("third");
    Next_Frame();
    Next_Frame();
    // The third recording starts clean: a press at frame 2 is written when frame 3 arrives, with
    // nothing left over from before.
    User_Press(Mark_Panel_Handle, MARK_BUTTON);
    Next_Frame();
    EXPECT_EQ(Mark_File(), Mark_Line(2));
}

} // namespace
