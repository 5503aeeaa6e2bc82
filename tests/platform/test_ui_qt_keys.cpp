// Enter and Escape on the program's panels and questions, as real key presses on a desktop
// (Xvfb, openbox, xdotool): Escape closes a sub-panel, dialog or question as its Close or Cancel
// does, Enter presses a panel's default button where it has one; a text field keeps Enter for
// its own commit, a focused button takes Enter as a press, and neither key reaches a button that
// takes no press now or a panel without such a button (the main panel: Escape is no Exit).
#include "tests/platform/desktop_view_test.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <string>
#include <vector>

namespace {

using namespace desktop_session;
[[maybe_unused]] ::testing::Environment* const desktop_environment =
    ::testing::AddGlobalTestEnvironment(new Desktop_Environment);

// Counts the releases of Enter and Escape the application sees: once a key's release is in, its
// press has been delivered.
class Release_Counter : public QObject {
  public:
    int releases = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyRelease && e->spontaneous()) {
            int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Escape || key == Qt::Key_Return) ++releases;
        }
        return false;
    }
};

class Key_Test : public Desktop_View_Test {
  protected:
    Key_Test() : Desktop_View_Test("test_ui_qt_keys") {}
    void With_The_View() override {
        // Every callback the panels name records its calls.
        for (const char* name : {"About_Control", "Comment_Control", "Features_Control", "Graph_Control",
                                 "TPS_Setup_Control", "Zanth_ALDL_Monitor_Control"})
            Ui_Register_Control_Callback(name, Record_Control);
        qApp->installEventFilter(&releases_);
    }
    void TearDown() override {
        if (QCoreApplication::instance()) qApp->removeEventFilter(&releases_);
        Desktop_View_Test::TearDown();
    }

    // Sends the key to the focused window and takes in everything it gave.
    void Press_Key(const char* key) {
        const int before = releases_.releases;
        ASSERT_TRUE(desktop_.Key(key));
        ASSERT_TRUE(Process_Until([&] { return releases_.releases > before; })) << key << " never arrived";
        ProcessSystemEvents();
        ProcessSystemEvents();
    }

    Release_Counter releases_;
};

struct Panel_Key_Case {
    const char* name;
    int resource_id;                    // a panel of the main panel file
    const char* key;                    // as xdotool names it
    std::vector<std::string> calls;     // what the callbacks get: "control:event" (1 commit, 2 value changed)
    int focus = 0;                      // the control that has the focus (0: the panel's first)
    const char* typed = nullptr;        // typed into that field first
    int dimmed = 0;                     // a control dimmed first
};

