// The Qt view on the offscreen platform: it mirrors the model, and what the user does reaches
// the program only as model events dispatched by ProcessSystemEvents.
#include "platform/system/system.h"
#include "platform/ui_qt/qt_painted.h"
#include "test_ui_qt_support.h"
#include "tests/platform/run_own_test.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <atomic>
#include <thread>

using Strings = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// Model to screen

struct Mirror_Case {
    const char* name;
    // Acts on the model only; the test then calls ProcessDrawEvents itself, so a case shows the
    // state after exactly one draw pass.
    std::function<void(int panel)> change;
    // Inspects the Qt widgets, and must be false on the freshly loaded gallery or the case fails
    // before changing anything; each case therefore picks a value the gallery does not start with.
    std::function<bool(int panel)> shown;
};

// Each case runs on its own Gallery_Fixture, which reloads the panel and restarts the view, so one
// case's change never reaches another case's check.
class Mirror_Test : public Gallery_Fixture, public ::testing::WithParamInterface<Mirror_Case> {};

// Same lookup as the fixture's Widget, for places with no fixture object: the case lambdas and a
// second panel. Gives null when the control has no widget or its widget is not a W.
template <class W> W* W_Of(int panel, int control) { return dynamic_cast<W*>(Ui_Qt_Control_Widget(panel, control)); }

TEST_P(Mirror_Test, ShowsTheChangeAfterProcessDrawEvents) {
    const Mirror_Case& c = GetParam();
    // Guards against a case that would pass without its change doing anything.
    ASSERT_FALSE(c.shown(panel)) << "the gallery already shows it";
    c.change(panel);
    ProcessDrawEvents();
    EXPECT_TRUE(c.shown(panel));
}

