// The graph cursors on the real panels: set-up, read-out lines of free and snapped cursors,
// the moves by trace and by frame, and marked frames with their comments.
#include "graph_test_support.h"

#include "app/diagnostic_mode.h"
#include "app/graph_cursors.h"
#include "link/readout_texts.h"

namespace {

class Graph_Cursor_Test : public Graph_Fixture {
protected:
    void SetUp() override {
        Graph_Fixture::SetUp();
        Comment_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 6);
        ASSERT_GT(Comment_Panel_Handle, 0);
        saved_mode_ = Current_ALDL_Mode;
        Current_ALDL_Mode = 1; // Test frames: the Test Data Table's frame time
    }
    void TearDown() override {
        Current_ALDL_Mode = saved_mode_;
        Graph_Fixture::TearDown();
    }

    // Two cursors in the mode given, both set up by the count ring.
    void Cursors(int count, int mode) {
        SetControlValue(Graph(), CURSOR_MODE, mode);
        Set_And_Press(CURSOR_COUNT, count);
    }
    void Refresh(int moved = 0) { Graph_Control(Graph(), CHART, EVENT_COMMIT, nullptr, moved, 0); }
    void Move(int cursor, int button) {
        SetControlValue(Graph(), CURSOR_TO_MOVE, cursor);
        Press(button);
    }
    int On_Plot(int cursor) {
        int plot = -1, index = -1;
        GetCursorPoint(Graph(), CHART, cursor, &plot, &index);
        return plot;
    }
    bool Comment_Shown() {
        int visible = 0;
        GetPanelAttribute(Comment_Panel_Handle, ATTR_VISIBLE, &visible);
        return visible == 1;
    }

private:
    int saved_mode_ = 0;
};

TEST_F(Graph_Cursor_Test, TwoFreeCursorsShowTheirDistance) {
    Start(MODEL_V6_25_WORDS);
    Cursors(2, CURSOR_FREE);
    int colour = 0;
    GetCursorAttribute(Graph(), CHART, 2, ATTR_CURSOR_COLOR, &colour);
    EXPECT_EQ(colour, 0x99FF99);
    SetGraphCursor(Graph(), CHART, 1, 10.0, 90.25);
    SetGraphCursor(Graph(), CHART, 2, 20.5, 100.0);
    Refresh(2);
    const double spf = Graph_Seconds_Per_Frame();
    ASSERT_GT(spf, 0.0);
    char time[64];
    std::snprintf(time, sizeof time, "%10.6lf", 10.5 * spf);
    EXPECT_EQ(Text(CURSOR_1_TEXT), "Frame=10.000  Raw Value=0x5A 90.250");
    EXPECT_EQ(Text(CURSOR_2_TEXT), "Frame=20.500  Raw Value=0x64 100.000");
    EXPECT_EQ(Text(CURSOR_TIME_TEXT), std::string("Delta Frames=10.500  Time=") + time + " seconds H:M:S 00:00:15");
    EXPECT_EQ(Text(CURSOR_RAW_TEXT), "Delta Raw Values=0x00A 9.750");

    // One cursor: its own time and raw value.
    Set_And_Press(CURSOR_COUNT, 1);
    SetGraphCursor(Graph(), CHART, 1, 3.0, 255.5);
    Refresh(1);
    std::snprintf(time, sizeof time, "%10.6lf", 3.0 * spf);
    EXPECT_EQ(Text(CURSOR_TIME_TEXT), std::string("Point Frame=3.000  Time=") + time + " seconds H:M:S 00:00:04");
    EXPECT_EQ(Text(CURSOR_RAW_TEXT), "Point Raw Value=0x0FF 255.500");
    EXPECT_EQ(Text(CURSOR_2_TEXT), "");

    // No cursors: every line empty.
    Set_And_Press(CURSOR_COUNT, 0);
    for (int line : {CURSOR_1_TEXT, CURSOR_2_TEXT, CURSOR_TIME_TEXT, CURSOR_RAW_TEXT}) EXPECT_EQ(Text(line), "");
    EXPECT_EQ(Graph_Cursor_Count, 0);
}

