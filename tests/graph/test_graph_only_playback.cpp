// Graph-only playback of real log files in a temporary folder, on the real panels with a
// shipped ECM module: frames found by the playback's own parser, plotted and shown at the end,
// progress and end labels, marks, Stop, damaged or shrinking files, a log that fills the
// graph, and the events served while it plots.
#include "graph_test_support.h"

#include "app/graph_only_playback.h"
#include "app/air_fuel_block_file.h"
#include "app/air_fuel_blocks.h"
#include "app/setup_configuration.h"
#include "app/zanth_aldl_monitor.h"
#include "tools/o2_sensor_panel.h"
#include "tools/o2_sensor_table.h"

#include <cstdio>
#include <fstream>
#include <vector>

namespace {

using Words = std::vector<uint16_t>;

std::string Word_Bits(uint16_t w) {
    std::string bits;
    for (int b = 8; b >= 0; --b) bits += (w >> b) & 1 ? '1' : '0';
    return bits;
}

// A recording: "0", then per frame a sync of nine ones and nine characters per word.
std::string Log_Of(const std::vector<Words>& frames) {
    std::string text = "0";
    for (const Words& f : frames) {
        text += "111111111";
        for (uint16_t w : f) text += Word_Bits(w);
    }
    return text;
}

Words Full_Frame(int base) {
    const Graph_Frame f = Test_Frame(base);
    return Words(f.begin(), f.begin() + ECM_TEST_WORDS);
}

int Abort_On_Event(int, int, void*, int, int) {
    Stream_Abort = 1;
    return 0;
}

class Graph_Only_Playback_Test : public Graph_Fixture {
protected:
    void SetUp() override {
        Graph_Fixture::SetUp();
        Stream_Abort = 0;
        Stream_Frame_Kind = FRAME_KIND_TEST;
        HidePanel(Graph());
    }
    void TearDown() override {
        Stream_Abort = 0;
        Graph_Fixture::TearDown();
    }

    // Writes the file and plays it; the stream is opened on `stream_text` when given (a file
    // that changed after its size was taken).
    int Play(const std::string& text, const std::string* stream_text = nullptr) {
        std::ofstream("log.txt", std::ios::binary) << text;
        if (stream_text) std::ofstream("other.txt", std::ios::binary) << *stream_text;
        FILE* f = std::fopen(stream_text ? "other.txt" : "log.txt", "r");
        const int result = Fast_Playback_Graph("log.txt", f);
        if (f) std::fclose(f);
        return result;
    }

