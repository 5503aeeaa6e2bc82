// The Qt popups: each test answers the dialog the way a user would, from inside its modal loop.
#include "platform/ui_qt/qt_popups.h"
#include "test_ui_qt_support.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <csignal>
#include <fstream>

namespace {

// Calls `answer` with the first modal dialog that opens.
void When_Dialog_Opens(std::function<void(QWidget*)> answer) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            answer(w);
        }
    });
    poll->start(5);
}

class Popup_Test : public ::testing::Test {
protected:
    void SetUp() override {
        Ui_Reset_For_Tests();
        ASSERT_TRUE(Start_Qt_View()) << "the Qt view did not start: " << Ui_Last_Error_Detail();
    }
    void TearDown() override {
        Ui_Qt_Stop();
        Ui_Reset_For_Tests();
    }
};

} // namespace

TEST_F(Popup_Test, ConfirmAnswersYesAsOneAndNoAsZero) {
    for (auto [button, expected] : {std::pair{QMessageBox::Yes, 1}, std::pair{QMessageBox::No, 0}}) {
        QString title, text;
        When_Dialog_Opens([&, button = button](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            box->button(button)->click();
        });
        EXPECT_EQ(ConfirmPopup("Monitor: Log - Overwrite", "File Exists: a\xB0.txt\nOverwrite file?"), expected);
        EXPECT_EQ(title, "Monitor: Log - Overwrite");
        EXPECT_EQ(text, QString::fromUtf8("File Exists: a\u00B0.txt\nOverwrite file?"));
    }
}

TEST_F(Popup_Test, MessageShowsItsText) {
    QString text;
    When_Dialog_Opens([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        text = box->text();
        box->accept();
    });
    MessagePopup("TPS", "Close the throttle");
    EXPECT_EQ(text, "Close the throttle");
}

TEST(File_Spec_Patterns, AddsTheUpperCaseFormOfEachPattern) {
    EXPECT_EQ(File_Spec_Patterns("*.txt"), (QStringList{"*.txt", "*.TXT"}));
    EXPECT_EQ(File_Spec_Patterns("*.txt;*.log"), (QStringList{"*.txt", "*.TXT", "*.log", "*.LOG"}));
    EXPECT_EQ(File_Spec_Patterns("*.*"), QStringList{"*"});
    EXPECT_EQ(File_Spec_Patterns(""), QStringList{"*"});
}

// A new name typed without an extension gets ".txt"; an existing file keeps its name.
TEST_F(Popup_Test, FileSelectTellsExistingFromNewAndCancel) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string existing = (dir.path() + "/RUN1.TXT").toStdString();
    std::ofstream(existing) << "x";
    const std::string old = (dir.path() + "/old").toStdString(); // recorded before names had extensions
    std::ofstream(old) << "x";
    struct Case {
        QString choose; // empty: cancel
        int expected;
        std::string path;
    };
    const Case cases[] = {{QString::fromStdString(existing), VAL_EXISTING_FILE_SELECTED, existing},
                          {dir.path() + "/new.txt", VAL_NEW_FILE_SELECTED, (dir.path() + "/new.txt").toStdString()},
                          {dir.path() + "/drive1", VAL_NEW_FILE_SELECTED, (dir.path() + "/drive1.txt").toStdString()},
                          {QString::fromStdString(old), VAL_EXISTING_FILE_SELECTED, old},
                          {QString(), VAL_NO_FILE_SELECTED, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choose.toStdString());
        QStringList filters;
        QString accept_label, title, suffix;
        When_Dialog_Opens([&](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(d, nullptr);
            filters = d->nameFilters();
            accept_label = d->labelText(QFileDialog::Accept);
            title = d->windowTitle();
            suffix = d->defaultSuffix();
            if (c.choose.isEmpty()) {
                d->reject();
            } else {
                d->selectFile(c.choose);
                QMetaObject::invokeMethod(d, "accept");
            }
        });
        std::string path = "stale";
        int result = FileSelectPopup(dir.path().toStdString().c_str(), "*.txt", ".txt", "Monitor: Playback - File Select",
                                     "Load", 0, 0, 1, 0, &path);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(path, c.path);
        ASSERT_FALSE(filters.isEmpty());
        EXPECT_EQ(filters.first(), "*.txt (*.txt *.TXT)");
        EXPECT_EQ(accept_label, "Load");
        EXPECT_EQ(title, "Monitor: Playback - File Select");
        EXPECT_EQ(suffix, "txt");
    }
}

