// Renders every panel of the program's panel files with the Qt view (offscreen) and saves each as
// <build>/bin/panels/<file>_<resource id>.png, with a few panels filled as the program fills them,
// for a person to look at.
#include "tests/app/test_panel_files_table.h"

#include "app/panel_set.h"
#include "platform/ui/ui.h"
#include "platform/ui_qt/ui_qt.h"
#include "tests/platform/test_ui_qt_support.h"
#include "tools/o2_sensor_table.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Png_Path(const std::string& file, int resource_id) {
    std::filesystem::path dir = std::filesystem::path(ZAM_BINARY_DIR) / "bin" / "panels";
    std::filesystem::create_directories(dir);
    std::string stem = file.substr(0, file.size() - 4);
    return (dir / (stem + "_" + std::to_string(resource_id) + ".png")).string();
}

bool Start_View() { return Start_Qt_View("test_panel_files_render"); }

// A data box line in the display's own format: "%52s 0x%03lX %03li" and the value's text.
std::string Data_Line(const char* name, int raw, const char* text) {
    char line[256];
    std::snprintf(line, sizeof line, "%52s 0x%03X %03i%s", name, raw, raw, text);
    return line;
}

// The longest lines the display writes: the manifold pressure's, and the O2 sensor's with a
// four-digit count and a two-digit ratio (138 characters).
const char* const MAP_NAME = "Manifold Absolute Pressure Volts (ADMAP)";
const char* const MAP_TEXT = "     11.768 inHg Abs  1.6 V  (Vacuum <- ~29.921 -> Boost) -18.153 inHg Rel";
const char* const O2_NAME = "O2 Sensor (ADO2A)";
const char* const O2_TEXT = "    -127 [O2]      1.106 V      (- Lean <- 0 -> + Rich) AFR 18.990:1 L 1.292";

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
        {MAP_NAME, 0x050, MAP_TEXT},
        {"Engine Speed RPM (NTRPMX)", 0x060, "   2400 RPM"},
        {"Throttle Position Percent (ADTHROT)", 0x03C, "      9.5 %      0.517 V       (Idle <- 50.0 % -> WOT)"},
        {"Closed Loop Integrator (INT)", 0x082, "     +2 [INT] Short Term (- Decreasing <- 0 -> + Increasing)"},
        {O2_NAME, 0x000, O2_TEXT},
    };
    ResetTextBox(panel, 2, "");
    for (int i = 0; i < 25; ++i) {
        const Word& w = words[i % (sizeof words / sizeof words[0])];
        InsertTextBoxLine(panel, 2, -1, Data_Line(w.name, w.raw, w.text).c_str());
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
    for (double x : {12.0, 37.5, 81.0}) {
        unsigned char y = 1;
        PlotXY(panel, 60, &x, &y, 1, PLOT_DOUBLE, PLOT_UNSIGNED_CHAR, PLOT_STYLE_SCATTER, POINT_SMALL_SOLID_SQUARE,
               LINE_SOLID, 0xFFFFFF);
    }
}

