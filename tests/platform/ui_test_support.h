// Helpers shared by the panel model's tests.
#pragma once

#include "platform/ui/ui.h"

#include <deque>
#include <string>
#include <vector>

inline std::string Ui_Fixture(const std::string& name) {
    return std::string(ZAM_SOURCE_DIR) + "/tests/platform/fixtures/" + name;
}

// Records every callback call as "panel:control:event:data1".
struct Call_Log {
    std::vector<std::string> calls;
    void Add(int panel, int control, int event, int data1) {
        calls.push_back(std::to_string(panel) + ":" + std::to_string(control) + ":" + std::to_string(event) + ":" +
                        std::to_string(data1));
    }
};

// Popups answered from a script, in order; every popup shown is recorded.
class Scripted_Popups : public Ui_Popup_Provider {
public:
    std::deque<int> answers;      // Confirm and File_Select results
    std::deque<std::string> paths; // File_Select paths, Prompt replies
    std::vector<std::string> shown;
    Ui_File_Select_Request last_file_select; // what the last file selection asked for
    void Message(const std::string& title, const std::string& text) override { shown.push_back(title + "|" + text); }
    int Confirm(const std::string& title, const std::string& text) override {
        shown.push_back(title + "|" + text);
        return Next();
    }
    int File_Select(const Ui_File_Select_Request& r, std::string* path) override {
        shown.push_back(r.title + "|" + r.default_file_spec + "|" + r.button_label);
        last_file_select = r;
        *path = Next_Path();
        return Next();
    }
    int Prompt(const std::string& title, const std::string& message, std::string* reply, int) override {
        shown.push_back(title + "|" + message);
        *reply = Next_Path();
        return Next();
    }

private:
    int Next() {
        if (answers.empty()) return 0;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    std::string Next_Path() {
        if (paths.empty()) return "";
        std::string p = paths.front();
        paths.pop_front();
        return p;
    }
};
