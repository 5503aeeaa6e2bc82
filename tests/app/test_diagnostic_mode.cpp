// The ALDL mode ring against the adapter simulator: the exchange and its replies, the ring's
// items and colours, the stream the ECM then sends, the clean-up click and the modes note.
#include "../link/link_test_support.h"
#include "app/diagnostic_mode.h"
#include "app/zanth_aldl_monitor.h"
#include "sim/adapter_sim.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Items = std::vector<std::pair<std::string, int>>;

// Ring values equal item indices, so the tests compare Ring_Index directly with DMFACT and DMDIAG.
const Items kModes = {{"Normal", 0}, {"ALDL", 1}, {"Factory", 2}, {"Diagnostics", 3}};

// Takes items by value and appends to the copy, so kModes is left unchanged.
Items With(Items items, std::initializer_list<std::pair<std::string, int>> more) {
    items.insert(items.end(), more);
    return items;
}

class Diagnostic_Mode_Test : public Link_Test {
protected:
    // Each test starts in mode 0, unconfirmed.
    void SetUp() override {
        Link_Test::SetUp();
        Current_ALDL_Mode = 0;
        ALDL_Mode_Confirmed = 0;
    }
    void TearDown() override {
        Link_Test::TearDown();
        simulator.reset();
        // Zeroed so the right-click test starts without a note panel handle.
        Note_Panel_Handle = 0;
    }
    void Start_Sim(sim::Adapter_Sim_Config config = {}) {
        // A failed start returns from this helper before the map file is written or the port is
        // opened.
        simulator = std::make_unique<sim::Adapter_Sim>(config);
        std::string error;
        ASSERT_TRUE(simulator->Start(&error)) << error;
        // Maps the test COM port to the simulator's pty, so Open_And_Start reaches the simulator.
        std::ofstream(map_file) << "COM" << TEST_COM_PORT << " " << simulator->Pty_Path() << "\n";
        Open_And_Start();
    }
    // The ring pressed as the user does: a click (the clean-up), the choice, the commit.
    static void Choose(int mode, int data1 = 0) {
        int panel = Main_Panel_Handle;
        Zanth_ALDL_Monitor_Control(panel, MAIN_ALDL_MODE_RING, EVENT_LEFT_CLICK, nullptr, 0, 0);
        ASSERT_EQ(SetControlValue(panel, MAIN_ALDL_MODE_RING, mode), 0);
        // data1 is passed with the commit; a value of 1 leaves the ring and buttons dimmed.
        Zanth_ALDL_Monitor_Control(panel, MAIN_ALDL_MODE_RING, EVENT_COMMIT, nullptr, data1, 0);
    }
    static Items Ring_Items() {
        Items items;
        int count = 0;
        GetListItemCount(Main_Panel_Handle, MAIN_ALDL_MODE_RING, &count);
        for (int i = 0; i < count; ++i) {
            std::string label;
            int value = 0;
            GetListItemLabel(Main_Panel_Handle, MAIN_ALDL_MODE_RING, i, &label);
            GetListItemValue(Main_Panel_Handle, MAIN_ALDL_MODE_RING, i, &value);
            items.emplace_back(label, value);
        }
        return items;
    }
    // -1 signals a read that did not set the index; the colour and dimming helpers below follow
    // the same rule.
    static int Ring_Index() {
        int index = -1;
        GetControlIndex(Main_Panel_Handle, MAIN_ALDL_MODE_RING, &index);
        return index;
    }
    static int Ring_Colour() {
        int colour = -1;
        GetControlAttribute(Main_Panel_Handle, MAIN_ALDL_MODE_RING, ATTR_TEXT_BGCOLOR, &colour);
        return colour;
    }
    static int Dimmed(int control) {
        int dimmed = -1;
        GetControlAttribute(Main_Panel_Handle, control, ATTR_DIMMED, &dimmed);
        return dimmed;
    }
    // The text of each line the simulator received, in arrival order.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const auto& l : simulator->Received_Lines()) out.push_back(l.text);
        return out;
    }
    std::unique_ptr<sim::Adapter_Sim> simulator;
};