// Expected texts show the conversions. Control 11 shows 27.04 as "27.0", one digit after the
// point. Each & in a button label is doubled for Qt, which otherwise takes a single & as a
// shortcut marker, so "Stop && go" becomes "Stop &&&& go". Model strings are read as Windows-1252,
// so byte 0xB0 shows as U+00B0.
const Mirror_Case mirror_cases[] = {
    {"IntNumeric", [](int p) { SetControlValue(p, 10, 4321); },
     [](int p) { return W_Of<QLineEdit>(p, 10)->text() == "4321"; }},
    {"DoubleNumericWithPrecision", [](int p) { SetControlValue(p, 11, 27.04); },
     [](int p) { return W_Of<QLineEdit>(p, 11)->text() == "27.0"; }},
    {"ButtonLabel", [](int p) { SetControlAttribute(p, 2, ATTR_LABEL_TEXT, "Stop && go"); },
     [](int p) { return W_Of<QPushButton>(p, 2)->text() == "Stop &&&& go"; }},
    {"Dimmed", [](int p) { SetControlAttribute(p, 2, ATTR_DIMMED, 1); },
     [](int p) { return !W_Of<QWidget>(p, 2)->isEnabled(); }},
    {"Hidden", [](int p) { SetControlAttribute(p, 13, ATTR_VISIBLE, 0); },
     [](int p) { return !W_Of<QWidget>(p, 13)->isVisible(); }},
    {"Moved", [](int p) { SetControlAttribute(p, 35, ATTR_TOP, 140); },
     [](int p) { return W_Of<QWidget>(p, 35)->y() == 140; }},
    {"LedLitInItsOnColour",
     [](int p) {
         // The colour is set before the value. Once lit, the LED must draw in 0x123456, read as
         // red 0x12, green 0x34, blue 0x56.
         SetControlAttribute(p, 34, ATTR_ON_COLOR, 0x123456);
         SetControlValue(p, 34, 1);
     },
     [](int p) { auto* l = W_Of<Led_Widget>(p, 34); return l->Lit() && l->Shown_Color() == QColor(0x12, 0x34, 0x56); }},
    {"LedDarkInItsOffColour",
     [](int p) {
         // The value is set to 0 explicitly, so the check sees the LED dark and drawn in its off
         // colour, not in any colour it had lit.
         SetControlAttribute(p, 30, ATTR_OFF_COLOR, 0x181818);
         SetControlValue(p, 30, 0);
     },
     [](int p) { auto* l = W_Of<Led_Widget>(p, 30); return !l->Lit() && l->Shown_Color() == QColor(0x18, 0x18, 0x18); }},
    {"LampColour", [](int p) { SetControlAttribute(p, 36, ATTR_LAMP_COLOR_640, 0x00A0FF); },
     [](int p) { return W_Of<Lamp_Widget>(p, 36)->Color() == QColor(0x00, 0xA0, 0xFF); }},
    {"TextBoxLines",
     [](int p) {
         InsertTextBoxLine(p, 50, -1, "first");
         InsertTextBoxLine(p, 50, -1, "second");
         ReplaceTextBoxLine(p, 50, 0, "changed");
     },
     [](int p) { return W_Of<QPlainTextEdit>(p, 50)->toPlainText() == "changed\nsecond"; }},
    {"RingItemsAndSelection",
     [](int p) {
         // The check wants count 4 with the new item at index 3, so the gallery's ring holds three
         // items. The item's value and its index are both 3, so this case does not tell selection
         // by value from selection by index.
         InsertListItem(p, 16, -1, "Playback", 3);
         SetControlValue(p, 16, 3);
     },
     [](int p) {
         auto* r = W_Of<QComboBox>(p, 16);
         return r->count() == 4 && r->itemText(3) == "Playback" && r->currentIndex() == 3;
     }},
    {"ListBoxSelection", [](int p) { SetControlIndex(p, 19, 2); },
     [](int p) { return W_Of<QListWidget>(p, 19)->currentRow() == 2; }},
    {"CheckboxValue", [](int p) { SetControlValue(p, 8, 1); },
     [](int p) { return W_Of<QCheckBox>(p, 8)->isChecked(); }},
    {"SwitchValue", [](int p) { SetControlValue(p, 6, 1); },
     [](int p) { return W_Of<QAbstractButton>(p, 6)->isChecked(); }},
    {"DegreeSignFromWindows1252", [](int p) { SetControlValue(p, 13, "100\xB0" "F"); },
     [](int p) { return W_Of<QLineEdit>(p, 13)->text() == QString::fromUtf8("100\u00B0F"); }},
    {"TextMessage", [](int p) { SetControlValue(p, 15, "Link lost"); },
     [](int p) { return W_Of<QLabel>(p, 15)->text() == "Link lost"; }},
    {"TextMessageNamingAFileInUtf8",
     [](int p) {
         // With this attribute set, the bytes that form UTF-8 (0xC3 0xBC, ü) are read as UTF-8.
         // The lone 0xB0, which is not valid UTF-8, still shows as a degree sign.
         SetControlAttribute(p, 15, ATTR_FILE_NAME_TEXT, 1);
         SetControlValue(p, 15, "Saved to Fahrt \xC3\xBC.txt at 100\xB0");
     },
     [](int p) { return W_Of<QLabel>(p, 15)->text() == QString::fromUtf8("Saved to Fahrt \xC3\xBC.txt at 100\xC2\xB0"); }},
    {"GaugeValue", [](int p) { SetControlValue(p, 40, 4800.0); },
     [](int p) { return W_Of<Gauge_Widget>(p, 40)->Value() == 4800.0; }},
    {"ProgressBar",
     [](int p) {
         // The slide becomes a QProgressBar child of the control's widget. The bar counts in
         // tenths of a percent, so 60.0 gives value 600. Its text is the label, two spaces, then
         // the percentage.
         ProgressBar_ConvertFromSlide(p, 21);
         ProgressBar_SetPercentage(p, 21, 60.0, "Reading log");
     },
     [](int p) {
         auto* bar = W_Of<QWidget>(p, 21)->findChild<QProgressBar*>();
         return bar->isVisible() && bar->value() == 600 && bar->text() == "Reading log  60%";
     }},
    {"TableCell",
     [](int p) {
         // Row 1, column 2; the newline stays in the cell's text as given, and 0xFF0000 is a red
         // background.
         SetTableCellValue(p, 42, 1, 2, "14.7\nlean");
         SetTableCellAttribute(p, 42, 1, 2, ATTR_TEXT_BGCOLOR, 0xFF0000);
     },
     [](int p) {
         QTableWidgetItem* item = W_Of<QTableWidget>(p, 42)->item(1, 2);
         return item->text() == "14.7\nlean" && item->background().color() == QColor(0xFF, 0, 0);
     }},
    {"PanelTitle", [](int p) { SetPanelAttribute(p, ATTR_TITLE, "Gallery \xB0"); },
     [](int p) { return Ui_Qt_Panel_Window(p)->windowTitle() == QString::fromUtf8("Gallery \u00B0"); }},
    {"PanelHidden", [](int p) { HidePanel(p); }, [](int p) { return !Ui_Qt_Panel_Window(p)->isVisible(); }},
};

// The case's name becomes the test's name, so names must stay unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Model, Mirror_Test, ::testing::ValuesIn(mirror_cases),
                         [](const auto& info) { return std::string(info.param.name); });

using View_Test = Gallery_Fixture;

