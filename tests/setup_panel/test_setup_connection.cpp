// The setup panel's connection actions against the adapter simulator: Re Init, Find COM Port,
// port, adapter, model and stream changes, the serial number exchange and the simulation mode.
#include "setup_panel_test_support.h"

#include "link/ecm_loader.h"

#include <algorithm>

namespace {

using namespace setup_panel_controls;
using Setup_Control::ADAPTER;
using Setup_Control::COM_PORT;
using Setup_Control::DATA_STREAM;
using Setup_Control::ECM_MODEL;
using Setup_Control::SIMULATION;

// Tests the setup panel's connection actions by calling its control handler directly through
// Commit, which returns once the action has ended. Each test then checks the link globals, the
// LEDs on both panels, which controls are dimmed, and Lines(), the commands the simulator
// received, in order. The fixture fills the COM ring with ports 1 to 255 and leaves only the map
// file naming devices. Start_Sim maps COM 7 to the simulator and starts the link thread if it is
// not running.
constexpr int MAIN_MONITOR = 14;
constexpr int MAIN_PLAYBACK = 17;
constexpr int MAIN_ERROR_CODES = 23;

// The setup controls that every finished action must leave undimmed; Setup_Dimming reads them in
// this order, so a vector of zeros of the same size is the expected result.
const std::vector<int> kConnectionControls = {REINIT, OK, SIMULATION, ECM_MODEL, DATA_STREAM,
                                              FIND_PORT, SERIAL_NUMBER_BUTTON, COM_PORT, ADAPTER};

std::vector<int> Setup_Dimming(const std::vector<int>& controls) {
    std::vector<int> d;
    for (int c : controls) {
        int v = -1;
        GetControlAttribute(Setup_Panel_Handle, c, ATTR_DIMMED, &v);
        d.push_back(v);
    }
    return d;
}

// True when `run` occurs in `lines` as consecutive lines in the same order; commands sent before
// or after it do not matter.
bool Contains(const std::vector<std::string>& lines, const std::vector<std::string>& run) {
    return std::search(lines.begin(), lines.end(), run.begin(), run.end()) != lines.end();
}

TEST_F(Setup_Panel_Test, ReInitIdentifiesTheAdapterAndPutsTheEcmBackInNormalMode) {
    Start_Sim();
    // Re Init opens the port in Comm_Port_Number, so the test sets it to the simulator's port.
    Comm_Port_Number = TEST_COM_PORT;
    // A simulated stream chosen before: Re Init goes back to monitoring the ECM.
    SetControlValue(Setup_Panel_Handle, SIMULATION, MODE_SIMULATION);
    // Both the global and the ring are set to simulation, so the check that both read MODE_MONITOR
    // afterwards shows that Re Init reset each of them.
    Adapter_Simulation_Mode = MODE_SIMULATION;
    SetControlAttribute(Setup_Panel_Handle, NO_PORT_NOTICE, ATTR_VISIBLE, 1);
    // Starting from DMALDL means the later NORM can only come from Re Init's SET_DIAGNOSTIC_MODE 0
    // being sent and confirmed.
    Current_ALDL_Mode = DMALDL;
    Commit(REINIT);
    EXPECT_EQ(Comm_Port_Open, 1);
    EXPECT_EQ(Link_LEDs(), Lit(0x00FF00));
    EXPECT_EQ(Adapter_Simulation_Mode, MODE_MONITOR);
    int simulation = -1;
    GetControlValue(Setup_Panel_Handle, SIMULATION, &simulation);
    EXPECT_EQ(simulation, MODE_MONITOR);
    int notice = -1;
    GetControlAttribute(Setup_Panel_Handle, NO_PORT_NOTICE, ATTR_VISIBLE, &notice);
    EXPECT_EQ(notice, 0);
    // The expected handshake order: identify, set the stream, then switch the adapter back to
    // monitoring.
    EXPECT_TRUE(Contains(Lines(), {"IDENTIFY", "SET_ECM_DATA_STREAM", "VN", "MODE_GET_ALDL_DATA", "MODE_MONITOR"}));
    EXPECT_TRUE(Contains(Lines(), {"SET_DIAGNOSTIC_MODE", "0"})) << "the ECM is put into Normal mode";
    EXPECT_EQ(Current_ALDL_Mode, NORM);
    EXPECT_EQ(ALDL_Mode_Confirmed, 1);
    EXPECT_EQ(Setup_Dimming(kConnectionControls), std::vector<int>(kConnectionControls.size(), 0));
    EXPECT_EQ(Main_Dimmed(MAIN_ERROR_CODES), 1) << "Error Codes waits for OK";
    EXPECT_EQ(Main_Dimmed(MAIN_MONITOR), 0) << "the adapter is ready for a run";
    EXPECT_EQ(Comms_Thread_Running, 1);
}

// No run reads the port, so while the program waits the adapter's stream fills the terminal and
// then the adapter's own queue. Re Init's open empties the terminal, the adapter pours its queue
// in at once, and more keeps coming at the car's pace until the identity request: none of it is
// the adapter's answer, which is read right every time.
TEST_F(Setup_Panel_Test, ReInitTakesTheAnswerToIdentifyNotTheStreamQueuedBeforeIt) {
    Start_Sim();
    Comm_Port_Number = TEST_COM_PORT;
    Commit(REINIT);
    ASSERT_EQ(Link_LEDs(), Lit(0x00FF00));
    // The closer is created before the rounds, so an adapter error panel shown in any round is
    // closed and its text recorded instead of blocking Commit.
    Adapter_Error_Closer closer;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        // A fast spell fills the terminal and the adapter's queue, as minutes at the car's pace do.
        long long dropped = simulator->Dropped_Characters();
        simulator->Set_Rate(200000);
        ASSERT_TRUE(Wait_For([&] { return simulator->Dropped_Characters() > dropped; }, 60.0));
        // The rate goes back to the ECM's before Re Init, so data keeps arriving at the car's pace
        // during the identity exchange.
        simulator->Set_Rate(sim::ECM_BIT_RATE);
        Commit(REINIT);
        EXPECT_EQ(Link_LEDs(), Lit(0x00FF00));
        EXPECT_EQ(Main_Dimmed(MAIN_MONITOR), 0) << "the adapter is ready for a run";
    }
    auto texts = closer.Texts();
    // gtest evaluates the streamed message only when the expectation fails, so texts.front() is
    // reached only when texts is not empty.
    EXPECT_TRUE(texts.empty()) << texts.front();
}

