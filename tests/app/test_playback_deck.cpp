// The deck panel on its own (real panel files, headless): what each button sets, which image
// is active, the Pause latch and a pause from code, the graph switch-off, Stop.
#include "app/deck.h"
#include "app/features.h"
#include "app/log_files.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/program.h"
#include "app/run_control.h"
#include "app/zanth_aldl_monitor.h"
#include "link/playback.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int FAST_STEP_NOTICE = 62;
constexpr int GRAPH_OFF_NOTICE = 63;
constexpr int O2_GRAPH_OFF_NOTICE = 27;

struct Button {
    int control;
    const char* name;
};
const std::vector<Button> kButtons = {
    {2, "Slew_To_Begin"}, {3, "Rewind"},       {4, "Review"},       {5, "Reverse"},
    {6, "Decrement_1_Frame"}, {13, "Pause"},   {12, "Increment_1_Frame"}, {11, "Forward"},
    {10, "Cue"},          {9, "Fast_Forward"}, {8, "Slew_To_End"},  {7, "Stop"},
};

std::string Image(const char* name, bool active) {
    return Resource_Path(std::string("Images/Deck_") + name + (active ? "_Active.bmp" : "_Inactive.bmp"));
}

int Attr(int panel, int control, int attribute) {
    int v = -1;
    GetControlAttribute(panel, control, attribute, &v);
    return v;
}

class Deck_Test : public ::testing::Test {
protected:
    void SetUp() override {
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
        Main_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 11);
        Graph_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 14);
        Deck_Panel_Handle = LoadPanel(0, DECK_UIR_FILE, 1);
        Features_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 10);
        O2Sensor_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 21);
        for (int h : {Main_Panel_Handle.load(), Graph_Panel_Handle.load(), Deck_Panel_Handle.load(),
                      Features_Panel_Handle.load(), O2Sensor_Panel_Handle.load()})
            ASSERT_GT(h, 0) << Ui_Last_Error_Detail();
        Current_Deck_State = -1;
        Deck_Fast_Step = 0;
        Deck_Paused = 0;
        Feature_Graph = 1;
        Feature_Graph_Saved = 1;
    }
    void TearDown() override {
        for (auto* h : {&Main_Panel_Handle, &Graph_Panel_Handle, &Deck_Panel_Handle, &Features_Panel_Handle,
                        &O2Sensor_Panel_Handle})
            *h = 0;
        Current_Run_Mode = RUN_MODE_STOPPED;
        Current_Deck_State = -1;
        Deck_Fast_Step = 0;
        Deck_Paused = 0;
        Feature_Graph = 1;
        Feature_Graph_Saved = 1;
        Show_Deck = 1;
        Log_File_Last_Frame_Index = 0;
        Playback_Seek.Reset();
        Quit_Flag = 0;
        Ui_Set_Panel_Folder("");
        Ui_Reset_For_Tests();
    }

    static void Press(int control, int event = EVENT_COMMIT) {
        Zanth_ALDL_Monitor_Deck_Control(Deck_Panel_Handle, control, event, nullptr, 0, 0);
    }

    // The names of the buttons that show their Active image; fails on any other image.
    static std::vector<std::string> Active_Buttons() {
        std::vector<std::string> active;
        for (const Button& b : kButtons) {
            std::string file;
            GetControlAttribute(Deck_Panel_Handle, b.control, ATTR_IMAGE_FILE, &file);
            if (file == Image(b.name, true)) active.push_back(b.name);
            else EXPECT_EQ(file, Image(b.name, false)) << b.name;
        }
        return active;
    }

    static void Expect_Frame_Number_Paused(bool paused) {
        EXPECT_EQ(Attr(Main_Panel_Handle, MAIN_FRAME_NUMBER, ATTR_TEXT_BOLD), paused ? 1 : 0);
        EXPECT_EQ(Attr(Main_Panel_Handle, MAIN_FRAME_NUMBER, ATTR_TEXT_BGCOLOR), paused ? 0xFFFFFF : 0xD4D0C8);
    }

    static int Plots(int control) {
        int n = -1;
        GetGraphPlotCount(Graph_Panel_Handle, control, &n);
        return n;
    }

    static void Add_Plots() {
        double x[2] = {0, 1}, y[2] = {0, 1};
        for (int c : {GRAPH_CHART, GRAPH_MARK_STRIP})
            ASSERT_GT(PlotXY(Graph_Panel_Handle, c, x, y, 2, PLOT_DOUBLE, PLOT_DOUBLE, 0, 0, 0, 0xFF0000), 0);
    }
};

