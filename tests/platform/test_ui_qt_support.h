// Helpers for the Qt view's tests: the view started on the gallery panel, and a record of
// every callback call.
#pragma once

#include "platform/ui/ui.h"
#include "platform/ui_qt/ui_qt.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>

#include <functional>
#include <string>
#include <vector>

inline std::string Gallery_Path() { return std::string(ZAM_SOURCE_DIR) + "/tests/platform/gallery.json"; }

// Every callback call as "control:event" (control 0 for the panel callback).
inline std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// What the gallery's control callback does besides recording (tests set it).
inline std::function<void(int panel, int control, int event)>& On_Control_Event() {
    static std::function<void(int, int, int)> f;
    return f;
}

inline int Record_Control(int panel, int control, int event, void*, int, int) {
    Calls().push_back(std::to_string(control) + ":" + std::to_string(event));
    if (On_Control_Event()) On_Control_Event()(panel, control, event);
    return 0;
}

inline int Record_Panel(int, int event, void*, int, int) {
    Calls().push_back("0:" + std::to_string(event));
    return 0;
}

// Starts the Qt view; the first call's `program_name` is the application's argv[0] for good.
// The view's tests are made for Qt's offscreen platform: it is chosen where the test runner
// names none (a test run by hand from a shell without a display), so that they run there as
// under CTest; a desktop test names xcb first. False, with the model's error, when the view did
// not start.
inline bool Start_Qt_View(const char* program_name = "test_ui_qt") {
    static int argc = 1;
    static std::string name = program_name;
    static char* argv[] = {name.data(), nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Ui_Qt_Start(argc, argv);
    return Ui_Qt_Running();
}

// Runs ProcessSystemEvents until `done` holds or a generous time has passed.
inline bool Process_Until(const std::function<bool()>& done, int timeout_ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeout_ms) return false;
        ProcessSystemEvents();
    }
    return true;
}

// The gallery panel loaded and shown with the Qt view attached.
class Gallery_Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        Ui_Reset_For_Tests();
        ASSERT_TRUE(Start_Qt_View()) << "the Qt view did not start: " << Ui_Last_Error_Detail();
        Calls().clear();
        On_Control_Event() = nullptr;
        Ui_Register_Control_Callback("Gallery_Control", Record_Control);
        Ui_Register_Panel_Callback("Gallery_Panel", Record_Panel);
        panel = LoadPanel(0, Gallery_Path().c_str(), 1);
        ASSERT_GT(panel, 0) << Ui_Last_Error_Detail();
        DisplayPanel(panel);
        ProcessDrawEvents();
        ProcessSystemEvents();
        Calls().clear();
    }

    void TearDown() override {
        On_Control_Event() = nullptr;
        Ui_Qt_Stop();
        Ui_Reset_For_Tests();
    }

    template <class W> W* Widget(int control) { return dynamic_cast<W*>(Ui_Qt_Control_Widget(panel, control)); }

    // A control's value as the model holds it now.
    int Value(int control) {
        int v = -1;
        GetControlValue(panel, control, &v);
        return v;
    }

    int panel = 0;
};
