// The panel model without a view: handles, values, attributes, lists, text boxes, tables.
#include "platform/ui/ui.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each test starts from a reset UI state with panel 1 of the ui_model.json fixture loaded into
// panel, and TearDown resets again so panels and handles from one test cannot reach the next.
class Ui_Model : public ::testing::Test {
protected:
    void SetUp() override {
        Ui_Reset_For_Tests();
        // The third argument picks which panel of the resource to load; this fixture's tests use
        // panels 1 and 2 of the same file.
        panel = LoadPanel(0, Ui_Fixture("ui_model.json").c_str(), 1);
        // A failed load stops the test here and prints the library's last error text, so the rest
        // of a test can rely on panel being valid.
        ASSERT_GT(panel, 0) << Ui_Last_Error_Detail();
    }
    void TearDown() override { Ui_Reset_For_Tests(); }
    // Zero is itself refused as a handle (see the stale-handle test), so a panel that was never
    // loaded cannot pass for a real one.
    int panel = 0;
};

// Handles only grow: the second load is above the first, and the third is above the second even
// after the second was discarded, so a discarded number is not handed out again.
TEST_F(Ui_Model, HandlesArePositiveDistinctAndNeverReused) {
    int second = LoadPanel(0, Ui_Fixture("ui_model.json").c_str(), 1); // one resource, loaded twice
    ASSERT_GT(second, panel);
    // Setting control 4 to 9 on the first instance must leave the second instance at 5, the value
    // it was loaded with.
    ASSERT_EQ(SetControlValue(panel, 4, 9), UI_OK);
    int v = 0;
    ASSERT_EQ(GetControlValue(second, 4, &v), UI_OK);
    EXPECT_EQ(v, 5) << "two instances of one resource share nothing";
    ASSERT_EQ(DiscardPanel(second), UI_OK);
    // Panel 2 of the same resource, loaded after the discard, still gets a number above the
    // discarded one.
    int third = LoadPanel(0, Ui_Fixture("ui_model.json").c_str(), 2);
    EXPECT_GT(third, second);
    EXPECT_FALSE(Ui_Panel_Exists(second));
}

// Every panel-level call must answer UI_ERR_BAD_PANEL for zero, negative, discarded and
// never-issued handles, whatever kind of call it is.
TEST_F(Ui_Model, StaleZeroAndNegativeHandlesFailAndChangeNothing) {
    // Loaded and then discarded, so this number was valid once and is now stale.
    int stale = LoadPanel(0, Ui_Fixture("ui_model.json").c_str(), 2);
    ASSERT_EQ(DiscardPanel(stale), UI_OK);
    std::string s;
    int v = 0;
    for (int handle : {0, -1, -7, stale, 9999}) {
        // Tags any failure inside the loop with the handle that caused it.
        SCOPED_TRACE(handle);
        EXPECT_EQ(DisplayPanel(handle), UI_ERR_BAD_PANEL);
        EXPECT_EQ(HidePanel(handle), UI_ERR_BAD_PANEL);
        EXPECT_EQ(DiscardPanel(handle), UI_ERR_BAD_PANEL);
        EXPECT_EQ(SetControlValue(handle, 4, 1), UI_ERR_BAD_PANEL);
        EXPECT_EQ(GetControlValue(handle, 4, &v), UI_ERR_BAD_PANEL);
        EXPECT_EQ(SetControlAttribute(handle, 4, ATTR_DIMMED, 1), UI_ERR_BAD_PANEL);
        EXPECT_EQ(SetPanelAttribute(handle, ATTR_PANEL_CLOSE_BOX, 0), UI_ERR_BAD_PANEL);
        EXPECT_EQ(InsertTextBoxLine(handle, 7, 0, "x"), UI_ERR_BAD_PANEL);
        EXPECT_EQ(DeleteGraphPlot(handle, 22, -1, REDRAW_IMMEDIATE), UI_ERR_BAD_PANEL);
        EXPECT_EQ(Ui_Post_Event(handle, 2, EVENT_COMMIT), UI_ERR_BAD_PANEL);
    }
    // On a valid panel an unknown control gets its own code, UI_ERR_BAD_CONTROL, and the detail
    // text names the control number.
    EXPECT_EQ(SetControlValue(panel, 999, 1), UI_ERR_BAD_CONTROL);
    EXPECT_NE(Ui_Last_Error_Detail().find("no control 999"), std::string::npos);
}

