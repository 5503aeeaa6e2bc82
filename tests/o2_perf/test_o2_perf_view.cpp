// The O2 sensor panel and the performance curves panel drawn by the Qt view (offscreen): what
// the legends and axes show, and <build>/bin/o2_sensor_panel.png and
// performance_curves_panel.png saved for a person to look at.
#include "app/performance_curves.h"

#include "app/panel_set.h"
#include "app/program.h"
#include "app/setup_configuration.h"
#include "link/ecm_loader.h"
#include "platform/ui/ui.h"
#include "platform/ui_qt/graph_widget.h"
#include "platform/ui_qt/ui_qt.h"
#include "tests/platform/test_ui_qt_support.h"
#include "tools/o2_sensor_panel.h"
#include "tools/o2_sensor_table.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QImage>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class Panel_View_Test : public ::testing::Test {
protected:
    void SetUp() override {
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
        Register_Callbacks();
        ASSERT_TRUE(Start_Qt_View("test_o2_perf_view")) << "the Qt view did not start: " << Ui_Last_Error_Detail();
        Display_Units = UNITS_IMPERIAL;
        RPM_Resolution = 25.0;
    }
    void TearDown() override {
        Ui_Qt_Stop();
        for (auto* handle : {&O2Sensor_Panel_Handle, &Performance_Curves_Panel_Handle})
            if (*handle != 0) {
                DiscardPanel(*handle);
                *handle = 0;
            }
        for (int& marker : Performance_Curves_Markers) marker = -1;
        Unload_ECM_DLL();
        Ui_Set_Panel_Folder("");
        Ui_Reset_For_Tests();
    }
    static QCustomPlot* Chart(int panel, int control) {
        ProcessDrawEvents();
        auto* chart = dynamic_cast<QCustomPlot*>(Ui_Qt_Control_Widget(panel, control));
        if (chart) Paint_Graph_Now(chart);
        return chart;
    }
    static std::string Label(const QCPAxis* axis) { return axis->label().toStdString(); }
};

TEST_F(Panel_View_Test, O2SensorPanel) {
    O2Sensor_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 21);
    ASSERT_GT(O2Sensor_Panel_Handle, 0) << Ui_Last_Error_Detail();
    const int panel = O2Sensor_Panel_Handle;
    O2Sensor_Init(UNITS_IMPERIAL);
    DisplayPanel(panel);
    // A closed loop switching rich and lean, then one open-loop sample.
    int frame = 0;
    for (int k = 0; k < 60; ++k) O2Sensor_Update(++frame, k % 6 < 3 ? 40 : 190, 0x24, 0x80);
    O2Sensor_Update(++frame, 150, 0x24, 0x00);

    QCustomPlot* chart = Chart(panel, o2_sensor_controls::GRAPH);
    ASSERT_NE(chart, nullptr);
    // The lambda 1 line, three ranges and four markers: the unnamed stretches and the minimum
    // marker stay out of the legend.
    EXPECT_EQ(chart->legend->itemCount(), 8);
    // Each legend line is drawn clipped to its own box: it shows all of its text, as much as
    // it shows when given room to spare above and below.
    auto text_ink = [&] {
        const QImage shot = chart->toPixmap(chart->width(), chart->height()).toImage();
        const int background = chart->legend->brush().color().lightness();
        std::vector<int> ink;
        for (int i = 0; i < chart->legend->itemCount(); ++i) {
            const QRect box = chart->legend->item(i)->outerRect();
            const int text_left = box.left() + chart->legend->iconSize().width() + chart->legend->iconTextPadding();
            int inked = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = text_left; x <= box.right(); ++x)
                    inked += std::abs(shot.pixelColor(x, y).lightness() - background) > 40;
            ink.push_back(inked);
        }
        return ink;
    };
    const std::vector<int> shown = text_ink();
    for (int i = 0; i < chart->legend->itemCount(); ++i) {
        QCPAbstractLegendItem* item = chart->legend->item(i);
        item->setMargins(item->margins() + QMargins(0, 6, 0, 6));
    }
    EXPECT_EQ(shown, text_ink()) << "legend lines cut at their edges";
    for (int i = 0; i < chart->legend->itemCount(); ++i) {
        QCPAbstractLegendItem* item = chart->legend->item(i);
        item->setMargins(item->margins() - QMargins(0, 6, 0, 6));
    }
    chart->replot();
    int open_loop = 0;
    GetControlAttribute(panel, o2_sensor_controls::OPEN_LOOP, ATTR_VISIBLE, &open_loop);
    EXPECT_EQ(open_loop, 1);
    EXPECT_EQ(Ui_Qt_Grab_Panel(panel, std::string(ZAM_BINARY_DIR) + "/bin/o2_sensor_panel.png"), UI_OK);
}

TEST_F(Panel_View_Test, PerformanceCurvesPanel) {
    ASSERT_EQ(Load_ECM_DLL(ECM_1227170), 0);
    const int panel = LoadPanelEx(0, MAIN_UIR_FILE, 22, nullptr);
    ASSERT_GT(panel, 0) << Ui_Last_Error_Detail();
    Performance_Curves_Panel_Handle = panel;
    Performance_Curves_Draw(panel);
    DisplayPanel(panel);
    Performance_Curves_Plot_RPM(3000.0);

    QCustomPlot* chart = Chart(panel, performance_curves_controls::GRAPH);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->legend->itemCount(), 4) << "Power, Torque, Performance (Unscaled), Redline";
    EXPECT_EQ(Label(chart->yAxis), "Power: Horse Power (HP)");
    EXPECT_TRUE(chart->yAxis2->visible());
    EXPECT_EQ(Label(chart->yAxis2), "Torque: Foot Pounds (Ft Lbs)");
    // 0 to 260 grown by whole divisions until the sum's peak (about 293) shows.
    for (const QCPAxis* axis : {chart->yAxis, chart->yAxis2}) {
        EXPECT_EQ(axis->range().lower, 0.0);
        EXPECT_EQ(axis->range().upper, 300.0);
    }
    EXPECT_EQ(chart->xAxis->range().upper, 7000.0);
    EXPECT_EQ(Ui_Qt_Grab_Panel(panel, std::string(ZAM_BINARY_DIR) + "/bin/performance_curves_panel.png"), UI_OK);
}

} // namespace