// The numbers are the gallery's panel and control boxes as the view lays them out: window 1110×700
// at (30, 30), and table 42 at (354, 448), 302×150.
TEST_F(View_Test, WindowHasThePanelsSizePositionAndControlsTheirBoxes) {
    QWidget* w = Ui_Qt_Panel_Window(panel);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->size(), QSize(1110, 700));
    EXPECT_EQ(w->geometry().topLeft(), QPoint(30, 30));
    EXPECT_EQ(Widget<QWidget>(42)->geometry(), QRect(354, 448, 302, 150));
    // Control 24 is a timer: it lives only in the model, so the widget lookup gives null.
    EXPECT_EQ(Ui_Qt_Control_Widget(panel, 24), nullptr) << "timers have no widget";
}

TEST_F(View_Test, PanelsLoadedBeforeTheViewStartedGetWindows) {
    // With the view stopped, the load and the value change reach the model alone. Starting the
    // view again must build windows for every panel already there and show their current values.
    // TearDown's own Ui_Qt_Stop then stops this second start.
    Ui_Qt_Stop();
    int second = LoadPanel(0, Gallery_Path().c_str(), 1);
    ASSERT_GT(second, 0);
    SetControlValue(second, 10, 77);
    ASSERT_TRUE(Start_Qt_View()) << "the Qt view did not start: " << Ui_Last_Error_Detail();
    ASSERT_NE(Ui_Qt_Panel_Window(second), nullptr);
    EXPECT_EQ(W_Of<QLineEdit>(second, 10)->text(), "77");
    EXPECT_NE(Ui_Qt_Panel_Window(panel), nullptr);
}

TEST_F(View_Test, TextBoxScrollsToTheFirstVisibleLine) {
    for (int i = 0; i < 60; ++i) InsertTextBoxLine(panel, 50, -1, ("line " + std::to_string(i)).c_str());
    SetControlAttribute(panel, 50, ATTR_FIRST_VISIBLE_LINE, 20);
    ProcessDrawEvents();
    auto* box = Widget<QPlainTextEdit>(50);
    EXPECT_EQ(box->verticalScrollBar()->value(), 20);
    // Rewriting a line in place keeps the scroll position.
    ReplaceTextBoxLine(panel, 50, 25, "rewritten");
    ProcessDrawEvents();
    EXPECT_EQ(box->verticalScrollBar()->value(), 20);
    EXPECT_EQ(box->document()->findBlockByNumber(25).text(), "rewritten");
    SetControlAttribute(panel, 50, ATTR_FIRST_VISIBLE_LINE, 0);
    ProcessDrawEvents();
    EXPECT_EQ(box->verticalScrollBar()->value(), 0);
}

// Prose wraps at word boundaries; fixed-pitch text keeps one screen line per model line.
TEST_F(View_Test, ProseWrapsAtWordsAndFixedPitchTextKeepsItsColumns) {
    std::string prose;
    for (int i = 0; i < 40; ++i) prose += "word" + std::to_string(i) + " ";
    for (int i = 0; i < 30; ++i) InsertTextBoxLine(panel, 50, -1, (std::to_string(i) + ": " + prose).c_str());
    ProcessDrawEvents();
    auto* box = Widget<QPlainTextEdit>(50);
    EXPECT_GT(box->horizontalScrollBar()->maximum(), 0) << "a long fixed-pitch line scrolls sideways";
    EXPECT_EQ(box->document()->findBlockByNumber(3).layout()->lineCount(), 1);

    // Turning monospace off makes the box wrap prose at word boundaries.
    SetControlAttribute(panel, 50, ATTR_FONT_MONOSPACE, 0);
    ProcessDrawEvents();
    EXPECT_EQ(box->horizontalScrollBar()->maximum(), 0) << "nothing of the prose is hidden sideways";
    const QTextBlock block = box->document()->findBlockByNumber(3);
    ASSERT_GT(block.layout()->lineCount(), 1);
    // Every screen line but the last must end in a space; a line that ends mid-word means the wrap
    // broke inside a word.
    for (int k = 0; k + 1 < block.layout()->lineCount(); ++k) {
        const QTextLine line = block.layout()->lineAt(k);
        const QString text = block.text().mid(line.textStart(), line.textLength());
        EXPECT_TRUE(text.endsWith(QLatin1Char(' '))) << "broken inside a word: " << text.toStdString();
    }
    // The first visible line is the model's line, however many screen lines those above it take.
    SetControlAttribute(panel, 50, ATTR_FIRST_VISIBLE_LINE, 12);
    ProcessDrawEvents();
    EXPECT_EQ(box->cursorForPosition(QPoint(8, 8)).blockNumber(), 12);
}