std::string Resource_Text(const char* name) {
    std::ifstream in(std::string(ZAM_SOURCE_DIR) + "/resources/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string out;
    for (char ch : text.str())
        if (ch != '\r') out += ch;
    return out;
}

// The texts the program shows in its message, note, help and error panels, and a card.
void Fill_Texts(const std::string& file, int resource_id, int panel) {
    if (file != panel_files::kMain) return;
    switch (resource_id) {
    case 4:
        InsertTextBoxLine(panel, 2, -1,
                          "The Screen Resolution of 1024 x 600 is not valid for this PC's Graphics Controller. Update "
                          "the Zanth GT ALDL Monitor Setup with a valid Screen Resolution supported by the Graphics "
                          "Controller used by this PC. The Screen Resolution will not be changed.");
        break;
    case 6: SetControlValue(panel, 4, "Comment for the mark at frame 1234"); break;
    case 8:
        SetControlValue(panel, 2,
                        "ERROR: On COM 11 (USB):\nNo ALDL Adapter was found.\n\n Expected: ALDL Adapter V1.6.3\n"
                        "Response: <N/A>\n\nIf you are using the Zanth GT ALDL Monitor for Playback only, you may skip "
                        "the following\nsteps as an ALDL Adapter is not required for Playback of existing log files.\n\n"
                        "1. Go to the Setup panel (window).\n2. Disconnect the ALDL Adapter from the USB port.\n");
        break;
    case 15: ResetTextBox(panel, 2, Resource_Text("Zanth_ALDL_Monitor_Help.txt").c_str()); break;
    case 16:
        ResetTextBox(panel, 2,
                     "ALDL Modes\nThe engine may be started in any mode, but the adapter can set a mode only with the "
                     "5 V that the ECM puts on its mode circuit. Switch the ignition on, choose the mode, and then "
                     "start the engine.\n\nALDL mode (DMALDL)\nThe car may be driven. Diagnostic select pin: 10 kOhm "
                     "to ground. The ECM streams 25 nine-bit words of its working parameters.");
        break;
    case 21:
        SetControlValue(panel, 23,
                        "The O2 Sensor outputs 0V until it is heated above 600\xB0" "F. The ECM simulates Stoichiometeric "
                        "O2 values\nbefore reaching this temperature when in Open Loop.");
        break;
    case 23:
        SetControlValue(panel, 2, "Zanth_ALDL_Monitor_Reference_Card_1.bmp");
        DisplayImageFile(panel, 3,
                         (std::string(ZAM_SOURCE_DIR) + "/resources/Zanth_ALDL_Monitor_Reference_Card_1.bmp").c_str());
        break;
    default: break;
    }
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
    ASSERT_TRUE(Start_View()) << "the Qt view did not start: " << Ui_Last_Error_Detail();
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
        Fill_Texts(file, e.resource_id, panel);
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

// The data box shows its lines whole: 26 of the longest line the display writes fit the box in
// its own font, with no scroll bar either way.
TEST(Panel_Files_Render, DataBoxShowsItsLongestLinesWholeWithoutScrolling) {
    Ui_Reset_For_Tests();
    Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
    ASSERT_TRUE(Start_View()) << "the Qt view did not start: " << Ui_Last_Error_Detail();
    const int panel = LoadPanel(0, panel_files::kMain, 11);
    ASSERT_GT(panel, 0) << Ui_Last_Error_Detail();
    const std::string longest = Data_Line(O2_NAME, 0x000, O2_TEXT);
    ASSERT_EQ(longest.size(), 138u);
    for (int i = 0; i < 26; ++i) InsertTextBoxLine(panel, 2, -1, (i % 2 ? Data_Line(MAP_NAME, 0x050, MAP_TEXT) : longest).c_str());
    DisplayPanel(panel);
    ProcessDrawEvents();
    QCoreApplication::sendPostedEvents(); // the scroll area's pending layout, as on the screen
    auto* box = qobject_cast<QPlainTextEdit*>(Ui_Qt_Control_Widget(panel, 2));
    ASSERT_NE(box, nullptr);
    const QFont font = box->font();
    EXPECT_TRUE(QFontInfo(font).fixedPitch());
    EXPECT_GE(font.pixelSize(), 10) << "smaller is hard to read at a glance";
    const QFontMetrics metrics(font);
    const int margins = 2 * static_cast<int>(std::ceil(box->document()->documentMargin()));
    EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(longest)) + margins, box->viewport()->width());
    EXPECT_LE(26 * metrics.lineSpacing() + margins, box->viewport()->height());
    EXPECT_EQ(box->horizontalScrollBar()->maximum(), 0) << "the line's tail is hidden";
    EXPECT_EQ(box->verticalScrollBar()->maximum(), 0) << "a line is hidden";
    Ui_Qt_Stop();
    Ui_Reset_For_Tests();
}