TEST_F(Setup_Panel_Test, ReInitShowsAFailedPortOrAWrongAdapterInRed) {
    // A wrong identity: red, and the adapter error panel with what came.
    {
        sim::Adapter_Sim_Config config;
        // A simulator reporting version 2.0.0 answers IDENTIFY with an identity the panel must
        // reject.
        config.version = sim::Adapter_Version::V2_0_0;
        Start_Sim(config);
        Comm_Port_Number = TEST_COM_PORT;
        Adapter_Error_Closer closer;
        Commit(REINIT);
        EXPECT_EQ(Link_LEDs(), Lit(0xFF0000));
        auto texts = closer.Texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find("Response: Zanth_ALDL_Adapter_V2.0.0"), std::string::npos) << texts[0];
        EXPECT_EQ(Lines(), std::vector<std::string>{"IDENTIFY"}) << "nothing more is sent to a wrong adapter";
        EXPECT_EQ(Setup_Dimming(kConnectionControls), std::vector<int>(kConnectionControls.size(), 0));
        // Closes the port and drops the simulator so that the second case starts with no adapter
        // at all.
        Stop_Sim();
    }
    // A port that does not open: red at once, no identification, no error panel.
    {
        // The link thread from Start_Sim keeps running; only the map file changes, so COM 7 now
        // names a missing device.
        No_Adapter();
        Adapter_Error_Closer closer;
        Commit(REINIT);
        EXPECT_EQ(Comm_Port_Open, 0);
        EXPECT_EQ(Link_LEDs(), Lit(0xFF0000));
        EXPECT_TRUE(closer.Texts().empty());
        EXPECT_EQ(Setup_Dimming(kConnectionControls), std::vector<int>(kConnectionControls.size(), 0));
    }
}