TEST_F(View_Test, AControlsFontSizeSizesItsTextAndItsLabel) {
    QLabel* caption = nullptr;
    // Control 13's caption is found by its text among the window's labels; the last match wins, so
    // "Comment" is assumed to be unique.
    for (QLabel* l : Ui_Qt_Panel_Window(panel)->findChildren<QLabel*>())
        if (l->text() == "Comment") caption = l;
    ASSERT_NE(caption, nullptr);
    auto* edit = Widget<QLineEdit>(13);
    EXPECT_EQ(edit->font().pixelSize(), 12) << "the panel's size";
    const int caption_height = caption->height();
    // The pixel size reaches both the field and its caption, and the caption's height grows to fit
    // the larger font.
    SetControlAttribute(panel, 13, ATTR_FONT_PIXELS, 18);
    ProcessDrawEvents();
    EXPECT_EQ(edit->font().pixelSize(), 18);
    EXPECT_EQ(caption->font().pixelSize(), 18);
    EXPECT_GT(caption->height(), caption_height) << "the label's band grows with its font";
    SetControlAttribute(panel, 13, ATTR_FONT_PIXELS, 0);
    ProcessDrawEvents();
    EXPECT_EQ(edit->font().pixelSize(), 12) << "0 gives the panel's size back";

    // A fixed-pitch text box keeps its fixed-pitch font; table cells take the new size too.
    SetControlAttribute(panel, 50, ATTR_FONT_PIXELS, 10);
    // Table cells take the control's size too, checked here on cell (1, 1).
    SetControlAttribute(panel, 42, ATTR_FONT_PIXELS, 9);
    ProcessDrawEvents();
    auto* box = Widget<QPlainTextEdit>(50);
    EXPECT_EQ(box->font().pixelSize(), 10);
    EXPECT_TRUE(QFontInfo(box->font()).fixedPitch());
    // Switching size must keep the box's own fixed-pitch family rather than fall back to the
    // panel's font.
    EXPECT_EQ(QFontInfo(box->font()).family(), "DejaVu Sans Mono") << "the program's own fixed-pitch font";
    EXPECT_EQ(Widget<QTableWidget>(42)->item(1, 1)->font().pixelSize(), 9);
}

TEST_F(View_Test, GaugeNeedleStaysOnItsScaleWhileTheReadOutShowsTheValue) {
    struct Case {
        double value, needle;
        const char* readout;
    };
    // Needle_Value is kept within the scale, while Readout_Text shows the value itself: -500 puts
    // the needle at 0 and reads "-500"; 9000 puts it at 6000 and reads "9000"; 2350 is inside and
    // shows as given.
    auto* gauge = Widget<Gauge_Widget>(40); // 0..6000
    for (const Case& c : {Case{-500.0, 0.0, "-500"}, Case{9000.0, 6000.0, "9000"}, Case{2350.0, 2350.0, "2350"}}) {
        SCOPED_TRACE(c.value);
        SetControlValue(panel, 40, c.value);
        ProcessDrawEvents();
        EXPECT_EQ(gauge->Needle_Value(), c.needle);
        EXPECT_EQ(gauge->Readout_Text(), c.readout);
    }
    // A range upside down for a moment (the minimum set before the maximum) draws without harm.
    SetControlAttribute(panel, 40, ATTR_MIN_VALUE, 8000.0);
    ProcessDrawEvents();
    EXPECT_EQ(gauge->Needle_Value(), 8000.0);
    EXPECT_FALSE(gauge->grab().isNull());
}

// ---------------------------------------------------------------------------------------------
// Screen to model

TEST_F(View_Test, ButtonClickReachesTheCallbackOnlyInsideProcessSystemEvents) {
    // The click only queues events; they reach callbacks in ProcessSystemEvents as 3 (click), 34
    // (its release), then 1 (commit).
    QTest::mouseClick(Widget<QPushButton>(2), Qt::LeftButton);
    EXPECT_TRUE(Calls().empty());
    ProcessDrawEvents();
    EXPECT_TRUE(Calls().empty()) << "drawing never dispatches";
    ProcessSystemEvents();
    EXPECT_EQ(Calls(), (Strings{"2:3", "2:34", "2:1"}));
}

