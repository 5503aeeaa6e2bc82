// Texts and colours between the model (Windows-1252 bytes, 0xRRGGBB ints) and Qt.
#pragma once

#include "platform/ui/ui.h"
#include "platform/ui/ui_state.h"

#include <QColor>
#include <QString>

#include <string>

// UTF-8 for the screen. A CR before a line break is dropped.
inline QString Screen_Text(const std::string& utf8) {
    QString s = QString::fromUtf8(utf8);
    if (s.contains(QLatin1Char('\r'))) s.remove(QLatin1Char('\r'));
    return s;
}

// A model text for the screen.
inline QString From_Model(const std::string& cp1252) { return Screen_Text(Ui_Cp1252_To_Utf8(cp1252)); }

// A text the user typed, for the model.
inline std::string To_Model(const QString& text) { return Ui_Cp1252_From_Utf8(text.toStdString()); }

// A model text that holds file names (a name's bytes are UTF-8), for the screen.
inline QString From_Model_Names(const std::string& text) { return Screen_Text(Ui_File_Name_Text_To_Utf8(text)); }

// A text the user typed where file names go, for the model: the file system's bytes.
inline std::string To_Model_Names(const QString& text) { return text.toUtf8().toStdString(); }

// A model text of the user's own words in any script (UTF-8, or Windows-1252 as written
// before), for the screen.
inline QString From_Model_Utf8(const std::string& text) { return Screen_Text(Ui_Utf8_Text_To_Utf8(text)); }

// A control's text for the screen, and typed text for the control, by what its text holds.
inline QString From_Model(const std::string& text, const ui_state::Control_State& s) {
    return s.utf8_text ? From_Model_Utf8(text) : s.file_names ? From_Model_Names(text) : From_Model(text);
}
inline std::string To_Model(const QString& text, const ui_state::Control_State& s) {
    return s.utf8_text || s.file_names ? To_Model_Names(text) : To_Model(text);
}

inline QColor Rgb(int rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