TEST_F(Setup_Panel_Test, APortOrAdapterChangeClosesThePortAndLeavesItClosed) {
    Start_Sim();
    Comm_Port_Number = TEST_COM_PORT;
    // Each pass runs Re Init first, because the change in the previous pass left the port closed.
    for (int control : {COM_PORT, ADAPTER}) {
        SCOPED_TRACE(control);
        Commit(REINIT);
        ASSERT_EQ(Link_LEDs(), Lit(0x00FF00));
        size_t sent = Lines().size();
        Commit(control);
        EXPECT_EQ(Comm_Port_Open, 0);
        // The LEDs go dark but keep the green colour from the last Re Init.
        EXPECT_EQ(Link_LEDs(), Off_With(Lit(0x00FF00)));
        EXPECT_EQ(Lines().size(), sent) << "no reconnection";
        EXPECT_EQ(Main_Dimmed(MAIN_MONITOR), 1) << "the main panel follows the dark LED";
        EXPECT_EQ(Main_Dimmed(MAIN_PLAYBACK), 0);
        EXPECT_EQ(Main_Dimmed(MAIN_ERROR_CODES), 1);
    }
    // The port chosen is the one the next Re Init opens.
    SetControlValue(Setup_Panel_Handle, COM_PORT, 9);
    Commit(COM_PORT);
    EXPECT_EQ(Comm_Port_Number, 9);
}

TEST_F(Setup_Panel_Test, AModelChangeLoadsItsModuleBeforeReconnectingAndNeverDuringARun) {
    Start_Sim();
    Comm_Port_Number = TEST_COM_PORT;
    // Model index 1 is loaded first, so choosing model 0 below is a real change that has to load
    // another module.
    ASSERT_EQ(Load_ECM_DLL(1), 0) << "the modules lie beside the tests";
    SetControlValue(Setup_Panel_Handle, ECM_MODEL, 0);
    Commit(ECM_MODEL);
    EXPECT_EQ(ECM_Model_Index, 0);
    EXPECT_GE(ECM_Module_ID, 0);
    std::string status;
    GetControlValue(Main_Panel_Handle, MAIN_ECM_STATUS, &status);
    EXPECT_EQ(status, "ECM 1226869");
    std::string first_stream;
    GetListItemLabel(Setup_Panel_Handle, DATA_STREAM, 0, &first_stream);
    EXPECT_EQ(first_stream, "ALDL 160 Baud - C3") << "the model's streams are listed";
    EXPECT_EQ(Link_LEDs(), Lit(0x00FF00)) << "and the adapter is connected again";
    EXPECT_TRUE(Contains(Lines(), {"IDENTIFY", "SET_ECM_DATA_STREAM", "C3"}));

    // A stream change reconnects without loading.
    int module = ECM_Module_ID;
    auto before = Lines();
    size_t identities = static_cast<size_t>(std::count(before.begin(), before.end(), "IDENTIFY"));
    SetControlValue(Setup_Panel_Handle, DATA_STREAM, C3_OR_VN);
    Commit(DATA_STREAM);
    auto lines = Lines();
    EXPECT_EQ(static_cast<size_t>(std::count(lines.begin(), lines.end(), "IDENTIFY")), identities + 1);
    EXPECT_TRUE(Contains(lines, {"SET_ECM_DATA_STREAM", "C3_OR_VN"}));
    EXPECT_EQ(ECM_Module_ID, module);

    // During a run the link thread reads the module's tables: the model stays.
    Start_Run(RUN_MODE_MONITORING, 0);
    SetControlValue(Setup_Panel_Handle, ECM_MODEL, 2);
    Commit(ECM_MODEL);
    int model = -1;
    GetControlValue(Setup_Panel_Handle, ECM_MODEL, &model);
    EXPECT_EQ(model, 0) << "the ring goes back to the model in use";
    EXPECT_EQ(ECM_Model_Index, 0);
    EXPECT_EQ(ECM_Module_ID, module);
    // The run is stopped before the module is unloaded, because the link thread reads the module's
    // tables while a run is going.
    Stop_Run();
    Unload_ECM_DLL();
}