TEST_F(View_Test, CheckboxClickFlipsTheModelsValueOnceAndRightClickDoesNot) {
    auto* box = Widget<QCheckBox>(8);
    // (8, mid-height) hits the check box's indicator at its left edge.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    // The model's value flips as soon as the click lands, before any callback is dispatched.
    EXPECT_EQ(Value(8), 1);
    ProcessSystemEvents();
    // After click and release come 2, where a value changed, then the commit 1.
    EXPECT_EQ(Calls(), (Strings{"8:3", "8:34", "8:2", "8:1"}));
    ProcessDrawEvents();
    EXPECT_TRUE(box->isChecked());

    Calls().clear();
    // A right click gives 5 and its release 35 only, with no value change or commit, so the value
    // stays 1.
    QTest::mouseClick(box, Qt::RightButton, {}, QPoint(8, box->height() / 2));
    ProcessSystemEvents();
    ProcessDrawEvents();
    EXPECT_EQ(Value(8), 1);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(Calls(), (Strings{"8:5", "8:35"}));
}

TEST_F(View_Test, ToggleButtonAndSwitchTakeTheirValueFromTheModel) {
    auto* toggle = Widget<QPushButton>(4);
    auto* sw = Widget<QAbstractButton>(6);
    ASSERT_TRUE(toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QTest::mouseClick(sw, Qt::LeftButton);
    // The widget's checked state changes only when ProcessDrawEvents copies the model's value,
    // which the click already set to 0 for the toggle and 1 for the switch.
    EXPECT_TRUE(toggle->isChecked()) << "the widget waits for the model";
    ProcessDrawEvents();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(sw->isChecked());
    EXPECT_EQ(Value(4), 0);
    EXPECT_EQ(Value(6), 1);
}

TEST_F(View_Test, ReleaseAfterMovingOffGoesToThePressedControl) {
    QTest::mousePress(Widget<QPushButton>(2), Qt::LeftButton);
    // The release lands on control 4 but is reported for control 2, where the press was. No commit
    // follows, since the release was not on the pressed button.
    QTest::mouseRelease(Widget<QPushButton>(4), Qt::LeftButton);
    ProcessSystemEvents();
    EXPECT_EQ(Calls(), (Strings{"2:3", "2:34"}));
}

TEST_F(View_Test, IndicatorsAndTheBackgroundGetMouseEvents) {
    // Control 30 is an LED; indicators still report a click and its release.
    QTest::mouseClick(Widget<QWidget>(30), Qt::LeftButton);            // LED
    QWidget* text = Widget<QPlainTextEdit>(50)->viewport(); // text box: a click, then a double click
    QTest::mouseClick(text, Qt::LeftButton);
    QTest::mouseDClick(text, Qt::LeftButton);
    // The double click gives 4 and then a release 34. The first click's 3 and 34 come before it.
    QTest::mouseRelease(text, Qt::LeftButton);
    // (4, 696) is near the bottom-left of the 700-high window, where no control lies, so panel
    // events (control 0) result.
    QTest::mouseClick(Ui_Qt_Panel_Window(panel), Qt::LeftButton, {}, QPoint(4, 696));
    // The right click on a frame also goes to the panel, as 5 and 35.
    QTest::mouseClick(Ui_Qt_Panel_Window(panel), Qt::RightButton, {}, QPoint(20, 20)); // on a frame
    ProcessSystemEvents();
    EXPECT_EQ(Calls(), (Strings{"30:3", "30:34", "50:3", "50:34", "50:4", "50:34", "0:3", "0:34", "0:5", "0:35"}));
}

TEST_F(View_Test, DimmedAndHiddenControlsGetNoUserEvents) {
    SetControlAttribute(panel, 4, ATTR_DIMMED, 1);
    SetControlAttribute(panel, 8, ATTR_VISIBLE, 0);
    ProcessDrawEvents();
    QTest::mouseClick(Widget<QPushButton>(4), Qt::LeftButton);
    QTest::mouseClick(Widget<QCheckBox>(8), Qt::LeftButton);
    // Control 9 comes dimmed from the panel file, unlike 4 and 8, which are dimmed or hidden here.
    QTest::mouseClick(Widget<QCheckBox>(9), Qt::LeftButton); // dimmed in the panel file
    ProcessSystemEvents();
    EXPECT_TRUE(Calls().empty());
    // The gallery's values stay as loaded: toggle 4 at 1 and checkbox 8 at 0.
    EXPECT_EQ(Value(4), 1);
    EXPECT_EQ(Value(8), 0);
}

// A program may change a ring's items on the press that opens its list (the ALDL mode ring
// drops its temporary item then): the open list is laid out for the items it now holds, the
// same as a list opened on them, with no empty row left where the dropped item was.
TEST_F(View_Test, AnOpenRingListFollowsItsItemsChangedByThePressThatOpenedIt) {
    // A fourth item, so the callback below can drop it, taking the count from 4 to 3.
    ASSERT_EQ(InsertListItem(panel, 16, -1, "Ignition Off", 99), UI_OK);
    ProcessDrawEvents();
    On_Control_Event() = [](int p, int control, int event) {
        if (control == 16 && event == EVENT_LEFT_CLICK) DeleteListItems(p, 16, 3, -1);
    };
    auto* ring = Widget<QComboBox>(16);
    ASSERT_EQ(ring->count(), 4);
    // The press opens the list at once, before any callback has run; the deletion only happens in
    // ProcessSystemEvents.
    QTest::mousePress(ring, Qt::LeftButton);
    ASSERT_TRUE(ring->view()->isVisible());
    ProcessSystemEvents();
    ProcessDrawEvents();
    ASSERT_EQ(ring->count(), 3);
    EXPECT_TRUE(ring->view()->isVisible()) << "the list stays open";
    // The open list's height is compared with a list closed and reopened on the same three items.
    const int height = ring->view()->window()->height();
    ring->hidePopup();
    ring->showPopup();
    EXPECT_EQ(height, ring->view()->window()->height()) << "the height of a list opened on three items";
    // Closed again so no popup is left open when TearDown stops the view.
    ring->hidePopup();
}

TEST_F(View_Test, RingReportsThePressBeforeItsListOpensAndTheChoiceAfter) {
    auto* ring = Widget<QComboBox>(16);
    QTest::mousePress(ring, Qt::LeftButton);
    ASSERT_TRUE(ring->view()->isVisible()) << "the list is open";
    // The press queues its click and release at once, so both are dispatched ahead of the choice's
    // 2 and commit 1 below.
    EXPECT_EQ(Ui_Pending_Event_Count(), 2); // the click and its release, queued before the choice
    ring->view()->setCurrentIndex(ring->model()->index(2, 0));
    QTest::keyClick(ring->view(), Qt::Key_Return);
    ProcessSystemEvents();
    EXPECT_EQ(Calls(), (Strings{"16:3", "16:34", "16:2", "16:1"}));
    // -1 start means a failed read cannot pass as index 2.
    int index = -1;
    GetControlIndex(panel, 16, &index);
    EXPECT_EQ(index, 2);
}

TEST_F(View_Test, ListBoxChoiceSetsTheIndex) {
    auto* list = Widget<QListWidget>(19);
    // Click at the centre of item 0.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    ProcessSystemEvents();
    int index = -1;
    GetControlIndex(panel, 19, &index);
    EXPECT_EQ(index, 0);
    // Unlike a button, the value change 2 and commit 1 come before the release 34 here.
    EXPECT_EQ(Calls(), (Strings{"19:3", "19:2", "19:1", "19:34"}));
}

TEST_F(View_Test, TableClickMakesTheCellActiveBeforeThePressIsHandled) {
    // -2 start so neither a failed read nor a "no cell" answer can pass.
    int row = -2, column = -2;
    On_Control_Event() = [&](int p, int control, int event) {
        if (control == 42 && event == EVENT_LEFT_CLICK) GetActiveTableCell(p, 42, &row, &column);
    };
    auto* table = Widget<QTableWidget>(42);
    QRect cell = table->visualRect(table->model()->index(2, 3));
    // The cell at row 2, column 3. The callback reads the active cell during EVENT_LEFT_CLICK and
    // must already get (2, 3).
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    ProcessSystemEvents();
    EXPECT_EQ(Calls(), (Strings{"42:3", "42:34"}));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 3);
}

