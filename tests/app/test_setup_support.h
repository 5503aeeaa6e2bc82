// The panels the settings touch, loaded headless from the real panel files, a temporary working
// folder for the setup file, and every setting back at its default before each test.
#pragma once

#include "app/apply_setup.h"
#include "app/panel_set.h"
#include "app/setup_configuration.h"
#include "app/trip_computer.h"
#include "link/adapter_port.h"
#include "link/ecm_loader.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Assigns fixed values to the settings globals. SetUp and TearDown both call it, so each test
// starts from the same values, whatever the test before it changed.
inline void Reset_Settings_To_Defaults() {
    Display_Units = UNITS_IMPERIAL;
    Previous_Display_Units = -1;
    Display_Resolution_Width = 1440;
    Display_Resolution_Height = 900;
    Resolution_Change = 1;
    Enable_File_Marks = 0;
    Playback_Slew_Skip = 10;
    Transmission = TRANSMISSION_5_SPEED_MANUAL;
    Fuel_Injector_1ms = 9.57648016471546e-06;
    Knock_Sensitivity = 0.0;
    Timing_Set_Point = 10.0;
    TPS_0_Position_Volts = 0.85;
    TPS_100_Position_Volts = 4.36;
    TPS_0_Position_Counts = 43.0;
    TPS_100_Position_Counts = 222.0;
    RPM_Resolution = 25.0;
    MAP_Narrow_Range = 2.0;
    const double ratios[6] = {3.41, 3.5, 2.05, 1.38, 0.94, 0.72};
    // Copies six ratios in order, e.g. Gear_Ratios[0] = 3.41 and Gear_Ratios[5] = 0.72.
    for (int i = 0; i < 6; ++i) Gear_Ratios[i] = ratios[i];
    Final_Drive_Ratio = 3.61;
    Front_Tire_Diameter = 24.7;
    Rear_Tire_Diameter = 25.2;
    Comm_Port_Number = -1;
    Adapter_Interface_Kind = INTERFACE_USB_SERIAL;
    ECM_Model_Index = 1;
    ECM_Data_Stream_Index = 1;
    Odometer = Trip_Odometer = Fuel_Level = 0.0;
    Fuel_Efficiency_Average = Fuel_Efficiency_Instant = 0.0;
    First_Setup_Apply = 0; // the display resolution is tried only where a test asks for it
}

class Setup_Panels_Test : public ::testing::Test {
protected:
    // The panels must be loaded before the COM list is filled, because that list lives on
    // Setup_Panel_Handle.
    void SetUp() override {
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
        // Pairs each global panel handle with the panel id it is loaded from in MAIN_UIR_FILE.
        const struct {
            std::atomic<int>* handle;
            int id;
        } panels[] = {{&Main_Panel_Handle, 11},    {&Setup_Panel_Handle, 24},  {&Knocks_Panel_Handle, 17},
                      {&Air_Fuel_Blocks_Panel_Handle, 2}, {&Flags_A_Panel_Handle, 25}, {&Flags_B_Panel_Handle, 19},
                      {&Graph_Panel_Handle, 14},   {&Resolution_Message_Panel_Handle, 4}};
        for (const auto& p : panels) {
            *p.handle = LoadPanel(0, MAIN_UIR_FILE, p.id);
            // A failed ASSERT returns from SetUp at once, so the settings reset and the folder
            // change below do not happen for that test.
            ASSERT_GT(*p.handle, 0) << Ui_Last_Error_Detail();
        }
        // As start-up fills it: "COM 1" to "COM 255".
        ClearListControl(Setup_Panel_Handle, Setup_Control::COM_PORT);
        // Each item's value is its port number, e.g. "COM 7" holds 7, so a test can select a port
        // by its number.
        for (int port = 1; port <= 255; ++port)
            InsertListItem(Setup_Panel_Handle, Setup_Control::COM_PORT, -1, ("COM " + std::to_string(port)).c_str(),
                           port);
        Reset_Settings_To_Defaults();
        old_dir = std::filesystem::current_path();
        // The folder name joins the process id and the test name, e.g. setup_test_4321_Loads.
        // Parallel runs and separate tests therefore never share a setup file.
        work_dir = std::filesystem::temp_directory_path() /
                   ("setup_test_" + std::to_string(getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left behind by an earlier run with the same name, so each test starts
        // with an empty folder.
        std::filesystem::remove_all(work_dir);
        std::filesystem::create_directories(work_dir);
        // SETUP_CONFIGURATION_FILE is opened by a relative name, so changing the working folder is
        // what points every read and write into work_dir.
        std::filesystem::current_path(work_dir);
    }

    void TearDown() override {
        Unload_ECM_DLL();
        // Leaves work_dir before deleting it, so the process is no longer inside the folder that
        // remove_all takes away.
        std::filesystem::current_path(old_dir);
        std::filesystem::remove_all(work_dir);
        // Zeroes every handle, including the note and performance curve panels that SetUp does not
        // load, so no later test sees a handle left over from this one.
        for (auto* h : {&Main_Panel_Handle, &Setup_Panel_Handle, &Knocks_Panel_Handle, &Air_Fuel_Blocks_Panel_Handle,
                        &Flags_A_Panel_Handle, &Flags_B_Panel_Handle, &Graph_Panel_Handle,
                        &Resolution_Message_Panel_Handle, &Note_Panel_Handle, &Performance_Curves_Panel_Handle})
            *h = 0;
        Reset_Settings_To_Defaults();
        Ui_Set_Panel_Folder("");
        Ui_Reset_For_Tests();
    }

    static void Write_Setup_File(const std::string& text) {
        // The stream is a temporary, so it is closed and flushed at the end of this statement,
        // before any read that follows. Binary mode writes line ends exactly as given.
        std::ofstream(SETUP_CONFIGURATION_FILE, std::ios::binary) << text;
    }
    static std::string Read_Setup_File() {
        std::ifstream in(SETUP_CONFIGURATION_FILE, std::ios::binary);
        // Gives an empty string when the file cannot be opened.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static double Setup_Double(int control) {
        // If GetControlValue leaves v unwritten, the call returns -12345.
        double v = -12345.0;
        GetControlValue(Setup_Panel_Handle, control, &v);
        return v;
    }
    static int Setup_Int(int control) {
        int v = -12345;
        GetControlValue(Setup_Panel_Handle, control, &v);
        return v;
    }
    static std::string Setup_Text(int control) {
        std::string v;
        GetControlValue(Setup_Panel_Handle, control, &v);
        return v;
    }

    std::filesystem::path old_dir, work_dir;
};
