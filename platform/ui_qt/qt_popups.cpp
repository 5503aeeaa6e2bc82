// Popups as Qt dialogs. Each is application-modal and has no parent widget, so a sync that
// discards a panel while a dialog is open cannot take the dialog with it; it stands above the
// window it is asked from through its window's transient parent instead (window_stacking.h),
// centred on that window.
#include "platform/ui_qt/qt_popups.h"

#include "platform/ui_qt/qt_text.h"
#include "platform/ui_qt/window_stacking.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTreeView>

#include <algorithm>
#include <vector>

namespace {

// The dialogs whose exec() runs now, innermost last.
std::vector<QPointer<QDialog>> open_dialogs;

// Runs a dialog modally; Rejected at once when the program is ending.
int Run(QDialog& dialog) {
    if (Ui_End_Requested()) return QDialog::Rejected;
    open_dialogs.emplace_back(&dialog);
    int result = dialog.exec();
    open_dialogs.erase(std::remove(open_dialogs.begin(), open_dialogs.end(), QPointer<QDialog>(&dialog)),
                       open_dialogs.end());
    return result;
}

// Modal, above the window it is asked from and centred on it; `size`, when given, is its size
// instead of its own.
void Prepare(QDialog& dialog, QSize size = QSize()) {
    dialog.setWindowModality(Qt::ApplicationModal);
    if (size.isValid()) dialog.resize(size);
    if (QWidget* asking = Stand_Above_The_Asking_Window(&dialog)) {
        if (!size.isValid()) dialog.adjustSize();
        QRect r = dialog.frameGeometry();
        r.moveCenter(asking->frameGeometry().center());
        dialog.move(r.topLeft());
    }
}

// The file list shows each file's size, type and date whole, the name taking the rest, and the
// places beside it ("Computer", the home folder) show their names whole, whatever split the
// dialog restores from Qt's settings (a few pixels of slack for the list's own margins).
void Give_Details_Room(QFileDialog& dialog) {
    dialog.setViewMode(QFileDialog::Detail);
    if (auto* places = dialog.findChild<QAbstractItemView*>(QStringLiteral("sidebar")))
        places->setMinimumWidth(places->sizeHintForColumn(0) + 2 * places->frameWidth() + 8);
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view) return;
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

// Room for a long log name beside its details: 900 x 560, or what the screen has.
QSize File_Dialog_Size() {
    QSize size(900, 560);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    return size;
}

class Qt_Popup_Provider final : public Ui_Popup_Provider {
public:
    // A message's or question's text may name a file ("File Exists: <name>"): it is shown as a
    // text that holds file names.
    void Message(const std::string& title, const std::string& text) override {
        QMessageBox box(QMessageBox::Information, From_Model(title), From_Model_Names(text), QMessageBox::Ok);
        Prepare(box);
        Run(box);
    }

    int Confirm(const std::string& title, const std::string& text) override {
        QMessageBox box(QMessageBox::Question, From_Model(title), From_Model_Names(text),
                        QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        Prepare(box);
        return Run(box) == QMessageBox::Yes ? 1 : 0;
    }

    int File_Select(const Ui_File_Select_Request& r, std::string* path) override {
        // The folder and a suggested file are names: the file system's bytes.
        QString directory = QFile::decodeName(QByteArray::fromStdString(r.default_directory));
        if (directory.isEmpty()) directory = QDir::currentPath();
        QFileDialog dialog(nullptr, From_Model(r.title), directory);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (!r.allow_make_directory) dialog.setOption(QFileDialog::ReadOnly);
        QString spec = QFile::decodeName(QByteArray::fromStdString(r.default_file_spec));
        if (!spec.isEmpty() && !spec.contains(QLatin1Char('*')) && !spec.contains(QLatin1Char('?'))) {
            // A plain name is the file to suggest; its extension gives the filter.
            dialog.selectFile(spec);
            QString suffix = QFileInfo(spec).suffix();
            spec = suffix.isEmpty() ? QStringLiteral("*") : QStringLiteral("*.") + suffix;
        }
        QStringList patterns = File_Spec_Patterns(QFile::encodeName(spec).toStdString());
        QStringList filters;
        if (patterns != QStringList{QStringLiteral("*")})
            filters << QStringLiteral("%1 (%2)").arg(spec, patterns.join(QLatin1Char(' ')));
        filters << QStringLiteral("All files (*)");
        dialog.setNameFilters(filters);
        if (!r.button_label.empty()) dialog.setLabelText(QFileDialog::Accept, From_Model(r.button_label));
        dialog.setDefaultSuffix(From_Model(r.default_extension));
        Give_Details_Room(dialog);
        Prepare(dialog, File_Dialog_Size());
        if (Run(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return VAL_NO_FILE_SELECTED;
        QString chosen = dialog.selectedFiles().first();
        // The dialog adds the suffix even to an existing file's name; a file named as typed is
        // that file (a recording made before its name had an extension still opens).
        dialog.setDefaultSuffix(QString());
        const QString typed = dialog.selectedFiles().value(0);
        if (QFileInfo(typed).isFile()) chosen = typed;
        // File names go to the program as the file system's own bytes.
        *path = QFile::encodeName(chosen).toStdString();
        QFileInfo info(chosen);
        return info.exists() && !info.isDir() ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
    }

    int Prompt(const std::string& title, const std::string& message, std::string* reply, int max_length) override {
        QInputDialog dialog;
        dialog.setWindowTitle(From_Model(title));
        dialog.setLabelText(From_Model(message));
        dialog.setInputMode(QInputDialog::TextInput);
        if (max_length > 0)
            for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) edit->setMaxLength(max_length);
        Prepare(dialog);
        if (Run(dialog) != QDialog::Accepted) return 0;
        *reply = To_Model(dialog.textValue());
        return 1;
    }
};

} // namespace

Ui_Popup_Provider& Qt_Popups() {
    static Qt_Popup_Provider provider;
    return provider;
}

void Qt_Popups_Cancel_Open() {
    for (const QPointer<QDialog>& d : std::vector<QPointer<QDialog>>(open_dialogs))
        if (d) d->reject();
}

QStringList File_Spec_Patterns(const std::string& spec) {
    QStringList out;
    for (QString p : From_Model_Names(spec).split(QRegularExpression(QStringLiteral("[;, ]")), Qt::SkipEmptyParts)) {
        p = p.trimmed();
        if (p == QLatin1String("*") || p == QLatin1String("*.*")) return {QStringLiteral("*")};
        if (!out.contains(p)) out << p;
        QString upper = p.toUpper();
        if (!out.contains(upper)) out << upper;
    }
    if (out.isEmpty()) out << QStringLiteral("*");
    return out;
}
