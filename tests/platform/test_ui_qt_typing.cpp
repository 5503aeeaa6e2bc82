// What the user types into a field, on the Qt view (offscreen): a field of words in any script
// takes them as UTF-8 up to its limit in bytes, never cutting a character in two; and typing not
// yet committed (no Enter, the field not left) is kept when Escape or the close box presses the
// panel's control, as a click on that control would keep it.
#include "test_ui_qt_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <QTest>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

constexpr int FIELD = 2, OK = 3;

// A comment window: a text field, and OK, which Escape and the close box press.
const char* const PANEL_FILE = R"({"panels": [{
  "resource_id": 1, "title": "Typing", "top": 40, "left": 40, "width": 420, "height": 90,
  "callback": "Gallery_Panel", "close_control": 3, "cancel_control": 3,
  "controls": [
    {"id": 2, "kind": "string", "top": 10, "left": 10, "width": 400, "height": 24, "value": "",
     "callback": "Gallery_Control"},
    {"id": 3, "kind": "command_button", "label": "OK", "top": 50, "left": 290, "width": 120, "height": 30,
     "callback": "Gallery_Control"}
  ]}]})";

class Typing_Test : public ::testing::Test {
protected:
    void SetUp() override {
        Ui_Reset_For_Tests();
        Start_Qt_View();
        Calls().clear();
        Ui_Register_Control_Callback("Gallery_Control", Record_Control);
        Ui_Register_Panel_Callback("Gallery_Panel", Record_Panel);
        path = testing::TempDir() + "typing_" + std::to_string(getpid()) + ".json";
        std::ofstream(path) << PANEL_FILE;
        panel = LoadPanel(0, path.c_str(), 1);
        ASSERT_GT(panel, 0) << Ui_Last_Error_Detail();
        // Words in any script, at most 10 bytes of them.
        ASSERT_EQ(SetControlAttribute(panel, FIELD, ATTR_UTF8_TEXT, 1), 0);
        ASSERT_EQ(SetControlAttribute(panel, FIELD, ATTR_MAX_LENGTH, 10), 0);
        DisplayPanel(panel);
        ProcessDrawEvents();
        window = Ui_Qt_Panel_Window(panel);
        edit = qobject_cast<QLineEdit*>(Ui_Qt_Control_Widget(panel, FIELD));
        ASSERT_NE(edit, nullptr);
        window->activateWindow();
        ASSERT_TRUE(Process_Until([&] { return QApplication::activeWindow() == window; })) << "never active";
        edit->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(Process_Until([&] { return QApplication::focusWidget() == edit; }));
        ProcessSystemEvents();
        Calls().clear();
    }

    void TearDown() override {
        Ui_Qt_Stop();
        Ui_Reset_For_Tests();
        std::remove(path.c_str());
    }

    // Types `text` a character at a time, as a keyboard or an input method gives characters a
    // key code does not name.
    void Type(const QString& text) {
        for (char32_t c : text.toUcs4())
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString::fromUcs4(&c, 1), Qt::NoModifier);
    }

    std::string In_Model() {
        std::string text;
        GetControlValue(panel, FIELD, &text);
        return text;
    }

    std::string path;
    int panel = 0;
    QWidget* window = nullptr;
    QLineEdit* edit = nullptr;
};

// The limit of 10 bytes: a character that does not fit whole is not taken, whether typed or
// pasted, and what the field shows is what the model gets.
TEST_F(Typing_Test, WordsInAnyScriptAreTakenAsUtf8UpToTheLimitInBytes) {
    const struct {
        const char* what;
        QString before;  // in the field, the cursor after its third character
        QString typed;
        QString pasted;  // inserted at the cursor after the typing, as a paste is
        QString shown;
    } cases[] = {
        {"ascii", "", "abcdefghijkl", "", "abcdefghij"},
        {"two-byte letters fill it", "", "\u0432\u0442\u043e\u0440\u0430\u044f", "", "\u0432\u0442\u043e\u0440\u0430"},
        {"a three-byte character one byte short", "", "\u5742\u9053\u5742\u9053", "", "\u5742\u9053\u5742"},
        {"a four-byte character", "", QString::fromUtf8("ab\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E"), "",
         QString::fromUtf8("ab\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E")},
        {"a paste keeps what fits of itself", "abcdef", "", "\u5742\u9053\u5742", "abc\u5742def"},
        {"typing in the middle at the limit", "abcdefghij", "\u0432x", "", "abcdefghij"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetControlValue(panel, FIELD, c.before.toStdString());
        ProcessDrawEvents();
        edit->setCursorPosition(c.before.isEmpty() ? 0 : 3);
        Type(c.typed);
        if (!c.pasted.isEmpty()) edit->insert(c.pasted);
        EXPECT_EQ(edit->text(), c.shown);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(In_Model(), c.shown.toStdString());
    }
}

// Typing left in the field (no Enter, the field not left) is committed before Escape or the
// close box presses OK, and only when they press it: with OK dimmed the typing stays in the
// field, uncommitted.
TEST_F(Typing_Test, EscapeAndTheCloseBoxKeepWhatWasTypedWhenTheyPressTheControl) {
    const struct {
        const char* what;
        bool ok_dimmed;
        bool close_box; // else Escape
        Strings calls;
    } cases[] = {
        {"Escape", false, false, {"2:2", "2:1", "3:1"}},
        {"the close box", false, true, {"2:2", "2:1", "0:100", "3:1"}},
        {"Escape, OK dimmed", true, false, {}},
        {"the close box, OK dimmed", true, true, {"0:100"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        edit->setText("");
        edit->setModified(false);
        SetControlValue(panel, FIELD, "");
        SetControlAttribute(panel, OK, ATTR_DIMMED, c.ok_dimmed);
        ProcessDrawEvents();
        edit->setFocus(Qt::MouseFocusReason);
        Type("\u5742 hill");
        ProcessSystemEvents();
        Calls().clear();
        if (c.close_box) window->close();
        else QTest::keyClick(edit, Qt::Key_Escape);
        ProcessSystemEvents();
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(In_Model(), c.ok_dimmed ? "" : "\xE5\x9D\x82 hill");
        EXPECT_EQ(edit->text(), QString("\u5742 hill")) << "the field still shows the typing";
    }
}

} // namespace
