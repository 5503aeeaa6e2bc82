// File names are the file system's bytes: whatever the panels' own texts use, a name is shown as
// UTF-8 and a name typed by hand opens the same file as one chosen in the file selection. A
// table of names goes through Record, Playback and Validate, drawn by the Qt view (offscreen) on
// the real panel files, in a working folder whose own name is not ASCII either. The file
// selection is scripted here; the Qt dialogs' side is tested with the popups.
#include "platform/utility/utility.h"
#include "tests/app/run_panels_in_view.h"
#include "tools/validate.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int MAIN_RECORD = 15;
constexpr int MAIN_PLAYBACK = 17;

struct Name_Case {
    const char* label;
    const char* name; // UTF-8, as the file system holds it
};

void PrintTo(const Name_Case& c, std::ostream* os) { *os << c.label; }

const Name_Case name_cases[] = {
    {"Ascii", "drive1.txt"},
    {"LatinLetters", "Fahrt \xC3\xBC.txt"},         // "Fahrt ü.txt"
    {"Cjk", "\xE8\xA8\x98\xE9\x8C\xB2.txt"},        // "記録.txt"
    {"Spaces", "my drive to the coast.txt"},
};

// A log of 25-word frames, as the recorder writes it.
std::string Test_Log(int frames) {
    std::string s = "0";
    for (int k = 0; k < frames; ++k) {
        std::vector<int> words;
        for (int w = 0; w < 25; ++w) words.push_back((k * 29 + w * 5) & 0xFF);
        s += playback_test::Log_Record(words);
    }
    return s;
}

QString On_Screen(int panel, int control) {
    QWidget* w = Ui_Qt_Control_Widget(panel, control);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    if (auto* box = qobject_cast<QPlainTextEdit*>(w)) return box->toPlainText();
    return QStringLiteral("(no text widget)");
}

// Types `text` into `edit` a character at a time, as a keyboard (or an input method) gives
// characters a key code does not name.
void Type(QLineEdit* edit, const QString& text) {
    for (char32_t c : text.toUcs4())
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString::fromUcs4(&c, 1), Qt::NoModifier);
}

std::string In_Model(int panel, int control) {
    std::string text;
    GetControlValue(panel, control, &text);
    return text;
}

class File_Names_Test : public Run_Panels_In_View<::testing::TestWithParam<Name_Case>> {
protected:
    File_Names_Test() : Run_Panels_In_View("test_file_names") {}

    void SetUp() override {
        Run_Panels_In_View::SetUp();
        if (HasFatalFailure()) return;
        old_dir = fs::current_path();
        work = fs::temp_directory_path() / ("file_names_" + std::to_string(getpid())) / "Fahrten \xC3\xBC";
        fs::remove_all(work.parent_path());
        fs::create_directories(work);
        fs::current_path(work);
    }

    void TearDown() override {
        Run_Panels_In_View::TearDown();
        Validate_Panel_Handle = 0;
        if (!old_dir.empty()) fs::current_path(old_dir);
        if (!work.empty()) fs::remove_all(work.parent_path());
    }

    // A press of a main panel button, as the program's code presses one.
    static void Press_Main(int control) {
        Zanth_ALDL_Monitor_Control(Main_Panel_Handle, control, EVENT_COMMIT, nullptr, 0, 0);
        ProcessDrawEvents();
    }

    bool Stopped() {
        return Process_Until([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 30000);
    }

    fs::path old_dir, work;
};

TEST_P(File_Names_Test, ANameIsShownAndTypedAsTheFileSystemHoldsIt) {
    const std::string path = (work / GetParam().name).string();
    const QString shown = QString::fromUtf8(path);
    popups.file = path;

    // Record makes the log and its mark file under the name chosen, and names the log.
    Press_Main(MAIN_RECORD);
    ASSERT_EQ(Current_Run_Mode, RUN_MODE_RECORDING) << In_Model(Main_Panel_Handle, MAIN_MESSAGE_LINE);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(fs::exists(Mark_File_Name_For(path)));
    EXPECT_EQ(On_Screen(Main_Panel_Handle, MAIN_MESSAGE_LINE), shown);
    Press_Main(MAIN_STOP);
    ASSERT_TRUE(Stopped());

    // Playback plays it and names it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << Test_Log(12);
    Press_Main(MAIN_PLAYBACK);
    ASSERT_EQ(Current_Run_Mode, RUN_MODE_PLAYBACK) << In_Model(Main_Panel_Handle, MAIN_MESSAGE_LINE);
    EXPECT_TRUE(Process_Until([] { return Frame_Counter >= 1; }, 30000)) << "no frame was played";
    EXPECT_EQ(On_Screen(Main_Panel_Handle, MAIN_MESSAGE_LINE), shown);
    Press_Main(MAIN_STOP);
    ASSERT_TRUE(Stopped());

    // Validate: the name chosen with Select File shows in the box, as does the working folder in
    // the repaired copy's; the same name typed by hand is the same file.
    using namespace validate_panel;
    Validate(1);
    const int panel = Validate_Panel_Handle;
    ASSERT_GT(panel, 0);
    ProcessDrawEvents();
    EXPECT_EQ(On_Screen(panel, OUTPUT_PATH), QString::fromUtf8((work / "Fixed.txt").string()));
    ASSERT_EQ(Ui_User_Press_Button(panel, SELECT_FILE), UI_OK);
    ProcessSystemEvents();
    ProcessDrawEvents();
    EXPECT_EQ(In_Model(panel, INPUT_PATH), path);
    EXPECT_EQ(On_Screen(panel, INPUT_PATH), shown);

    auto* input = qobject_cast<QLineEdit*>(Ui_Qt_Control_Widget(panel, INPUT_PATH));
    ASSERT_NE(input, nullptr);
    auto type_and_validate = [&](const QString& typed) {
        input->setFocus();
        input->selectAll();
        QTest::keyClick(input, Qt::Key_Delete);
        Type(input, typed);
        QTest::keyClick(input, Qt::Key_Return);
        ProcessSystemEvents();
        ASSERT_EQ(Ui_User_Press_Button(panel, VALIDATE), UI_OK);
        ProcessSystemEvents();
        ProcessDrawEvents();
    };
    type_and_validate(shown);
    EXPECT_EQ(In_Model(panel, INPUT_PATH), path);
    QString report = On_Screen(panel, REPORT);
    EXPECT_FALSE(report.contains(QStringLiteral("ERROR"))) << report.toStdString();
    EXPECT_TRUE(report.trimmed().endsWith(QStringLiteral("Done"))) << report.toStdString();

    // The report names a file as it is named.
    type_and_validate(shown + QStringLiteral(".gone"));
    report = On_Screen(panel, REPORT);
    EXPECT_TRUE(report.contains(QStringLiteral("ERROR: The Log File does not exist: ") + shown + QStringLiteral(".gone")))
        << report.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Names, File_Names_Test, ::testing::ValuesIn(name_cases),
                         [](const ::testing::TestParamInfo<Name_Case>& info) { return std::string(info.param.label); });

} // namespace