// While recording, the Mark panel floats where the program places it (top 10, left 28 of the
// screen), over the data box's top left corner: it may hide the box's label and the blanks
// before the right-aligned word names, never a character of a line.
TEST(Panel_Files_Render, TheMarkPanelHidesNoTextOfTheDataBox) {
    Ui_Reset_For_Tests();
    Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
    ASSERT_TRUE(Start_View()) << "the Qt view did not start: " << Ui_Last_Error_Detail();
    const int main_panel = LoadPanel(0, panel_files::kMain, 11);
    const int mark = LoadPanel(0, panel_files::kMain, 20);
    ASSERT_GT(main_panel, 0) << Ui_Last_Error_Detail();
    ASSERT_GT(mark, 0) << Ui_Last_Error_Detail();
    ASSERT_EQ(SetPanelPosition(mark, 10, 28), 0);
    // The first lines of the Test and the Rally streams (the longest names at each position).
    const char* const names[] = {"Mode Word 2 (MW2)", "PROM ID MSB (PROMIDA)", "Fuel Delivery Counter (FUEL)",
                                 "Idle Air Control Motor Position (ISSPMP)"};
    for (const char* name : names) InsertTextBoxLine(main_panel, 2, -1, Data_Line(name, 0x024, "  Flags").c_str());
    DisplayPanel(main_panel);
    DisplayPanel(mark);
    ProcessDrawEvents();
    QCoreApplication::sendPostedEvents();
    auto* box = qobject_cast<QPlainTextEdit*>(Ui_Qt_Control_Widget(main_panel, 2));
    QWidget* mark_window = Ui_Qt_Panel_Window(mark);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(mark_window, nullptr);
    const QRect covered = mark_window->frameGeometry();
    int lines_below_the_mark_panel = 0;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        QTextBlock block = box->document()->findBlockByNumber(i);
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + 52 - static_cast<int>(std::strlen(names[i])));
        const QRect first_letter = box->cursorRect(cursor).translated(box->viewport()->mapToGlobal(QPoint(0, 0)));
        if (first_letter.top() < covered.bottom()) {
            EXPECT_GT(first_letter.left(), covered.right()) << "the name's first letter is under the Mark panel";
        } else {
            ++lines_below_the_mark_panel;
        }
    }
    EXPECT_GE(lines_below_the_mark_panel, 1) << "the check reached past the panel";
    Ui_Qt_Stop();
    Ui_Reset_For_Tests();
}

// Every text a panel file gives a message (a note, a hint, a notice) shows whole in the view's
// font: laid out as its box lays it out (wrapped at words when the box is two lines tall), it fits
// the box's height, so no line of it is cut off.
TEST(Panel_Files_Render, EveryMessageTextOfThePanelFilesShowsWhole) {
    Ui_Reset_For_Tests();
    Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
    ASSERT_TRUE(Start_View()) << "the Qt view did not start: " << Ui_Last_Error_Detail();
    for (const panel_files::Panel_Expectation& e : panel_files::kPanelSet) {
        int panel = LoadPanel(0, e.file, e.resource_id);
        ASSERT_GT(panel, 0) << Ui_Last_Error_Detail();
        DisplayPanel(panel);
        ProcessDrawEvents();
        QWidget* window = Ui_Qt_Panel_Window(panel);
        ASSERT_NE(window, nullptr);
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->text().isEmpty()) continue;
            const QRect box = label->contentsRect();
            const QRect text = label->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), 0, label->text());
            const int height = label->wordWrap() ? label->heightForWidth(label->width()) : text.height();
            EXPECT_TRUE(height <= box.height() && (label->wordWrap() || text.width() <= box.width()))
                << e.file << " " << e.resource_id << ": \"" << label->text().toStdString() << "\" needs "
                << (label->wordWrap() ? box.width() : text.width()) << " x " << height << " in " << box.width()
                << " x " << box.height();
        }
        HidePanel(panel);
    }
    Ui_Qt_Stop();
    Ui_Reset_For_Tests();
}