// File names are the file system's bytes (UTF-8), whatever the program's own texts use: the
// dialog opens in a folder so named, a name typed into it is that file, the path comes back as
// the file system's bytes, and a question naming the file shows the name.
TEST_F(Popup_Test, NamesOutsideAsciiAreTakenAndShownAsTheFileSystemHoldsThem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QString::fromUtf8("/Fahrten \xC3\xBC");
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string folder_bytes = QFile::encodeName(folder).toStdString();
    const char* const names[] = {"drive1.txt", "Fahrt \xC3\xBC.txt", "\xE8\xA8\x98\xE9\x8C\xB2.txt", "my drive 2.txt"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::ofstream(folder_bytes + "/" + name) << "0";
        QString opened_in;
        When_Dialog_Opens([&](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(d, nullptr);
            opened_in = d->directory().absolutePath();
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            edit->setText(QString::fromUtf8(name));
            QMetaObject::invokeMethod(d, "accept");
        });
        std::string path;
        EXPECT_EQ(FileSelectPopup(folder_bytes.c_str(), "*.txt", ".txt", "Monitor: Playback - File Select", "Load", 0,
                                  0, 1, 0, &path),
                  VAL_EXISTING_FILE_SELECTED);
        EXPECT_EQ(path, folder_bytes + "/" + name);
        EXPECT_EQ(opened_in.toStdString(), folder.toStdString());
    }
    QString text;
    When_Dialog_Opens([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        text = box->text();
        box->button(QMessageBox::No)->click();
    });
    const std::string question = "File Exists: " + folder_bytes + "/" + names[1] + "\nOverwrite file?";
    EXPECT_EQ(ConfirmPopup("Monitor: Record - Overwrite", question.c_str()), 0);
    EXPECT_EQ(text.toStdString(), "File Exists: " + folder_bytes + "/Fahrt \xC3\xBC.txt\nOverwrite file?");
}

TEST_F(Popup_Test, PromptLimitsTheReplyAndCancelGivesZero) {
    int max_length = 0;
    When_Dialog_Opens([&](QWidget* w) {
        auto* d = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(d, nullptr);
        max_length = d->findChild<QLineEdit*>()->maxLength();
        d->setTextValue(QString::fromUtf8("1G1\u00B0"));
        d->done(QDialog::Accepted);
    });
    std::string reply;
    EXPECT_EQ(PromptPopup("VIN", "Enter the VIN", &reply, 17), 1);
    EXPECT_EQ(max_length, 17);
    EXPECT_EQ(reply, "1G1\xB0");

    When_Dialog_Opens([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(PromptPopup("VIN", "Enter the VIN", &reply, 17), 0);
    EXPECT_EQ(reply, "");
}

// The file selection of the program's logs ("*.txt") lists a log whatever the case of its
// ".txt", as a log copied from another system may have it, and only logs.
TEST_F(Popup_Test, FileSelectOfTxtListsLogsWhateverTheCaseOfTheirSuffix) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"run1.txt", "RUN2.TXT", "Run3.Txt", "notes.log"})
        std::ofstream((dir.path() + "/" + name).toStdString()) << "0";
    QStringList listed;
    When_Dialog_Opens([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        auto* view = d->findChild<QListView*>("listView");
        ASSERT_NE(view, nullptr);
        // The folder is read in the background: wait until its three logs are in.
        auto* poll = new QTimer(d);
        int tries = 0;
        QObject::connect(poll, &QTimer::timeout, d, [&, d, view, poll] {
            QModelIndex root = view->rootIndex();
            listed.clear();
            for (int r = 0; r < view->model()->rowCount(root); ++r)
                listed << view->model()->index(r, 0, root).data().toString();
            if (listed.size() >= 3 || ++tries > 200) {
                poll->stop();
                d->reject();
            }
        });
        poll->start(10);
    });
    std::string path;
    EXPECT_EQ(FileSelectPopup(dir.path().toStdString().c_str(), "*.txt", ".txt",
                              "Zanth GT ALDL Monitor: Validate - File Select", "Load", 0, 0, 1, 0, &path),
              VAL_NO_FILE_SELECTED);
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"RUN2.TXT", "Run3.Txt", "run1.txt"}));
}