TEST_F(Deck_Test, EveryDeckImageFileIsThere) {
    for (const Button& b : kButtons)
        for (bool active : {false, true}) {
            long size = 0;
            EXPECT_EQ(FileExists(Image(b.name, active).c_str(), &size), 1) << Image(b.name, active);
        }
}

// Each plain button, with the graph on and then off: state, pacing, the one active image,
// the latch and the frame number cleared, and what happens to the graph and its notices.
TEST_F(Deck_Test, PlainButtonsSetStatePacingImageAndGraph) {
    struct Row {
        int control;
        const char* name;
        int state;
        int fast;
        enum { OFF, KEPT, KEPT_FAST } graph;
    };
    const Row rows[] = {
        {2, "Slew_To_Begin", DECK_SLEW_TO_BEGIN, 1, Row::OFF},
        {3, "Rewind", DECK_REWIND, 1, Row::OFF},
        {4, "Review", DECK_REVIEW, 1, Row::OFF},
        {5, "Reverse", DECK_REVERSE, 0, Row::OFF},
        {6, "Decrement_1_Frame", DECK_DECREMENT_1_FRAME, 1, Row::OFF},
        {12, "Increment_1_Frame", DECK_INCREMENT_1_FRAME, 1, Row::KEPT},
        {11, "Forward", DECK_FORWARD, 0, Row::KEPT},
        {10, "Cue", DECK_CUE, 1, Row::KEPT_FAST},
        {9, "Fast_Forward", DECK_FAST_FORWARD, 1, Row::OFF},
        {8, "Slew_To_End", DECK_SLEW_TO_END, 0, Row::OFF},
    };
    for (const Row& r : rows) {
        for (int graph_on : {1, 0}) {
            SCOPED_TRACE(std::string(r.name) + (graph_on ? ", graph on" : ", graph off"));
            Press(13); // paused first: the press must clear the latch and the bold frame number
            ASSERT_EQ(Deck_Paused, 1);
            Feature_Graph = graph_on;
            SetControlValue(Features_Panel_Handle, FEATURES_GRAPH_CHECKBOX, graph_on);
            SetControlAttribute(Features_Panel_Handle, FEATURES_GRAPH_CHECKBOX, ATTR_DIMMED, 0);
            SetControlAttribute(Graph_Panel_Handle, FAST_STEP_NOTICE, ATTR_VISIBLE, 1 - r.fast);
            SetControlAttribute(Graph_Panel_Handle, GRAPH_OFF_NOTICE, ATTR_VISIBLE, 0);
            SetControlAttribute(O2Sensor_Panel_Handle, O2_GRAPH_OFF_NOTICE, ATTR_VISIBLE, 0);
            DeleteGraphPlot(Graph_Panel_Handle, GRAPH_CHART, -1, REDRAW_DELAYED);
            DeleteGraphPlot(Graph_Panel_Handle, GRAPH_MARK_STRIP, -1, REDRAW_DELAYED);
            Add_Plots();

            Press(r.control);
            EXPECT_EQ(Current_Deck_State, r.state);
            EXPECT_EQ(Deck_Fast_Step, r.fast);
            EXPECT_EQ(Deck_Paused, 0);
            EXPECT_EQ(Active_Buttons(), std::vector<std::string>{r.name});
            Expect_Frame_Number_Paused(false);
            int fast_notice = Attr(Graph_Panel_Handle, FAST_STEP_NOTICE, ATTR_VISIBLE);
            if (r.graph == Row::OFF) {
                EXPECT_EQ(Feature_Graph, 0);
                EXPECT_EQ(Plots(GRAPH_CHART), graph_on ? 0 : 1) << "plots go only when the graph was on";
                EXPECT_EQ(Plots(GRAPH_MARK_STRIP), graph_on ? 0 : 1);
                int v = -1;
                GetControlValue(Features_Panel_Handle, FEATURES_GRAPH_CHECKBOX, &v);
                EXPECT_EQ(v, 0);
                EXPECT_EQ(Attr(Features_Panel_Handle, FEATURES_GRAPH_CHECKBOX, ATTR_DIMMED), 1);
                EXPECT_EQ(fast_notice, 0);
                EXPECT_EQ(Attr(Graph_Panel_Handle, GRAPH_OFF_NOTICE, ATTR_VISIBLE), 1);
                EXPECT_EQ(Attr(O2Sensor_Panel_Handle, O2_GRAPH_OFF_NOTICE, ATTR_VISIBLE), 1);
            } else {
                EXPECT_EQ(Feature_Graph, graph_on);
                EXPECT_EQ(Plots(GRAPH_CHART), 1);
                EXPECT_EQ(Attr(Features_Panel_Handle, FEATURES_GRAPH_CHECKBOX, ATTR_DIMMED), 0);
                // With the graph on, only Cue shows the fast-step notice (Increment, though
                // fast, hides it); with the graph off the notice is left as it was.
                int expected = graph_on ? (r.graph == Row::KEPT_FAST ? 1 : 0) : 1 - r.fast;
                EXPECT_EQ(fast_notice, expected);
                EXPECT_EQ(Attr(Graph_Panel_Handle, GRAPH_OFF_NOTICE, ATTR_VISIBLE), 0);
            }
        }
    }
}

