// Events and callbacks of the panel model: dispatch rules, threads, timers, popups.
#include "platform/ui/ui.h"
#include "test_utility_temp_dir.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Points at the current fixture's log during each test; the free callbacks below are plain
// functions and reach the log only through it.
Call_Log* g_log = nullptr;
std::function<void(int, int, int)> g_hook; // runs inside the control callback

// Registered under the name the fixture file uses for controls; it logs panel, control, event and
// data1, then runs the per-test hook so a test can act from inside a callback.
int Test_Control(int panel, int control, int event, void*, int data1, int) {
    g_log->Add(panel, control, event, data1);
    if (g_hook) g_hook(panel, control, event);
    return 0;
}

// Panel callback; it logs with control 0, which is how panel-level events such as EVENT_CLOSE
// appear in the expected lists.
int Test_Panel(int panel, int event, void*, int data1, int) {
    g_log->Add(panel, 0, event, data1);
    return 0;
}

class Ui_Events : public ::testing::Test {
protected:
    // Resets the model and registers both callbacks before loading so the names in the panel file
    // bind to them. It then shows panel 1, since user events reach only visible panels.
    void SetUp() override {
        Ui_Reset_For_Tests();
        g_log = &log;
        g_hook = nullptr;
        Ui_Register_Control_Callback("Test_Control", Test_Control);
        Ui_Register_Panel_Callback("Test_Panel", Test_Panel);
        panel = LoadPanel(0, Ui_Fixture("ui_model.json").c_str(), 1);
        ASSERT_GT(panel, 0) << Ui_Last_Error_Detail();
        ASSERT_EQ(DisplayPanel(panel), UI_OK);
    }
    // Clears the hook before the reset so a later test never runs this test's lambda.
    void TearDown() override {
        g_hook = nullptr;
        Ui_Reset_For_Tests();
    }
    // Builds one expected entry as panel:control:event:data1, the form the tests compare log.calls
    // against.
    std::string Call(int control, int event, int data1 = 0) const {
        return std::to_string(panel) + ":" + std::to_string(control) + ":" + std::to_string(event) + ":" +
               std::to_string(data1);
    }
    Call_Log log;
    int panel = 0;
};

TEST_F(Ui_Events, CallbacksRunOnlyInsideProcessSystemEventsOnTheUiThread) {
    std::thread other([&] {
        EXPECT_EQ(Ui_Post_Event(panel, 2, EVENT_COMMIT), UI_OK);
        ProcessSystemEvents(); // the link thread dispatches nothing
        ProcessDrawEvents();
    });
    other.join();
    // Nothing has run, and the one event stays queued until the user-interface thread dispatches
    // it.
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(Ui_Pending_Event_Count(), 1);
    ProcessSystemEvents();
    EXPECT_EQ(log.calls, (std::vector<std::string>{Call(2, EVENT_COMMIT)}));
}

TEST_F(Ui_Events, UserButtonPressesAndValueChanges) {
    ASSERT_EQ(Ui_User_Press_Button(panel, 2), UI_OK);
    ASSERT_EQ(Ui_User_Press_Button(panel, 3), UI_OK); // checkbox: flips, then value changed and commit
    ASSERT_EQ(Ui_User_Set_Value(panel, 4, 250), UI_OK); // a typed entry is brought into the range
    ASSERT_EQ(Ui_User_Set_Index(panel, 8, 1), UI_OK);
    ProcessSystemEvents();
    // Each changed value sends event 2 before the commit (1), while the plain button at 2 sends
    // only the commit.
    EXPECT_EQ(log.calls, (std::vector<std::string>{Call(2, 1), Call(3, 2), Call(3, 1), Call(4, 2), Call(4, 1),
                                                    Call(8, 2), Call(8, 1)}));
    int v = 0;
    GetControlValue(panel, 3, &v);
    EXPECT_EQ(v, 1);
    GetControlValue(panel, 4, &v);
    // The typed 250 came back as 100, the top of control 4's range.
    EXPECT_EQ(v, 100);
    GetControlValue(panel, 8, &v);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(Ui_User_Set_Value(panel, 20, 1), UI_ERR_BAD_VALUE) << "an indicator takes no typed input";
    EXPECT_EQ(Ui_User_Mouse_Press(panel, 20, MOUSE_LEFT, false), UI_OK) << "but it gets clicks";
}