TEST_F(Setup_Panel_Test, FindPortTriesEveryOtherPortFirstThenIdentifiesAndReconnects) {
    Start_Sim();
    Comm_Port_Number = TEST_COM_PORT;
    SetControlValue(Setup_Panel_Handle, IDENTIFY_AFTER_SEARCH, 1);
    // Serial Number is dimmed first, so the final all-zero dimming check shows that Re Init
    // undimmed it.
    SetControlAttribute(Setup_Panel_Handle, SERIAL_NUMBER_BUTTON, ATTR_DIMMED, 1);
    std::vector<std::string> labels;
    std::atomic<bool> done{false};
    // Polls the LED label every 2 ms and records each change, because the interim labels such as
    // "Checking Adapter Type" are already replaced when Commit returns.
    std::thread watcher([&] {
        while (!done) {
            std::string label;
            GetControlAttribute(Setup_Panel_Handle, SETUP_COM_LED, ATTR_LABEL_TEXT, &label);
            if (labels.empty() || labels.back() != label) labels.push_back(label);
            Delay(0.002);
        }
    });
    double start = Timer();
    Commit(FIND_PORT);
    double took = Timer() - start;
    done = true;
    watcher.join();
    // The bound allows at least 25 ms for each of the 254 ports other than COM 7, which is 6.35 s
    // in all.
    EXPECT_GE(took, 254 * 0.025) << "every other port is tried first";
    EXPECT_EQ(Comm_Port_Number, TEST_COM_PORT);
    int shown = 0;
    GetControlValue(Setup_Panel_Handle, COM_PORT, &shown);
    EXPECT_EQ(shown, TEST_COM_PORT);
    EXPECT_EQ(Comm_Port_Open, 1);
    EXPECT_EQ(Link_LEDs(), Lit(0x00FF00));
    auto lines = Lines();
    // Two IDENTIFY lines are expected: one from the search identifying the adapter and one from
    // the Re Init that follows it.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "IDENTIFY"), 2) << "identified, then Re Init";
    std::string last_label;
    GetControlAttribute(Setup_Panel_Handle, SETUP_COM_LED, ATTR_LABEL_TEXT, &last_label);
    EXPECT_EQ(last_label, "Comms Ready");
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Checking Adapter Type"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Initializing Comms"), labels.end());
    EXPECT_EQ(Setup_Dimming(kConnectionControls), std::vector<int>(kConnectionControls.size(), 0))
        << "Re Init undims Serial Number too";
}

