// The error-code reading against the adapter simulator on a pseudo-terminal, with the real
// panels and a shipped ECM module: the flashed codes on the error codes panel, the unlisted
// codes, the no-activity popups, the engine-running lamp timing, the panel's Close while the
// reading runs, and which frames say the engine runs.
#include "../link/link_test_support.h"
#include "app/diagnostic_mode.h"
#include "app/frame_display.h"
#include "app/setup_configuration.h"
#include "app/zanth_aldl_monitor.h"
#include "link/adapter_loss.h"
#include "link/error_codes.h"
#include "platform/ui/ui_state.h"
#include "sim/adapter_sim.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace error_codes_controls;

constexpr int MODEL_V6_25_WORDS = 1;
constexpr int CLEAR = 36, CLOSE = 42, LATCH = 37;
constexpr int GREEN = 0x00FF00, YELLOW = 0xFFFF00, RED = 0xFF0000;

// The code LEDs the module names (code 12's three, then one per code).
const std::vector<int> CODE_LEDS = {112, 212, 312, 113, 114, 115, 121, 122, 123, 124, 125, 132, 133, 134,
                                    135, 141, 142, 143, 144, 145, 151, 152, 153, 154, 155};

const char* const TEXT_TAIL = "\nThis panel will remain displayed so that Error Codes can be looked up by the user.";

class Popup_Recorder : public Ui_Popup_Provider {
public:
    void Message(const std::string& title, const std::string& text) override {
        std::lock_guard<std::mutex> lock(m_);
        messages_.emplace_back(title, text);
    }
    int Confirm(const std::string&, const std::string&) override { return 0; }
    int File_Select(const Ui_File_Select_Request&, std::string*) override { return VAL_NO_FILE_SELECTED; }
    int Prompt(const std::string&, const std::string&, std::string*, int) override { return 0; }
    std::vector<std::pair<std::string, std::string>> Messages() {
        std::lock_guard<std::mutex> lock(m_);
        return messages_;
    }

private:
    std::mutex m_;
    std::vector<std::pair<std::string, std::string>> messages_;
};

// Stands in for the view: the value of one control each time the program paints.
class Paint_Recorder : public ui_state::View {
public:
    int panel = 0, control = 0;
    std::vector<int> paints;
    void Pump() override {}
    void Sync_If_Due() override {}
    void Changes_Waiting() override {}
    void Paint_Now() override {
        int v = -1;
        if (GetControlValue(panel, control, &v) >= 0) paints.push_back(v);
    }
};

std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

int Value(int panel, int control) {
    int v = -1;
    GetControlValue(panel, control, &v);
    return v;
}
int Attribute(int panel, int control, int attribute) {
    int v = -1;
    GetControlAttribute(panel, control, attribute, &v);
    return v;
}
int Led(int control) { return Value(Error_Codes_Panel_Handle, control); }
std::string Unlisted_Text() {
    std::string s;
    GetControlValue(Error_Codes_Panel_Handle, UNLISTED_TEXT, &s);
    return s;
}
// The user's Latch, served by the reading's event processing: Clear is usable once it is on.
void Press_Latch() {
    ASSERT_EQ(Ui_User_Press_Button(Error_Codes_Panel_Handle, LATCH), 0);
    ASSERT_TRUE(Wait_For([] { return Attribute(Error_Codes_Panel_Handle, CLEAR, ATTR_DIMMED) == 0; }, 30.0));
}
std::set<int> Lit_Code_Leds() {
    std::set<int> lit;
    for (int c : CODE_LEDS)
        if (Led(c) == 1) lit.insert(c);
    return lit;
}