TEST_F(Diagnostic_Mode_Test, TheAdaptersReplyDecidesTheModeTheRingAndItsColour) {
    const struct {
        const char* name;
        sim::Diag_Reply reply;
        bool acknowledged;
    } cases[] = {
        {"ACK", sim::Diag_Reply::Ack, true},
        {"a digit, then ACK", sim::Diag_Reply::Digit_Then_Ack, true},
        {"ACK after the usual wait", sim::Diag_Reply::Late_Ack, true},
        {"NAK", sim::Diag_Reply::Nak, false},
        {"silence", sim::Diag_Reply::Silent, false},
        {"garbage", sim::Diag_Reply::Garbage, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start_Sim();
        simulator->Set_Diag_Reply(c.reply);
        Current_ALDL_Mode = 0;
        // Set to the opposite of the expected result, so the check below proves the exchange wrote
        // it.
        ALDL_Mode_Confirmed = 1 - c.acknowledged;
        double start = Timer();
        // Times the whole click-choose-commit, including every retry.
        Choose(DMFACT);
        double took = Timer() - start;
        EXPECT_EQ(Current_ALDL_Mode, c.acknowledged ? DMFACT : 0);
        EXPECT_EQ(ALDL_Mode_Confirmed, c.acknowledged ? 1 : 0);
        EXPECT_EQ(simulator->Diagnostic_Mode(), c.acknowledged ? DMFACT : 0);
        if (c.acknowledged) {
            EXPECT_EQ(Lines(), (std::vector<std::string>{"SET_DIAGNOSTIC_MODE", "2"}));
            EXPECT_EQ(Ring_Items(), With(kModes, {{"Ignition Off", 99}}));
            EXPECT_EQ(Ring_Index(), DMFACT);
            EXPECT_EQ(Ring_Colour(), 0xB050D0);
        } else {
            // A failed exchange sends the command and the digit twice, adds an "Ignition Off" item
            // (value 99) per try, and selects item 4.
            EXPECT_EQ(Lines(), (std::vector<std::string>{"SET_DIAGNOSTIC_MODE", "2", "SET_DIAGNOSTIC_MODE", "2"}));
            EXPECT_EQ(Ring_Items(), With(kModes, {{"Ignition Off", 99}, {"Ignition Off", 99}}));
            EXPECT_EQ(Ring_Index(), 4);
            EXPECT_EQ(Ring_Colour(), 0xFF0000);
            // The floor is 0.25 + 0.22 + 0.5 = 0.97 s.
            EXPECT_GE(took, 0.25 + 2 * 0.11 + 0.5) << "two tries with the pause between them";
        }
        EXPECT_EQ(Comms_Thread_Running, 1) << "the link thread runs again";
        // Stopped and closed on each pass, so the next Start_Sim opens a new link.
        EXPECT_EQ(Comms_Thread_Stop(), 0);
        Close_Comm_Port();
        simulator.reset();
    }
}

TEST_F(Diagnostic_Mode_Test, TheRingShowsWaitThenRetryWhileItTriesAgain) {
    Start_Sim();
    simulator->Set_Diag_Reply(sim::Diag_Reply::Nak);
    std::atomic<bool> done{false};
    std::vector<std::pair<std::string, int>> seen; // item 4's label and the ring's colour, as they change
    // Polls every 2 ms and records each change of item 4's label and the ring colour. An empty
    // label means item 4 does not exist yet. seen is read only after join.
    std::thread watcher([&] {
        while (!done) {
            std::string label;
            int colour = 0;
            GetListItemLabel(Main_Panel_Handle, MAIN_ALDL_MODE_RING, 4, &label);
            GetControlAttribute(Main_Panel_Handle, MAIN_ALDL_MODE_RING, ATTR_TEXT_BGCOLOR, &colour);
            if (!label.empty() && (seen.empty() || seen.back() != std::pair(label, colour)))
                seen.emplace_back(label, colour);
            Delay(0.002);
        }
    });
    Choose(DMALDL);
    done = true;
    watcher.join();
    // "Ignition Off" comes between them only for a moment (the end state is checked above).
    std::erase_if(seen, [](const auto& s) { return s.first == "Ignition Off"; });
    // With NAK on both tries, this is the label and colour sequence once the brief "Ignition Off"
    // entries are removed.
    const std::vector<std::pair<std::string, int>> expected = {{"Wait", 0xFFFF00}, {"Retry", 0xFF0000}, {"Wait", 0xFFFF00}};
    EXPECT_EQ(seen, expected);
}

TEST_F(Diagnostic_Mode_Test, TheAcknowledgedModeSwitchesTheStreamBetweenRallyAndTestFrames) {
    sim::Adapter_Sim_Config config;
    // Frames come quicker than the ECM's own rate, so the three frames arrive well within the
    // wait.
    config.rate_cps = 2000; // frames come quicker than the ECM's own 160 characters a second
    Start_Sim(config);
    for (int mode : {DMALDL, NORM, DMDIAG}) {
        SCOPED_TRACE(mode);
        Choose(mode);
        ASSERT_EQ(Current_ALDL_Mode, mode);
        Start_Run(RUN_MODE_RECORDING, Current_ALDL_Mode);
        auto frames = Logged_Frames(3, 30.0);
        Stop_Run();
        ASSERT_GE(frames.size(), 3u);
        // Normal mode streams rally frames; the other two modes stream test frames of
        // ECM_TEST_WORDS.
        size_t words = mode == NORM ? ECM_RALLY_WORDS : ECM_TEST_WORDS;
        EXPECT_EQ(Stream_Frame_Kind, mode == NORM ? FRAME_KIND_RALLY : FRAME_KIND_TEST);
        // The first frame may be cut short by the run's start; the ones after it are whole.
        EXPECT_EQ(frames[1].size(), words);
        EXPECT_EQ(frames[2].size(), words);
    }
}

TEST_F(Diagnostic_Mode_Test, OnlyTheFourModesAreEverSentAndTheClickCleansUp) {
    Start_Sim();
    simulator->Set_Diag_Reply(sim::Diag_Reply::Nak);
    Choose(DMALDL);
    // Item 4 is the "Ignition Off" entry left by the failed exchange.
    ASSERT_EQ(Ring_Index(), 4);
    // Committed again without the clean-up click (chosen by keyboard): "Ignition Off" is no mode,
    // so the acknowledged one is asked for again.
    simulator->Set_Diag_Reply(sim::Diag_Reply::Ack);
    size_t before = Lines().size();
    Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_ALDL_MODE_RING, EVENT_COMMIT, nullptr, 0, 0);
    auto lines = Lines();
    // The NAK left Current_ALDL_Mode at 0, so "0" is the mode asked for again.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + before, lines.end()),
              (std::vector<std::string>{"SET_DIAGNOSTIC_MODE", "0"}));
    EXPECT_EQ(ALDL_Mode_Confirmed, 1);
    EXPECT_EQ(Ring_Items(), With(kModes, {{"Ignition Off", 99}}));
    // The click before the list opens leaves the four modes, on the acknowledged one.
    Current_ALDL_Mode = DMDIAG;
    // A double click does the same clean-up as a single click. The ring index follows
    // Current_ALDL_Mode, and the colour depends on the mode.
    Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_ALDL_MODE_RING, EVENT_LEFT_DOUBLE_CLICK, nullptr, 0, 0);
    EXPECT_EQ(Ring_Items(), kModes);
    EXPECT_EQ(Ring_Index(), DMDIAG);
    EXPECT_EQ(Ring_Colour(), 0xFFA000);
    Current_ALDL_Mode = 0;
    Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_ALDL_MODE_RING, EVENT_LEFT_CLICK, nullptr, 0, 0);
    EXPECT_EQ(Ring_Items(), kModes);
    EXPECT_EQ(Ring_Colour(), 0xFFDDD7);
}

