// The setup panel under test: the real panel files (headless), the adapter simulator on COM 7,
// the thread pool, the command channel and the link thread, with the COM port list filled as
// start-up fills it.
#pragma once

#include "../link/link_test_support.h"
#include "app/diagnostic_mode.h"
#include "app/program.h"
#include "app/setup_configuration.h"
#include "app/setup_panel.h"
#include "app/zanth_aldl_monitor.h"
#include "sim/adapter_sim.h"
#include "tests/app/program_start_up.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class Setup_Panel_Test : public Link_Test {
protected:
    void SetUp() override {
        Link_Test::SetUp();
        // The panels' callbacks, found by name when an event is dispatched (the adapter error
        // panel's Close, the TPS panel's Next and Abort).
        Register_Callbacks();
        ClearListControl(Setup_Panel_Handle, Setup_Control::COM_PORT);
        for (int port = 1; port <= 255; ++port)
            InsertListItem(Setup_Panel_Handle, Setup_Control::COM_PORT, -1, ("COM " + std::to_string(port)).c_str(),
                           port);
        SetControlValue(Setup_Panel_Handle, Setup_Control::COM_PORT, TEST_COM_PORT);
        // No device of this machine stands for a COM number: only the map file's do.
        empty_dev = std::filesystem::temp_directory_path() / ("setup_panel_dev_" + std::to_string(getpid()));
        std::filesystem::create_directories(empty_dev);
        Set_Com_Device_Dir(empty_dev.string());
        Current_ALDL_Mode = 0;
        ALDL_Mode_Confirmed = 0;
        Display_Units = UNITS_IMPERIAL;
        Previous_Display_Units = UNITS_IMPERIAL;
    }
    void TearDown() override {
        Link_Test::TearDown();
        simulator.reset();
        Set_Com_Device_Dir("");
        std::filesystem::remove_all(empty_dev);
        Adapter_Error_Panel_Handle = 0;
        Note_Panel_Handle = 0;
        Comm_Port_Number = -1;
        Adapter_Simulation_Mode = MODE_MONITOR;
    }

    // The simulator on COM 7 (the port stays closed; the link thread runs).
    void Start_Sim(sim::Adapter_Sim_Config config = {}) {
        simulator = std::make_unique<sim::Adapter_Sim>(config);
        std::string error;
        ASSERT_TRUE(simulator->Start(&error)) << error;
        std::ofstream(map_file) << "COM" << TEST_COM_PORT << " " << simulator->Pty_Path() << "\n";
        if (!Comms_Thread_Running) {
            ASSERT_EQ(Comms_Thread_Start(), 0);
        }
    }
    void Stop_Sim() {
        Close_Comm_Port();
        simulator.reset();
    }
    // COM 7 names a device that is not there.
    void No_Adapter() { std::ofstream(map_file) << "COM" << TEST_COM_PORT << " /nonexistent/aldl_adapter\n"; }

    static void Commit(int control, int data1 = 0) {
        Zanth_ALDL_Monitor_Control(Setup_Panel_Handle, control, EVENT_COMMIT, nullptr, data1, 0);
    }
    static int Setup_Dimmed(int control) {
        int d = -1;
        GetControlAttribute(Setup_Panel_Handle, control, ATTR_DIMMED, &d);
        return d;
    }
    static int Main_Dimmed(int control) {
        int d = -1;
        GetControlAttribute(Main_Panel_Handle, control, ATTR_DIMMED, &d);
        return d;
    }
    static std::string Setup_Text(int control) {
        std::string s;
        GetControlValue(Setup_Panel_Handle, control, &s);
        return s;
    }
    static double Setup_Double(int control) {
        double v = 0;
        GetControlValue(Setup_Panel_Handle, control, &v);
        return v;
    }
    // Both link LEDs: lit (0 or 1) and colour, the main panel's first.
    struct LEDs {
        int main_lit, main_colour, setup_lit, setup_colour;
        bool operator==(const LEDs&) const = default;
    };
    static LEDs Link_LEDs() {
        LEDs l{-1, -1, -1, -1};
        GetControlValue(Main_Panel_Handle, MAIN_COM_LED, &l.main_lit);
        GetControlAttribute(Main_Panel_Handle, MAIN_COM_LED, ATTR_ON_COLOR, &l.main_colour);
        GetControlValue(Setup_Panel_Handle, SETUP_COM_LED, &l.setup_lit);
        GetControlAttribute(Setup_Panel_Handle, SETUP_COM_LED, ATTR_ON_COLOR, &l.setup_colour);
        return l;
    }
    static LEDs Lit(int colour) { return {1, colour, 1, colour}; }
    static LEDs Off_With(LEDs l) {
        l.main_lit = l.setup_lit = 0;
        return l;
    }

    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const auto& l : simulator->Received_Lines()) out.push_back(l.text);
        return out;
    }

    // Closes the adapter error panel as the user does whenever it shows, keeping its texts.
    class Adapter_Error_Closer {
    public:
        Adapter_Error_Closer()
            : thread_([this] {
                  while (!done_) {
                      // Until the panel shows, it is tried again.
                      int panel = Adapter_Error_Panel_Handle;
                      std::string text;
                      if (Close_Adapter_Error_Panel_If_Shown(panel, &text)) {
                          {
                              std::lock_guard<std::mutex> lock(m_);
                              texts_.push_back(text);
                          }
                          while (Adapter_Error_Panel_Handle == panel && !done_) Delay(0.01);
                      }
                      Delay(0.01);
                  }
              }) {}
        ~Adapter_Error_Closer() {
            done_ = true;
            thread_.join();
        }
        std::vector<std::string> Texts() {
            std::lock_guard<std::mutex> lock(m_);
            return texts_;
        }

    private:
        std::atomic<bool> done_{false};
        std::mutex m_;
        std::vector<std::string> texts_;
        std::thread thread_;
    };

    std::unique_ptr<sim::Adapter_Sim> simulator;
    std::filesystem::path empty_dev;
};