// A report line longer than the Validate report box (a log in a deep folder, say) can be scrolled
// to its end wherever it is in the report, not only while it is on the screen: the box's
// horizontal scroll bar reaches the line's last character while the report shows its end.
TEST(Panel_Files_Render, TheValidateReportScrollsSidewaysToTheEndOfALongLine) {
    Ui_Reset_For_Tests();
    Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
    ASSERT_TRUE(Start_View()) << "the Qt view did not start: " << Ui_Last_Error_Detail();
    const int panel = LoadPanel(0, "Validate_Uir.uir", 1);
    ASSERT_GT(panel, 0) << Ui_Last_Error_Detail();
    DisplayPanel(panel);
    ProcessDrawEvents();
    const std::string long_line = "ERROR: Failed to open the Log File /home/driver/Zanth_ALDL_Monitor/" +
                                  std::string(120, 'f') + "/run1.txt";
    // As Validate writes a long report: a line per frame, then its last line shown.
    AppendTextBoxText(panel, 8, (long_line + "\n").c_str());
    for (int frame = 1; frame <= 2000; ++frame)
        AppendTextBoxText(panel, 8, ("Frame: " + std::to_string(frame) + "  Data Words: 25\n").c_str());
    AppendTextBoxText(panel, 8, "Done\n");
    int lines = 0;
    GetTextBoxLineCount(panel, 8, &lines);
    SetControlAttribute(panel, 8, ATTR_FIRST_VISIBLE_LINE, lines - 1);
    ProcessDrawEvents();
    QCoreApplication::sendPostedEvents();
    auto* box = qobject_cast<QPlainTextEdit*>(Ui_Qt_Control_Widget(panel, 8));
    ASSERT_NE(box, nullptr);
    const QFontMetrics metrics(box->font());
    const int line_width = metrics.horizontalAdvance(QString::fromStdString(long_line));
    ASSERT_GT(line_width, box->viewport()->width()) << "the line fits: no test";
    EXPECT_GE(box->horizontalScrollBar()->maximum() + box->viewport()->width(), line_width)
        << "the line's end cannot be scrolled to";
    Ui_Qt_Stop();
    Ui_Reset_For_Tests();
}

// The O2 sensor panel's note, in either units, shows whole: each of its lines fits the box's
// width on one line of the view's font (no word of it wraps onto a line of its own), and all its
// lines fit the box's height (none is cut off).
TEST(Panel_Files_Render, TheO2SensorNoteShowsWholeInEitherUnits) {
    Ui_Reset_For_Tests();
    Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
    ASSERT_TRUE(Start_View()) << "the Qt view did not start: " << Ui_Last_Error_Detail();
    const int panel = LoadPanel(0, panel_files::kMain, 21);
    ASSERT_GT(panel, 0) << Ui_Last_Error_Detail();
    O2Sensor_Panel_Handle = panel;
    for (int units : {0, 1}) {
        SCOPED_TRACE(units == 0 ? "metric" : "imperial");
        O2Sensor_Init(units);
        DisplayPanel(panel);
        ProcessDrawEvents();
        auto* note = qobject_cast<QLabel*>(Ui_Qt_Control_Widget(panel, 23));
        ASSERT_NE(note, nullptr);
        const QStringList lines = note->text().split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 2) << "no note";
        const QFontMetrics metrics(note->font());
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), note->contentsRect().width()) << line.toStdString();
        EXPECT_LE(lines.size() * metrics.lineSpacing(), note->contentsRect().height());
    }
    O2Sensor_Panel_Handle = 0;
    Ui_Qt_Stop();
    Ui_Reset_For_Tests();
}

} // namespace