// One row of the value table: a name for the trace, the control, an action that sets something and
// returns its status, the expected status, and a read-back check on the panel.
struct Value_Case {
    const char* name;
    int control;
    std::function<int(int)> set;
    int status;
    std::function<bool(int)> check;
};

// Each row sets a value through one of the typed overloads (int, double, text), compares the
// status, then reads back to show the conversion, range or refusal rule that was applied.
TEST_F(Ui_Model, ValuesConvertRangeCheckAndReadBack) {
    // The sentinel -12345 makes a read that reports UI_OK without writing fail the check, unless
    // the expected value happens to equal it.
    auto int_is = [](int control, int want) {
        return [=](int p) {
            int v = -12345;
            return GetControlValue(p, control, &v) == UI_OK && v == want;
        };
    };
    // The same idea for text read-back, comparing the whole string.
    auto text_is = [](int control, const char* want) {
        return [=](int p) {
            std::string v;
            return GetControlValue(p, control, &v) == UI_OK && v == want;
        };
    };
    // Worked outcomes: control 4 takes 100 but refuses 101; 2.5 rounds to 3; text is refused; 2.6
    // on control 5 reads back as int 3; a checkbox given 5 reads 1; a string field of maximum
    // length 8 keeps "12345678"; a ring set to 300, not in its list, keeps index 0, whose value
    // reads 0.
    const Value_Case cases[] = {
        {"int numeric in range", 4, [](int p) { return SetControlValue(p, 4, 100); }, UI_OK, int_is(4, 100)},
        {"int numeric above range unchanged", 4, [](int p) { return SetControlValue(p, 4, 101); }, UI_ERR_BAD_VALUE, int_is(4, 5)},
        {"int numeric given a double rounds", 4, [](int p) { return SetControlValue(p, 4, 2.5); }, UI_OK, int_is(4, 3)},
        {"int numeric refuses text", 4, [](int p) { return SetControlValue(p, 4, "7"); }, UI_ERR_BAD_VALUE, int_is(4, 5)},
        {"double numeric read as int rounds", 5, [](int p) { return SetControlValue(p, 5, 2.6); }, UI_OK, int_is(5, 3)},
        {"NaN refused", 5, [](int p) { return SetControlValue(p, 5, 0.0 / 0.0); }, UI_ERR_BAD_VALUE, int_is(5, 2)},
        {"checkbox keeps 0 or 1", 3, [](int p) { return SetControlValue(p, 3, 5); }, UI_OK, int_is(3, 1)},
        {"string cut at its maximum length", 6, [](int p) { return SetControlValue(p, 6, "123456789AB"); }, UI_OK, text_is(6, "12345678")},
        {"ring by value selects the first match", 8, [](int p) { return SetControlValue(p, 8, 99); }, UI_OK, int_is(8, 99)},
        {"ring value not in the list leaves it", 8, [](int p) { return SetControlValue(p, 8, 300); }, UI_ERR_BAD_VALUE, int_is(8, 0)},
        {"string ring by value", 9, [](int p) { return SetControlValue(p, 9, "Adapter V1"); }, UI_OK, text_is(9, "Adapter V1")},
        {"lamp colour through 640", 12, [](int p) { return SetControlAttribute(p, 12, ATTR_LAMP_COLOR_640, 0x00A0FF); }, UI_OK, int_is(12, 0x00A0FF)},
        {"lamp colour through 880", 12, [](int p) { return SetControlAttribute(p, 12, ATTR_LAMP_COLOR_880, 0xFF0000); }, UI_OK, int_is(12, 0xFF0000)},
        {"text message", 17, [](int p) { return SetControlValue(p, 17, "Recording"); }, UI_OK, text_is(17, "Recording")},
        {"table holds no value", 10, [](int p) { return SetControlValue(p, 10, 1); }, UI_ERR_BAD_VALUE, [](int) { return true; }},
        {"gauge takes a double", 13, [](int p) { return SetControlValue(p, 13, 55.5); }, UI_OK,
         [](int p) { double d = 0; return GetControlValue(p, 13, &d) == UI_OK && d == 55.5; }},
    };
    // Before every row the loop restores control 5 to 1.5, control 4 to 5 and ring 8 to index 0,
    // so each refused row can compare against a known value: NaN leaves 1.5, which reads as int 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetControlValue(panel, 5, 1.5), UI_OK);
        ASSERT_EQ(SetControlValue(panel, 4, 5), UI_OK);
        ASSERT_EQ(SetControlIndex(panel, 8, 0), UI_OK);
        EXPECT_EQ(c.set(panel), c.status);
        // The check runs even when the set was refused, which is how the table shows that a
        // refused value left the control as it was.
        EXPECT_TRUE(c.check(panel));
    }
    int index = -1;
    // Ring 8 holds the value 99 at two indices; setting by value selects the lower one, 2.
    ASSERT_EQ(SetControlValue(panel, 8, 99), UI_OK);
    ASSERT_EQ(GetControlIndex(panel, 8, &index), UI_OK);
    EXPECT_EQ(index, 2) << "duplicate values select the first item that has one";
    // DefaultControl restores the default from the file, 7, not the 5 that the loop last wrote.
    ASSERT_EQ(DefaultControl(panel, 4), UI_OK);
    int v = 0;
    ASSERT_EQ(GetControlValue(panel, 4, &v), UI_OK);
    EXPECT_EQ(v, 7);
}

