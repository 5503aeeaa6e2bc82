// A fixture with the real panels, a real ECM module loaded by Load_ECM_DLL from a temporary
// working folder (which holds the flag notes file the loader reads), the O2 table built and
// the settings at their defaults; everything is put back afterwards.
#pragma once

#include "app/features.h"
#include "app/panel_set.h"
#include "app/setup_configuration.h"
#include "link/ecm_loader.h"
#include "link/flag_notes.h"
#include "platform/ui/ui.h"
#include "tools/o2_sensor_table.h"

#include "test_readout_texts_panels.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

// ECM_Model indexes of the shipped modules used by the tests.
inline constexpr int MODEL_V6_25_WORDS = 1; // 1227170, engine "V6"
inline constexpr int MODEL_L4_20_WORDS = 4; // 1227748, engine "L4"

class ECM_Module_Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        Ui_Reset_For_Tests();
        ASSERT_TRUE(Load_Display_Panels());
        old_dir_ = std::filesystem::current_path();
        work_dir_ = std::filesystem::temp_directory_path() / ("zam_display_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(work_dir_);
        std::filesystem::current_path(work_dir_);
        std::ofstream(work_dir_ / FLAG_NOTES_FILE, std::ios::binary)
            << "FLAG: CLOSEDL\r\nSTART_TEXT:\r\nClosed loop.\r\nSTOP_TEXT:\r\n";
        O2Sensor_Init(UNITS_IMPERIAL);
        saved_ = Settings::Now();
        Settings{}.Apply();
    }

    void TearDown() override {
        Unload_ECM_DLL();
        saved_.Apply();
        std::filesystem::current_path(old_dir_);
        std::filesystem::remove_all(work_dir_);
        for (const auto& p : DISPLAY_PANELS) *p.handle = 0;
        for (auto* h : {&Note_Panel_Handle, &O2Sensor_Panel_Handle, &Performance_Curves_Panel_Handle}) *h = 0;
        Ui_Set_Panel_Folder("");
        Ui_Reset_For_Tests();
    }

    void Load_Model(int model) { ASSERT_EQ(Load_ECM_DLL(model), 0); }

    // The settings and feature switches the texts and the display read.
    struct Settings {
        int units = UNITS_IMPERIAL;
        double rpm_resolution = 25.0;
        double tps_0 = 43.0, tps_100 = 222.0;
        double timing_set_point = 10.0;
        int transmission = TRANSMISSION_5_SPEED_MANUAL;
        int data_box = 1, gauges = 1, graph = 1, curves = 1, blocks = 1, o2 = 1, knocks = 1;

        static Settings Now() {
            return {Display_Units,  RPM_Resolution, TPS_0_Position_Counts,   TPS_100_Position_Counts, Timing_Set_Point,
                    Transmission,   Feature_Data_Box, Feature_Gauges,        Feature_Graph,           Feature_Performance_Curves,
                    Feature_Air_Fuel_Blocks, Feature_O2_Sensor, Feature_Knocks};
        }
        void Apply() const {
            Display_Units = units;
            RPM_Resolution = rpm_resolution;
            TPS_0_Position_Counts = tps_0;
            TPS_100_Position_Counts = tps_100;
            Timing_Set_Point = timing_set_point;
            Transmission = transmission;
            Feature_Data_Box = data_box;
            Feature_Gauges = gauges;
            Feature_Graph = graph;
            Feature_Performance_Curves = curves;
            Feature_Air_Fuel_Blocks = blocks;
            Feature_O2_Sensor = o2;
            Feature_Knocks = knocks;
        }
    };

private:
    std::filesystem::path old_dir_, work_dir_;
    Settings saved_;
};