TEST_F(Diagnostic_Mode_Test, EveryExchangeClearsTheOldStreamsDisplaysAndRestoresTheDimmingUnlessAsked) {
    Start_Sim();
    // Marks the adapter as identified before the exchanges.
    Set_Link_LEDs(0x00FF00); // the adapter is identified
    // data1 1 runs before 0, so the second pass also shows the dimming being undone.
    for (int data1 : {1, 0}) {
        SCOPED_TRACE(data1);
        // Stale content is placed in the box, the bar and the strip before each exchange, so
        // clearing them is observed every time.
        InsertTextBoxLine(Main_Panel_Handle, MAIN_DATA_BOX, -1, "an old frame");
        ProgressBar_SetPercentage(Main_Panel_Handle, MAIN_PROGRESS_BAR, 50.0, "half");
        ASSERT_GT(PlotPoint(Main_Panel_Handle, MAIN_MARK_STRIP, 3.0, 1.0, POINT_SMALL_SOLID_SQUARE, 0xFFFFFF), 0);
        Choose(DMALDL, data1);
        int lines = -1, plots = -1;
        double percent = -1;
        std::string text = "?";
        GetTextBoxLineCount(Main_Panel_Handle, MAIN_DATA_BOX, &lines);
        GetControlValue(Main_Panel_Handle, MAIN_PROGRESS_BAR, &percent);
        GetControlAttribute(Main_Panel_Handle, MAIN_PROGRESS_BAR, ATTR_PROGRESS_TEXT, &text);
        GetGraphPlotCount(Main_Panel_Handle, MAIN_MARK_STRIP, &plots);
        EXPECT_EQ(lines, 0);
        EXPECT_EQ(percent, 0.0);
        EXPECT_EQ(text, "");
        EXPECT_EQ(plots, 0);
        // Event data 1 of 1 (the error-code reading) leaves the ring and buttons dimmed for the caller.
        EXPECT_EQ(Dimmed(MAIN_ALDL_MODE_RING), data1);
        for (int button : {14, 15, 16, 18}) EXPECT_EQ(Dimmed(button), data1) << button;
    }
}