// Each integer attribute is written and read back and must come back exactly; the rows include the
// font sizes 9, 72 and 0, which are accepted, unlike the out-of-range sizes refused further down.
TEST_F(Ui_Model, AttributesReadBackExactlyWhatWasSet) {
    struct Int_Case {
        int control, attribute, value;
    };
    const Int_Case ints[] = {
        {11, ATTR_ON_COLOR, 0x00FF00}, {11, ATTR_OFF_COLOR, 0x101010}, {4, ATTR_DIMMED, 1},
        {4, ATTR_VISIBLE, 0},          {4, ATTR_TEXT_BOLD, 1},         {4, ATTR_TEXT_BGCOLOR, 0xD4D0C8},
        {4, ATTR_TEXT_COLOR, 0x123456}, {16, ATTR_TOP, 535},           {16, ATTR_LEFT, 556},
        {13, ATTR_GAUGE_686, 12},      {13, ATTR_DIVISIONS, 9},        {7, ATTR_FIRST_VISIBLE_LINE, 0},
        {18, ATTR_ENABLED, 1},         {6, ATTR_MAX_LENGTH, 3},        {2, ATTR_FONT_PIXELS, 9},
        {11, ATTR_FONT_PIXELS, 72},    {7, ATTR_FONT_PIXELS, 0},
    };
    for (const auto& c : ints) {
        SCOPED_TRACE(::testing::Message() << "control " << c.control << " attribute " << c.attribute);
        // A refusal prints the library's detail text, so the failing control and attribute show up
        // together with the trace.
        ASSERT_EQ(SetControlAttribute(panel, c.control, c.attribute, c.value), UI_OK) << Ui_Last_Error_Detail();
        int back = -1;
        ASSERT_EQ(GetControlAttribute(panel, c.control, c.attribute, &back), UI_OK);
        EXPECT_EQ(back, c.value);
    }
    int back = 0;
    // Read again after the whole loop, so later writes to gauge 13 must not have changed this
    // attribute.
    ASSERT_EQ(GetControlAttribute(panel, 13, ATTR_GAUGE_686, &back), UI_OK);
    EXPECT_EQ(back, 12);
    // Font sizes: the file's, else 0 (the panel's).
    int second = LoadPanel(0, Ui_Fixture("ui_model.json").c_str(), 1);
    // A fresh instance shows the sizes from the file, 10 for control 7 and 0 for control 2, so the
    // 0 and 9 just written to the first panel did not carry over to it.
    ASSERT_EQ(GetControlAttribute(second, 7, ATTR_FONT_PIXELS, &back), UI_OK);
    EXPECT_EQ(back, 10);
    ASSERT_EQ(GetControlAttribute(second, 2, ATTR_FONT_PIXELS, &back), UI_OK);
    EXPECT_EQ(back, 0);

    // Text attributes go through the string overload and come back as std::string.
    ASSERT_EQ(SetControlAttribute(panel, 11, ATTR_LABEL_TEXT, "Comms Ready"), UI_OK);
    std::string label;
    ASSERT_EQ(GetControlAttribute(panel, 11, ATTR_LABEL_TEXT, &label), UI_OK);
    EXPECT_EQ(label, "Comms Ready");

    // Double attributes have their own overloads; both minimum and default are written, and the
    // minimum must read back as -40.0 exactly.
    ASSERT_EQ(SetControlAttribute(panel, 13, ATTR_MIN_VALUE, -40.0), UI_OK);
    ASSERT_EQ(SetControlAttribute(panel, 13, ATTR_DEFAULT_VALUE, -40.0), UI_OK);
    double d = 0;
    ASSERT_EQ(GetControlAttribute(panel, 13, ATTR_MIN_VALUE, &d), UI_OK);
    EXPECT_EQ(d, -40.0);

    Ui_Color_Ramp ramp;
    // The point values rise, as SetGaugeColorRamp requires; the falling ramp at the end of this
    // test is refused.
    ramp.points = {{65.6, 0x0080FF}, {90.0, 0}, {137.8, 0xFF0000}};
    ramp.above_last_color = 0xFF0000;
    ASSERT_EQ(SetGaugeColorRamp(panel, 13, ramp), UI_OK);
    Ui_Color_Ramp got;
    ASSERT_EQ(GetGaugeColorRamp(panel, 13, &got), UI_OK);
    ASSERT_EQ(got.points.size(), 3u);
    EXPECT_EQ(got.points[0].value, 65.6);
    EXPECT_EQ(got.points[2].color, 0xFF0000);
    EXPECT_EQ(got.above_last_color, 0xFF0000);
    // Worked lookups: 140.0 lies above the last point, 137.8, and gets above_last_color; 70.0 lies
    // between 65.6 and 90.0 and gets 0, the colour of the 90.0 point.
    EXPECT_EQ(Ui_Color_Ramp_Color_At(got, 140.0), 0xFF0000);
    EXPECT_EQ(Ui_Color_Ramp_Color_At(got, 70.0), 0);

    // Panel attributes are stored per panel and read back the same way as control attributes.
    ASSERT_EQ(SetPanelAttribute(panel, ATTR_PANEL_CLOSE_BOX, 0), UI_OK);
    ASSERT_EQ(GetPanelAttribute(panel, ATTR_PANEL_CLOSE_BOX, &back), UI_OK);
    EXPECT_EQ(back, 0);

    // Attributes that do not fit the control are refused, not stored.
    EXPECT_EQ(SetControlAttribute(panel, 4, ATTR_ON_COLOR, 1), UI_ERR_BAD_ATTRIBUTE);
    // 4242 is not a known attribute, so it is refused like an attribute that does not fit the
    // control.
    EXPECT_EQ(SetControlAttribute(panel, 4, 4242, 1), UI_ERR_BAD_ATTRIBUTE);
    // Control 12, the lamp, has no first visible line, so that text-box attribute is refused for
    // it.
    EXPECT_EQ(SetControlAttribute(panel, 12, ATTR_FIRST_VISIBLE_LINE, 0), UI_ERR_BAD_ATTRIBUTE);
    EXPECT_EQ(SetControlAttribute(panel, 13, ATTR_FONT_PIXELS, 10), UI_ERR_BAD_ATTRIBUTE) << "gauges size their own texts";
    // Control 22 has no font size to read, so even the read fails with UI_ERR_BAD_ATTRIBUTE.
    EXPECT_EQ(GetControlAttribute(panel, 22, ATTR_FONT_PIXELS, &back), UI_ERR_BAD_ATTRIBUTE);
    // 5, 73 and -1 lie outside the accepted sizes (9 to 72, or 0), and each refusal must leave the
    // 9 set earlier.
    for (int pixels : {5, 73, -1}) EXPECT_EQ(SetControlAttribute(panel, 2, ATTR_FONT_PIXELS, pixels), UI_ERR_BAD_VALUE);
    ASSERT_EQ(GetControlAttribute(panel, 2, ATTR_FONT_PIXELS, &back), UI_OK);
    EXPECT_EQ(back, 9) << "a refused size changes nothing";
    Ui_Color_Ramp falling;
    falling.points = {{5.0, 0}, {1.0, 0}};
    // A ramp whose point values fall, here 5.0 then 1.0, is refused as a bad value.
    EXPECT_EQ(SetGaugeColorRamp(panel, 13, falling), UI_ERR_BAD_VALUE);
}

