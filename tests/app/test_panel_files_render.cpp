// Renders every panel of the program's panel files with the Qt view (offscreen) and saves each as
// <build>/bin/panels/<file>_<resource id>.png, with a few panels filled as the program fills them,
// for a person to look at.
#include "tests/app/test_panel_files_table.h"

#include "platform/ui/ui.h"
#include "platform/ui_qt/ui_qt.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string Png_Path(const std::string& file, int resource_id) {
    std::filesystem::path dir = std::filesystem::path(ZAM_BINARY_DIR) / "bin" / "panels";
    std::filesystem::create_directories(dir);
    std::string stem = file.substr(0, file.size() - 4);
    return (dir / (stem + "_" + std::to_string(resource_id) + ".png")).string();
}

// Data box lines in the display's own format, the longest texts included.
void Fill_Data_Box(int panel) {
    struct Word {
        const char* name;
        int raw;
        const char* text;
    };
    const Word words[] = {
        {"Mode Word 2 (MW2)", 0x024, " REFPLS ALDLPOS"},
        {"PROM ID MSB (PROMIDA)", 0x012, "      ~"},
        {"PROM ID LSB (PROMIDB)", 0x034, " 0x1234  4660"},
        {"Idle Air Control Motor Position (ISSPMP)", 0x018, "      9.4 %                   (Closed <- 50.0 % -> Open)"},
        {"Coolant Temperature A/D Counts (COOLDEGA)", 0x037, "    195.2 \xB0" "F  ~=    254.1 Ohms"},
        {"Vehicle Speed MPH (FILTMPH)", 0x037, "     55 MPH"},
        {"Manifold Absolute Pressure Volts (ADMAP)", 0x066,
         "     11.892 inHg Abs  2.0 V  (Vacuum <- ~29.921 -> Boost) -18.029 inHg Rel"},
        {"Engine Speed RPM (NTRPMX)", 0x060, "   2400 RPM"},
        {"Throttle Position Percent (ADTHROT)", 0x03C, "      9.5 %      0.517 V       (Idle <- 50.0 % -> WOT)"},
        {"Closed Loop Integrator (INT)", 0x082, "     +2 [INT] Short Term (- Decreasing <- 0 -> + Increasing)"},
        {"O2 Sensor (ADO2A)", 0x073, "    -13 [O2]      0.451 V      (- Lean <- 0 -> + Rich) AFR 14.708:1 L 1.000"},
    };
    ResetTextBox(panel, 2, "");
    char line[256];
    for (int i = 0; i < 25; ++i) {
        const Word& w = words[i % (sizeof words / sizeof words[0])];
        std::snprintf(line, sizeof line, "%52s 0x%03X %03i%s", w.name, w.raw, w.raw, w.text);
        InsertTextBoxLine(panel, 2, -1, line);
    }
    InsertTextBoxLine(panel, 2, -1,
                      "                                             Elapsed Time:       123.456789 seconds H:M:S "
                      "00:02:03  Frame:         84");
}

void Fill_Main(int panel) {
    Fill_Data_Box(panel);
    SetControlValue(panel, 3, "/home/driver/logs/Saturday_Run.txt");
    SetControlValue(panel, 4, 1);
    SetControlAttribute(panel, 4, ATTR_ON_COLOR, 0x0080FF);
    SetControlAttribute(panel, 4, ATTR_LABEL_TEXT, "Monitoring");
    SetControlValue(panel, 6, 1);
    SetControlAttribute(panel, 6, ATTR_ON_COLOR, 0x00FF00);
    SetControlValue(panel, 5, 1);
    SetControlValue(panel, 7, 84);
    SetControlValue(panel, 133, "ECM 1227170");
    SetControlValue(panel, 29, 55.0);
    SetControlValue(panel, 42, 2.4);
    SetControlValue(panel, 41, 195.0);
    SetControlValue(panel, 116, 88.0);
    SetControlValue(panel, 113, -18.0);
    SetControlValue(panel, 79, 9.5);
    SetControlValue(panel, 39, 14.1);
    SetControlValue(panel, 38, 50.0);
    SetControlValue(panel, 114, -21.4);
    SetControlAttribute(panel, 43, ATTR_LAMP_COLOR_880, 0xFF7800);
    SetControlAttribute(panel, 76, ATTR_LAMP_COLOR_880, 0xFFFFFF);
    SetControlValue(panel, 100, "012345");
    SetControlValue(panel, 101, "6");
    SetControlValue(panel, 102, "123");
    SetControlValue(panel, 108, "45");
    SetControlValue(panel, 40, 8.7);
    SetControlValue(panel, 104, 24.3);
    SetControlValue(panel, 105, 27.9);
    SetControlAttribute(panel, 123, ATTR_VISIBLE, 1);
    SetControlAttribute(panel, 81, ATTR_VISIBLE, 1);
    ProgressBar_ConvertFromSlide(panel, 132);
    ProgressBar_SetPercentage(panel, 132, 40.0, "");
}

void Fill_Blocks(int panel) {
    char cell[64];
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 12; ++c) {
            if ((r + c) % 3 == 0) {
                SetTableCellValue(panel, 3, r, c, "AFR = ??.?\nBLM = ????\nINT = ????\n O2 = ????");
                continue;
            }
            std::snprintf(cell, sizeof cell, "AFR = %4.1f\nBLM = %4i\nINT = %4i\n O2 = %4i", 14.7 - r * 0.3 + c * 0.1,
                          c - 5, r - 2, -127 + 20 * c);
            SetTableCellValue(panel, 3, r, c, cell);
            SetTableCellAttribute(panel, 3, r, c, ATTR_TEXT_BGCOLOR, 0x00FF00 + 0x100000 * (c % 8));
        }
}

TEST(Panel_Files_Render, EveryPanelRendersToAPng) {
    Ui_Reset_For_Tests();
    Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
    static int argc = 1;
    static char name[] = "test_panel_files_render";
    static char* argv[] = {name, nullptr};
    Ui_Qt_Start(argc, argv);
    for (const panel_files::Panel_Expectation& e : panel_files::kPanelSet) {
        SCOPED_TRACE(std::string(e.file) + " panel " + std::to_string(e.resource_id));
        int panel = LoadPanel(0, e.file, e.resource_id);
        ASSERT_GT(panel, 0) << Ui_Last_Error_Detail();
        std::string file = e.file;
        if (file == panel_files::kMain && e.resource_id == 11) Fill_Main(panel);
        if (file == panel_files::kMain && e.resource_id == 2) Fill_Blocks(panel);
        if (file == panel_files::kMain && e.resource_id == 17)
            for (int r = 0; r < 28; ++r) SetTableCellValue(panel, 33, r, 0, r % 7);
        if (file == panel_files::kMain && (e.resource_id == 25 || e.resource_id == 19))
            for (int id : {50, 52, 55, 61, 67, 70})
                SetControlValue(panel, id, 1);
        if (file == panel_files::kMain && e.resource_id == 9)
            for (int id : {7, 9, 112, 212, 312, 123, 143}) SetControlValue(panel, id, 1);
        DisplayPanel(panel);
        ProcessDrawEvents();
        std::string png = Png_Path(e.file, e.resource_id);
        ASSERT_EQ(Ui_Qt_Grab_Panel(panel, png), UI_OK) << png;
        QImage shot(QString::fromStdString(png));
        EXPECT_FALSE(shot.isNull()) << png;
        HidePanel(panel);
    }
    Ui_Qt_Stop();
    Ui_Reset_For_Tests();
}

} // namespace