TEST_F(View_Test, NumericEntryCommitsOnEnterWithinTheRangeAndBadTextGoesBack) {
    auto* edit = Widget<QLineEdit>(11);
    edit->setFocus();
    edit->selectAll();
    // Control 11's range is 20..40.
    QTest::keyClicks(edit, "55");
    // Return commits straight into the model, with no ProcessSystemEvents needed: 55 lies above 40
    // and is stored as 40.0.
    QTest::keyClick(edit, Qt::Key_Return);
    double value = 0;
    GetControlValue(panel, 11, &value);
    EXPECT_EQ(value, 40.0) << "brought into the range 20..40";
    ProcessDrawEvents();
    EXPECT_EQ(edit->text(), "40.0");
    ProcessSystemEvents();
    EXPECT_EQ(Calls(), (Strings{"11:2", "11:1"}));

    Calls().clear();
    edit->selectAll();
    // Text that is no number is dropped on Return: the field goes back to "40.0" and no event is
    // queued.
    QTest::keyClicks(edit, "abc");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text(), "40.0");
    ProcessSystemEvents();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(View_Test, StringEntryCommitsItsTextAsWindows1252) {
    auto* edit = Widget<QLineEdit>(13);
    edit->setFocus();
    edit->selectAll();
    // The degree sign is typed as Unicode and stored as the one Windows-1252 byte 0xB0.
    QTest::keyClicks(edit, QString::fromUtf8("300\u00B0C"));
    // The keypad's Enter commits like Return.
    QTest::keyClick(edit, Qt::Key_Enter);
    std::string value;
    GetControlValue(panel, 13, &value);
    EXPECT_EQ(value, "300\xB0" "C");
    ProcessSystemEvents();
    EXPECT_EQ(Calls(), (Strings{"13:2", "13:1"}));
}