TEST_F(Setup_Panel_Test, FindPortWithoutAPortKeepsTheOldOneAndWithoutIdentifyingLeavesTheLedsDark) {
    // No port at all, and none chosen before: every port from 1 to 255 is tried.
    No_Adapter();
    // No simulator is started in this part, so the link thread has to be started here.
    ASSERT_EQ(Comms_Thread_Start(), 0);
    Comm_Port_Number = -1;
    Commit(FIND_PORT);
    // With every port failing, the previous value of -1 is kept and the no-port notice is shown.
    EXPECT_EQ(Comm_Port_Number, -1);
    EXPECT_EQ(Comm_Port_Open, 0);
    int notice = 0;
    GetControlAttribute(Setup_Panel_Handle, NO_PORT_NOTICE, ATTR_VISIBLE, &notice);
    EXPECT_EQ(notice, 1);
    EXPECT_EQ(Link_LEDs(), Lit(0xFF0000));
    EXPECT_EQ(Setup_Dimmed(SERIAL_NUMBER_BUTTON), 1) << "only Re Init undims it";
    EXPECT_EQ(Setup_Dimmed(FIND_PORT), 0);

    // The adapter on the port after the one in use, found without identifying it.
    Start_Sim();
    // The search starts after the port in use, so from 6 it reaches COM 7 first.
    Comm_Port_Number = TEST_COM_PORT - 1;
    SetControlValue(Setup_Panel_Handle, IDENTIFY_AFTER_SEARCH, 0);
    Commit(FIND_PORT);
    EXPECT_EQ(Comm_Port_Number, TEST_COM_PORT);
    EXPECT_EQ(Comm_Port_Open, 1);
    EXPECT_EQ(Link_LEDs(), Off_With(Lit(0xFFFF00)));
    GetControlAttribute(Setup_Panel_Handle, NO_PORT_NOTICE, ATTR_VISIBLE, &notice);
    EXPECT_EQ(notice, 0);
    // With IDENTIFY_AFTER_SEARCH off, the port is opened but no command is sent, and the LEDs stay
    // dark with the search colour.
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(Setup_Dimmed(SERIAL_NUMBER_BUTTON), 1);
}