class Error_Codes_Test : public Link_Test {
protected:
    void SetUp() override {
        Link_Test::SetUp();
        Ui_Register_Control_Callback("Zanth_ALDL_Monitor_Control", Zanth_ALDL_Monitor_Control);
        Ui_Set_Popup_Provider(&popups);
        ASSERT_EQ(Load_ECM_DLL(MODEL_V6_25_WORDS), 0);
        Error_Codes_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 9);
        ASSERT_GT(Error_Codes_Panel_Handle, 0) << Ui_Last_Error_Detail();
        Set_Error_Code_Labels();
        DisplayPanel(Error_Codes_Panel_Handle);
        Current_ALDL_Mode = 0;
        ALDL_Mode_Confirmed = 0;
        Adapter_Simulation_Mode = MODE_MONITOR;
        Error_Code_Reading_Stop = 0;
        Error_Codes_Latch = 0;
        Error_Codes_No_Blink = 0;
        Last_Run_Mode = -1;
    }
    void TearDown() override {
        ui_state::Set_View(nullptr);
        Ui_Set_Popup_Provider(nullptr);
        Latest_Frame = nullptr;
        Unload_ECM_DLL();
        Link_Test::TearDown();
        simulator.reset();
        for (auto* h : {&Error_Codes_Panel_Handle, &Note_Panel_Handle, &Error_Codes_Info_Panel_Handle,
                        &Setup_Info_Panel_Handle})
            *h = 0;
        Current_ALDL_Mode = 0;
        ALDL_Mode_Confirmed = 0;
        Error_Code_Mode_Requested = 0;
        Error_Codes_Latch = 0;
        Error_Codes_No_Blink = 0;
        Last_Run_Mode = -1;
        Stream_Frame_Kind = FRAME_KIND_UNKNOWN;
    }

    // The simulator on COM 7 with the ECM confirmed in ALDL mode, as after start-up.
    void Start_Sim(sim::Adapter_Sim_Config config = {}) {
        simulator = std::make_unique<sim::Adapter_Sim>(config);
        std::string error;
        ASSERT_TRUE(simulator->Start(&error)) << error;
        std::ofstream(map_file) << "COM" << TEST_COM_PORT << " " << simulator->Pty_Path() << "\n";
        Open_And_Start();
        Set_Link_LEDs(0x00FF00); // identified
        Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_ALDL_MODE_RING, EVENT_LEFT_CLICK, nullptr, 0, 0);
        SetControlValue(Main_Panel_Handle, MAIN_ALDL_MODE_RING, DMALDL);
        Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_ALDL_MODE_RING, EVENT_COMMIT, nullptr, 0, 0);
        ASSERT_EQ(ALDL_Mode_Confirmed, 1);
    }
    void Start_Sim_With(sim::Ses_Pattern pattern) {
        sim::Adapter_Sim_Config config;
        config.ses_pattern = pattern;
        Start_Sim(config);
    }

    // Runs the reading on this (the user-interface) thread while `script` plays the adapter
    // and the user on another; the reading is stopped once the script ends.
    int Run_Reading(const std::function<void()>& script) {
        reading_done = false;
        Error_Code_Reading_Stop = 0;
        std::thread helper([&] {
            script();
            Error_Code_Reading_Stop = 1;
        });
        int result = Read_Error_Codes();
        reading_done = true;
        helper.join();
        return result;
    }
    // In a script: waits until the reading has put the adapter in its error-code mode.
    void Wait_For_Error_Code_Mode() const {
        EXPECT_GE(simulator->Wait_For_Line("MODE_GET_ERROR_CODES", 20.0), 0);
    }
    void Wait_For_Reading_End() const { EXPECT_TRUE(Wait_For([this] { return reading_done.load(); }, 60.0)); }

    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const auto& l : simulator->Received_Lines()) out.push_back(l.text);
        return out;
    }

    Popup_Recorder popups;
    std::unique_ptr<sim::Adapter_Sim> simulator;
    std::atomic<bool> reading_done{false};
};

