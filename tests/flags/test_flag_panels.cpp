// The flag panels on the real panel files with a shipped ECM module: which LED each flag bit
// lights, the latch and blink options as the user sees them drawn, the feature switches, and
// the raw values read back from the data box when a panel is opened from the main panel.
#include "app/flag_panels.h"

#include "app/features.h"
#include "app/frame_display.h"
#include "app/panel_ids.h"
#include "app/zanth_aldl_monitor.h"
#include "platform/ui/ui_state.h"
#include "../link/test_readout_texts_fixture.h"

#include <array>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

using Words = std::array<uint16_t, ALDL_FRAME_WORDS>;

constexpr int PANEL_A = 25, PANEL_B = 19;
constexpr int MAIN_FLAGS_A_BUTTON = 21;
constexpr int FLAGS_A_CLEAR = 40, FLAGS_A_LATCH = 41, FLAGS_A_NO_BLINK = 42;

// Stands in for the view: records the watched LEDs each time the program paints, which is
// what the user sees (a repaint is synchronous on the user-interface thread).
class Paint_Recorder : public ui_state::View {
public:
    std::vector<std::pair<int, int>> watched; // (panel, control)
    std::vector<std::vector<int>> paints;
    std::function<void(const std::vector<int>&)> on_paint;

    void Pump() override {}
    void Sync_If_Due() override {}
    void Changes_Waiting() override {}
    void Paint_Now() override {
        std::vector<int> values;
        for (auto [panel, control] : watched) {
            int v = -1;
            GetControlValue(panel, control, &v);
            values.push_back(v);
        }
        if (on_paint) on_paint(values);
        paints.push_back(values);
    }
};

class Flag_Panels_Test : public ECM_Module_Fixture {
protected:
    void SetUp() override {
        ECM_Module_Fixture::SetUp();
        Load_Model(MODEL_V6_25_WORDS);
        Clear_Rally_Carry_Flag();
        saved_features_ = {Feature_Flags_A, Feature_Flags_B};
        Feature_Flags_A = 1;
        Feature_Flags_B = 1;
        Set_Options(0, 0, 0, 0);
        Ui_Register_Control_Callback("Zanth_ALDL_Monitor_Control", Zanth_ALDL_Monitor_Control);
    }
    void TearDown() override {
        ui_state::Set_View(nullptr);
        Feature_Flags_A = saved_features_.first;
        Feature_Flags_B = saved_features_.second;
        Set_Options(0, 0, 0, 0);
        ECM_Module_Fixture::TearDown();
    }

    static void Set_Options(int latch_a, int no_blink_a, int latch_b, int no_blink_b) {
        Flags_A_Latch = latch_a;
        Flags_A_No_Blink = no_blink_a;
        Flags_B_Latch = latch_b;
        Flags_B_No_Blink = no_blink_b;
    }

    static int Handle(int resource) { return resource == PANEL_A ? Flags_A_Panel_Handle : Flags_B_Panel_Handle; }

    // The LED controls of a panel, found in the panel file rather than in the module's table.
    static std::vector<int> LEDs(int resource) {
        std::vector<int> leds;
        for (int c = 1; c < 200; ++c) {
            int kind = -1;
            if (GetControlKind(Handle(resource), c, &kind) >= 0 && kind == KIND_LED) leds.push_back(c);
        }
        return leds;
    }
    static std::set<int> Lit(int resource) {
        std::set<int> lit;
        for (int c : LEDs(resource)) {
            int v = 0;
            GetControlValue(Handle(resource), c, &v);
            if (v) lit.insert(c);
        }
        return lit;
    }
    static void Set_All(int resource, int value) {
        for (int c : LEDs(resource)) SetControlValue(Handle(resource), c, value);
    }
    // A frame as the display loop shows it: the panels' update, then the loop's paint.
    static void Show_Live(const Words& w) {
        std::copy(w.begin(), w.end(), Displayed_Frame_Words);
        Update_Flag_Panels(1);
        ProcessDrawEvents();
    }

    std::pair<int, int> saved_features_;
};