// The file selection's list shows each file's size, type and date whole, not cut to "11....KiB"
// or "pla...ent": every column has room for its text, and so have the places beside the list.
TEST_F(Popup_Test, FileSelectShowsTheFilesDetailsWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::ofstream((dir.path() + "/Zanth_ALDL_Monitor_Log_2024_06_01.txt").toStdString()) << std::string(11700, '1');
    QStringList cut;
    int rows = 0;
    When_Dialog_Opens([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        auto* view = d->findChild<QTreeView*>("treeView");
        ASSERT_NE(view, nullptr);
        // The dialog restores the split the user last left (Qt keeps it in its settings): a
        // narrow one leaves the places their room all the same.
        if (auto* split = d->findChild<QSplitter*>("splitter")) split->setSizes({20, 2000});
        // The folder is read in the background: look once its file is in and laid out.
        auto* poll = new QTimer(d);
        int tries = 0;
        QObject::connect(poll, &QTimer::timeout, d, [&, d, view, poll] {
            QModelIndex root = view->rootIndex();
            rows = view->model()->rowCount(root);
            if ((rows < 1 || !view->isVisible()) && ++tries <= 200) return;
            poll->stop();
            const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
            for (int column = 1; column < view->header()->count(); ++column) {
                if (view->isColumnHidden(column)) continue;
                QModelIndex cell = view->model()->index(0, column, root);
                QString text = cell.data().toString();
                if (view->fontMetrics().horizontalAdvance(text) + 2 * margin > view->visualRect(cell).width())
                    cut << text;
            }
            if (auto* places = d->findChild<QAbstractItemView*>("sidebar"))
                for (int row = 0; row < places->model()->rowCount(); ++row) {
                    QModelIndex place = places->model()->index(row, 0);
                    if (places->sizeHintForIndex(place).width() > places->viewport()->width())
                        cut << place.data().toString();
                }
            d->reject();
        });
        poll->start(10);
    });
    std::string path;
    FileSelectPopup(dir.path().toStdString().c_str(), "*.txt", ".txt", "Zanth GT ALDL Monitor: Playback - File Select",
                    "Load", 0, 0, 1, 0, &path);
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(", ").toStdString();
}

// A signal while a dialog is open: the dialog closes as cancelled inside its own loop, the end
// handler runs once, and the popups asked for afterwards answer at once as cancelled.
TEST_F(Popup_Test, ASignalClosesTheOpenDialogAndLaterOnesAnswerAtOnce) {
    static int handler_calls;
    handler_calls = 0;
    Ui_Set_End_Handler([] { ++handler_calls; });
    ASSERT_EQ(Ui_Catch_End_Signals(), 0);
    When_Dialog_Opens([](QWidget*) { raise(SIGTERM); });
    EXPECT_EQ(ConfirmPopup("Alt Exit", "Confirm to Exit?"), 0);
    EXPECT_EQ(handler_calls, 1);
    int opened = 0;
    When_Dialog_Opens([&](QWidget* w) {
        ++opened;
        static_cast<QDialog*>(w)->reject();
    });
    std::string path = "unchanged";
    EXPECT_EQ(FileSelectPopup("", "*.txt", ".txt", "Playback", "Load", 0, 0, 1, 0, &path), VAL_NO_FILE_SELECTED);
    EXPECT_EQ(path, "");
    MessagePopup("Done", "Done");
    EXPECT_EQ(ConfirmPopup("Overwrite", "Overwrite file?"), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(handler_calls, 1);
    std::signal(SIGTERM, SIG_DFL);
}
