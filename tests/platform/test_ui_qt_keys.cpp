// Enter and Escape on the program's panels and questions, as real key presses on a desktop
// (Xvfb, openbox, xdotool): Escape closes a sub-panel, dialog or question as its Close or Cancel
// does, Enter presses a panel's default button where it has one; a text field keeps Enter for
// its own commit, a focused button takes Enter as a press, and neither key reaches a button that
// takes no press now or a panel without such a button (the main panel: Escape is no Exit).
#include "platform/ui/ui.h"
#include "platform/ui_qt/qt_popups.h"
#include "platform/ui_qt/ui_qt.h"
#include "tests/platform/test_ui_qt_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

#include "tests/platform/desktop_session.h" // last: Xlib's macros

namespace {

using desktop_session::Desktop;
using desktop_session::Desktop_Environment;
[[maybe_unused]] ::testing::Environment* const desktop_environment =
    ::testing::AddGlobalTestEnvironment(new Desktop_Environment);

const char* const MAIN_FILE = "Zanth_ALDL_Monitor_Uir.uir";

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

class Key_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Desktop_Environment::Point_Qt_At_It()) return; // failed or skipped, saying why
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
        Start_Qt_View("test_ui_qt_keys");
        ASSERT_TRUE(Ui_Qt_Running()) << Ui_Last_Error_Detail();
        // Every callback the panels name records its calls.
        for (const char* name : {"About_Control", "Comment_Control", "Features_Control", "Graph_Control",
                                 "TPS_Setup_Control", "Zanth_ALDL_Monitor_Control"})
            Ui_Register_Control_Callback(name, Record_Control);
        qApp->installEventFilter(&releases_);
    }
    void TearDown() override {
        if (QCoreApplication::instance()) qApp->removeEventFilter(&releases_);
        if (Ui_Qt_Running()) Ui_Qt_Stop();
        Ui_Reset_For_Tests();
    }

    // Sends the key to the focused window and takes in everything it gave.
    void Press_Key(const char* key) {
        const int before = releases_.releases;
        ASSERT_TRUE(desktop_.Key(key));
        ASSERT_TRUE(Process_Until([&] { return releases_.releases > before; })) << key << " never arrived";
        ProcessSystemEvents();
        ProcessSystemEvents();
    }

    Desktop& desktop_ = *Desktop_Environment::desktop;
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
    const char* kind;
    const char* key;
    int answer;
    const char* typed = nullptr;
};

TEST_F(Key_Test, EnterAndEscapeAnswerTheQuestions) {
    const Question_Key_Case cases[] = {
        {"message: Escape closes it", "message", "Escape", 0},
        {"message: Enter closes it", "message", "Return", 0},
        {"confirm: Escape is No", "confirm", "Escape", 0},
        {"confirm: Enter is No, the default", "confirm", "Return", 0},
        {"prompt: Enter takes the text", "prompt", "Return", 1, "Run 7"},
        {"prompt: Escape cancels", "prompt", "Escape", 0, "Run 7"},
        {"file selection: Escape cancels", "file", "Escape", VAL_NO_FILE_SELECTED},
    };
    for (const Question_Key_Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool answered_by_key = false;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = nullptr;
            bool active = Process_Until([&] {
                dialog = QApplication::activeModalWidget();
                return dialog && QApplication::activeWindow() == dialog;
            });
            if (active) {
                if (c.typed) desktop_.Type(c.typed);
                Process_Until([&] {
                    auto* edit = dialog->findChild<QLineEdit*>();
                    return !c.typed || (edit && edit->text() == QString::fromLatin1(c.typed));
                });
                desktop_.Key(c.key);
                answered_by_key = Process_Until([] { return QApplication::activeModalWidget() == nullptr; }, 5000);
            }
            if (!answered_by_key) Qt_Popups_Cancel_Open(); // a dialog the key left open
        });
        std::string reply;
        int answer = 0;
        const std::string kind = c.kind;
        if (kind == "message") {
            Qt_Popups().Message("Zanth GT ALDL Monitor - Message", "A message");
        } else if (kind == "confirm") {
            answer = Qt_Popups().Confirm("Zanth GT ALDL Monitor - Confirm", "Sure?");
        } else if (kind == "prompt") {
            answer = Qt_Popups().Prompt("Zanth GT ALDL Monitor - Prompt", "A name", &reply, 20);
        } else {
            Ui_File_Select_Request request;
            request.title = "Zanth GT ALDL Monitor: Playback - File Select";
            request.default_file_spec = "*.txt";
            answer = Qt_Popups().File_Select(request, &reply);
        }
        EXPECT_TRUE(answered_by_key) << "the key left the question open";
        EXPECT_EQ(answer, c.answer) << "reply " << reply;
        if (answer == 1 && c.typed) {
            EXPECT_EQ(reply, c.typed);
        }
    }
}

} // namespace