TEST_F(Error_Codes_Test, FlashCyclesLightTheCodesInTurn) {
    Start_Sim_With(sim::Ses_Pattern::Silent);
    int result = Run_Reading([&] {
        Wait_For_Error_Code_Mode();
        simulator->Send_Raw(Bytes({0x00, 0xFF, 0xFE, 12, 12, 12, 23, 23, 23, 57, 57, 57, 0x00}));
        ASSERT_TRUE(Wait_For([] { return Unlisted_Text() == "EC57 " && Led(COM_LINK_LED) == 1; }, 30.0));
        EXPECT_EQ(Lit_Code_Leds(), (std::set<int>{112, 212, 312, 123}));
        EXPECT_EQ(Led(UNLISTED_LED), 1);
        EXPECT_EQ(Led(SES_LED), 0);
        EXPECT_EQ(Attribute(Error_Codes_Panel_Handle, WAITING_INDICATOR, ATTR_VISIBLE), 0);

        // Not latched, the next cycle starts afresh.
        simulator->Send_Raw(Bytes({12}));
        ASSERT_TRUE(Wait_For([] { return Led(123) == 0; }, 30.0));
        EXPECT_EQ(Lit_Code_Leds(), (std::set<int>{112}));
        EXPECT_EQ(Led(UNLISTED_LED), 0);
        EXPECT_EQ(Unlisted_Text(), "");

        // Latched (the user's Latch), a new cycle turns only the code 12 LEDs off.
        simulator->Send_Raw(Bytes({12, 12, 23, 57, 0x00}));
        ASSERT_TRUE(Wait_For([] { return Unlisted_Text() == "EC57 "; }, 30.0));
        Press_Latch();
        simulator->Send_Raw(Bytes({12}));
        ASSERT_TRUE(Wait_For([] { return Led(212) == 0; }, 30.0));
        EXPECT_EQ(Lit_Code_Leds(), (std::set<int>{112, 123}));
        EXPECT_EQ(Led(UNLISTED_LED), 1);
        EXPECT_EQ(Unlisted_Text(), "EC57 ");
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(popups.Messages().empty());
}

// After Normal mode no frame tells whether the engine runs, and a running engine's lamp blinks
// the mixture without ever flashing a code. Once the lamp has changed often enough with no code,
// the panel says what to do; the first code takes the note away.
TEST_F(Error_Codes_Test, ALampThatBlinksWithoutACodeBringsTheNoteOnARunningEngine) {
    Start_Sim_With(sim::Ses_Pattern::Silent);
    const int panel = Error_Codes_Panel_Handle;
    auto hint = [panel] { return Attribute(panel, ENGINE_RUNNING_HINT, ATTR_VISIBLE); };
    int result = Run_Reading([&] {
        Wait_For_Error_Code_Mode();
        std::string bytes(1, '\0');
        for (int i = 0; i < LAMP_CHANGES_WITHOUT_CODE - 1; ++i) bytes += static_cast<char>(i % 2 ? 0xFE : 0xFF);
        simulator->Send_Raw(bytes); // one change short, the lamp left on
        ASSERT_TRUE(Wait_For([] { return Led(SES_LED) == 1; }, 30.0));
        EXPECT_EQ(hint(), 0);
        simulator->Send_Raw(Bytes({0xFE}));
        ASSERT_TRUE(Wait_For([&] { return hint() == 1; }, 30.0));
        EXPECT_EQ(Attribute(panel, WAITING_INDICATOR, ATTR_VISIBLE), 1);
        simulator->Send_Raw(Bytes({12}));
        ASSERT_TRUE(Wait_For([] { return Led(112) == 1; }, 30.0));
        EXPECT_EQ(hint(), 0);
        EXPECT_EQ(Attribute(panel, WAITING_INDICATOR, ATTR_VISIBLE), 0);
    });
    EXPECT_EQ(result, 0);

    // The user's case: Normal mode's Rally frames were the last, the engine runs in open loop.
    for (auto pattern : {sim::Ses_Pattern::Open_Loop, sim::Ses_Pattern::Flash_Codes}) {
        const bool codes = pattern == sim::Ses_Pattern::Flash_Codes;
        SCOPED_TRACE(codes ? "codes flashed" : "open loop");
        Comms_Thread_Stop();
        Close_Comm_Port();
        sim::Adapter_Sim_Config config;
        config.ses_pattern = pattern;
        config.stored_codes = {23};
        config.error_timing.flash_scale = 0.1;
        Start_Sim(config);
        Last_Run_Mode = RUN_MODE_MONITORING;
        Stream_Frame_Kind = FRAME_KIND_RALLY;
        Run_Reading([&] {
            Wait_For_Error_Code_Mode();
            EXPECT_EQ(Led(ENGINE_RUNNING_LED), 0) << "nothing says the engine runs";
            if (codes) {
                ASSERT_TRUE(Wait_For([] { return Led(123) == 1; }, 40.0));
            } else {
                EXPECT_TRUE(Wait_For([&] { return hint() == 1; }, 30.0));
            }
        });
        EXPECT_EQ(hint(), codes ? 0 : 1);
    }
}

TEST_F(Error_Codes_Test, ALatchedCodeBlinksEachTimeItIsFlashedUnlessNoBlink) {
    const struct {
        int latch, no_blink;
        bool blinks;
    } cases[] = {{1, 0, true}, {1, 1, false}, {0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("latch " + std::to_string(c.latch) + " no-blink " + std::to_string(c.no_blink));
        Start_Sim_With(sim::Ses_Pattern::Silent);
        Error_Codes_Latch = c.latch;
        Error_Codes_No_Blink = c.no_blink;
        for (int led : CODE_LEDS) SetControlValue(Error_Codes_Panel_Handle, led, 0);
        Paint_Recorder view;
        view.panel = Error_Codes_Panel_Handle;
        view.control = 123;
        ui_state::Set_View(&view);
        Run_Reading([&] {
            Wait_For_Error_Code_Mode();
            simulator->Send_Raw(Bytes({0x00, 23, 23, 23, 13}));
            EXPECT_TRUE(Wait_For([] { return Led(113) == 1; }, 30.0));
        });
        ui_state::Set_View(nullptr);
        // The paints from the LED's first lighting on.
        auto first = std::find(view.paints.begin(), view.paints.end(), 1);
        ASSERT_NE(first, view.paints.end());
        bool dark_again = std::find(first, view.paints.end(), 0) != view.paints.end();
        EXPECT_EQ(dark_again, c.blinks);
        EXPECT_EQ(view.paints.back(), 1);
        Comms_Thread_Stop();
        Close_Comm_Port();
    }
}

TEST_F(Error_Codes_Test, UnlistedCodesAreListedOnceUntilTheListIsFull) {
    Start_Sim_With(sim::Ses_Pattern::Silent);
    const std::string nine = "EC16 EC17 EC18 EC19 EC26 EC27 EC28 EC29 EC31 ";
    Run_Reading([&] {
        Wait_For_Error_Code_Mode();
        // Eight codes fill 40 characters; the ninth is still taken, a repeat adds nothing.
        simulator->Send_Raw(Bytes({0x00, 12, 16, 17, 18, 19, 26, 27, 28, 29, 31, 16, 31, 23}));
        ASSERT_TRUE(Wait_For([] { return Led(123) == 1; }, 30.0));
        EXPECT_EQ(Unlisted_Text(), nine);
        // The list is full: a code it cannot take adds "More..." once.
        simulator->Send_Raw(Bytes({36, 37, 31, 13}));
        ASSERT_TRUE(Wait_For([] { return Led(113) == 1; }, 30.0));
        EXPECT_EQ(Unlisted_Text(), nine + "More...");
        // The panel's Clear forgets them: the first is listed again.
        Press_Latch();
        ASSERT_EQ(Ui_User_Press_Button(Error_Codes_Panel_Handle, CLEAR), 0);
        ASSERT_TRUE(Wait_For([] { return Unlisted_Text().empty() && Led(113) == 0; }, 30.0));
        simulator->Send_Raw(Bytes({36, 14}));
        ASSERT_TRUE(Wait_For([] { return Led(114) == 1; }, 30.0));
        EXPECT_EQ(Unlisted_Text(), "EC36 ");
        EXPECT_EQ(Led(112), 1) << "Clear leaves the code 12 LEDs alone";
    });
}

TEST_F(Error_Codes_Test, AnAdapterThatSaysNothingEndsTheReadingWithAPopup) {
    const struct {
        const char* name;
        std::string bytes;
        const char* title; // nullptr: no popup, the reading runs until stopped
        const char* text;
    } cases[] = {
        {"silent", "", "Zanth GT ALDL Monitor - ALDL Adapter Activity",
         "No COM activity was detected on ALDL Adapter."},
        {"44 alive bytes", std::string(44, '\0'), "Zanth GT ALDL Monitor - Error Code Activity",
         "No activity was detected on the SES Pin of the ALDL Connector, your Zanth may not have this pin wired."},
        {"43 alive bytes on each side of a lamp edge", std::string(43, '\0') + "\xFF" + std::string(43, '\0') + "\xFE",
         nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start_Sim_With(sim::Ses_Pattern::Silent);
        int before = static_cast<int>(popups.Messages().size());
        int result = Run_Reading([&] {
            Wait_For_Error_Code_Mode();
            simulator->Send_Raw(c.bytes);
            if (c.title) {
                Wait_For_Reading_End();
            } else {
                // Lit by the 0xFF, dark again after the last byte.
                EXPECT_TRUE(Wait_For([] { return Led(SES_LED) == 1; }, 30.0));
                EXPECT_TRUE(Wait_For([] { return Led(SES_LED) == 0; }, 30.0));
            }
        });
        auto messages = popups.Messages();
        messages.erase(messages.begin(), messages.begin() + before);
        if (c.title) {
            EXPECT_EQ(result, -1);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].first, c.title);
            EXPECT_EQ(messages[0].second, std::string(c.text) + TEXT_TAIL);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(messages.empty());
        }
        Comms_Thread_Stop();
        Close_Comm_Port();
    }
}

TEST_F(Error_Codes_Test, WithoutAnAdapterNothingIsReadAndAPopupSaysWhy) {
    const struct {
        const char* name;
        bool port_open;
        int simulation;
        const char* text;
    } cases[] = {
        {"port closed", false, MODE_MONITOR,
         "No ALDL Adapter is present, or (on older Adapters) the Adapter is present but the Ignition is off."},
        {"port open, no mode confirmed", true, MODE_MONITOR,
         "No ALDL Adapter is present, or (on older Adapters) the Adapter is present but the Ignition is off."},
        {"simulation without a port", false, MODE_SIMULATION, "In Simulation Mode but the Adapter is not Present."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.port_open) {
            ASSERT_EQ(Open_Comm_Port(), 0) << Com_Last_Error_Detail();
        }
        Adapter_Simulation_Mode = c.simulation;
        ALDL_Mode_Confirmed = 0;
        int before = static_cast<int>(popups.Messages().size());
        EXPECT_EQ(Run_Reading([&] { Wait_For_Reading_End(); }), 1);
        auto messages = popups.Messages();
        ASSERT_EQ(messages.size(), static_cast<size_t>(before + 1));
        EXPECT_EQ(messages.back().first, "Zanth GT ALDL Monitor - Adapter not Present");
        EXPECT_EQ(messages.back().second, std::string(c.text) + TEXT_TAIL);
        EXPECT_EQ(Attribute(Error_Codes_Panel_Handle, WAITING_INDICATOR, ATTR_VISIBLE), 0);
        EXPECT_EQ(Error_Code_Mode_Requested, 0);
        if (c.port_open) {
            EXPECT_EQ(adapter.Receive(1, 0.3), "") << "nothing is sent to the adapter";
            Close_Comm_Port();
        }
    }
}

// Only a live Test frame long enough to hold the engine speed says the engine runs.
TEST_F(Error_Codes_Test, TheEngineRunsByTheLastLiveTestFrame) {
    const struct {
        const char* name;
        int run_mode, last_run_mode, frame_kind, word_count, rpm_word;
        double rpm;
    } cases[] = {
        {"monitoring, 800 RPM", RUN_MODE_MONITORING, RUN_MODE_MONITORING, FRAME_KIND_TEST, 25, 32, 800.0},
        {"stopped after recording", RUN_MODE_STOPPED, RUN_MODE_RECORDING, FRAME_KIND_TEST, 25, 32, 800.0},
        {"below 100 RPM", RUN_MODE_MONITORING, RUN_MODE_MONITORING, FRAME_KIND_TEST, 25, 3, 75.0},
        {"a Rally stream", RUN_MODE_MONITORING, RUN_MODE_MONITORING, FRAME_KIND_RALLY, 5, 32, 0.0},
        {"a frame that ended early", RUN_MODE_CAPTURING, RUN_MODE_CAPTURING, FRAME_KIND_TEST, 7, 32, 0.0},
        {"a played log", RUN_MODE_PLAYBACK, RUN_MODE_PLAYBACK, FRAME_KIND_TEST, 25, 32, 0.0},
        {"stopped after a played log", RUN_MODE_STOPPED, RUN_MODE_PLAYBACK, FRAME_KIND_TEST, 25, 32, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < ALDL_FRAME_WORDS; ++i) Frame_Buffer_A.word[i] = 0;
        Frame_Buffer_A.word[WORD_RPM] = static_cast<uint16_t>(c.rpm_word);
        Frame_Buffer_A.word_count = c.word_count;
        Frame_Buffer_A.sequence = 2;
        Latest_Frame = &Frame_Buffer_A;
        Current_Run_Mode = c.run_mode;
        Last_Run_Mode = c.last_run_mode;
        Stream_Frame_Kind = c.frame_kind;
        // No adapter: the reading ends at once, after showing whether the engine runs.
        EXPECT_EQ(Run_Reading([&] { Wait_For_Reading_End(); }), 1);
        Current_Run_Mode = RUN_MODE_STOPPED;
        EXPECT_EQ(Led(ENGINE_RUNNING_LED), c.rpm >= 100.0 ? 1 : 0);
        EXPECT_EQ(Engine_RPM, c.rpm);
    }
}

// With the engine running the lamp shows the fuel mixture: fast flashing is open loop, slow
// even flashing closed loop at a 50 % rich share, a lamp that never changes is stuck.
TEST_F(Error_Codes_Test, TheRunningEnginesLampPhasesShowTheMixture) {
    const struct {
        const char* name;
        sim::Ses_Pattern pattern;
        int open_colour, closed_colour; // 0: dark
        double o2_min, o2_max;
        int o2_dimmed;
    } cases[] = {
        {"closed loop", sim::Ses_Pattern::Closed_Loop, 0, GREEN, 45.5, 54.5, 0},
        {"open loop", sim::Ses_Pattern::Open_Loop, YELLOW, 0, 0.0, 0.0, 1},
        {"stuck off", sim::Ses_Pattern::No_Edges, RED, RED, 0.005, 0.005, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start_Sim_With(c.pattern);
        // The link thread forgets the last frame when it starts: wait for its first Stopped pass.
        Frame_Counter = -1;
        ASSERT_TRUE(Wait_For([] { return Frame_Counter == 0; }, 10.0));
        Frame_Buffer_A.word[WORD_RPM] = 32;
        Frame_Buffer_A.word_count = 25;
        Frame_Buffer_A.sequence = 2;
        Latest_Frame = &Frame_Buffer_A;
        Last_Run_Mode = RUN_MODE_MONITORING;
        Stream_Frame_Kind = FRAME_KIND_TEST;
        const int panel = Error_Codes_Panel_Handle;
        // A value no measurement gives, so the first one shown can be told from the panel's own.
        const double UNSET = -1.0;
        SetControlValue(panel, O2_PERCENT, UNSET);
        auto lit_as = [&](int control, int colour) {
            if (colour == 0) return Value(panel, control) == 0;
            return Value(panel, control) == 1 && Attribute(panel, control, ATTR_ON_COLOR) == colour;
        };
        auto shown = [&] {
            double v = UNSET;
            GetControlValue(panel, O2_PERCENT, &v);
            return v != UNSET && lit_as(OPEN_LOOP_LED, c.open_colour) && lit_as(CLOSED_LOOP_LED, c.closed_colour) &&
                   Attribute(panel, O2_PERCENT, ATTR_DIMMED) == c.o2_dimmed;
        };
        double o2 = UNSET;
        Run_Reading([&] {
            Wait_For_Error_Code_Mode();
            EXPECT_TRUE(Wait_For(shown, 40.0));
            GetControlValue(panel, O2_PERCENT, &o2);
            EXPECT_EQ(Value(panel, ENGINE_RUNNING_LED), 1);
        });
        // Closed loop: the first measurement is one whole on and off phase, so the average of
        // ten (nine of them the starting 50 %) stays near 50.
        EXPECT_GE(o2, c.o2_min - 1e-9);
        EXPECT_LE(o2, c.o2_max + 1e-9);
        Comms_Thread_Stop();
        Close_Comm_Port();
    }
}

TEST_F(Error_Codes_Test, ClosingThePanelPutsTheAdapterAndTheModeBack) {
    sim::Adapter_Sim_Config config;
    config.ses_pattern = sim::Ses_Pattern::Flash_Codes;
    config.stored_codes = {23};
    config.error_timing.flash_scale = 0.05;
    Start_Sim(config);
    int result = Run_Reading([&] {
        Wait_For_Error_Code_Mode();
        // The simulator's own flashing: 12 three times, then 23.
        ASSERT_TRUE(Wait_For([] { return Led(123) == 1 && Led(312) == 1; }, 40.0));
        ASSERT_EQ(Ui_User_Press_Button(Error_Codes_Panel_Handle, CLOSE), 0);
        EXPECT_TRUE(Wait_For([] { return Error_Codes_Panel_Handle == 0; }, 30.0));
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Error_Codes_Panel_Handle, 0);
    EXPECT_EQ(simulator->Diagnostic_Mode(), DMALDL);
    EXPECT_EQ(simulator->Data(), sim::Data_Mode::Aldl_Data);
    auto lines = Lines();
    auto codes = std::find(lines.begin(), lines.end(), "MODE_GET_ERROR_CODES");
    ASSERT_NE(codes, lines.end());
    EXPECT_NE(std::find(codes, lines.end(), "MODE_GET_ALDL_DATA"), lines.end());
    EXPECT_EQ(Attribute(Main_Panel_Handle, MAIN_ALDL_MODE_RING, ATTR_DIMMED), 0);
    EXPECT_EQ(Value(Main_Panel_Handle, MAIN_ALDL_MODE_RING), DMALDL);
}

// A Close pressed before the ECM was switched over is served while the switch runs: the
// reading then asks nothing more of the adapter and switches the ECM back itself.
TEST_F(Error_Codes_Test, AClosePressedDuringTheSwitchLeavesNothingBehind) {
    Start_Sim_With(sim::Ses_Pattern::Silent);
    ASSERT_EQ(Ui_Post_Event(Error_Codes_Panel_Handle, CLOSE, EVENT_COMMIT), 0);
    EXPECT_EQ(Run_Reading([&] { Wait_For_Reading_End(); }), 0);
    EXPECT_EQ(Error_Codes_Panel_Handle, 0);
    EXPECT_EQ(simulator->Diagnostic_Mode(), DMALDL);
    EXPECT_EQ(simulator->Data(), sim::Data_Mode::Aldl_Data);
    auto lines = Lines();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "MODE_GET_ERROR_CODES"), lines.end());
    EXPECT_EQ(Attribute(Main_Panel_Handle, MAIN_ALDL_MODE_RING, ATTR_DIMMED), 0);
    EXPECT_EQ(Value(Main_Panel_Handle, MAIN_ALDL_MODE_RING), DMALDL);
}

// An adapter that keeps sending bit characters (it never switched modes) does not hold the
// user interface: the panel's Close is served.
TEST_F(Error_Codes_Test, BitCharactersBeforeTheFirstAliveByteDoNotHoldTheInterface) {
    Start_Sim_With(sim::Ses_Pattern::Silent);
    std::atomic<bool> flood{true};
    int result = Run_Reading([&] {
        Wait_For_Error_Code_Mode();
        std::thread sender([&] {
            while (flood) {
                simulator->Send_Raw(std::string(200, '0') + std::string(200, '1'));
                Delay(0.01);
            }
        });
        Delay(0.5);
        Ui_User_Press_Button(Error_Codes_Panel_Handle, CLOSE);
        EXPECT_TRUE(Wait_For([] { return Error_Codes_Panel_Handle == 0; }, 30.0));
        flood = false;
        sender.join();
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(popups.Messages().empty());
}

TEST_F(Error_Codes_Test, AFailedReadLightsTheMainLinkLedRed) {
    Start_Sim_With(sim::Ses_Pattern::Silent);
    Run_Reading([&] {
        Wait_For_Error_Code_Mode();
        simulator->Send_Raw(Bytes({0x00}));
        ASSERT_TRUE(Wait_For([] { return Led(COM_LINK_LED) == 1; }, 30.0));
        simulator->Hang_Up();
        EXPECT_TRUE(Wait_For(
            [] {
                return Value(Main_Panel_Handle, MAIN_COM_LED) == 1 &&
                       Attribute(Main_Panel_Handle, MAIN_COM_LED, ATTR_ON_COLOR) == RED && Led(COM_LINK_LED) == 0;
            },
            30.0));
    });
}

// The adapter stops answering while the codes are read: unplugged (its reads fail at once), or
// gone quiet (nothing for 3 s, where an alive byte comes at least every half second). The loss
// is told as in a live run, on the message line and the standard error stream; the reading
// goes on (a quiet adapter that speaks again takes the message back), the error codes panel,
// which covers the message line, shows the message too, and after Close the main panel offers
// what the adapter's state allows. The reading's message ends with the reading: after Close
// the message line says what it said before, whether the adapter came back or not.
TEST_F(Error_Codes_Test, ALostAdapterIsToldAndThePanelStaysUsable) {
    const std::string lost = "The ALDL Adapter on COM " + std::to_string(TEST_COM_PORT) + " stopped answering: ";
    struct Case {
        const char* name;
        bool hang_up;          // unplugged, else quiet for a while
        bool back;             // quiet, then back before Close
        const char* why;       // how the message goes on
        bool run_buttons_after; // Monitor, Record and Capture offered after Close
    };
    const char* quiet = "no data for 3 seconds. The error-code reading goes on";
    const Case cases[] = {
        {"unplugged", true, false, "", false},
        {"quiet, then back", false, true, quiet, true},
        {"quiet until Close", false, false, quiet, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Adapter_Sim_Config config;
        config.ses_pattern = sim::Ses_Pattern::Flash_Codes;
        config.stored_codes = {13, 44};
        config.error_timing.flash_scale = 0.05;
        Start_Sim(config);
        if (Error_Codes_Panel_Handle == 0) {
            Error_Codes_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 9);
            Set_Error_Code_Labels();
            DisplayPanel(Error_Codes_Panel_Handle);
        }
        SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, "before");
        std::string during, notice, after_back, after_close;
        int notice_after_back = -1;
        bool reading_went_on = false;
        testing::internal::CaptureStderr();
        int result = Run_Reading([&] {
            Wait_For_Error_Code_Mode();
            ASSERT_TRUE(Wait_For([] { return Led(COM_LINK_LED) == 1; }, 30.0));
            if (c.hang_up) simulator->Hang_Up();
            else simulator->Set_Silent(true);
            Wait_For(
                [&] {
                    GetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, &during);
                    return during.rfind(lost, 0) == 0 &&
                           Attribute(Error_Codes_Panel_Handle, ADAPTER_LOST_NOTICE, ATTR_VISIBLE) == 1;
                },
                20.0);
            // The panel covers the message line, so it shows the message too.
            GetControlValue(Error_Codes_Panel_Handle, ADAPTER_LOST_NOTICE, &notice);
            reading_went_on = !reading_done;
            if (c.back) {
                simulator->Set_Silent(false);
                Wait_For(
                    [&] {
                        GetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, &after_back);
                        return after_back == "before" &&
                               Attribute(Error_Codes_Panel_Handle, ADAPTER_LOST_NOTICE, ATTR_VISIBLE) == 0;
                    },
                    20.0);
                notice_after_back = Attribute(Error_Codes_Panel_Handle, ADAPTER_LOST_NOTICE, ATTR_VISIBLE);
            }
            ASSERT_EQ(Ui_User_Press_Button(Error_Codes_Panel_Handle, CLOSE), 0);
            EXPECT_TRUE(Wait_For([] { return Error_Codes_Panel_Handle == 0; }, 60.0));
        });
        std::string err = testing::internal::GetCapturedStderr();
        GetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, &after_close);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(during.rfind(lost + c.why, 0), 0u) << during;
        EXPECT_EQ(notice, during);
        EXPECT_NE(err.find("ERROR: " + lost), std::string::npos) << err;
        EXPECT_TRUE(reading_went_on);
        EXPECT_EQ(Error_Codes_Panel_Handle, 0);
        if (c.hang_up) {
            EXPECT_NE(during.find("Reconnect the adapter"), std::string::npos) << during;
        }
        if (c.back) {
            EXPECT_EQ(after_back, "before");
            EXPECT_EQ(notice_after_back, 0);
        }
        EXPECT_EQ(err.find("answers again") != std::string::npos, c.back) << err;
        EXPECT_EQ(after_close, "before") << "the reading's loss message ends with the reading";
        EXPECT_EQ(Adapter_Lost, 0);
        for (int button : {14, 15, 16})
            EXPECT_EQ(Attribute(Main_Panel_Handle, button, ATTR_DIMMED), c.run_buttons_after ? 0 : 1) << button;
        for (int button : {17, 18}) EXPECT_EQ(Attribute(Main_Panel_Handle, button, ATTR_DIMMED), 0) << button;
        if (Comms_Thread_Running) Comms_Thread_Stop();
        Close_Comm_Port();
        simulator.reset();
    }
}

} // namespace
