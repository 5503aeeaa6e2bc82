// The graph panel in the whole program against the simulator: the chart starts in the state
// its controls show (two cursors, snapped, the midscale line as its switch), and the live
// graph's off notice goes when a Stop puts the graph back after a deck button switched it off.
#include "app/deck.h"
#include "app/features.h"
#include "app/graph_panel.h"
#include "tests/app/program_test_support.h"
#include "tests/app/test_playback_support.h"

namespace {

using namespace program_test;
using namespace graph_controls;

constexpr int MAIN_PLAYBACK = 17, MAIN_GRAPH = 25;
constexpr int DECK_FAST_FORWARD = 9, DECK_STOP = 7;

int Graph_Attribute(int control, int attribute) {
    int v = -1;
    GetControlAttribute(Graph_Panel_Handle, control, attribute, &v);
    return v;
}

int Chart_Plots() {
    int n = 0;
    GetGraphPlotCount(Graph_Panel_Handle, CHART, &n);
    return n;
}

bool Shown(int panel) {
    int v = 0;
    GetPanelAttribute(panel, ATTR_VISIBLE, &v);
    return v == 1;
}

class Graph_Program_Test : public Program_Test {
protected:
    void SetUp() override {
        Program_Test::SetUp();
        // A log of the V6 module's 25-word Test frames, which the graph plots.
        std::string log = "0";
        for (int k = 0; k < 30; ++k) {
            std::vector<int> words(25);
            for (int w = 0; w < 25; ++w) words[static_cast<size_t>(w)] = (k * 3 + w * 11) & 0xFF;
            log += playback_test::Log_Record(words);
        }
        std::ofstream(work / "drive.txt") << log;
        popups.file = (work / "drive.txt").string();
        Ui_Set_Popup_Provider(&popups);
        Write_Setup_File();
        Start_Simulator();
    }
    void TearDown() override {
        Ui_Set_Popup_Provider(nullptr);
        Program_Test::TearDown();
    }
    playback_test::One_File_Popups popups;
};

TEST_F(Graph_Program_Test, TheChartStartsAsItsControlsShowAndStopBringsTheLiveGraphBack) {
    int cursors = -1, modes[2] = {-1, -1}, ring_count = -1, ring_mode = -1;
    int midscale_switch = -1, midscale_line = -1, midscale_top = -1, chart_top = -1, chart_height = -1;
    std::string read_out;
    int notice_after_fast_forward = -1, notice_after_stop = -1, graph_after_stop = -1, notice_playing = -1;
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        Press(Main_Panel_Handle, MAIN_GRAPH);
        ASSERT_TRUE(Wait_For([] { return Shown(Graph_Panel_Handle); }, 10.0));
        GetControlValue(Graph_Panel_Handle, CURSOR_COUNT, &ring_count);
        GetControlValue(Graph_Panel_Handle, CURSOR_MODE, &ring_mode);
        cursors = Graph_Attribute(CHART, ATTR_NUM_CURSORS);
        GetControlValue(Graph_Panel_Handle, MIDSCALE_SWITCH, &midscale_switch);
        midscale_line = Graph_Attribute(MIDSCALE_LINE, ATTR_VISIBLE);
        midscale_top = Graph_Attribute(MIDSCALE_LINE, ATTR_TOP);
        chart_top = Graph_Attribute(CHART, ATTR_TOP);
        chart_height = Graph_Attribute(CHART, ATTR_HEIGHT);
        for (int c = 1; c <= 2; ++c) GetCursorAttribute(Graph_Panel_Handle, CHART, c, ATTR_CURSOR_MODE, &modes[c - 1]);
        // "Frame >" at once moves cursor 1 and reads it out.
        Press(Graph_Panel_Handle, MOVE_RIGHT);
        Wait_For([&] {
            GetControlValue(Graph_Panel_Handle, CURSOR_1_TEXT, &read_out);
            return !read_out.empty();
        }, 10.0);

        // A playback in which Fast Fwd switches the live graph off, then Stop and play again.
        Press(Main_Panel_Handle, MAIN_PLAYBACK);
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_PLAYBACK && Shown(Deck_Panel_Handle); }, 10.0));
        Press(Deck_Panel_Handle, DECK_FAST_FORWARD);
        ASSERT_TRUE(Wait_For([] { return Feature_Graph == 0; }, 10.0));
        notice_after_fast_forward = Graph_Attribute(GRAPH_OFF_NOTICE, ATTR_VISIBLE);
        Press(Deck_Panel_Handle, DECK_STOP);
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED && Dimmed(MAIN_PLAYBACK) == 0; }, 30.0));
        notice_after_stop = Graph_Attribute(GRAPH_OFF_NOTICE, ATTR_VISIBLE);
        graph_after_stop = Feature_Graph;
        Press(Main_Panel_Handle, MAIN_PLAYBACK);
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_PLAYBACK && Chart_Plots() > 0; }, 20.0));
        notice_playing = Graph_Attribute(GRAPH_OFF_NOTICE, ATTR_VISIBLE);
        ASSERT_TRUE(Stop_Run());
        Exit();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ring_count, 2);
    EXPECT_EQ(ring_mode, CURSOR_SNAP);
    EXPECT_EQ(cursors, 2) << "the chart starts with the cursors the ring shows";
    EXPECT_EQ(modes[0], CURSOR_SNAP);
    EXPECT_EQ(modes[1], CURSOR_SNAP);
    EXPECT_EQ(midscale_switch, 1);
    EXPECT_EQ(midscale_line, 1) << "the midscale line shows from the start, as its switch does";
    // Count 128 of -5..260 lies a little above the middle of the chart.
    EXPECT_GT(midscale_top, chart_top + chart_height / 4);
    EXPECT_LT(midscale_top, chart_top + chart_height / 2);
    EXPECT_EQ(read_out.rfind("Frame=", 0), 0u) << read_out;
    EXPECT_EQ(notice_after_fast_forward, 1);
    EXPECT_EQ(graph_after_stop, 1);
    EXPECT_EQ(notice_after_stop, 0) << "the graph is back on: no notice says it is off";
    EXPECT_EQ(notice_playing, 0);
}

} // namespace