// The selection follows its item, not its index, while the ring's items are inserted, replaced and
// deleted.
TEST_F(Ui_Model, RingItemsInsertReplaceDeleteKeepTheSelection) {
    ASSERT_EQ(SetControlIndex(panel, 8, 1), UI_OK); // "ALDL"
    // Inserting before the selected item at index 1 moves that item, and the selection with it, to
    // index 2.
    ASSERT_EQ(InsertListItem(panel, 8, 0, "First", 7), UI_OK);
    int index = 0, value = 0, count = 0;
    ASSERT_EQ(GetControlIndex(panel, 8, &index), UI_OK);
    EXPECT_EQ(index, 2) << "the selected item stays selected";
    // A count of -1 deletes from index 3 to the end; after the insert the ring held five items, so
    // three remain.
    ASSERT_EQ(DeleteListItems(panel, 8, 3, -1), UI_OK); // the two 99 items
    ASSERT_EQ(GetListItemCount(panel, 8, &count), UI_OK);
    EXPECT_EQ(count, 3);
    // Item 2 is the selected one, so its new value, 2, becomes the control's value at once.
    ASSERT_EQ(ReplaceListItem(panel, 8, 2, "Factory", 2), UI_OK);
    ASSERT_EQ(GetControlValue(panel, 8, &value), UI_OK);
    EXPECT_EQ(value, 2);
    std::string label;
    ASSERT_EQ(GetListItemLabel(panel, 8, 0, &label), UI_OK);
    EXPECT_EQ(label, "First");
    ASSERT_EQ(GetListIndexFromValue(panel, 8, 2, &index), UI_OK);
    EXPECT_EQ(index, 2);
    // With three items, index 9 lies beyond the end and is refused.
    EXPECT_EQ(InsertListItem(panel, 8, 9, "far", 1), UI_ERR_BAD_INDEX);
    // This ring holds integer values, so an item with a text value is refused.
    EXPECT_EQ(InsertListItem(panel, 8, -1, "text", "string value"), UI_ERR_BAD_VALUE);
    // An empty ring has no selection: the index reads -1 and reading its value fails with
    // UI_ERR_BAD_INDEX.
    ASSERT_EQ(ClearListControl(panel, 8), UI_OK);
    ASSERT_EQ(GetControlIndex(panel, 8, &index), UI_OK);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(GetControlValue(panel, 8, &value), UI_ERR_BAD_INDEX);
    // Index -1 appends; the first item added to an empty ring becomes the selection, so the value
    // reads 1.
    ASSERT_EQ(InsertListItem(panel, 8, -1, "COM 1", 1), UI_OK);
    ASSERT_EQ(GetControlValue(panel, 8, &value), UI_OK);
    EXPECT_EQ(value, 1);
}