TEST_F(Ui_Events, DimmedOrHiddenControlsAndHiddenPanelsGetNoUserEvents) {
    // Control 21 is dimmed in the fixture, so presses and clicks on it are refused at once.
    EXPECT_EQ(Ui_User_Press_Button(panel, 21), UI_ERR_BAD_VALUE);
    EXPECT_EQ(Ui_User_Mouse_Press(panel, 21, MOUSE_LEFT, false), UI_ERR_BAD_VALUE);
    // An event queued before the control was dimmed is dropped at dispatch.
    ASSERT_EQ(Ui_User_Press_Button(panel, 2), UI_OK);
    ASSERT_EQ(SetControlAttribute(panel, 2, ATTR_DIMMED, 1), UI_OK);
    ASSERT_EQ(Ui_User_Press_Button(panel, 3), UI_OK);
    ASSERT_EQ(SetControlAttribute(panel, 3, ATTR_VISIBLE, 0), UI_OK);
    // Both queued events are dropped: one control was dimmed and the other hidden after they were
    // queued.
    ProcessSystemEvents();
    EXPECT_TRUE(log.calls.empty());
    ASSERT_EQ(HidePanel(panel), UI_OK);
    // On a hidden panel user input is refused outright.
    EXPECT_EQ(Ui_User_Press_Button(panel, 4), UI_ERR_BAD_VALUE);
    // Code may still call a dimmed control's callback directly.
    Test_Control(panel, 21, EVENT_COMMIT, nullptr, 0, 0);
    // The direct call bypasses dispatch, so it is the only entry logged.
    EXPECT_EQ(log.calls.size(), 1u);
}

TEST_F(Ui_Events, ReleaseGoesToTheControlWherePressBegan) {
    ASSERT_EQ(Ui_User_Mouse_Press(panel, 3, MOUSE_RIGHT, false), UI_OK);
    ASSERT_EQ(Ui_User_Mouse_Release(panel, 10, MOUSE_RIGHT), UI_OK); // pointer moved to another control
    ASSERT_EQ(Ui_User_Mouse_Press(panel, 7, MOUSE_LEFT, true), UI_OK);
    ASSERT_EQ(Ui_User_Mouse_Release(panel, 0, MOUSE_LEFT), UI_OK);
    ASSERT_EQ(Ui_User_Mouse_Press(panel, 0, MOUSE_LEFT, true), UI_OK); // the panel's background
    ProcessSystemEvents();
    // The right release over control 10 still goes to 3, and the left release over the background
    // goes to 7; the double-click on the background is logged with control 0.
    EXPECT_EQ(log.calls, (std::vector<std::string>{Call(3, EVENT_RIGHT_CLICK), Call(3, EVENT_RIGHT_CLICK_UP),
                                                    Call(7, EVENT_LEFT_DOUBLE_CLICK), Call(7, EVENT_LEFT_CLICK_UP),
                                                    Call(0, EVENT_LEFT_DOUBLE_CLICK)}));
}

TEST_F(Ui_Events, PanelDiscardedInsideItsOwnCallback) {
    g_hook = [&](int p, int control, int event) {
        if (control == 2 && event == EVENT_COMMIT) {
            EXPECT_EQ(DiscardPanel(p), UI_OK);
        }
    };
    ASSERT_EQ(Ui_User_Press_Button(panel, 2), UI_OK);
    ASSERT_EQ(Ui_User_Press_Button(panel, 3), UI_OK); // queued for a panel about to go
    ProcessSystemEvents();
    // Dispatch drops the press queued for control 3 once its panel is discarded.
    EXPECT_EQ(log.calls, (std::vector<std::string>{Call(2, EVENT_COMMIT)}));
    EXPECT_FALSE(Ui_Panel_Exists(panel));
    // The panel's handle is stale afterwards.
    EXPECT_EQ(SetControlValue(panel, 4, 1), UI_ERR_BAD_PANEL);
}