// Words in which only the flag words carry the given bits; every other word is 0xFF, so a
// flag read from the wrong word would show.
Words Flag_Words(std::initializer_list<std::pair<int, uint16_t>> flags) {
    Words w{};
    for (int i = 0; i < ECM_TEST_WORDS; ++i) w[i] = 0xFF;
    for (int word : {WORD_MW2, WORD_MALF1, WORD_MALF2, WORD_MALF3, WORD_MWAF1, WORD_MCUIO1, WORD_MCUIO2}) w[word] = 0;
    for (auto [word, bits] : flags) w[word] = bits;
    return w;
}

TEST_F(Flag_Panels_Test, EachFlagBitLightsItsOwnLedOnItsOwnPanel) {
    const Words w = Flag_Words({{WORD_MW2, 0x01},    // VSSPLS: A 50
                                {WORD_MWAF1, 0x80},  // CLOOP: A 67
                                {WORD_MCUIO1, 0x02}, // ACREQ: A 71
                                {WORD_MCUIO2, 0x04}, // TCC, the shift-up LED: A 33
                                {WORD_MALF1, 0x80},  // NOREF12: B 57
                                {WORD_MALF2, 0x01},  // EST42: B 60
                                {WORD_MALF3, 0x80}}); // ESC43: B 77
    Set_All(PANEL_A, 1);
    Set_All(PANEL_B, 1);
    // The display passes a full Test frame on; the panels read the copy it shows.
    Display_Frame(w.data(), ECM_TEST_WORDS, 1);
    EXPECT_EQ(Lit(PANEL_A), (std::set<int>{50, 67, 71, 33}));
    EXPECT_EQ(Lit(PANEL_B), (std::set<int>{57, 60, 77}));

    Display_Frame(Flag_Words({}).data(), ECM_TEST_WORDS, 2);
    EXPECT_TRUE(Lit(PANEL_A).empty());
    EXPECT_TRUE(Lit(PANEL_B).empty());
    EXPECT_EQ(LEDs(PANEL_A).size(), 32u);
    EXPECT_EQ(LEDs(PANEL_B).size(), 24u);
}

// The blink as the user sees it, on the user-interface clock: each paint of the watched LED
// with the millisecond it happened at. Frames come a second apart; between them the polling
// loop ends a blink that is due, at every millisecond here.
TEST_F(Flag_Panels_Test, LatchAndBlinkAsDrawn) {
    using Paints = std::vector<std::pair<long, int>>;
    struct Case {
        int latch, no_blink;
        Paints painted;
    };
    // Frames at 0 s (bit set), 1 s (clear) and 2 s (set again).
    const Case cases[] = {
        {0, 0, {{0, 1}, {1000, 0}, {2000, 1}}}, // the LED follows its bit; no-blink changes nothing
        {0, 1, {{0, 1}, {1000, 0}, {2000, 1}}},
        {1, 0, {{0, 0}, {50, 1}, {1000, 1}, {2000, 0}, {2050, 1}}}, // latched, dark 0.05 s each time seen
        {1, 1, {{0, 1}, {1000, 1}, {2000, 1}}}, // latched without flashing
    };
    const struct {
        int resource, led, word;
    } panels[] = {{PANEL_A, 67, WORD_MWAF1}, {PANEL_B, 57, WORD_MALF1}};
    long now_ms = 0;
    Ui_Set_Clock([&] { return static_cast<double>(now_ms) / 1000.0; });
    for (const auto& p : panels) {
        for (const Case& c : cases) {
            SCOPED_TRACE("panel " + std::to_string(p.resource) + " latch " + std::to_string(c.latch) +
                         " no-blink " + std::to_string(c.no_blink));
            // The other panel's options are the opposite, so each panel must use its own.
            if (p.resource == PANEL_A) Set_Options(c.latch, c.no_blink, 1 - c.latch, 1 - c.no_blink);
            else Set_Options(1 - c.latch, 1 - c.no_blink, c.latch, c.no_blink);
            SetControlValue(Handle(p.resource), p.led, 0);
            Paint_Recorder view;
            view.watched = {{Handle(p.resource), p.led}};
            Paints painted;
            view.on_paint = [&](const std::vector<int>& values) { painted.push_back({now_ms, values[0]}); };
            ui_state::Set_View(&view);
            const Words frames[] = {Flag_Words({{p.word, 0x80}}), Flag_Words({}), Flag_Words({{p.word, 0x80}})};
            for (int f = 0; f < 3; ++f) {
                now_ms = 1000 * f;
                Show_Live(frames[f]);
                for (int ms = 1; ms < 1000; ++ms) {
                    ++now_ms;
                    End_Flag_Blink_If_Due();
                }
            }
            ui_state::Set_View(nullptr);
            EXPECT_EQ(painted, c.painted);
        }
    }
    Ui_Set_Clock(nullptr);
}