// The chart holds Test frames only, so a cursor's time counts Test frame periods whatever mode
// the adapter is in: also after a start in Normal mode, whose frames are 4.3 times shorter.
TEST_F(Graph_Cursor_Test, TimesCountTestFramePeriodsInEveryMode) {
    struct Case {
        int model, mode;
        const char* time;
    };
    const Case cases[] = {
        {MODEL_V6_25_WORDS, 0, "Point Frame= 20  Time= 29.250000 seconds H:M:S 00:00:29"}, // 1.4625 s a frame
        {MODEL_V6_25_WORDS, 1, "Point Frame= 20  Time= 29.250000 seconds H:M:S 00:00:29"},
        {MODEL_V6_25_WORDS, 3, "Point Frame= 20  Time= 29.250000 seconds H:M:S 00:00:29"},
        {MODEL_L4_20_WORDS, 0, "Point Frame= 20  Time= 23.625000 seconds H:M:S 00:00:24"}, // 1.18125 s
    };
    for (const Case& c : cases) {
        Current_ALDL_Mode = c.mode;
        Start(c.model);
        for (int i = 0; i < 25; ++i) Plot(Test_Frame(i), c.model == MODEL_L4_20_WORDS ? 20 : ECM_TEST_WORDS);
        Cursors(1, CURSOR_SNAP);
        ASSERT_EQ(SetCursorToPoint(Graph(), CHART, 1, Trace_Plots(TRACE_RPM)[19], 1), 0);
        Refresh(0);
        EXPECT_EQ(Text(CURSOR_TIME_TEXT), c.time) << "mode " << c.mode;
    }
}

