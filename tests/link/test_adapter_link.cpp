// The adapter's port, identification and command channel against the adapter simulator.
#include "app/zanth_aldl_monitor.h"
#include "link_test_support.h"
#include "sim/adapter_sim.h"

#include <cstring>
#include <thread>

namespace {

class Adapter_Link_Test : public Link_Test {
protected:
    void Start_Sim(sim::Adapter_Sim_Config config = {}) {
        simulator = std::make_unique<sim::Adapter_Sim>(config);
        std::string error;
        ASSERT_TRUE(simulator->Start(&error)) << error;
        std::ofstream(map_file) << "COM" << TEST_COM_PORT << " " << simulator->Pty_Path() << "\n";
    }
    void TearDown() override {
        Link_Test::TearDown();
        simulator.reset();
    }
    // The command lines the simulator received, in order.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const auto& l : simulator->Received_Lines()) out.push_back(l.text);
        return out;
    }
    int Identify(int adapter_ring_index, std::string* received_out = nullptr) {
        SetControlIndex(Setup_Panel_Handle, SETUP_ADAPTER_RING, adapter_ring_index);
        char expected[64] = "", received[64] = "";
        int status = Identify_ALDL_Adapter(0, expected, received);
        if (received_out) *received_out = received;
        return status;
    }
    int Link_LED_Colour() {
        int colour = 0;
        GetControlAttribute(Main_Panel_Handle, MAIN_COM_LED, ATTR_ON_COLOR, &colour);
        return colour;
    }
    std::unique_ptr<sim::Adapter_Sim> simulator;
};

TEST_F(Adapter_Link_Test, IdentificationSendsTheConfigurationInOrderWithItsWaits) {
    Start_Sim();
    Open_And_Start();
    ASSERT_EQ(Identify(0), 0);
    EXPECT_EQ(Link_LED_Colour(), 0x00FF00);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"IDENTIFY", "SET_ECM_DATA_STREAM", "VN", "MODE_GET_ALDL_DATA",
                                                  "MODE_MONITOR"}));
    auto lines = simulator->Received_Lines();
    for (size_t i = 2; i < lines.size(); ++i)
        EXPECT_GE(lines[i].time - lines[i - 1].time, 0.055) << "before " << lines[i].text;
    EXPECT_EQ(simulator->Working(), sim::Working_Mode::Monitor);
    EXPECT_EQ(simulator->Data_Stream(), "VN");
}

TEST_F(Adapter_Link_Test, EachKnownAdapterIsAcceptedAndTheOtherRefused) {
    const struct {
        sim::Adapter_Version version;
        int ring_index;
        int status;
    } cases[] = {
        {sim::Adapter_Version::V1_6_3, 0, 0},
        {sim::Adapter_Version::V2_0_0, 1, 0},
        {sim::Adapter_Version::V1_6_3, 1, -1},
        {sim::Adapter_Version::V2_0_0, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ring_index);
        sim::Adapter_Sim_Config config;
        config.version = c.version;
        Start_Sim(config);
        Open_And_Start();
        std::string received;
        EXPECT_EQ(Identify(c.ring_index, &received), c.status);
        EXPECT_EQ(received, sim::Identity_Line(c.version));
        EXPECT_EQ(Link_LED_Colour(), c.status == 0 ? 0x00FF00 : 0xFF0000);
        EXPECT_EQ(Comms_Thread_Stop(), 0);
        Close_Comm_Port();
        simulator.reset();
    }
}