// A blink cut short: the next update, or the panel's Clear, comes 20 ms into its dark moment.
// The table gives each change of the watched LED that was painted, with its millisecond.
TEST_F(Flag_Panels_Test, ABlinkInProgressGivesWayToTheNextUpdateAndToClear) {
    using Paints = std::vector<std::pair<long, int>>;
    const Words seen = Flag_Words({{WORD_MWAF1, 0x80}});
    struct Case {
        const char* what;
        std::function<void()> at_20_ms;
        Paints painted;
    };
    const Case cases[] = {
        // The latched LED is lit again at once: its bit being clear now leaves it as latched.
        {"a frame without the bit", [] { Show_Live(Flag_Words({})); }, {{0, 0}, {20, 1}}},
        // A new dark moment of its own.
        {"a frame with the bit", [&] { Show_Live(seen); }, {{0, 0}, {70, 1}}},
        // Off, and not lit again when the blink's time is up.
        {"Clear", [] { Zanth_ALDL_Monitor_Control(Flags_A_Panel_Handle, FLAGS_A_CLEAR, EVENT_COMMIT, nullptr, 0, 0); },
         {{0, 0}}},
    };
    long now_ms = 0;
    Ui_Set_Clock([&] { return static_cast<double>(now_ms) / 1000.0; });
    Set_Options(1, 0, 1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Paint_Recorder view;
        view.watched = {{Flags_A_Panel_Handle, 67}};
        Paints painted;
        view.on_paint = [&](const std::vector<int>& values) {
            if (painted.empty() || painted.back().second != values[0]) painted.push_back({now_ms, values[0]});
        };
        ui_state::Set_View(&view);
        now_ms = 0;
        Show_Live(seen);
        for (now_ms = 1; now_ms < 300; ++now_ms) {
            if (now_ms == 10) {
                // The polling loop's waits end when the dark moment does.
                EXPECT_NEAR(Flag_Blink_Wait(1.0), 0.04, 1e-9);
                EXPECT_NEAR(Flag_Blink_Wait(0.02), 0.02, 1e-9);
            }
            if (now_ms == 20) c.at_20_ms();
            End_Flag_Blink_If_Due();
        }
        EXPECT_EQ(Flag_Blink_Wait(1.0), 1.0) << "no blink left in progress";
        ui_state::Set_View(nullptr);
        EXPECT_EQ(painted, c.painted);
    }
    Ui_Set_Clock(nullptr);
}