TEST_F(Setup_Panel_Test, TheSerialNumberIsShownAsTheAdapterGivesIt) {
    // One row per reply kind, with the text and background colour expected in SERIAL_NUMBER.
    // "ABCDEFGHIJKLMN" is 14 characters, 15 bytes with the line end, and is shown as it is; one
    // more character makes 16 bytes and gives "Too Long".
    const struct {
        const char* name;
        sim::Serial_Reply reply;
        std::string serial;
        std::string shown;
        int colour;
    } cases[] = {
        {"a serial number", sim::Serial_Reply::Normal, "SN0042", "SN0042", 0xFFFFFF},
        {"seven digits", sim::Serial_Reply::Normal, "1234567", "1234567", 0xFFFFFF},
        {"15 bytes with the line end", sim::Serial_Reply::Normal, "ABCDEFGHIJKLMN", "ABCDEFGHIJKLMN", 0xFFFFFF},
        {"16 bytes with the line end", sim::Serial_Reply::Normal, "ABCDEFGHIJKLMNO", "Too Long", 0xFF0000},
        {"a long line", sim::Serial_Reply::Too_Long, "SN0042", "Too Long", 0xFF0000},
        {"NAK", sim::Serial_Reply::Nak, "SN0042", "Error", 0xFF0000},
        {"no reply", sim::Serial_Reply::Silent, "SN0042", "Not Available", 0xFFA000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Adapter_Sim_Config config;
        config.serial_number = c.serial;
        Start_Sim(config);
        simulator->Set_Serial_Reply(c.reply);
        Comm_Port_Number = TEST_COM_PORT;
        // The port is opened directly rather than through Re Init, so Lines() holds only the
        // exchange itself: STOP, SERIAL_NUMBER, RESUME.
        ASSERT_EQ(Open_Comm_Port(), 0);
        Commit(SERIAL_NUMBER_BUTTON);
        EXPECT_EQ(Setup_Text(SERIAL_NUMBER), c.shown);
        int colour = -1;
        GetControlAttribute(Setup_Panel_Handle, SERIAL_NUMBER, ATTR_TEXT_BGCOLOR, &colour);
        EXPECT_EQ(colour, c.colour);
        EXPECT_EQ(Lines(), (std::vector<std::string>{"STOP", "SERIAL_NUMBER", "RESUME"}));
        EXPECT_EQ(Comms_Thread_Running, 1) << "the link thread runs again";
        EXPECT_EQ(simulator->Streaming(), true);
        EXPECT_EQ(Setup_Dimming(kConnectionControls), std::vector<int>(kConnectionControls.size(), 0));
        Stop_Sim();
    }
}

TEST_F(Setup_Panel_Test, TheSerialNumberExchangeKeepsTheOtherConnectionActionsOut) {
    Start_Sim();
    Comm_Port_Number = TEST_COM_PORT;
    ASSERT_EQ(Open_Comm_Port(), 0);
    // FIND_PORT starts dimmed, so the test can check that it is dimmed again afterwards rather
    // than undimmed along with the others.
    SetControlAttribute(Setup_Panel_Handle, FIND_PORT, ATTR_DIMMED, 1); // as after a Find COM Port
    DisplayPanel(Setup_Panel_Handle);
    // Presses while the exchange waits are refused: the exchange alone uses the port. (The
    // result is shown before the dimming goes back, so "Wait" after a press means it came in time.)
    int reinit = 0, again = 0;
    bool in_time = false;
    // The user thread presses buttons only once "Wait" shows, so the presses fall inside the
    // exchange; a refused press returns a negative value.
    std::thread user([&] {
        Wait_For([&] { return Setup_Text(SERIAL_NUMBER) == "Wait"; }, 30.0);
        reinit = Ui_User_Press_Button(Setup_Panel_Handle, REINIT);
        again = Ui_User_Press_Button(Setup_Panel_Handle, SERIAL_NUMBER_BUTTON);
        in_time = Setup_Text(SERIAL_NUMBER) == "Wait";
    });
    Commit(SERIAL_NUMBER_BUTTON);
    user.join();
    // When the result arrived before the presses, nothing was refused, and only the rest of the
    // outcome is checked.
    if (in_time) {
        EXPECT_LT(reinit, 0);
        EXPECT_LT(again, 0);
    }
    EXPECT_EQ(Lines(), (std::vector<std::string>{"STOP", "SERIAL_NUMBER", "RESUME"}));
    EXPECT_EQ(Setup_Text(SERIAL_NUMBER), "SN0042");
    EXPECT_EQ(Setup_Dimmed(FIND_PORT), 1) << "each control gets its own dimming back";
    EXPECT_EQ(Setup_Dimmed(REINIT), 0);
}

TEST_F(Setup_Panel_Test, ASimulationModeIsSentAndLeavesOnlyPlaybackOnTheMainPanel) {
    Start_Sim();
    Comm_Port_Number = TEST_COM_PORT;
    ASSERT_EQ(Open_Comm_Port(), 0);
    for (int mode : {MODE_SIM_RALLY, MODE_MONITOR}) {
        SCOPED_TRACE(mode);
        size_t before = Lines().size();
        SetControlValue(Setup_Panel_Handle, SIMULATION, mode);
        Commit(SIMULATION);
        EXPECT_EQ(Adapter_Simulation_Mode, mode);
        // The two mode commands reach the simulator after Commit returns, so the test waits for at
        // least two new lines before comparing them.
        ASSERT_TRUE(Wait_For([&] { return Lines().size() >= before + 2; }, 30.0));
        auto lines = Lines();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
                  (std::vector<std::string>{"MODE_GET_ALDL_DATA", mode == MODE_SIM_RALLY ? "MODE_SIM_RALLY" : "MODE_MONITOR"}));
        EXPECT_EQ(simulator->Working(), mode == MODE_SIM_RALLY ? sim::Working_Mode::Sim_Rally : sim::Working_Mode::Monitor);
        // In both modes the main panel keeps Monitor, Error Codes and the other listed controls
        // dimmed, and leaves only Playback undimmed.
        for (int c : {MAIN_MONITOR, 15, 16, MAIN_ERROR_CODES}) EXPECT_EQ(Main_Dimmed(c), 1) << c;
        EXPECT_EQ(Main_Dimmed(MAIN_PLAYBACK), 0);
        EXPECT_EQ(Setup_Dimming(kConnectionControls), std::vector<int>(kConnectionControls.size(), 0));
    }
}

} // namespace