TEST_F(Deck_Test, GraphOffWithoutTheFeaturesAndO2PanelsDoesTheRest) {
    Features_Panel_Handle = 0;
    O2Sensor_Panel_Handle = 0;
    Add_Plots();
    Press(9); // Fast Forward
    EXPECT_EQ(Feature_Graph, 0);
    EXPECT_EQ(Plots(GRAPH_CHART), 0);
    EXPECT_EQ(Attr(Graph_Panel_Handle, GRAPH_OFF_NOTICE, ATTR_VISIBLE), 1);
    EXPECT_EQ(Current_Deck_State, DECK_FAST_FORWARD);
}

TEST_F(Deck_Test, PauseTogglesOnlyForTheUserAndAPauseFromCodeAlwaysPauses) {
    Press(11);
    Press(13); // Pause
    EXPECT_EQ(Current_Deck_State, DECK_PAUSE);
    EXPECT_EQ(Deck_Paused, 1);
    EXPECT_EQ(Active_Buttons(), std::vector<std::string>{"Pause"});
    Expect_Frame_Number_Paused(true);

    Deck_Fast_Step = 1;
    Press(13); // Pause again: resumes with Forward
    EXPECT_EQ(Current_Deck_State, DECK_FORWARD);
    EXPECT_EQ(Deck_Paused, 0);
    EXPECT_EQ(Deck_Fast_Step, 0);
    EXPECT_EQ(Active_Buttons(), std::vector<std::string>{"Forward"});
    Expect_Frame_Number_Paused(false);

    // Any other button clears the latch, so the next Pause pauses.
    Press(13);
    Press(10); // Cue
    EXPECT_EQ(Deck_Paused, 0);
    Press(13);
    EXPECT_EQ(Current_Deck_State, DECK_PAUSE);

    // Paused by the user, then by code (the link thread at a final-frame seek): still paused.
    Zanth_ALDL_Monitor_Deck_Force_Pause();
    Zanth_ALDL_Monitor_Deck_Force_Pause();
    EXPECT_EQ(Current_Deck_State, DECK_PAUSE);
    EXPECT_EQ(Deck_Paused, 1);
    EXPECT_EQ(Active_Buttons(), std::vector<std::string>{"Pause"});
    Expect_Frame_Number_Paused(true);

    // Paused by code while running: the user's Pause then resumes.
    Press(11);
    Zanth_ALDL_Monitor_Deck_Force_Pause();
    EXPECT_EQ(Current_Deck_State, DECK_PAUSE);
    Press(13);
    EXPECT_EQ(Current_Deck_State, DECK_FORWARD);
}

TEST_F(Deck_Test, OtherEventsAndControlsChangeNothing) {
    Press(11);
    Deck_Fast_Step = 0;
    for (int event : {EVENT_LEFT_CLICK, EVENT_VAL_CHANGED, EVENT_RIGHT_CLICK, EVENT_LEFT_CLICK_UP}) Press(13, event);
    for (int control : {0, 1, 14, 100, -1}) Press(control);
    EXPECT_EQ(Current_Deck_State, DECK_FORWARD);
    EXPECT_EQ(Deck_Paused, 0);
    EXPECT_EQ(Active_Buttons(), std::vector<std::string>{"Forward"});
    EXPECT_EQ(Zanth_ALDL_Monitor_Deck_Panel(Deck_Panel_Handle, EVENT_CLOSE, nullptr, 0, 0), 0);
}

TEST_F(Deck_Test, AllBlackWithoutAControlLeavesEveryButtonInactive) {
    Press(11);
    Zanth_ALDL_Monitor_Deck_All_Black(-1, "Forward");
    EXPECT_TRUE(Active_Buttons().empty());
}