TEST_F(Flag_Panels_Test, LatchedLedsStayLitUntilThePanelsClear) {
    Set_Options(1, 1, 1, 1);
    Show_Live(Flag_Words({{WORD_MW2, 0x01}, {WORD_MALF3, 0x80}}));
    Show_Live(Flag_Words({{WORD_MW2, 0x02}}));
    EXPECT_EQ(Lit(PANEL_A), (std::set<int>{50, 51}));
    EXPECT_EQ(Lit(PANEL_B), (std::set<int>{77}));
    Zanth_ALDL_Monitor_Control(Flags_A_Panel_Handle, FLAGS_A_CLEAR, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_TRUE(Lit(PANEL_A).empty());
    EXPECT_EQ(Lit(PANEL_B), (std::set<int>{77}));
}

TEST_F(Flag_Panels_Test, FeatureSwitchesAndAMissingModuleLeaveLedsAlone) {
    const Words all_set = Flag_Words({{WORD_MW2, 0xFF}, {WORD_MALF1, 0xFF}});
    // Flags A off: only panel B follows the frame.
    Set_All(PANEL_A, 0);
    Set_All(PANEL_B, 0);
    Feature_Flags_A = 0;
    Show_Live(all_set);
    EXPECT_TRUE(Lit(PANEL_A).empty());
    EXPECT_EQ(Lit(PANEL_B).size(), 8u);

    // Both off: nothing changes and nothing is drawn, also when a panel is opened.
    Feature_Flags_B = 0;
    Show_Live(Flag_Words({}));
    std::fill(std::begin(Saved_Data_Box_Words), std::end(Saved_Data_Box_Words), 0);
    Paint_Recorder view;
    ui_state::Set_View(&view);
    Update_Flag_Panels(0);
    ui_state::Set_View(nullptr);
    EXPECT_TRUE(view.paints.empty());
    EXPECT_EQ(Lit(PANEL_B).size(), 8u);

    // No module: no flag table to light the LEDs by.
    Feature_Flags_A = 1;
    Feature_Flags_B = 1;
    Unload_ECM_DLL();
    Show_Live(Flag_Words({}));
    EXPECT_EQ(Lit(PANEL_B).size(), 8u);
}

TEST_F(Flag_Panels_Test, RawValuesComeFromTheDataBoxColumn) {
    Words w{};
    for (int i = 0; i < ECM_TEST_WORDS; ++i) w[i] = static_cast<uint16_t>(0x100 + i * 7);
    w[WORD_MW2] = 0x1A5;
    Display_Frame(w.data(), ECM_TEST_WORDS, 1);
    Read_Raw_Values_From_Data_Box();
    for (int i = 0; i < ECM_TEST_WORDS; ++i) EXPECT_EQ(Saved_Data_Box_Words[i], w[i]) << "line " << i;

    const std::string name(52, ' ');
    const struct {
        std::string line;
        uint16_t value;
    } lines[] = {
        {"", 0},
        {"ab", 0},
        {name + " 0x0FF", 0xFF},
        {name + " 1A5 421", 0x1A5},                          // no "0x" prefix
        {name + " 0x01F 031" + std::string(200, 'x'), 0x1F}, // longer than a read takes
        {name + " zz", 0},
        {name, 0},                                           // nothing in the column
        {"  Flags 0x123", 0},                                // a number elsewhere in the line
    };
    for (size_t i = 0; i < std::size(lines); ++i)
        ReplaceTextBoxLine(Main_Panel_Handle, MAIN_DATA_BOX, static_cast<int>(i), lines[i].line.c_str());
    Read_Raw_Values_From_Data_Box();
    for (size_t i = 0; i < std::size(lines); ++i) EXPECT_EQ(Saved_Data_Box_Words[i], lines[i].value) << "line " << i;
}

// Opening Flags A from the main panel shows the flags of the frame in the data box, even when
// the panel was not updated while the frame was shown.
TEST_F(Flag_Panels_Test, OpeningAPanelShowsTheFrameOnDisplay) {
    Feature_Flags_A = 0;
    Display_Frame(Flag_Words({{WORD_MW2, 0x24}, {WORD_MCUIO2, 0x04}}).data(), ECM_TEST_WORDS, 1);
    EXPECT_TRUE(Lit(PANEL_A).empty());
    Feature_Flags_A = 1;
    Flags_A_Latch = 1;
    Flags_A_No_Blink = 1;
    Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_FLAGS_A_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(Lit(PANEL_A), (std::set<int>{52, 55, 33}));
    int latch = -1, clear_dimmed = -1, no_blink = -1;
    GetControlValue(Flags_A_Panel_Handle, FLAGS_A_LATCH, &latch);
    GetControlValue(Flags_A_Panel_Handle, FLAGS_A_NO_BLINK, &no_blink);
    GetControlAttribute(Flags_A_Panel_Handle, FLAGS_A_CLEAR, ATTR_DIMMED, &clear_dimmed);
    EXPECT_EQ(latch, 1);
    EXPECT_EQ(no_blink, 1);
    EXPECT_EQ(clear_dimmed, 0);
}

} // namespace