TEST_F(Ui_Model, TextBoxLines) {
    // Collects the lines of text box 7 through the public calls; status codes are ignored, so a
    // failed count yields an empty list.
    auto lines = [&]() {
        int n = 0;
        GetTextBoxLineCount(panel, 7, &n);
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            std::string s;
            GetTextBoxLine(panel, 7, i, &s);
            out.push_back(s);
        }
        return out;
    };
    // Text box 7 is loaded from the fixture holding the two lines "one" and "two".
    EXPECT_EQ(lines(), (std::vector<std::string>{"one", "two"}));
    ASSERT_EQ(InsertTextBoxLine(panel, 7, 1, "a\nb"), UI_OK);
    EXPECT_EQ(lines(), (std::vector<std::string>{"one", "a", "b", "two"}));
    // Appended text joins the last line up to its first break, and each further break starts a new
    // line.
    ASSERT_EQ(AppendTextBoxText(panel, 7, "+more\nnext"), UI_OK);
    EXPECT_EQ(lines(), (std::vector<std::string>{"one", "a", "b", "two+more", "next"}));
    // A non-ASCII byte is stored and read back unchanged by the line calls.
    ASSERT_EQ(ReplaceTextBoxLine(panel, 7, 0, "\xB0" "F"), UI_OK);
    EXPECT_EQ(lines()[0], "\xB0" "F");
    // A replacement with line breaks becomes several lines; a trailing break an empty one.
    ASSERT_EQ(ReplaceTextBoxLine(panel, 7, 1, "a\nq\n"), UI_OK);
    EXPECT_EQ(lines(), (std::vector<std::string>{"\xB0" "F", "a", "q", "", "b", "two+more", "next"}));
    // This removes "q" and the empty line, leaving five lines.
    ASSERT_EQ(DeleteTextBoxLines(panel, 7, 2, 2), UI_OK);
    // Writing line 25 of a box that has fewer lines is refused and harmless.
    EXPECT_EQ(ReplaceTextBoxLine(panel, 7, 25, "Elapsed"), UI_ERR_BAD_INDEX);
    EXPECT_EQ(lines().size(), 5u);
    // A count of -1 deletes from the given line to the end.
    ASSERT_EQ(DeleteTextBoxLines(panel, 7, 0, -1), UI_OK);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(DeleteTextBoxLines(panel, 7, 0, -1), UI_OK) << "deleting all of an empty box is fine";
    for (int i = 0; i < 26; ++i) ASSERT_EQ(InsertTextBoxLine(panel, 7, i, ""), UI_OK);
    ASSERT_EQ(ReplaceTextBoxLine(panel, 7, 25, "Elapsed"), UI_OK);
    EXPECT_EQ(lines()[25], "Elapsed");
    // Reset replaces every line; the control's value is the lines joined by line breaks, with no
    // break after the last one.
    ASSERT_EQ(ResetTextBox(panel, 7, "x\ny"), UI_OK);
    EXPECT_EQ(lines(), (std::vector<std::string>{"x", "y"}));
    std::string all;
    ASSERT_EQ(GetControlValue(panel, 7, &all), UI_OK);
    EXPECT_EQ(all, "x\ny");
}

