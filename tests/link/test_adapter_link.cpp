// The adapter's port, identification and command channel against the adapter simulator.
#include "app/zanth_aldl_monitor.h"
#include "link/adapter_loss.h"
#include "link_test_support.h"
#include "sim/adapter_sim.h"
#include "tests/app/program_start_up.h"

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

// Frames whose word 7 counts them, as a recording would hold them.
std::vector<std::vector<uint16_t>> Counted_Frames(int first, int count, std::string* stream) {
    std::vector<std::vector<uint16_t>> frames;
    for (int k = first; k < first + count; ++k) {
        std::vector<uint16_t> w = {36, 18, 52, 30, 90, 0, 80, 0, 26, 128, 102, 0, 0,
                                   0,  130, 0, 0, 141, 128, 10, 57, 0, 150, 0, 131};
        w[7] = static_cast<uint16_t>(k & 0xFF);
        frames.push_back(w);
        *stream += Frame_Bits(w);
    }
    return frames;
}

// A source far faster than the car: the reader takes whatever is waiting, so nothing is left
// in the terminal for a hang-up to throw away, and the simulator never has to drop a character.
TEST_F(Adapter_Link_Test, TheReaderKeepsUpWithAFastSourceSoAHangUpLosesNothing) {
    sim::Adapter_Sim_Config config;
    config.source = sim::Stream_Source::Injected;
    config.rate_cps = 20000; // 125 times the car's pace
    Start_Sim(config);
    Open_And_Start();
    Start_Run(RUN_MODE_RECORDING, 1);
    std::string stream = "0";
    auto expected = Counted_Frames(0, 150, &stream);
    // Handed over while the adapter is quiet, so the stream starts paced when it speaks.
    simulator->Set_Silent(true);
    simulator->Inject_Stream(stream);
    Delay(0.1);
    simulator->Set_Silent(false);
    ASSERT_TRUE(Wait_For(
        [&] {
            return simulator->Stream_Characters() + simulator->Dropped_Characters() ==
                   static_cast<long long>(stream.size());
        },
        30.0));
    // Sent in under two seconds; a reader that keeps up has the terminal empty soon after.
    Wait_For([] { return GetInQLen(TEST_COM_PORT) == 0; }, 30.0);
    simulator->Hang_Up();
    auto frames = Logged_Frames(expected.size(), 10.0);
    EXPECT_EQ(simulator->Dropped_Characters(), 0);
    ASSERT_EQ(frames.size(), expected.size());
    EXPECT_EQ(frames, expected);
    Stop_Run();
}

// An adapter lost in the middle of a recording: the run goes on, the frames received are kept,
// and the message line names the port until frames flow again; the loss is on stderr too.
TEST_F(Adapter_Link_Test, ALostAdapterIsNamedOnTheMessageLineUntilFramesFlowAgain) {
    const struct {
        const char* name;
        bool hang_up; // else silent for a while, then back
        const char* why;
    } cases[] = {
        {"silent, then back", false, "no data for 3 seconds"},
        {"unplugged", true, "went away"},
    };
    const std::string lost = "The ALDL Adapter on COM 7 stopped answering: ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Adapter_Sim_Config config;
        config.source = sim::Stream_Source::Injected;
        config.rate_cps = 1600;
        Start_Sim(config);
        Open_And_Start();
        SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, "drive.txt");
        Start_Run(RUN_MODE_RECORDING, 1);
        std::string stream = "0";
        auto before = Counted_Frames(0, 3, &stream);
        simulator->Inject_Stream(stream);
        EXPECT_EQ(Logged_Frames(before.size(), 10.0), before);

        testing::internal::CaptureStderr();
        if (c.hang_up) simulator->Hang_Up();
        else simulator->Set_Silent(true);
        std::string message;
        EXPECT_TRUE(Wait_For(
            [&] {
                GetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, &message);
                return message.rfind(lost, 0) == 0;
            },
            10.0))
            << message;
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
        EXPECT_EQ(Adapter_Lost, 1);
        EXPECT_EQ(Current_Run_Mode, RUN_MODE_RECORDING) << "the run goes on";
        if (!c.hang_up) {
            simulator->Set_Silent(false);
            std::string more;
            auto after = Counted_Frames(3, 3, &more);
            simulator->Inject_Stream(more);
            EXPECT_EQ(Logged_Frames(after.size(), 10.0), after);
            EXPECT_TRUE(Wait_For(
                [&] {
                    GetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, &message);
                    return message == "drive.txt";
                },
                30.0))
                << message;
            EXPECT_EQ(Adapter_Lost, 0);
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("ERROR: " + lost), std::string::npos) << err;
        EXPECT_EQ(err.find("answers again") != std::string::npos, !c.hang_up) << err;
        Stop_Run();
        EXPECT_EQ(Frame_Log_Queue_Size(), 0u);
        EXPECT_EQ(Comms_Thread_Stop(), 0);
        Close_Comm_Port();
        simulator.reset();
    }
}

// A run stopped while its adapter was lost leaves the loss on the message line; the next run
// starts without one, so the line gets back what it said before the loss.
TEST_F(Adapter_Link_Test, ALossLeftByARunLeavesTheMessageLineWhenTheNextRunBegins) {
    sim::Adapter_Sim_Config config;
    config.source = sim::Stream_Source::Injected;
    config.rate_cps = 1600;
    Start_Sim(config);
    Open_And_Start();
    SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, "drive.txt");
    testing::internal::CaptureStderr();
    Start_Run(RUN_MODE_MONITORING, 1);
    simulator->Set_Silent(true);
    std::string message;
    EXPECT_TRUE(Wait_For(
        [&] {
            GetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, &message);
            return message.rfind("The ALDL Adapter on COM 7 stopped answering: ", 0) == 0;
        },
        10.0))
        << message;
    Stop_Run();
    simulator->Set_Silent(false);
    Start_Run(RUN_MODE_MONITORING, 1);
    GetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, &message);
    EXPECT_EQ(message, "drive.txt");
    EXPECT_EQ(Adapter_Lost, 0);
    testing::internal::GetCapturedStderr();
    Stop_Run();
    EXPECT_EQ(Comms_Thread_Stop(), 0);
    Close_Comm_Port();
}

TEST_F(Adapter_Link_Test, AdapterErrorPanelWaitsForItsClose) {
    Start_Sim();
    Ui_Register_Control_Callback("Zanth_ALDL_Monitor_Control", Zanth_ALDL_Monitor_Control);
    // The user reads the message and closes the panel.
    std::string text_seen;
    std::thread user([&] {
        Wait_For([&] { return Close_Adapter_Error_Panel_If_Shown(Adapter_Error_Panel_Handle, &text_seen); }, 30.0);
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
