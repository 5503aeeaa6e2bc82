// Popups as Qt dialogs: message and confirm boxes, file selection and a one-line prompt.
#pragma once

#include "platform/ui/ui.h"

#include <QStringList>

// The provider Ui_Qt_Start installs. Once the end of the program was asked for, its dialogs
// answer at once as cancelled.
Ui_Popup_Provider& Qt_Popups();

// Closes every open popup dialog as cancelled (the end of the program was asked for).
void Qt_Popups_Cancel_Open();

// The name patterns of a file spec such as "*.txt" (or "*.txt;*.log"): each as given and in
// upper case, since file names on Linux are case-sensitive. "*" and "" give "*". The spec is
// the file system's bytes, as names are.
QStringList File_Spec_Patterns(const std::string& spec);
