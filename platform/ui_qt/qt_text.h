// Texts and colours between the model (Windows-1252 bytes, 0xRRGGBB ints) and Qt.
#pragma once

#include "platform/ui/ui.h"

#include <QColor>
#include <QString>

#include <string>

// A model text for the screen. A CR before a line break is dropped.
inline QString From_Model(const std::string& cp1252) {
    QString s = QString::fromUtf8(Ui_Cp1252_To_Utf8(cp1252));
    if (s.contains(QLatin1Char('\r'))) s.remove(QLatin1Char('\r'));
    return s;
}

// A text the user typed, for the model.
inline std::string To_Model(const QString& text) { return Ui_Cp1252_From_Utf8(text.toStdString()); }

inline QColor Rgb(int rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
