// Renders the gallery panel (a control of every kind) and saves it as gallery.png beside the
// test programs, for a person to look at.
#include "test_ui_qt_support.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

// A picture button face such as the deck's: a pause sign on a dark tile.
std::string Make_Pause_Image(const QString& dir) {
    // The image lives in the caller's temporary folder, so the file lasts only as long as that
    // QTemporaryDir.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(40, 44, 52));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 130, 150), 2));
    p.drawRoundedRect(QRectF(1, 1, 62, 46), 6, 6);
    p.fillRect(QRectF(22, 12, 7, 24), QColor(255, 190, 60));
    p.fillRect(QRectF(35, 12, 7, 24), QColor(255, 190, 60));
    // The painter is ended before saving, so all drawing is finished on the image when it is
    // written.
    p.end();
    QString path = dir + "/Deck_Pause_Active.bmp";
    image.save(path, "BMP");
    return path.toStdString();
}

// Data box lines as the monitor writes them: name, address, raw value, scaled value, units.
void Fill_Data_Box(int panel) {
    struct Word {
        const char* name;
        long address, raw;
        double value;
        const char* units;
    };
    // Each "\xB0" is closed before the following letters, such as "F" and "BTDC", because a hex
    // escape would otherwise absorb the letters that are hex digits (F, B, C, D) into the escape.
    const Word words[] = {
        {"Engine Speed", 0x00A, 94, 2350.0, "RPM"},     {"Coolant Temperature", 0x0A5, 165, 196.3, "\xB0" "F"},
        {"Manifold Air Temperature", 0x0A4, 140, 88.0, "\xB0" "F"}, {"Throttle Position", 0x01F, 38, 14.9, "%"},
        {"Manifold Absolute Pressure", 0x01C, 101, 42.6, "kPa"}, {"Oxygen Sensor", 0x01B, 120, 0.562, "V"},
        {"Spark Advance", 0x01D, 61, 21.4, "\xB0" "BTDC"}, {"Injector Pulse Width", 0x04A, 33, 2.58, "ms"},
        {"Battery Voltage", 0x01E, 141, 14.1, "V"},     {"Vehicle Speed", 0x030, 55, 55.0, "MPH"},
        {"Idle Air Control", 0x01A, 24, 24.0, "steps"}, {"Knock Counts", 0x03C, 3, 3.0, ""},
        {"Block Learn Multiplier", 0x048, 128, 128.0, ""}, {"Integrator", 0x049, 129, 129.0, ""},
    };
    for (const Word& w : words) {
        // snprintf truncates any line longer than 159 characters instead of overrunning the
        // buffer.
        char line[160];
        // Example: the first word becomes "Engine Speed" padded to 26 columns, then " 0x00A 094
        // 2350.00 RPM". The raw value is zero-padded to three digits, and the scaled value is
        // right-aligned in eight columns.
        std::snprintf(line, sizeof line, "%-26s 0x%03lX %03li %8.2f %s", w.name, w.address, w.raw, w.value, w.units);
        InsertTextBoxLine(panel, 50, -1, line);
    }
}

void Fill_Table(int panel) {
    const int colours[4][4] = {{0xC8F0C8, 0xC8F0C8, 0xF0F0C0, 0xF0D0C0},
                               {0xC8F0C8, 0xFFFFFF, 0xFFFFFF, 0xF0F0C0},
                               {0xF0F0C0, 0xFFFFFF, 0xF0D0C0, 0xF08080},
                               {0xF0D0C0, 0xF08080, 0xF08080, 0xD04040}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Cell values rise by 6 per row and 3 per column, from 120 at (0,0) to 147 at (3,3).
            SetTableCellValue(panel, 42, r, c, 120 + r * 6 + c * 3);
            SetTableCellAttribute(panel, 42, r, c, ATTR_TEXT_BGCOLOR, colours[r][c]);
        }
    // The corner cell's number is then replaced by two-line text, shown in bold white on its
    // background.
    SetTableCellValue(panel, 42, 3, 3, "136\nrich");
    SetTableCellAttribute(panel, 42, 3, 3, ATTR_TEXT_COLOR, 0xFFFFFF);
    SetTableCellAttribute(panel, 42, 3, 3, ATTR_TEXT_BOLD, 1);
    SetActiveTableCell(panel, 42, 1, 2);
}

void Plot_Traces(int panel) {
    const int colours[] = {0xFF4040, 0x40FF40, 0x4080FF};
    for (int k = 0; k < 3; ++k) {
        // Each of the three traces has 101 points with x from 0 to 100.
        double x[101], y[101];
        for (int i = 0; i <= 100; ++i) {
            x[i] = i;
            // The amplitudes are 70, 50 and 30 for k = 0, 1, 2, so every y stays within 58..198
            // around 128. The period and phase also change with k, so the traces do not overlap.
            y[i] = 128 + (70 - 20 * k) * std::sin(i / (8.0 + 4 * k) + k);
        }
        int plot = PlotXY(panel, 51, x, y, 101, PLOT_DOUBLE, PLOT_DOUBLE, PLOT_STYLE_THIN_LINE, POINT_SOLID_CIRCLE,
                          LINE_SOLID, colours[k]);
        const char* names[] = {"RPM / 25", "TPS", "O2"};
        // A legend is set only when PlotXY returns a plot handle above zero.
        if (plot > 0) SetPlotAttribute(panel, 51, plot, ATTR_PLOT_LEGEND_TEXT, names[k]);
    }
}

} // namespace

using Gallery_Test = Gallery_Fixture;

TEST_F(Gallery_Test, RendersEveryKindToGalleryPng) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(DisplayImageFile(panel, 3, Make_Pause_Image(dir.path()).c_str()), UI_OK);
    // The slide at control 21 is converted first, and only then given a percentage and a caption.
    ASSERT_EQ(ProgressBar_ConvertFromSlide(panel, 21), UI_OK);
    ASSERT_EQ(ProgressBar_SetPercentage(panel, 21, 60.0, "Reading log"), UI_OK);
    Fill_Data_Box(panel);
    Fill_Table(panel);
    Plot_Traces(panel);
    // Drawing is processed before the grab, so the picture shows every change made above.
    ProcessDrawEvents();

    std::string png = std::string(ZAM_BINARY_DIR) + "/bin/gallery.png";
    ASSERT_EQ(Ui_Qt_Grab_Panel(panel, png), UI_OK);
    QImage shot(QString::fromStdString(png));
    ASSERT_FALSE(shot.isNull());
    // The size is divided by the device pixel ratio, so the check is in logical pixels on
    // high-density screens too.
    EXPECT_EQ(shot.size() / shot.devicePixelRatio(), QSize(1110, 700));
    // The lit red LED shows red at its centre, the panel its own colour in a free corner.
    QColor led = shot.pixelColor(354 + 9, 60 + 9);
    EXPECT_GT(led.red(), 150);
    EXPECT_LT(led.green(), 120);
    EXPECT_EQ(shot.pixelColor(3, 697), QColor(0xD4, 0xD0, 0xC8));
}

TEST_F(Gallery_Test, GrabOfAnUnknownPanelFails) {
    // A handle 100 past the fixture's panel names no panel, so the grab fails with
    // UI_ERR_BAD_PANEL.
    EXPECT_EQ(Ui_Qt_Grab_Panel(panel + 100, "unused.png"), UI_ERR_BAD_PANEL);
}
