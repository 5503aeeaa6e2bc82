// Shared by the playback tests and the playback benchmark: a popup provider that always chooses
// one file, and log records built from words.
#pragma once

#include "platform/ui/ui.h"

#include <filesystem>
#include <string>
#include <vector>

namespace playback_test {

// Chooses `file` in every file selection (existing or new, as it is on disk); confirms all.
class One_File_Popups : public Ui_Popup_Provider {
public:
    std::string file;
    void Message(const std::string&, const std::string&) override {}
    int Confirm(const std::string&, const std::string&) override { return 1; }
    int File_Select(const Ui_File_Select_Request&, std::string* path) override {
        *path = file;
        return std::filesystem::exists(file) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
    }
    int Prompt(const std::string&, const std::string&, std::string*, int) override { return 0; }
};

// One frame as a log holds it: the sync "111111111", then each word (its low 8 bits) as a "0"
// start bit and eight data bits.
inline std::string Log_Record(const std::vector<int>& words) {
    std::string s = "111111111";
    for (int w : words) {
        s += '0';
        for (int bit = 7; bit >= 0; --bit) s += (w >> bit) & 1 ? '1' : '0';
    }
    return s;
}

} // namespace playback_test