    std::string Indicator_Label() {
        std::string label;
        GetControlAttribute(Main_Panel_Handle, MAIN_RUN_MODE_LED, ATTR_LABEL_TEXT, &label);
        return label;
    }
    int Indicator_Colour() {
        int colour = -1;
        GetControlAttribute(Main_Panel_Handle, MAIN_RUN_MODE_LED, ATTR_ON_COLOR, &colour);
        return colour;
    }
    bool Graph_Shown() {
        int visible = 0;
        GetPanelAttribute(Graph(), ATTR_VISIBLE, &visible);
        return visible == 1;
    }
    // The air/fuel block cell by the row (1-5) and column (1-12) the program counts in.
    static std::string Cell(int row, int column) {
        std::string text;
        GetTableCellValue(Air_Fuel_Blocks_Panel_Handle, block_controls::BLOCKS_GRID, row - 1, column - 1, &text);
        return text;
    }
    static void Press_Blocks_Clear() {
        Zanth_ALDL_Monitor_Control(Air_Fuel_Blocks_Panel_Handle, block_controls::BLOCKS_CLEAR, EVENT_COMMIT, nullptr, 1,
                                   0);
    }
    std::vector<double> Mark_Xs() {
        std::vector<double> xs;
        for (int h : Plots(MARK_STRIP)) {
            double x = 0, y = 0;
            GetPlotPoint(Graph(), MARK_STRIP, h, 0, &x, &y);
            xs.push_back(x);
        }
        return xs;
    }
};

TEST_F(Graph_Only_Playback_Test, PlotsEveryFrameAndShowsThreeTraces) {
    Start(MODEL_V6_25_WORDS);
    std::vector<Words> frames;
    for (int i = 0; i < 8; ++i) frames.push_back(Full_Frame(10 * i));
    frames[2][1] = 0x3A; // PROM id bytes of the log
    frames[2][2] = 0x5C;
    for (Words& f : frames) f[1] = 0x3A, f[2] = 0x5C;
    Mark_Frames = {3, 7};
    Mark_Count = 2;
    ALDL_Frame* latest = Latest_Frame;
    const int counter = Frame_Counter;
    Plot(Test_Frame(99)); // cleared away by the playback

    EXPECT_EQ(Play(Log_Of(frames)), 0);
    EXPECT_EQ(Graph_Frames_Plotted_Count(), 8);
    EXPECT_EQ(Plots().size(), 8u * 23u);
    EXPECT_EQ(Points(Trace_Plots(TRACE_MW2)[7]), (Segment{7, 60, 8, 70}));
    EXPECT_EQ(Mark_Xs(), (std::vector<double>{3, 7}));
    // Shown at the end: the whole file on the x axis, only the INT, O2 and BLM traces visible.
    EXPECT_TRUE(Graph_Shown());
    EXPECT_EQ(Value(X_SPAN), 8);
    EXPECT_EQ(Axes().x_max, 8.0);
    for (int r = 0; r < ECM_GRAPH_ROWS; ++r) {
        const int shown = r == TRACE_INT || r == TRACE_O2 || r == TRACE_BLM;
        EXPECT_EQ(Value(Row(r).checkbox_control), shown) << r;
        EXPECT_EQ(Plot_Attribute(Trace_Plots(r)[0], ATTR_PLOT_VISIBLE), shown) << r;
    }
    EXPECT_EQ(Indicator_Label(), "Done");
    EXPECT_EQ(Indicator_Colour(), 0x808080);
    EXPECT_EQ(Graph_Progress_Text, "Graphing...100%"); // 1,873 characters: 11 steps of 187
    // The link thread's hand-over is left alone; the read-outs get the log's PROM id.
    EXPECT_EQ(Latest_Frame.load(), latest);
    EXPECT_EQ(Frame_Counter.load(), counter);
    EXPECT_EQ(Latest_PROMID_MSB, 0x3A);
    EXPECT_EQ(Latest_PROMID_LSB, 0x5C);

    // Marks are met in list order only.
    Mark_Frames = {7, 3};
    EXPECT_EQ(Play(Log_Of(frames)), 0);
    EXPECT_EQ(Mark_Xs(), (std::vector<double>{7}));
}

TEST_F(Graph_Only_Playback_Test, ProgressStepsByTenthsOfTheFile) {
    Start(MODEL_V6_25_WORDS);
    const std::pair<size_t, const char*> cases[] = {
        {100, "Graphing...90%"}, {105, "Graphing...100%"}, {5, "Graphing...40%"}, {23, "Graphing...110%"}};
    for (auto [size, last] : cases) {
        EXPECT_EQ(Play(std::string(size, '0')), 0);
        EXPECT_EQ(Graph_Progress_Text, last) << size;
        EXPECT_EQ(Graph_Frames_Plotted_Count(), 0);
    }
}

TEST_F(Graph_Only_Playback_Test, SyncsAndEarlyFrameEnds) {
    Start(MODEL_V6_25_WORDS);
    const std::string frame = Log_Of({Full_Frame(1)}).substr(1);
    // Eight ones and a "0" are no sync: the words after them are not a frame.
    std::string text = "0" + std::string(8, '1') + std::string(25 * 9, '0') + frame;
    EXPECT_EQ(Play(text), 0);
    EXPECT_EQ(Graph_Frames_Plotted_Count(), 1);

    // A frame ended by nine ones after 20 words is plotted with 20; the frame whose sync those
    // ones were is lost, the next one is found.
    Words short_frame = Full_Frame(0);
    short_frame.resize(20);
    for (uint16_t& w : short_frame) w = 0;
    Words zeros(25, 0);
    text = Log_Of({short_frame, zeros, Full_Frame(5)});
    EXPECT_EQ(Play(text), 0);
    EXPECT_EQ(Graph_Frames_Plotted_Count(), 2);
    EXPECT_EQ(Plots().size(), 19u + 23u);

    // Any character but "1" counts as "0".
    std::string noisy = Log_Of({Full_Frame(2), Full_Frame(3)});
    for (char& c : noisy)
        if (c == '0') c = 'x';
    EXPECT_EQ(Play(noisy), 0);
    EXPECT_EQ(Graph_Frames_Plotted_Count(), 2);
}

TEST_F(Graph_Only_Playback_Test, EmptyFileAndShrunkFile) {
    Start(MODEL_V6_25_WORDS);
    EXPECT_EQ(Play(""), -1);
    EXPECT_EQ(Indicator_Label(), "Stopped");
    EXPECT_EQ(Stream_Abort.load(), 1);
    EXPECT_FALSE(Graph_Shown());
    Stream_Abort = 0;

    // The stream holds less than the size taken: only what was read is parsed.
    const std::string two = Log_Of({Full_Frame(1), Full_Frame(2)});
    std::vector<Words> many(10, Full_Frame(4));
    EXPECT_EQ(Play(Log_Of(many), &two), 0);
    EXPECT_EQ(Graph_Frames_Plotted_Count(), 2);
}

TEST_F(Graph_Only_Playback_Test, StopEndsItAtOnce) {
    Start(MODEL_V6_25_WORDS);
    Ui_Register_Panel_Callback("Zanth_ALDL_Monitor_Panel", Abort_On_Event);
    DisplayPanel(Main_Panel_Handle);
    Ui_Post_Event(Main_Panel_Handle, 0, EVENT_COMMIT);
    std::vector<Words> frames(20, Full_Frame(3));
    EXPECT_EQ(Play(Log_Of(frames)), 0);
    EXPECT_EQ(Indicator_Label(), "Graph Aborted");
    EXPECT_EQ(Indicator_Colour(), 0xB000FF);
    EXPECT_FALSE(Graph_Shown());
    EXPECT_EQ(Graph_Frames_Plotted_Count(), 0);
}

// A log longer than the graph holds: the chart takes the frames that fit and is shown with
// them, the message line says which were not plotted, and the rest of the log still feeds the
// O2 sensor panel (and the blocks and knock counts beside it).
TEST_F(Graph_Only_Playback_Test, ALogLongerThanTheGraphHoldsShowsWhatFits) {
    Start(MODEL_V6_25_WORDS);
    O2Sensor_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, block_controls::O2_SENSOR_PANEL_RESOURCE);
    O2Sensor_Init(UNITS_IMPERIAL);
    Ui_Set_Graph_Plot_Limit(8 * 23 + 24);
    std::vector<Words> frames;
    for (int i = 0; i < 20; ++i) frames.push_back(Full_Frame(3 * i));
    const int result = Play(Log_Of(frames));
    Ui_Set_Graph_Plot_Limit(0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Graph_Frames_Plotted_Count(), 8);
    EXPECT_EQ(Plots().size(), 8u * 23u);
    std::string message;
    GetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, &message);
    EXPECT_EQ(message, "Graph full: frames after 8 are not plotted");
    EXPECT_TRUE(Graph_Shown());
    EXPECT_EQ(Value(X_SPAN), 8) << "the x axis spans the frames on the chart";
    EXPECT_EQ(Indicator_Label(), "Done");
    int o2_frame = 0;
    GetControlValue(O2Sensor_Panel_Handle, o2_sensor_controls::FRAME, &o2_frame);
    EXPECT_EQ(o2_frame, 20);
}