TEST_F(Adapter_Link_Test, MissingLateAndPartialIdentitiesFail) {
    const struct {
        sim::Identity_Fault fault;
        const char* received;
    } cases[] = {
        {sim::Identity_Fault::Silent, "<No Response>"},
        {sim::Identity_Fault::Late, "<No Response>"},
        {sim::Identity_Fault::Partial, "Zanth_ALDL_A"},
        {sim::Identity_Fault::Wrong, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        Start_Sim();
        simulator->Set_Identity_Fault(c.fault, 2.0);
        Open_And_Start();
        std::string received;
        EXPECT_EQ(Identify(0, &received), -1);
        if (c.received) {
            EXPECT_EQ(received.substr(0, std::strlen(c.received)), c.received);
        }
        EXPECT_EQ(Link_LED_Colour(), 0xFF0000);
        EXPECT_EQ(Comms_Thread_Stop(), 0);
        Close_Comm_Port();
        simulator.reset();
    }
    // A stale reply from an earlier identification never passes for a new one.
    Start_Sim();
    Open_And_Start();
    ASSERT_EQ(Identify(0), 0);
    simulator->Set_Silent(true);
    std::string received;
    EXPECT_EQ(Identify(0, &received), -1);
    EXPECT_EQ(received, "<No Response>");
}

// A device that only streams bits: after 1000 of them the next characters are taken as they
// come, and they are what the adapter error panel shows.
TEST_F(Adapter_Link_Test, AfterAThousandBitsTheIdentityIsWhatCameNext) {
    sim::Adapter_Sim_Config config;
    config.rate_cps = 0; // as fast as the reader takes them
    Start_Sim(config);
    simulator->Set_Identity_Fault(sim::Identity_Fault::Silent);
    Open_And_Start();
    std::string received;
    EXPECT_EQ(Identify(0, &received), -1);
    EXPECT_EQ(received.size(), static_cast<size_t>(ADAPTER_IDENTITY_LENGTH)) << received;
    EXPECT_EQ(received.find_first_not_of("01"), std::string::npos) << received;
}

TEST_F(Adapter_Link_Test, PortsThatCannotBeOpenedGiveAClearStatus) {
    Start_Sim();
    std::ofstream(map_file) << "COM" << TEST_COM_PORT << " /dev/no_such_adapter_here\n";
    EXPECT_EQ(Open_Comm_Port(), COM_ERR_DEVICE_MISSING);
    EXPECT_NE(Com_Last_Error_Detail().find("/dev/no_such_adapter_here"), std::string::npos);
    EXPECT_EQ(Comm_Port_Open, 0);
    // Busy: another program holds the adapter.
    std::ofstream(map_file) << "COM" << TEST_COM_PORT << " " << simulator->Pty_Path() << "\n"
                            << "COM8 " << simulator->Pty_Path() << "\n";
    ASSERT_EQ(OpenComConfig(8, "", 9600, COM_PARITY_NONE, 8, 1, 468, 468), 0);
    EXPECT_EQ(Open_Comm_Port(), COM_ERR_BUSY);
    EXPECT_EQ(Comm_Port_Open, 0);
    CloseCom(8);
    EXPECT_EQ(Open_Comm_Port(), 0) << "the failed open left nothing held";
}

TEST_F(Adapter_Link_Test, CommandsWaitForAStoppedPassAndTheLastOneWins) {
    Start_Sim();
    Open_And_Start();
    ASSERT_EQ(Send_Adapter_Command(0, "MODE_SIM_RALLY\n"), 0);
    ASSERT_GE(simulator->Wait_For_Line("MODE_SIM_RALLY", 2.0), 0);
    // While a run streams the channel is not served: the request stays pending and a second
    // command replaces its text.
    Start_Run(RUN_MODE_MONITORING, 1);
    double start = Timer();
    EXPECT_EQ(Send_Adapter_Command(0, "MODE_SIMULATION\n"), -1);
    EXPECT_GE(Timer() - start, 0.9);
    EXPECT_EQ(Send_Adapter_Command(0, "MODE_MONITOR\n"), -1);
    Stop_Run();
    size_t before = Lines().size();
    ASSERT_GE(simulator->Wait_For_Line("MODE_MONITOR", 3.0, before - 0), 0);
    auto lines = Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "MODE_SIMULATION"), 0);
}

TEST_F(Adapter_Link_Test, AdapterErrorPanelWaitsForItsClose) {
    Start_Sim();
    Ui_Register_Control_Callback("Zanth_ALDL_Monitor_Control", Zanth_ALDL_Monitor_Control);
    // The user reads the message and closes the panel.
    std::string text_seen;
    std::thread user([&] {
        Wait_For([] { return Adapter_Error_Panel_Handle != 0; }, 10.0);
        Delay(0.3);
        GetControlValue(Adapter_Error_Panel_Handle, ADAPTER_ERROR_TEXT, &text_seen);
        Ui_User_Press_Button(Adapter_Error_Panel_Handle, ADAPTER_ERROR_CLOSE);
    });
    Comm_Port_Number = 3;
    Show_Adapter_Error("<N/A>\n", "<N/A>\n");
    user.join();
    const std::string start =
        "ERROR: On COM 3 (USB):\nNo ALDL Adapter was found.\n\n Expected: <N/A>\nResponse: <N/A>\n\nIf you are";
    EXPECT_EQ(text_seen.substr(0, start.size()), start);
    EXPECT_EQ(Adapter_Error_Panel_Handle, 0);
    EXPECT_EQ(Ui_Pending_Event_Count(), 0);
}

} // namespace