// A text box holds a bounded number of lines whatever text it is given (a text read from a
// file may have any number): each way of adding lines keeps what fits, in order, and says the
// rest was left out.
TEST_F(Ui_Model, TextBoxesKeepTheLinesThatFitAndSaySo) {
    // The cap on a text box's line count; each case below feeds it 50 lines more than this.
    const int most = UI_TEXT_BOX_MOST_LINES;
    std::string many;
    // Every line of many ends with a break, L0 up to L(most+49).
    for (int i = 0; i < most + 50; ++i) many += "L" + std::to_string(i) + "\n";
    struct Case {
        const char* what;
        std::function<int()> add;
        const char* first;   // the first line after
        std::string last;    // the last line after
    } cases[] = {
        {"reset", [&] { return ResetTextBox(panel, 7, many.c_str()); }, "L0", "L" + std::to_string(most - 1)},
        {"append", [&] { return AppendTextBoxText(panel, 7, many.c_str()); }, "one", "L" + std::to_string(most - 2)},
        {"insert", [&] { return InsertTextBoxLine(panel, 7, 1, many.c_str()); }, "one", "two"},
        {"replace", [&] { return ReplaceTextBoxLine(panel, 7, 0, many.c_str()); }, "L0", "two"},
    };
    // Each case starts from "one" and "two"; append shows the join rule, since "L0" joins "two"
    // and L1 to L(most-2) fill the box; insert and replace keep "two" last, giving up the surplus
    // inserted lines instead.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ResetTextBox(panel, 7, "one\ntwo"), UI_OK);
        // The return reports the lines left out, yet the lines that fit stay in the box.
        EXPECT_EQ(c.add(), UI_ERR_NO_MEMORY);
        int n = 0;
        GetTextBoxLineCount(panel, 7, &n);
        EXPECT_EQ(n, most);
        std::string first, last;
        GetTextBoxLine(panel, 7, 0, &first);
        GetTextBoxLine(panel, 7, n - 1, &last);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        // Full: one more line is left out, text on the last line still goes on.
        EXPECT_EQ(InsertTextBoxLine(panel, 7, -1, "more"), UI_ERR_NO_MEMORY);
        // Text without a break adds no line, so a full box still takes it on its last line and
        // reports UI_OK.
        EXPECT_EQ(AppendTextBoxText(panel, 7, "+end"), UI_OK);
        GetTextBoxLine(panel, 7, most - 1, &last);
        EXPECT_EQ(last, c.last + "+end");
    }
    std::string exactly;
    // exactly holds lines "0" to most-1 with no trailing break, so its line count is the cap
    // exactly.
    for (int i = 0; i < most; ++i) exactly += (i ? "\n" : "") + std::to_string(i);
    EXPECT_EQ(ResetTextBox(panel, 7, exactly.c_str()), UI_OK) << "as many lines as it holds";
}