TEST_F(Diagnostic_Mode_Test, ARightClickShowsTheModesNote) {
    int first_count = -1;
    // Runs twice: the second round checks that the same note is shown again rather than added to,
    // and that it is scrolled back to the top.
    for (int round = 0; round < 2; ++round) {
        Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_ALDL_MODE_RING, EVENT_RIGHT_CLICK, nullptr, 0, 0);
        ASSERT_GT(Note_Panel_Handle, 0);
        int shown = 0, lines = 0, first = -1;
        GetPanelAttribute(Note_Panel_Handle, ATTR_VISIBLE, &shown);
        GetTextBoxLineCount(Note_Panel_Handle, 2, &lines);
        GetControlAttribute(Note_Panel_Handle, 2, ATTR_FIRST_VISIBLE_LINE, &first);
        std::string text, line;
        for (int i = 0; i < lines; ++i) {
            GetTextBoxLine(Note_Panel_Handle, 2, i, &line);
            text += line + "\n";
        }
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(first, 0);
        for (const char* part : {"Ignition Off", "NORM", "DMALDL", "DMFACT", "DMDIAG", "Limp Home Mode", "10 kOhm",
                                 "3.9 kOhm", "470 Ohm", "20 kOhm", "code 12"})
            EXPECT_NE(text.find(part), std::string::npos) << part;
        if (round == 1) {
            EXPECT_EQ(lines, first_count) << "shown again, not added to";
        }
        first_count = lines;
        SetControlAttribute(Note_Panel_Handle, 2, ATTR_FIRST_VISIBLE_LINE, 5);
    }
}

} // namespace