TEST_F(Ui_Events, ProcessSystemEventsNestsInsideACallback) {
    g_hook = [&](int p, int control, int event) {
        if (control == 2 && event == EVENT_COMMIT) {
            g_log->calls.push_back("nested begin");
            Ui_Post_Event(p, 4, EVENT_COMMIT);
            ProcessSystemEvents(); // runs the events still queued, including the one just posted
            g_log->calls.push_back("nested end");
        }
    };
    ASSERT_EQ(Ui_User_Press_Button(panel, 2), UI_OK);
    ASSERT_EQ(Ui_User_Press_Button(panel, 3), UI_OK);
    ProcessSystemEvents();
    // The nested call drains the rest of the queue, control 3's pair and then the commit just
    // posted for 4, before the outer callback returns, so the outer loop finds nothing left.
    EXPECT_EQ(log.calls, (std::vector<std::string>{Call(2, 1), "nested begin", Call(3, 2), Call(3, 1), Call(4, 1),
                                                    "nested end"}));
}

TEST_F(Ui_Events, ModelCallsFromAnotherThreadNeverWaitForACallback) {
    // The callback holds the user-interface thread until the other thread has used the model;
    // with a lock held around callbacks this would never end.
    std::atomic<bool> done{false};
    g_hook = [&](int p, int control, int) {
        if (control != 2) return;
        // The other thread sets a value, a colour and a text line while this callback still holds
        // the user-interface thread.
        std::thread link([&, p] {
            SetControlValue(p, 11, 1);
            SetControlAttribute(p, 11, ATTR_ON_COLOR, 0xFF0000);
            ReplaceTextBoxLine(p, 7, 1, "Frame: 1");
            ProcessDrawEvents();
            done = true;
        });
        // Waits up to about five seconds; join then ends the thread either way.
        for (int i = 0; i < 5000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        link.join();
    };
    ASSERT_EQ(Ui_User_Press_Button(panel, 2), UI_OK);
    ProcessSystemEvents();
    EXPECT_TRUE(done);
    int colour = 0;
    GetControlAttribute(panel, 11, ATTR_ON_COLOR, &colour);
    // The colour set from the other thread is in the model.
    EXPECT_EQ(colour, 0xFF0000);
}

TEST_F(Ui_Events, CloseBoxCommitsTheCloseControlOnlyWhenItMay) {
    ASSERT_EQ(Ui_User_Close_Panel(panel), UI_OK);
    ProcessSystemEvents();
    // The close box sends EVENT_CLOSE to the panel callback and then commits control 2.
    EXPECT_EQ(log.calls, (std::vector<std::string>{Call(0, EVENT_CLOSE), Call(2, EVENT_COMMIT)}));
    int visible = 0;
    GetPanelAttribute(panel, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 1) << "the close box never hides a panel by itself";

    log.calls.clear();
    SetControlAttribute(panel, 2, ATTR_DIMMED, 1);
    // With control 2 dimmed, and then with the close box attribute off, only EVENT_CLOSE is sent
    // and never the commit.
    Ui_User_Close_Panel(panel);
    SetControlAttribute(panel, 2, ATTR_DIMMED, 0);
    SetPanelAttribute(panel, ATTR_PANEL_CLOSE_BOX, 0);
    Ui_User_Close_Panel(panel);
    ProcessSystemEvents();
    EXPECT_EQ(log.calls, (std::vector<std::string>{Call(0, EVENT_CLOSE), Call(0, EVENT_CLOSE)}));

    int plain = LoadPanel(0, Ui_Fixture("ui_model.json").c_str(), 2);
    DisplayPanel(plain);
    log.calls.clear();
    Ui_User_Close_Panel(plain);
    ProcessSystemEvents();
    EXPECT_TRUE(log.calls.empty()) << "no panel callback, no close control: nothing happens";
}

TEST_F(Ui_Events, TimersTickFromTheInjectedClock) {
    double now = 100.0;
    // The timers read time from this lambda, so the test moves time by changing now.
    Ui_Set_Clock([&] { return now; });
    ProcessSystemEvents();
    EXPECT_TRUE(log.calls.empty()) << "the timer is disabled in the file";
    ASSERT_EQ(SetControlAttribute(panel, 18, ATTR_ENABLED, 1), UI_OK);
    // Enabling arms the timer at clock 100.0; at 101.9 nothing fires and at 102.1 it ticks, so the
    // interval lies between 1.9 and 2.1 s.
    ProcessSystemEvents(); // armed
    now += 1.9;
    ProcessSystemEvents();
    EXPECT_TRUE(log.calls.empty());
    now += 0.2;
    ProcessSystemEvents();
    EXPECT_EQ(log.calls, (std::vector<std::string>{Call(18, EVENT_TIMER_TICK)}));
    now += 60.0; // a long hold-up gives one tick, not thirty
    ProcessSystemEvents();
    ProcessSystemEvents();
    // The 60 s gap gave one more tick, and the second call, with no time passed, gave none.
    EXPECT_EQ(log.calls.size(), 2u);
    ASSERT_EQ(SetControlAttribute(panel, 18, ATTR_ENABLED, 0), UI_OK);
    now += 10.0;
    ProcessSystemEvents();
    EXPECT_EQ(log.calls.size(), 2u);
    HidePanel(panel); // timers tick on hidden panels too
    SetControlAttribute(panel, 18, ATTR_ENABLED, 1);
    ProcessSystemEvents();
    now += 2.5;
    ProcessSystemEvents();
    // Re-armed at 172.1, the clock reaches 174.6, past the interval, so one tick comes on the
    // hidden panel.
    EXPECT_EQ(log.calls.size(), 3u);
}

TEST_F(Ui_Events, PopupsGoThroughTheProvider) {
    std::string path = "unchanged";
    // Without a provider: answered as Cancel / No.
    EXPECT_EQ(ConfirmPopup("Zanth GT ALDL Monitor: Record - Overwrite", "File Exists: a.txt\nOverwrite file?"), 0);
    // Cancel also empties the output path.
    EXPECT_EQ(FileSelectPopup("", "*.txt", ".txt", "t", "OK", 0, 0, 1, 0, &path), VAL_NO_FILE_SELECTED);
    EXPECT_EQ(path, "");
    Scripted_Popups popups;
    Ui_Set_Popup_Provider(&popups);
    // Answers are used in order, one per popup: 1 for the confirm, then one for each of the two
    // file selections.
    popups.answers = {1, VAL_NEW_FILE_SELECTED, 7};
    popups.paths = {"drive.txt"};
    EXPECT_EQ(ConfirmPopup("T", "Overwrite?"), 1);
    EXPECT_EQ(FileSelectPopup("", "*.txt", ".txt", "Zanth GT ALDL Monitor: Record - File Select", "OK", 0, 0, 1, 0,
                              &path),
              VAL_NEW_FILE_SELECTED);
    EXPECT_EQ(path, "drive.txt");
    EXPECT_EQ(FileSelectPopup("", "*.txt", ".txt", "x", "Load", 0, 0, 1, 0, &path), VAL_NO_FILE_SELECTED)
        << "an answer outside 0..2 counts as cancel";
    MessagePopup("Zanth GT ALDL Monitor - TPS", "Done");
    // The provider records each message as title|text.
    EXPECT_EQ(popups.shown.back(), "Zanth GT ALDL Monitor - TPS|Done");
}

// A name typed without an extension gets the type list's extension, whatever dialog answered; a
// file that then exists is reported as existing, so a recording asks before overwriting it.
TEST_F(Ui_Events, FileSelectGivesANewNameWithoutExtensionTheDefaultOne) {
    Temp_Dir dir;
    std::filesystem::create_directory(dir / "logs.2024");
    dir.Write("old", "recorded before names got an extension");
    dir.Write("run2.txt", "x");
    struct Case {
        const char* type_list;
        std::string answer;
        int answered;
        std::string path;
        int result;
    };
    // Each case gives the type list, the path the dialog returns, its answer, the path expected
    // back and the result expected.
    const Case cases[] = {
        {".txt", dir / "drive1", VAL_NEW_FILE_SELECTED, dir / "drive1.txt", VAL_NEW_FILE_SELECTED},
        {".txt", dir / "drive1.log", VAL_NEW_FILE_SELECTED, dir / "drive1.log", VAL_NEW_FILE_SELECTED},
        {".txt", dir / "drive1.txt", VAL_NEW_FILE_SELECTED, dir / "drive1.txt", VAL_NEW_FILE_SELECTED},
        {".txt", dir / "logs.2024/drive1", VAL_NEW_FILE_SELECTED, dir / "logs.2024/drive1.txt", VAL_NEW_FILE_SELECTED},
        {".txt", dir / ".drive1", VAL_NEW_FILE_SELECTED, dir / ".drive1.txt", VAL_NEW_FILE_SELECTED},
        {".txt", dir / "run2", VAL_NEW_FILE_SELECTED, dir / "run2.txt", VAL_EXISTING_FILE_SELECTED},
        {".txt", dir / "old", VAL_EXISTING_FILE_SELECTED, dir / "old", VAL_EXISTING_FILE_SELECTED},
        {"*.log;*.txt", dir / "drive1", VAL_NEW_FILE_SELECTED, dir / "drive1.log", VAL_NEW_FILE_SELECTED},
        {"", dir / "drive1", VAL_NEW_FILE_SELECTED, dir / "drive1", VAL_NEW_FILE_SELECTED},
        {"*.*", dir / "drive1", VAL_NEW_FILE_SELECTED, dir / "drive1", VAL_NEW_FILE_SELECTED},
        {".txt", dir / "drive1", VAL_NO_FILE_SELECTED, "", VAL_NO_FILE_SELECTED},
    };
    Scripted_Popups popups;
    Ui_Set_Popup_Provider(&popups);
    // For example, drive1 becomes drive1.txt but drive1.log keeps its extension, and neither the
    // dot in logs.2024 nor the leading dot of .drive1 counts as one. run2 becomes run2.txt, which
    // exists, so the result turns into existing. With *.log;*.txt the first extension, log, is
    // used, and an empty list or *.* adds none.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type_list) + " " + c.answer);
        popups.answers = {c.answered};
        popups.paths = {c.answer};
        // Starts as stale so each case proves the call writes the path, empty on cancel.
        std::string path = "stale";
        EXPECT_EQ(FileSelectPopup("", "*.txt", c.type_list, "Zanth GT ALDL Monitor: Record - File Select", "OK", 0, 0,
                                  1, 0, &path),
                  c.result);
        EXPECT_EQ(path, c.path);
    }
    EXPECT_EQ(popups.last_file_select.default_extension, "txt") << "the dialog is told the extension too";
    Ui_Set_Popup_Provider(nullptr);
}