TEST_F(Deck_Test, GreyKeepsAndRestoresEachButtonsDimmedState) {
    SetControlAttribute(Deck_Panel_Handle, 5, ATTR_DIMMED, 1);
    Zanth_ALDL_Monitor_Deck_All_Grey();
    for (const Button& b : kButtons) EXPECT_EQ(Attr(Deck_Panel_Handle, b.control, ATTR_DIMMED), 1) << b.name;
    Zanth_ALDL_Monitor_Deck_All_Restore_From_Grey();
    for (const Button& b : kButtons)
        EXPECT_EQ(Attr(Deck_Panel_Handle, b.control, ATTR_DIMMED), b.control == 5 ? 1 : 0) << b.name;
}

// Stop shows its image, sets state 11 and runs the main Stop: the run ends, the played file is
// closed, the deck hidden and the user's graph choice back.
TEST_F(Deck_Test, StopEndsThePlaybackThroughTheMainStop) {
    std::filesystem::path log = std::filesystem::temp_directory_path() / ("deck_stop_" + std::to_string(::getpid()));
    { std::FILE* f = std::fopen(log.c_str(), "w"); std::fputs("0111111111", f); std::fclose(f); }
    Log_File_Stream = std::fopen(log.c_str(), "r");
    DisplayPanel(Deck_Panel_Handle);
    Current_Run_Mode = RUN_MODE_PLAYBACK;
    Press(9); // the graph goes off
    ASSERT_EQ(Feature_Graph, 0);
    Press(13);
    Press(7);
    EXPECT_EQ(Current_Deck_State, DECK_STOP);
    EXPECT_EQ(Deck_Paused, 0);
    EXPECT_EQ(Active_Buttons(), std::vector<std::string>{"Stop"});
    EXPECT_EQ(Current_Run_Mode, RUN_MODE_STOPPED);
    EXPECT_EQ(Log_File_Stream.load(), nullptr);
    int visible = -1;
    GetPanelAttribute(Deck_Panel_Handle, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 0);
    EXPECT_EQ(Feature_Graph, 1);
    Expect_Frame_Number_Paused(false);
    std::filesystem::remove(log);
}

// The frame number typed into a playback (the link thread is not running here, so nothing
// takes a seek up): only a paused deck that is shown seeks. A deck that plays, or one that is
// hidden (no deck step would hold the frame sought), leaves everything as it was.
TEST_F(Deck_Test, TheFrameSeekActsOnlyOnAShownPausedDeck) {
    struct Row {
        const char* what;
        int state;
        int show_deck;
    };
    const Row rows[] = {{"playing", DECK_FORWARD, 1}, {"paused, the deck hidden", DECK_PAUSE, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Current_Run_Mode = RUN_MODE_PLAYBACK;
        Log_File_Last_Frame_Index = 20;
        Show_Deck = r.show_deck;
        Current_Deck_State = r.state;
        Feature_Graph = 1;
        Deck_Show_Frame_Number_Paused(r.state == DECK_PAUSE);
        SetControlValue(Main_Panel_Handle, MAIN_FRAME_NUMBER, 12);
        double start = Timer();
        Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_FRAME_NUMBER, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_LT(Timer() - start, 1.0);
        EXPECT_EQ(Playback_Seek.State(), SEEK_NONE);
        EXPECT_EQ(Current_Deck_State, r.state);
        EXPECT_EQ(Feature_Graph, 1);
        Expect_Frame_Number_Paused(r.state == DECK_PAUSE);
    }
}

// A seek that the link thread never takes up (here there is none) does not hold the
// user-interface thread: after a few seconds it is withdrawn and the deck stays paused.
TEST_F(Deck_Test, ASeekNobodyTakesUpIsWithdrawn) {
    Current_Run_Mode = RUN_MODE_PLAYBACK;
    Log_File_Last_Frame_Index = 20;
    Press(13); // Pause
    SetControlValue(Main_Panel_Handle, MAIN_FRAME_NUMBER, 12);
    std::atomic<bool> returned{false};
    std::thread watchdog([&] {
        double end = Timer() + 30.0;
        while (!returned && Timer() < end) Delay(0.05);
        if (!returned) Quit_Flag = 1; // ends the seek's wait
    });
    Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_FRAME_NUMBER, EVENT_COMMIT, nullptr, 0, 0);
    returned = true;
    watchdog.join();
    EXPECT_EQ(Quit_Flag, 0) << "the seek waited until the program was ending";
    EXPECT_EQ(Playback_Seek.State(), SEEK_NONE);
    EXPECT_EQ(Current_Deck_State, DECK_PAUSE);
    EXPECT_EQ(Deck_Paused, 1);
    Expect_Frame_Number_Paused(true);
    EXPECT_EQ(Feature_Graph, 0) << "a jump switches the live graph off";
}

} // namespace
