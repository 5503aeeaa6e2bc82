// The air/fuel blocks and knocks panels loaded headless from the real panel file, in a fresh
// working folder (the block file lives in the working folder), with scripted popups.
#pragma once

#include "app/air_fuel_blocks.h"
#include "app/panel_set.h"
#include "app/zanth_aldl_monitor.h"
#include "platform/ui/ui.h"
#include "tests/platform/test_utility_temp_dir.h"
#include "tests/platform/ui_test_support.h"
#include "tools/o2_sensor_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace block_controls;

class Blocks_Panels : public ::testing::Test {
protected:
    Temp_Dir dir;
    Scripted_Popups popups;
    std::filesystem::path previous_dir;

    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        previous_dir = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
        Ui_Register_Control_Callback("Zanth_ALDL_Monitor_Control", Zanth_ALDL_Monitor_Control);
        Ui_Set_Popup_Provider(&popups);
        O2Sensor_Init(1); // the O2 table, built at start-up before the block file is read
        Air_Fuel_Blocks_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 2);
        Knocks_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 17);
        ASSERT_GT(Air_Fuel_Blocks_Panel_Handle, 0);
        ASSERT_GT(Knocks_Panel_Handle, 0);
        Block_Colour_Mode_Setting = 1;
        Current_Block_Column = Current_Block_Row = -1;
        Blocks_Update_Enabled = Blocks_Closed_Loop_Only = Blocks_Word0_Bit7_Clear_Only = 1;
        for (int row = 0; row < KNOCK_ROWS; ++row) Knock_Table[row].count = 0;
        Knock_Previous_Value = 0.0;
    }

    void TearDown() override {
        Ui_Set_Popup_Provider(nullptr);
        Air_Fuel_Blocks_Panel_Handle = 0;
        Knocks_Panel_Handle = 0;
        O2Sensor_Panel_Handle = 0;
        Ui_Reset_For_Tests();
        std::filesystem::current_path(previous_dir);
    }

    int Blocks() const { return Air_Fuel_Blocks_Panel_Handle; }
    int Knocks() const { return Knocks_Panel_Handle; }

    // Cells by the row (1-5) and column (1-12) the program counts in.
    std::string Cell(int row, int column) const {
        std::string text;
        GetTableCellValue(Blocks(), BLOCKS_GRID, row - 1, column - 1, &text);
        return text;
    }
    int Cell_Colour(int row, int column) const {
        int colour = -1;
        GetTableCellAttribute(Blocks(), BLOCKS_GRID, row - 1, column - 1, ATTR_TEXT_BGCOLOR, &colour);
        return colour;
    }
    void Press(int panel, int control, int data1 = 0) {
        Zanth_ALDL_Monitor_Control(panel, control, EVENT_COMMIT, nullptr, data1, 0);
    }
};