// Table 10 has two rows and three columns: row 2 and column 3 are refused at the end of this test.
TEST_F(Ui_Model, TableCellsColoursLabelsAndActiveCell) {
    // A cell may hold several lines; the text is stored as given, line breaks included.
    const char* cell = "AFR = 14.7\nBLM =  128\nINT =  128\n O2 =  100";
    ASSERT_EQ(SetTableCellValue(panel, 10, 1, 2, cell), UI_OK);
    ASSERT_EQ(SetTableCellValue(panel, 10, 0, 0, 42), UI_OK);
    ASSERT_EQ(SetTableCellAttribute(panel, 10, 1, 2, ATTR_TEXT_BGCOLOR, 0xFFFF00), UI_OK);
    std::string s;
    int v = 0, r = 0, c = 0;
    ASSERT_EQ(GetTableCellValue(panel, 10, 1, 2, &s), UI_OK);
    EXPECT_EQ(s, cell);
    ASSERT_EQ(GetTableCellValue(panel, 10, 0, 0, &v), UI_OK);
    EXPECT_EQ(v, 42);
    // A cell holding a number cannot be read as text, so cells keep the type they were written
    // with.
    EXPECT_EQ(GetTableCellValue(panel, 10, 0, 0, &s), UI_ERR_BAD_VALUE);
    ASSERT_EQ(GetTableCellAttribute(panel, 10, 1, 2, ATTR_TEXT_BGCOLOR, &v), UI_OK);
    EXPECT_EQ(v, 0xFFFF00);
    ASSERT_EQ(GetTableRowLabel(panel, 10, 0, &s), UI_OK);
    EXPECT_EQ(s, "MAP\n0 - 6");
    ASSERT_EQ(SetTableRowLabel(panel, 10, 1, "MAP\n6 - 12"), UI_OK);
    // No cell is active after loading; the row reads -1.
    ASSERT_EQ(GetActiveTableCell(panel, 10, &r, &c), UI_OK);
    EXPECT_EQ(r, -1);
    ASSERT_EQ(SetActiveTableCell(panel, 10, 1, 2), UI_OK);
    ASSERT_EQ(GetActiveTableCell(panel, 10, &r, &c), UI_OK);
    // Packs row 1 and column 2 into 12 so one comparison checks both.
    EXPECT_EQ(r * 10 + c, 12);
    EXPECT_EQ(SetTableCellValue(panel, 10, 2, 0, 1), UI_ERR_BAD_INDEX);
    EXPECT_EQ(SetTableCellValue(panel, 10, 0, 3, 1), UI_ERR_BAD_INDEX);
    // Control 7 is a text box, not a table, so table calls are refused with UI_ERR_BAD_KIND.
    EXPECT_EQ(SetTableCellValue(panel, 7, 0, 0, 1), UI_ERR_BAD_KIND);
}

// Slide 14 takes progress-bar calls only after ProgressBar_ConvertFromSlide; the percentage is
// clamped, 150.0 reading back as 100.0, and the text is kept as ATTR_PROGRESS_TEXT.
TEST_F(Ui_Model, SlideBecomesAProgressBar) {
    EXPECT_EQ(ProgressBar_SetPercentage(panel, 14, 50.0, ""), UI_ERR_BAD_KIND) << "not yet a progress bar";
    ASSERT_EQ(ProgressBar_ConvertFromSlide(panel, 14), UI_OK);
    ASSERT_EQ(ProgressBar_SetPercentage(panel, 14, 150.0, "Loading"), UI_OK);
    double pct = 0;
    std::string text;
    ASSERT_EQ(GetControlValue(panel, 14, &pct), UI_OK);
    EXPECT_EQ(pct, 100.0);
    ASSERT_EQ(GetControlAttribute(panel, 14, ATTR_PROGRESS_TEXT, &text), UI_OK);
    EXPECT_EQ(text, "Loading");
    // Control 13, the gauge, is not a slide, so it cannot be converted.
    EXPECT_EQ(ProgressBar_ConvertFromSlide(panel, 13), UI_ERR_BAD_KIND);
}

// Conversion between UTF-8 and Windows-1252: characters outside the code page, or a sequence cut
// short at the end, become one "?".
TEST(Ui_Texts, Windows1252RoundTripAndPanelFileTextsConverted) {
    EXPECT_EQ(Ui_Cp1252_From_Utf8("21 \xC2\xB0" "C \xE2\x82\xAC"), "21 \xB0" "C \x80");
    EXPECT_EQ(Ui_Cp1252_To_Utf8("\xB0" "F"), "\xC2\xB0" "F");
    EXPECT_EQ(Ui_Cp1252_From_Utf8("\xE4\xB8\xAD"), "?") << "characters outside the code page become ?";
    EXPECT_EQ(Ui_Cp1252_From_Utf8("\xC3"), "?") << "a cut sequence does not read past the end";
    // Every one of the 256 byte values, taken to UTF-8 and back, returns as the same single byte.
    for (int b = 0; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(Ui_Cp1252_From_Utf8(Ui_Cp1252_To_Utf8(one)), one) << b;
    }
}

