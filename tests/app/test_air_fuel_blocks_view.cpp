// The air/fuel block grid drawn by the Qt view (offscreen): a grid whose every cell holds its
// four lines shows all five rows and twelve columns whole, without scrolling, in either units
// system; <build>/bin/air_fuel_blocks_full.png is saved for a person to look at.
#include "app/air_fuel_blocks.h"
#include "app/apply_setup.h"
#include "app/panel_set.h"
#include "app/program.h"
#include "app/setup_configuration.h"
#include "app/zanth_aldl_monitor.h"
#include "platform/ui/ui.h"
#include "platform/ui_qt/ui_qt.h"
#include "tests/platform/test_ui_qt_support.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTableWidget>

#include <string>

namespace {

using namespace block_controls;

class Blocks_View_Test : public ::testing::Test {
protected:
    void SetUp() override {
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
        Register_Callbacks();
        ASSERT_TRUE(Start_Qt_View("test_air_fuel_blocks_view"))
            << "the Qt view did not start: " << Ui_Last_Error_Detail();
        Main_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 11);
        Setup_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 24);
        Air_Fuel_Blocks_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 2);
        ASSERT_GT(Air_Fuel_Blocks_Panel_Handle, 0) << Ui_Last_Error_Detail();
    }
    void TearDown() override {
        Ui_Qt_Stop();
        Main_Panel_Handle = Setup_Panel_Handle = Air_Fuel_Blocks_Panel_Handle = 0;
        Display_Units = UNITS_IMPERIAL;
        Ui_Set_Panel_Folder("");
        Ui_Reset_For_Tests();
    }
};

TEST_F(Blocks_View_Test, AFullGridShowsEveryRowWhole) {
    const int panel = Air_Fuel_Blocks_Panel_Handle;
    for (int units : {UNITS_METRIC, UNITS_IMPERIAL}) {
        SCOPED_TRACE(units == UNITS_METRIC ? "metric" : "imperial");
        // The units' row labels, then Clear Blocks (confirmed) writes every cell's four lines.
        SetControlValue(Setup_Panel_Handle, Setup_Control::UNITS, units);
        Display_Units = units;
        Apply_Setup_Configuration(1);
        Blocks_Knocks_Event(panel, BLOCKS_CLEAR, EVENT_COMMIT, 1, 0);
        DisplayPanel(panel);
        ProcessDrawEvents();
        auto* grid = dynamic_cast<QTableWidget*>(Ui_Qt_Control_Widget(panel, BLOCKS_GRID));
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->rowCount(), 5);
        ASSERT_EQ(grid->columnCount(), 12);
        EXPECT_FALSE(grid->verticalScrollBar()->isVisible());
        EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
        const int last_row = grid->rowCount() - 1;
        EXPECT_LE(grid->rowViewportPosition(last_row) + grid->rowHeight(last_row), grid->viewport()->height());
        // Each row is as tall as its four lines need.
        const int lines_height = grid->fontMetrics().lineSpacing() * 4;
        for (int r = 0; r < grid->rowCount(); ++r) EXPECT_GE(grid->rowHeight(r), lines_height) << "row " << r;
        const int last_column = grid->columnCount() - 1;
        EXPECT_LE(grid->columnViewportPosition(last_column) + grid->columnWidth(last_column),
                  grid->viewport()->width());
    }
    EXPECT_EQ(Ui_Qt_Grab_Panel(panel, std::string(ZAM_BINARY_DIR) + "/bin/air_fuel_blocks_full.png"), UI_OK);
}

} // namespace