// The read-out's time rounds its seconds before it splits them: a time just short of a minute
// reads as the minute, never as 60 seconds.
TEST_F(Graph_Cursor_Test, TheReadOutsTimeCarriesIntoTheMinutes) {
    Start(MODEL_V6_25_WORDS); // 1.4625 s a frame
    for (int i = 0; i < 82; ++i) Plot(Test_Frame(i));
    Cursors(1, CURSOR_SNAP);
    const struct {
        int frame;
        const char* time;
    } cases[] = {
        {41, "Point Frame= 41  Time= 59.962500 seconds H:M:S 00:01:00"},
        {82, "Point Frame= 82  Time=119.925000 seconds H:M:S 00:02:00"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(SetCursorToPoint(Graph(), CHART, 1, Trace_Plots(TRACE_RPM)[c.frame - 1], 1), 0);
        Refresh(0);
        EXPECT_EQ(Text(CURSOR_TIME_TEXT), c.time);
    }
}

TEST_F(Graph_Cursor_Test, SnappedCursorsNameTheTraceAndItsValue) {
    Start(MODEL_V6_25_WORDS);
    Plot(Test_Frame(0, {{7, 40}, {6, 100}}));
    Plot(Test_Frame(0, {{7, 44}, {6, 97}}));
    Cursors(2, CURSOR_SNAP);
    const int rpm = Trace_Plots(TRACE_RPM)[1], map = Trace_Plots(TRACE_MAP)[1];
    ASSERT_EQ(SetCursorToPoint(Graph(), CHART, 1, map, 1), 0);
    ASSERT_EQ(SetCursorToPoint(Graph(), CHART, 2, rpm, 1), 0);
    Refresh(0);
    // Cursor 2 stands 53 counts below cursor 1 in the same frame.
    EXPECT_EQ(Text(CURSOR_RAW_TEXT), "Delta Raw Values=0x1CB -53");
    EXPECT_EQ(Text(CURSOR_TIME_TEXT).substr(0, 19), "Delta Frames=  0  T");
    // The trace text, then the value in units with the previous count (one frame earlier).
    std::string expected = "Frame=   2  Raw Value=0x2C  44  Param=" + std::string(Row(TRACE_RPM).name) + "          ";
    Add_Raw_Values_To_Units_String(TRACE_RPM, 44, 40, Latest_PROMID_MSB, Latest_PROMID_LSB, expected);
    EXPECT_EQ(Text(CURSOR_2_TEXT), expected);
    // The scaled traces say so.
    ASSERT_EQ(SetCursorToPoint(Graph(), CHART, 1, Trace_Plots(TRACE_PROMID)[0], 1), 0);
    Refresh(0);
    EXPECT_NE(Text(CURSOR_1_TEXT).find("(Scaled)  "), std::string::npos);
}

TEST_F(Graph_Cursor_Test, MoveButtonsGoByTraceAndByFrame) {
    Start(MODEL_V6_25_WORDS);
    Press(HIDE_ALL);
    for (int row : {TRACE_IAC, TRACE_RPM, TRACE_O2}) Set_And_Press(Row(row).checkbox_control, 1);
    for (int i = 0; i < 3; ++i) Plot(Test_Frame(10 * i));
    Cursors(1, CURSOR_SNAP);
    ASSERT_EQ(SetCursorToPoint(Graph(), CHART, 1, Trace_Plots(TRACE_RPM)[1], 1), 0);
    Move(1, MOVE_DOWN); // next visible trace of the same frame
    EXPECT_EQ(On_Plot(1), Trace_Plots(TRACE_O2)[1]);
    Move(1, MOVE_DOWN); // none further: it stays
    EXPECT_EQ(On_Plot(1), Trace_Plots(TRACE_O2)[1]);
    Move(1, MOVE_UP);
    Move(1, MOVE_UP);
    EXPECT_EQ(On_Plot(1), Trace_Plots(TRACE_IAC)[1]);
    Move(1, MOVE_RIGHT);
    EXPECT_EQ(On_Plot(1), Trace_Plots(TRACE_IAC)[2]);
    Move(1, MOVE_RIGHT); // past the last frame: stays
    EXPECT_EQ(On_Plot(1), Trace_Plots(TRACE_IAC)[2]);
    Move(1, MOVE_LEFT);
    Move(1, MOVE_LEFT);
    EXPECT_EQ(On_Plot(1), Trace_Plots(TRACE_IAC)[0]);
    EXPECT_EQ(Text(CURSOR_1_TEXT).substr(0, 36), "Frame=   1  Raw Value=0x03   3  Para");
    // From the chart's first visible plot, previous trace stops at once.
    Move(1, MOVE_UP);
    EXPECT_EQ(On_Plot(1), Trace_Plots(TRACE_IAC)[0]);
    // A free cursor moves by one unit.
    SetControlValue(Graph(), CURSOR_MODE, CURSOR_FREE);
    Press(CURSOR_MODE);
    SetGraphCursor(Graph(), CHART, 1, 5.0, 7.0);
    Move(1, MOVE_UP);
    Move(1, MOVE_RIGHT);
    double x = 0, y = 0;
    GetGraphCursor(Graph(), CHART, 1, &x, &y);
    EXPECT_EQ(x, 6.0);
    EXPECT_EQ(y, 8.0);
}

TEST_F(Graph_Cursor_Test, MarkedFramesShowTheirIndicatorAndComment) {
    Start(MODEL_V6_25_WORDS);
    Mark_Frames = {4};
    Mark_Comments = {"Hard braking"};
    Mark_Count = 1;
    Cursors(2, CURSOR_FREE);
    SetGraphCursor(Graph(), CHART, 2, 3.6, 50); // rounds to frame 4
    SetGraphCursor(Graph(), CHART, 1, 8.0, 50);
    Refresh(2);
    EXPECT_EQ(Visible(CURSOR_2_MARKED), 1);
    EXPECT_EQ(Visible(CURSOR_1_MARKED), 0);
    EXPECT_TRUE(Comment_Shown()); // cursor 1 on no mark leaves cursor 2's comment
    SetGraphCursor(Graph(), CHART, 2, 9.0, 50);
    Refresh(2);
    EXPECT_EQ(Visible(CURSOR_2_MARKED), 0);
    EXPECT_FALSE(Comment_Shown());
}

TEST_F(Graph_Cursor_Test, UserMovesSnapAndRefresh) {
    Start(MODEL_V6_25_WORDS);
    DisplayPanel(Graph());
    Press(HIDE_ALL);
    Set_And_Press(Row(TRACE_TPS).checkbox_control, 1);
    Set_And_Press(X_SPAN, 10);
    for (int i = 0; i < 5; ++i) Plot(Test_Frame(i));
    Cursors(2, CURSOR_SNAP);
    ASSERT_EQ(Ui_User_Move_Cursor(Graph(), CHART, 1, 3.2, 100.0), 0);
    ProcessSystemEvents();
    EXPECT_EQ(On_Plot(1), Trace_Plots(TRACE_TPS)[2]);
    EXPECT_EQ(Text(CURSOR_1_TEXT).substr(0, 22), "Frame=   3  Raw Value=");
}

} // namespace