// The blocks and the knock counts read a frame at its Test positions, so only a whole Test
// frame teaches them. A frame cut short by the next frame's sync has nothing at the later
// positions, and a frame that lost characters runs into the next frame's sync, its later words
// shifted (one of them then has its start bit set): neither holds the ECM's values there. The
// short frame sits where a cell was once found learned from no frame (row 2, column 4).
TEST_F(Graph_Only_Playback_Test, OnlyWholeFramesTeachTheBlocksAndTheKnockCounts) {
    Start(MODEL_V6_25_WORDS);
    // Closed loop, word 0's bit 7 clear: every option lets a frame teach the blocks.
    auto frame = [](int rpm, int map, int blm) {
        Words w = Full_Frame(0);
        w[WORD_MW2] = 0x24;
        w[WORD_MWAF1] = 0x82;
        w[WORD_RPM] = static_cast<uint16_t>(rpm);
        w[WORD_MAP] = static_cast<uint16_t>(map);
        w[WORD_INT] = 128;
        w[WORD_BLM] = static_cast<uint16_t>(blm);
        w[WORD_O2_DELTA] = 140;
        w[WORD_ADVANCE] = 57;
        return w;
    };
    Words short_frame = frame(70, 60, 128); // row 2, column 4
    short_frame.resize(15);
    std::string slipped = Log_Of({frame(150, 120, 128)}).substr(1); // row 3, column 8
    slipped.erase(9 + 15 * 9, 20);                                   // 20 characters lost from word 15
    const std::string text = Log_Of({frame(30, 20, 130), short_frame, frame(30, 20, 130), frame(110, 20, 131)}) +
                             slipped + Log_Of({frame(30, 20, 130), frame(190, 20, 132)}).substr(1);
    Press_Blocks_Clear();
    const double sensitivity = Knock_Sensitivity;
    Knock_Sensitivity = 1.0; // a fall of the advance by 50 counts is a knock
    Knock_Previous_Value = 0.0;
    for (int row = 0; row < KNOCK_ROWS; ++row) Knock_Table[row].count = 0;
    EXPECT_EQ(Play(text), 0);
    Knock_Sensitivity = sensitivity;
    auto learned = [](int blm) { return Block_Cell_Text(O2_Raw_To_AFR(140), static_cast<unsigned char>(blm), 128, 140); };
    EXPECT_EQ(Cell(1, 2), learned(130));
    EXPECT_EQ(Cell(1, 6), learned(131));
    EXPECT_EQ(Cell(1, 10), learned(132));
    EXPECT_EQ(Cell(2, 4), BLOCK_CELL_CLEARED) << "the short frame";
    EXPECT_EQ(Cell(3, 8), BLOCK_CELL_CLEARED) << "the frame that lost characters";
    for (int row = 0; row < KNOCK_ROWS; ++row) EXPECT_EQ(Knock_Table[row].count, 0) << "knocks at row " << row;
}

