// Choosing the COM port on the setup panel in the whole program against the simulator, as a
// user does it: the ring to another port and back, Re Init, Find COM Port.
#include "../app/program_test_support.h"
#include "app/setup_configuration.h"
#include "app/setup_panel.h"
#include "link/adapter_port.h"
#include "platform/rs232/rs232.h"

namespace {

using namespace program_test;
using namespace setup_panel_controls;
using Setup_Control::COM_PORT;

constexpr int MAIN_MONITOR = 14;
constexpr int MAIN_SETUP = 18;
constexpr int GREEN = 0x00FF00;
constexpr int RED = 0xFF0000;

class Com_Port_Program_Test : public Program_Test {
protected:
    void SetUp() override {
        Program_Test::SetUp();
        // Only the port map's devices stand for COM numbers, none of this machine's.
        Set_Com_Device_Dir((work / "no_devices").string());
        fs::create_directories(work / "no_devices");
    }
    void TearDown() override {
        Set_Com_Device_Dir("");
        Program_Test::TearDown();
    }
};

bool Setup_Shown() {
    int v = 0;
    GetPanelAttribute(Setup_Panel_Handle, ATTR_VISIBLE, &v);
    return v == 1;
}

// Both link LEDs lit in `colour`.
bool LEDs_Lit(int colour) {
    int main_lit = 0, setup_lit = 0, main_colour = -1, setup_colour = -1;
    GetControlValue(Main_Panel_Handle, MAIN_COM_LED, &main_lit);
    GetControlValue(Setup_Panel_Handle, SETUP_COM_LED, &setup_lit);
    GetControlAttribute(Main_Panel_Handle, MAIN_COM_LED, ATTR_ON_COLOR, &main_colour);
    GetControlAttribute(Setup_Panel_Handle, SETUP_COM_LED, ATTR_ON_COLOR, &setup_colour);
    return main_lit == 1 && setup_lit == 1 && main_colour == colour && setup_colour == colour;
}

bool Connection_Idle() {
    int d = 1;
    GetControlAttribute(Setup_Panel_Handle, REINIT, ATTR_DIMMED, &d);
    return d == 0;
}

// Presses a connection action and waits until it has ended with the link LEDs lit: true when
// they are lit in `colour`.
bool Ends_Lit(int control, int colour, double limit_s) {
    // The action first puts the LEDs out; they are lit again with its outcome.
    SetControlValue(Main_Panel_Handle, MAIN_COM_LED, 0);
    Ui_User_Press_Button(Setup_Panel_Handle, control);
    Wait_For(
        [] {
            int lit = 0;
            GetControlValue(Main_Panel_Handle, MAIN_COM_LED, &lit);
            return lit == 1 && Connection_Idle() && (LEDs_Lit(RED) || LEDs_Lit(GREEN));
        },
        limit_s);
    return LEDs_Lit(colour);
}

TEST_F(Com_Port_Program_Test, AnotherPortAndBackReachesTheAdapterAgainAndAPortThatWillNotOpenIsNamed) {
    Write_Setup_File();
    Start_Simulator();
    // COM 8 names a device that is not there.
    std::ofstream(work / "Zanth_ALDL_Monitor.ports", std::ios::app) << "COM8 /nonexistent/aldl_adapter\n";
    int opens_at_start = -1, closes_after_change = -1, port_after_change = -1, open_after_change = -1;
    bool red_on_8 = false, green_on_7 = false, green_after_find = false, frames_after_find = false;
    std::string message_on_8, message_on_7;
    int monitor_dimmed_on_7 = -1, port_after_find = -1;
    int status = Run([&] {
        // Whatever the findings, the program ends.
        struct Exit_At_End {
            ~Exit_At_End() { Exit(); }
        } exit_at_end;
        ASSERT_TRUE(Wait_Started());
        ASSERT_TRUE(LEDs_Lit(GREEN)) << "the adapter on COM 7 was not identified at start";
        opens_at_start = simulator->Port_Opens();
        Press(Main_Panel_Handle, MAIN_SETUP);
        ASSERT_TRUE(Wait_For(Setup_Shown, 30.0));

        // The ring to COM 8: the port in use is closed, the new number taken.
        Ui_User_Set_Value(Setup_Panel_Handle, COM_PORT, 8);
        Wait_For([] { return Comm_Port_Number == 8; }, 30.0);
        port_after_change = Comm_Port_Number;
        open_after_change = Comm_Port_Open;
        // The simulator sees its device closed (it counts the closes it is told of).
        Wait_For([&] { return simulator->Port_Closes() >= opens_at_start; }, 10.0);
        closes_after_change = simulator->Port_Closes();

        // Re Init on COM 8: red, and the message line says why.
        red_on_8 = Ends_Lit(REINIT, RED, 30.0);
        message_on_8 = Message_Line();

        // Back to COM 7 and Re Init: the adapter answers there again.
        Ui_User_Set_Value(Setup_Panel_Handle, COM_PORT, 7);
        ASSERT_TRUE(Wait_For([] { return Comm_Port_Number == 7; }, 30.0));
        green_on_7 = Ends_Lit(REINIT, GREEN, 30.0);
        message_on_7 = Message_Line();
        monitor_dimmed_on_7 = Dimmed(MAIN_MONITOR);
        if (!green_on_7) return;

        // Find COM Port tries COM 8 to 255 and 1 to 6 before it comes back to COM 7, identifies
        // the adapter there and runs Re Init.
        green_after_find = Ends_Lit(FIND_PORT, GREEN, 60.0);
        port_after_find = Comm_Port_Number;
        if (!green_after_find) return;

        // OK, then a live run on the port found.
        Press(Setup_Panel_Handle, OK);
        Wait_For([] { return !Setup_Shown(); }, 30.0);
        Press(Main_Panel_Handle, MAIN_MONITOR);
        frames_after_find = Wait_For([] { return Frame_Counter >= 2; }, 30.0);
        Press(Main_Panel_Handle, MAIN_STOP);
        Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 30.0);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(port_after_change, 8);
    EXPECT_EQ(open_after_change, 0);
    EXPECT_EQ(closes_after_change, opens_at_start) << "the device of COM 7 was left open";
    EXPECT_TRUE(red_on_8);
    EXPECT_EQ(message_on_8, std::string("Re Init could not open COM 8: ") + Com_Error_Text(COM_ERR_DEVICE_MISSING));
    EXPECT_TRUE(green_on_7) << "Re Init on COM 7 did not reach the adapter";
    EXPECT_EQ(message_on_7, "") << "the failure stays on show after the port opened";
    EXPECT_EQ(monitor_dimmed_on_7, 0);
    EXPECT_TRUE(green_after_find);
    EXPECT_EQ(port_after_find, 7);
    EXPECT_TRUE(frames_after_find);
}

} // namespace