TEST_F(Key_Test, EnterAndEscapePressThePanelsDefaultAndCloseButtonsAndNothingElse) {
    const Panel_Key_Case cases[] = {
        {"About: Enter on its OK", 1, "Return", {"53:1"}},
        {"About: Escape is OK, its only button", 1, "Escape", {"53:1"}},
        {"message: Enter in its text is OK, the default", 4, "Return", {"3:1"}, 2},
        {"adapter not found: Enter in its text is Close, the default", 8, "Return", {"3:1"}, 2},
        {"help: Escape is Close", 15, "Escape", {"3:1"}, 2},
        {"flags A: Escape is Close", 25, "Escape", {"43:1"}},
        {"flags A: Enter on a switch, no default button", 25, "Return", {}, 41},
        {"graph: Escape is Close", 14, "Escape", {"66:1"}},
        {"set-up: Escape is OK, its close", 24, "Escape", {"86:1"}},
        {"set-up: Enter in a number commits the number only", 24, "Return", {"24:2", "24:1"}, 24, "12"},
        {"comment: Enter in the text commits the text", 6, "Return", {"2:2", "2:1"}, 2, "bad knock"},
        {"comment: Escape is OK", 6, "Escape", {"3:1"}, 2},
        {"features: Enter on a focused button presses it", 10, "Return", {"5:1"}, 5},
        {"features: Escape is Close", 10, "Escape", {"6:1"}},
        {"TPS set-up: Escape while its Ok is dimmed", 26, "Escape", {}, 6, nullptr, 5},
        {"main: Escape is no Exit", 11, "Escape", {}, 2},
        {"main: Enter, no default button", 11, "Return", {}, 2},
    };
    for (const Panel_Key_Case& c : cases) {
        SCOPED_TRACE(c.name);
        int panel = LoadPanel(0, MAIN_FILE, c.resource_id);
        ASSERT_GT(panel, 0) << Ui_Last_Error_Detail();
        if (c.dimmed) SetControlAttribute(panel, c.dimmed, ATTR_DIMMED, 1);
        DisplayPanel(panel);
        ProcessDrawEvents();
        QWidget* window = Ui_Qt_Panel_Window(panel);
        ASSERT_NE(window, nullptr);
        // The window manager gives a window the focus when it shows; the user clicks it else.
        if (!Process_Until([&] { return QApplication::activeWindow() == window; }, 3000)) window->activateWindow();
        ASSERT_TRUE(Process_Until([&] { return QApplication::activeWindow() == window; })) << "never active";
        if (c.focus) {
            QWidget* field = Ui_Qt_Control_Widget(panel, c.focus);
            ASSERT_NE(field, nullptr);
            field->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(Process_Until([&] { return QApplication::focusWidget() == field; }));
            if (c.typed) {
                if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
                ASSERT_TRUE(desktop_.Type(c.typed));
                ASSERT_TRUE(Process_Until([&] {
                    auto* edit = qobject_cast<QLineEdit*>(field);
                    return edit && edit->text() == QString::fromLatin1(c.typed);
                })) << "the typing never arrived";
            }
        }
        ProcessSystemEvents();
        Calls().clear();
        Press_Key(c.key);
        EXPECT_EQ(Calls(), c.calls);
        DiscardPanel(panel);
        ProcessDrawEvents();
    }
}

// The questions are Qt's dialogs: Escape answers as Cancel (No for a yes/no question), Enter as
// the default button (No again: a question never defaults to Yes).
struct Question_Key_Case {
    const char* name;
    Question question;
    const char* key;
    int answer;
    const char* typed = nullptr;
};

TEST_F(Key_Test, EnterAndEscapeAnswerTheQuestions) {
    const Question_Key_Case cases[] = {
        {"message: Escape closes it", Question::MESSAGE, "Escape", 0},
        {"message: Enter closes it", Question::MESSAGE, "Return", 0},
        {"confirm: Escape is No", Question::CONFIRM, "Escape", 0},
        {"confirm: Enter is No, the default", Question::CONFIRM, "Return", 0},
        {"prompt: Enter takes the text", Question::PROMPT, "Return", 1, "Run 7"},
        {"prompt: Escape cancels", Question::PROMPT, "Escape", 0, "Run 7"},
        {"file selection: Escape cancels", Question::FILE_SELECT, "Escape", VAL_NO_FILE_SELECTED},
    };
    for (const Question_Key_Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool answered_by_key = false;
        const Answer answer = Ask(c.question, [&](QWidget* dialog) {
            if (!Process_Until([&] { return QApplication::activeWindow() == dialog; })) return;
            if (c.typed) desktop_.Type(c.typed);
            Process_Until([&] {
                auto* edit = dialog->findChild<QLineEdit*>();
                return !c.typed || (edit && edit->text() == QString::fromLatin1(c.typed));
            });
            desktop_.Key(c.key);
            answered_by_key = Process_Until([] { return QApplication::activeModalWidget() == nullptr; }, 5000);
        });
        EXPECT_TRUE(answered_by_key) << "the key left the question open";
        EXPECT_EQ(answer.value, c.answer) << "reply " << answer.reply;
        if (answer.value == 1 && c.typed) {
            EXPECT_EQ(answer.reply, c.typed);
        }
    }
}

} // namespace
