// The Qt view on the test desktop (desktop_session.h) with the program's panel files: the
// fixture of the tests that look at the view's windows as a window manager handles them or press
// real keys on them, and the questions (the view's popups) such a test asks and answers.
#pragma once

#include "platform/ui/ui.h"
#include "platform/ui_qt/qt_popups.h"
#include "platform/ui_qt/ui_qt.h"
#include "tests/platform/test_ui_qt_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

#include "tests/platform/desktop_session.h" // last: Xlib's macros

namespace desktop_session {

const char* const MAIN_FILE = "Zanth_ALDL_Monitor_Uir.uir";

// The test program registers Desktop_Environment; `program_name` is the Qt application's name.
class Desktop_View_Test : public ::testing::Test {
  protected:
    explicit Desktop_View_Test(const char* program_name) : program_name_(program_name) {}

    void SetUp() final {
        if (!Desktop_Environment::Point_Qt_At_It()) return;
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
        ASSERT_TRUE(Start_Qt_View(program_name_)) << Ui_Last_Error_Detail();
        With_The_View();
    }
    void TearDown() override {
        if (Ui_Qt_Running()) Ui_Qt_Stop();
        Ui_Reset_For_Tests();
    }
    // A test's own set-up, once the view runs on the desktop.
    virtual void With_The_View() {}

    Desktop& desktop_ = *Desktop_Environment::desktop;

  private:
    const char* program_name_;
};

enum class Question { MESSAGE, CONFIRM, PROMPT, FILE_SELECT };

struct Answer {
    bool opened = false; // its dialog became the application's modal window
    int value = 0;       // what the popup returned
    std::string reply;   // the prompt's text, the file chosen
};

// Asks a question through the view's popups, as the program does. A question runs its own event
// loop: `inside` runs there once the dialog is the application's modal window, and a dialog it
// leaves open is then cancelled.
inline Answer Ask(Question question, const std::function<void(QWidget* dialog)>& inside) {
    Answer answer;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = nullptr;
        answer.opened = Process_Until([&] { return (dialog = QApplication::activeModalWidget()) != nullptr; });
        if (answer.opened) inside(dialog);
        if (QApplication::activeModalWidget()) Qt_Popups_Cancel_Open();
    });
    switch (question) {
    case Question::MESSAGE: Qt_Popups().Message("Zanth GT ALDL Monitor - Message", "A message"); break;
    case Question::CONFIRM: answer.value = Qt_Popups().Confirm("Zanth GT ALDL Monitor - Confirm", "Sure?"); break;
    case Question::PROMPT:
        answer.value = Qt_Popups().Prompt("Zanth GT ALDL Monitor - Prompt", "A name", &answer.reply, 20);
        break;
    case Question::FILE_SELECT: {
        Ui_File_Select_Request request;
        request.title = "Zanth GT ALDL Monitor: Playback - File Select";
        request.default_file_spec = "*.txt";
        answer.value = Qt_Popups().File_Select(request, &answer.reply);
    }
    }
    return answer;
}

} // namespace desktop_session