TEST_F(View_Test, IndicatorFieldsTakeNoTyping) {
    auto* edit = Widget<QLineEdit>(10);
    EXPECT_TRUE(edit->isReadOnly());
    QTest::keyClicks(edit, "9");
    QTest::keyClick(edit, Qt::Key_Return);
    // Control 10 keeps the gallery's 1234, since the read-only field takes neither the typed 9 nor
    // the Return.
    EXPECT_EQ(Value(10), 1234);
}

// ---------------------------------------------------------------------------------------------
// Windows

TEST_F(View_Test, CloseBoxCommitsTheCloseControlAndNeverHidesThePanel) {
    // close() returning false means the close event was refused and the window stays. The panel
    // gets 100, then the close control 2 gets only a commit 1, with no click or release.
    QWidget* window = Ui_Qt_Panel_Window(panel);
    EXPECT_FALSE(window->close());
    ProcessSystemEvents();
    ProcessDrawEvents();
    EXPECT_EQ(Calls(), (Strings{"0:100", "2:1"}));
    EXPECT_TRUE(window->isVisible());
    int visible = 0;
    GetPanelAttribute(panel, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 1);

    // With the close control dimmed, the close box does nothing but tell the panel.
    Calls().clear();
    // A dimmed close control is not committed; the panel still hears of the close box.
    SetControlAttribute(panel, 2, ATTR_DIMMED, 1);
    ProcessDrawEvents();
    window->close();
    ProcessSystemEvents();
    EXPECT_EQ(Calls(), (Strings{"0:100"}));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(View_Test, PanelDiscardedInsideItsOwnCallbackGoesAway) {
    // QPointer turns null once the window is deleted, which shows it really went away.
    QPointer<QWidget> window = Ui_Qt_Panel_Window(panel);
    On_Control_Event() = [](int p, int control, int event) {
        if (control == 2 && event == EVENT_LEFT_CLICK) {
            DiscardPanel(p);
            ProcessDrawEvents();   // the view hears of it inside the callback
            ProcessSystemEvents(); // and a nested pass deletes the window
        }
    };
    QTest::mouseClick(Widget<QPushButton>(2), Qt::LeftButton);
    ProcessSystemEvents();
    ProcessDrawEvents();
    ProcessSystemEvents();
    // Only the press reached the callback; the release and commit queued behind it belong to a
    // panel that no longer exists.
    EXPECT_EQ(Calls(), (Strings{"2:3"})) << "the release and commit of a discarded panel are dropped";
    EXPECT_FALSE(Ui_Panel_Exists(panel));
    EXPECT_EQ(Ui_Qt_Panel_Window(panel), nullptr);
    EXPECT_TRUE(window.isNull());
}

TEST_F(View_Test, DiscardedWhileItsWidgetsHaveQueuedInputDoesNotCrash) {
    QPointer<QWidget> window = Ui_Qt_Panel_Window(panel);
    // The click's events are still queued when the panel is discarded.
    QTest::mouseClick(Widget<QPushButton>(2), Qt::LeftButton);
    DiscardPanel(panel);
    ProcessSystemEvents();
    ProcessDrawEvents();
    ProcessSystemEvents();
    // Nothing queued for the discarded panel is dispatched.
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(window.isNull());
    // A new panel gets a new window; the old handle stays dead.
    int again = LoadPanel(0, Gallery_Path().c_str(), 1);
    DisplayPanel(again);
    ProcessDrawEvents();
    EXPECT_NE(again, panel);
    EXPECT_NE(Ui_Qt_Panel_Window(again), nullptr);
    EXPECT_EQ(SetControlValue(panel, 10, 1), UI_ERR_BAD_PANEL);
}

// ---------------------------------------------------------------------------------------------
// Threads

TEST_F(View_Test, ChangesFromAnotherThreadShowWithoutThatThreadTouchingQt) {
    for (int i = 0; i < 26; ++i) InsertTextBoxLine(panel, 50, -1, "");
    // The slide becomes a progress bar on the main thread, before the other thread sets it.
    ProgressBar_ConvertFromSlide(panel, 21);
    ProcessDrawEvents();

    // The other thread changes the text box, the LED and the bar, and also calls both Process
    // functions; Calls() staying clear here is not checked, but nothing is expected from it.
    std::thread link([this] {
        ReplaceTextBoxLine(panel, 50, 25, "frame 42");
        SetControlValue(panel, 34, 1);
        ProgressBar_SetPercentage(panel, 21, 75.0, "");
        ProcessDrawEvents(); // only asks for a repaint
        ProcessSystemEvents(); // dispatches nothing here
    });
    link.join();

    auto* box = Widget<QPlainTextEdit>(50);
    auto* led = Widget<Led_Widget>(34);
    auto* bar = Widget<QWidget>(21)->findChild<QProgressBar*>();
    // The main thread pumps events until all three changes show; 75% is value 750 in tenths of a
    // percent.
    EXPECT_TRUE(Process_Until([&] {
        return box->document()->findBlockByNumber(25).text() == "frame 42" && led->Lit() && bar->value() == 750;
    }));
}

TEST_F(View_Test, ScreenKeepsUpdatingInsideAModalEventLoop) {
    // A dialog's own loop runs instead of ProcessSystemEvents; the view's timer still syncs.
    std::atomic<bool> done{false};
    // The change is made and its thread joined before the loop starts; only a bare QEventLoop runs
    // afterwards, with no Process call.
    std::thread link([&] {
        SetControlValue(panel, 10, 999);
        done = true;
    });
    link.join();
    auto* edit = Widget<QLineEdit>(10);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (edit->text() == "999") loop.quit();
    });
    // Every 5 ms the loop checks whether the field shows 999, and it gives up after 10 seconds.
    poll.start(5);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(done);
    EXPECT_EQ(edit->text(), "999");
}