// Between the tenths of the file, events are served whenever SERVICE_INTERVAL_S has gone by on
// the model's clock (here one that jumps 0.2 s at every reading): a long log never holds the
// user interface up for a tenth of itself.
int services = 0;
int Count_Service(int panel, int, void*, int, int) {
    ++services;
    Ui_Post_Event(panel, 0, EVENT_COMMIT);
    return 0;
}

TEST_F(Graph_Only_Playback_Test, EventsAreServedBetweenTheTenthsOfTheFile) {
    Start(MODEL_V6_25_WORDS);
    Ui_Register_Panel_Callback("Zanth_ALDL_Monitor_Panel", Count_Service);
    DisplayPanel(Main_Panel_Handle);
    double now = 0;
    Ui_Set_Clock([&now] { return now += 0.2; });
    std::vector<Words> frames(400, Full_Frame(7)); // 93,601 characters
    services = 0;
    Ui_Post_Event(Main_Panel_Handle, 0, EVENT_COMMIT);
    EXPECT_EQ(Play(Log_Of(frames)), 0);
    Ui_Set_Clock(nullptr);
    EXPECT_EQ(Graph_Frames_Plotted_Count(), 400);
    // A look at the clock every 1,024 characters, each one late: 92 services, 11 of them at
    // the tenths.
    EXPECT_GE(services, 90);
}

} // namespace