// A text that holds file names: the name's UTF-8 stays as it is, every byte outside a
// well-formed UTF-8 sequence is a Windows-1252 character.
TEST(Ui_Texts, FileNameTextsKeepUtf8AndReadOtherBytesAsWindows1252) {
    // Each case pairs a file-name text with the UTF-8 it must show as: well-formed sequences of
    // two to four bytes stay as they are, and each byte outside one (overlong, surrogate, beyond
    // the Unicode range, cut short, or a lead byte before ASCII) is read on its own as
    // Windows-1252.
    const struct {
        const char* what;
        std::string text, shown;
    } cases[] = {
        {"ascii", "drive1.txt", "drive1.txt"},
        {"latin letters", "Fahrt \xC3\xBC.txt", "Fahrt \xC3\xBC.txt"},
        {"cjk", "\xE8\xA8\x98\xE9\x8C\xB2.txt", "\xE8\xA8\x98\xE9\x8C\xB2.txt"},
        {"four bytes", "\xF0\x9F\x9A\x97.txt", "\xF0\x9F\x9A\x97.txt"},
        {"a message naming a file", "ERROR: Failed to open Log File for read: /home/u/Fahrt \xC3\xBC.txt\n",
         "ERROR: Failed to open Log File for read: /home/u/Fahrt \xC3\xBC.txt\n"},
        {"the program's own byte beside a name", "100\xB0 \xC3\xBC", "100\xC2\xB0 \xC3\xBC"},
        {"a Latin-1 name", "Fahrt \xFC.txt", "Fahrt \xC3\xBC.txt"},
        {"overlong", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
        {"cut short at the end", "ab\xE8\xA8", "ab\xC3\xA8\xC2\xA8"},
        {"a lead byte before ASCII", "\xC3" "A", "\xC3\x83" "A"},
    };
    for (const auto& c : cases) EXPECT_EQ(Ui_File_Name_Text_To_Utf8(c.text), c.shown) << c.what;
    // A single byte never forms a multi-byte sequence, so for each of the 256 values the result
    // must equal Ui_Cp1252_To_Utf8.
    for (int b = 0; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(Ui_File_Name_Text_To_Utf8(one), Ui_Cp1252_To_Utf8(one)) << "a lone byte " << b;
    }
}

// The user's words in any script: a text that is UTF-8 throughout shows as UTF-8; any other was
// written in Windows-1252 (by an older version) and shows wholly as it did, even where some of
// its bytes happen to form a UTF-8 sequence.
TEST(Ui_Texts, WordsInAnyScriptShowAsUtf8OrWhollyAsWindows1252) {
    // Unlike file names, the choice here is made for the whole text: if any part is not
    // well-formed UTF-8, every byte is read as Windows-1252, including bytes that would have
    // formed a valid sequence.
    const struct {
        const char* what;
        std::string text, shown;
    } cases[] = {
        {"ascii", "esc test", "esc test"},
        {"cyrillic and cjk", "\xD0\xB2\xD1\x82 \xE5\x9D\x82", "\xD0\xB2\xD1\x82 \xE5\x9D\x82"},
        {"four bytes", "\xF0\x9D\x84\x9E", "\xF0\x9D\x84\x9E"},
        {"windows-1252", "K\xFChler 90\xB0 \x96 ok", "K\xC3\xBChler 90\xC2\xB0 \xE2\x80\x93 ok"},
        {"windows-1252 whose first two letters look like UTF-8", "\xC3\xA9t\xE9", "\xC3\x83\xC2\xA9t\xC3\xA9"},
        {"UTF-8 cut short at the end", "ab\xE5\x9D", "ab\xC3\xA5\xC2\x9D"},
    };
    // The case name is printed on failure, so a mismatch shows which kind of text went wrong.
    for (const auto& c : cases) EXPECT_EQ(Ui_Utf8_Text_To_Utf8(c.text), c.shown) << c.what;
}

} // namespace