// ---------------------------------------------------------------------------------------------
// Left Control key

struct Key_Case {
    // A case names the Control key by keysym, by scan code alone (keysym 0), or by neither.
    const char* name;
    quint32 scan_code;
    quint32 keysym;
    bool left;
};

class Left_Control_Test : public Gallery_Fixture, public ::testing::WithParamInterface<Key_Case> {};

// Left_Control_Held follows only the left key. When neither code is given, any Control key counts
// as left; a release always clears it.
TEST_P(Left_Control_Test, TracksOnlyTheLeftControlKey) {
    const Key_Case& k = GetParam();
    QWidget* window = Ui_Qt_Panel_Window(panel);
    // Cleared first so the result does not depend on an earlier test.
    Set_Left_Control_Held(false);
    // The press is built with the case's native scan code and keysym and sent straight to the
    // window.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, k.scan_code, k.keysym, 0);
    QCoreApplication::sendEvent(window, &press);
    EXPECT_EQ(Left_Control_Held(), k.left);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, k.scan_code, k.keysym, 0);
    QCoreApplication::sendEvent(window, &release);
    EXPECT_FALSE(Left_Control_Held());
}

INSTANTIATE_TEST_SUITE_P(Keys, Left_Control_Test,
                         ::testing::Values(Key_Case{"LeftByKeysym", 37, 0xFFE3, true},
                                           Key_Case{"RightByKeysym", 105, 0xFFE4, false},
                                           Key_Case{"LeftByScanCode", 37, 0, true},
                                           Key_Case{"RightByScanCode", 105, 0, false},
                                           Key_Case{"AnyWithoutKeyCodes", 0, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(View_Test, LeftControlIsClearedWhenTheApplicationLosesFocus) {
    // Losing application focus clears the held state, so a Control release the view never saw does
    // not leave it set.
    Set_Left_Control_Held(true);
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(qApp, &deactivate);
    EXPECT_FALSE(Left_Control_Held());
}

// ---------------------------------------------------------------------------------------------
// The platform the view's tests run on

// Run by hand from a shell without a display, the view's tests take the offscreen platform as
// under CTest; where the platform named cannot start, they fail saying why instead of crashing.
TEST(View_Test_Platform, OffscreenWhereNoneIsNamedAndAFailureSayingWhyWhereTheNamedOneCannotStart) {
    // Each case reruns one test of this program in a child process with changed environment
    // variables, then checks the exit status and a line of output.
    const struct {
        const char* name;
        const char* env_changes;
        int status;
        const char* says;
    } cases[] = {
        {"neither a display nor a platform", "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM", 0,
         "[  PASSED  ] 1 test"},
        {"X11 without a display", "-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb", 1,
         "the Qt view did not start: no X display is named"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The child runs only TextBoxScrollsToTheFirstVisibleLine, a View_Test that starts the
        // view through Gallery_Fixture.
        const auto [status, output] = Run_Own_Test(c.env_changes, "View_Test.TextBoxScrollsToTheFirstVisibleLine");
        EXPECT_EQ(status, c.status) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }
}