TEST_F(Ui_Events, UnboundCallbackNamesAreListedAndIgnored) {
    int plain = LoadPanel(0, Ui_Fixture("ui_model.json").c_str(), 2);
    DisplayPanel(plain);
    auto unbound = Ui_Unbound_Callbacks();
    // Only panel 2 names a callback that was never registered, and its entry starts with that name
    // followed by " (".
    ASSERT_EQ(unbound.size(), 1u);
    EXPECT_EQ(unbound[0].find("No_Such_Callback ("), 0u);
    ASSERT_EQ(Ui_User_Press_Button(plain, 3), UI_OK);
    ProcessSystemEvents(); // nothing to call, nothing breaks
    EXPECT_TRUE(log.calls.empty());
}

} // namespace

// A request to end, made on any thread (a signal handler's), is served once, by the next
// ProcessSystemEvents on the user-interface thread.
TEST_F(Ui_Events, AnEndRequestIsServedOnceOnTheUiThread) {
    // Static, so the handler lambda can use it without capturing anything.
    static std::atomic<int> handler_calls;
    handler_calls = 0;
    Ui_Set_End_Handler([] { ++handler_calls; });
    std::thread([] { Ui_Request_End(); }).join();
    EXPECT_TRUE(Ui_End_Requested());
    // A dispatch on another thread leaves the request pending.
    std::thread([] { ProcessSystemEvents(); }).join();
    EXPECT_EQ(handler_calls, 0) << "served on another thread";
    ProcessSystemEvents();
    EXPECT_EQ(handler_calls, 1);
    // A further request after the first was served does not run the handler again.
    Ui_Request_End();
    ProcessSystemEvents();
    EXPECT_EQ(handler_calls, 1);
}
