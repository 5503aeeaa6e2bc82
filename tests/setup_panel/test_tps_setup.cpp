// The throttle position sensor setup on the real panels: the voltage limits, the wait for Next,
// and the procedure refusing a run in progress or ending on a failed connection.
#include "setup_panel_test_support.h"

#include "app/run_control.h"
#include "tools/tps_setup.h"

namespace {

using namespace tps_controls;

TEST(TPS_Limits, TheFixedCalibrationPlacesTheLimitsBetweenCounts) {
    // Neighbouring counts: 25 and 26, 45 and 46 bound the idle range, 193 and 194 the wide-open
    // one, so each limit lies between two counts and no count sits on it.
    const struct {
        int count;
        bool idle_ok, wot_ok;
    } cases[] = {
        {25, false, false}, {26, true, false}, {43, true, false}, {45, true, false}, {46, false, false},
        {193, false, false}, {194, false, true}, {222, false, true}, {255, false, true},
    };
    for (const auto& c : cases) {
        double v = TPS_Volts_Of_Count(c.count);
        EXPECT_EQ(TPS_Idle_In_Specification(v), c.idle_ok) << c.count << " counts, " << v << " V";
        EXPECT_EQ(TPS_WOT_In_Specification(v), c.wot_ok) << c.count << " counts, " << v << " V";
    }
    // 43 counts give exactly 0.85 V and 222 counts 4.36 V, the setup's TPS 0% and 100% voltages
    // seen in its file.
    EXPECT_DOUBLE_EQ(TPS_Volts_Of_Count(43), 0.85);
    EXPECT_NEAR(TPS_Volts_Of_Count(222), 4.36, 1e-12);
}

// Records every Message as title and text; Confirm, File_Select and Prompt all return 0 without
// asking anyone.
struct Recorded_Popups : Ui_Popup_Provider {
    std::vector<std::pair<std::string, std::string>> messages;
    void Message(const std::string& title, const std::string& text) override { messages.emplace_back(title, text); }
    int Confirm(const std::string&, const std::string&) override { return 0; }
    int File_Select(const Ui_File_Select_Request&, std::string*) override { return 0; }
    int Prompt(const std::string&, const std::string&, std::string*, int) override { return 0; }
};

class TPS_Setup_Test : public Setup_Panel_Test {
protected:
    // The recorder is installed before TPS_Set_Limits; after it the TPS panel handle must be set,
    // and it is copied into panel for the helpers.
    void SetUp() override {
        Setup_Panel_Test::SetUp();
        Ui_Set_Popup_Provider(&popups);
        ASSERT_EQ(TPS_Set_Limits(), 0);
        panel = TPS_Setup_Panel_Handle;
        ASSERT_GT(panel, 0);
    }
    // Run mode goes back to stopped because one test sets recording; the handle is zeroed so no
    // later test sees this test's panel.
    void TearDown() override {
        Current_Run_Mode = RUN_MODE_STOPPED;
        Ui_Set_Popup_Provider(nullptr);
        TPS_Setup_Panel_Handle = 0;
        Setup_Panel_Test::TearDown();
    }
    // Joins the text box's lines with a newline after each, so searches can include line ends.
    std::string Text() const {
        int count = 0;
        GetTextBoxLineCount(panel, TEXT, &count);
        std::string all;
        for (int i = 0; i < count; ++i) {
            std::string line;
            GetTextBoxLine(panel, TEXT, i, &line);
            all += line + "\n";
        }
        return all;
    }
    int Dimmed(int control) const {
        int d = -1;
        GetControlAttribute(panel, control, ATTR_DIMMED, &d);
        return d;
    }
    Recorded_Popups popups;
    int panel = 0;
};

TEST_F(TPS_Setup_Test, NextWinsWhenNextAndAbortCameTogether) {
    // Both presses are queued before the wait: it must return 0 for Next, yet still take the
    // queued Abort into TPS_Abort_Flag.
    Ui_Post_Event(panel, NEXT, EVENT_COMMIT);
    Ui_Post_Event(panel, ABORT, EVENT_COMMIT);
    // Abort undimmed and its flag cleared before the wait, so the flag's value afterwards comes
    // from the queued press alone.
    TPS_Abort_Flag = 0;
    SetControlAttribute(panel, ABORT, ATTR_DIMMED, 0);
    EXPECT_EQ(TPS_Setup_Wait_For_Next(), 0);
    EXPECT_EQ(TPS_Abort_Flag, 1) << "the Abort was taken too, for the next look";
    EXPECT_EQ(Dimmed(NEXT), 1);
    EXPECT_NE(Text().find("   Click on 'Next' when ready.\n"), std::string::npos);
    // Abort alone.
    TPS_Abort_Flag = 0;
    SetControlAttribute(panel, ABORT, ATTR_DIMMED, 0);
    Ui_Post_Event(panel, ABORT, EVENT_COMMIT);
    // With only Abort queued the wait returns 1.
    EXPECT_EQ(TPS_Setup_Wait_For_Next(), 1);
}

TEST_F(TPS_Setup_Test, TheSetupFieldsTakeEveryVoltageThatPassesTheLimits) {
    // Counts 26 to 45 and 194 to 255 are those TPS_Limits finds in specification; the setup fields
    // must take each voltage with status 0.
    for (int count = 26; count <= 45; ++count)
        EXPECT_EQ(SetControlValue(Setup_Panel_Handle, Setup_Control::TPS_0_VOLTS, TPS_Volts_Of_Count(count)), 0) << count;
    for (int count = 194; count <= 255; ++count)
        EXPECT_EQ(SetControlValue(Setup_Panel_Handle, Setup_Control::TPS_100_VOLTS, TPS_Volts_Of_Count(count)), 0) << count;
}

TEST_F(TPS_Setup_Test, BeginDuringARunLeavesTheRunAlone) {
    // A recording run in progress with the ring at DMFACT: Begin must only report that a run is in
    // progress, changing neither.
    Current_Run_Mode = RUN_MODE_RECORDING;
    SetControlValue(Main_Panel_Handle, MAIN_ALDL_MODE_RING, DMFACT);
    TPS_Setup_Control(panel, BEGIN, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(Current_Run_Mode, RUN_MODE_RECORDING) << "no Monitor, no Stop";
    int ring = -1;
    GetControlValue(Main_Panel_Handle, MAIN_ALDL_MODE_RING, &ring);
    EXPECT_EQ(ring, DMFACT);
    EXPECT_NE(Text().find("is in progress"), std::string::npos) << Text();
    EXPECT_EQ(Dimmed(BEGIN), 0);
    EXPECT_EQ(Dimmed(OK), 0);
}

TEST_F(TPS_Setup_Test, AFailedConnectionEndsAsAnAbortedRunAndLeavesTheSetupAlone) {
    // With No_Adapter the comms thread starts, but the connection Begin tries fails.
    No_Adapter();
    ASSERT_EQ(Comms_Thread_Start(), 0);
    Comm_Port_Number = TEST_COM_PORT;
    Current_ALDL_Mode = NORM;
    // A setup voltage unlike the defaults, to show that the abort leaves it untouched.
    SetControlValue(Setup_Panel_Handle, Setup_Control::TPS_0_VOLTS, 0.77);
    TPS_Setup_Control(panel, BEGIN, EVENT_COMMIT, nullptr, 0, 0);
    std::string text = Text();
    EXPECT_EQ(text.rfind("This procedure is used", 0), 0u) << "Begin starts from a clear text";
    EXPECT_NE(text.find("   Comms not Initialized. Wait: (Re)Initializing Comms.\n"), std::string::npos);
    ASSERT_EQ(popups.messages.size(), 1u);
    EXPECT_EQ(popups.messages[0].first, "Zanth GT ALDL Monitor - TPS");
    EXPECT_EQ(popups.messages[0].second.rfind("ERROR: Comms failed to Initialize.\n", 0), 0u);
    EXPECT_NE(text.find("Aborting:  Wait a few seconds while the ALDL Mode is restored.\n"), std::string::npos);
    EXPECT_NE(text.find("\nProcedure Aborted: The TPS 0% and 100% Position parameters have NOT been\nchanged in the Setup.\n"),
              std::string::npos);
    EXPECT_NE(text.find("The ALDL Mode could not be restored"), std::string::npos) << "said, not claimed";
    int lines = 0, first_shown = -1;
    GetTextBoxLineCount(panel, TEXT, &lines);
    GetControlAttribute(panel, TEXT, ATTR_FIRST_VISIBLE_LINE, &first_shown);
    EXPECT_EQ(first_shown, lines - 1) << "scrolled to the end, where the next step is";
    EXPECT_EQ(Setup_Double(Setup_Control::TPS_0_VOLTS), 0.77);
    EXPECT_EQ(Dimmed(BEGIN), 0);
    EXPECT_EQ(Dimmed(OK), 0);
    EXPECT_EQ(Dimmed(ABORT), 1);
    EXPECT_EQ(Dimmed(NEXT), 1);
    // Begin again starts over from a clear text box.
    TPS_Setup_Control(panel, BEGIN, EVENT_COMMIT, nullptr, 0, 0);
    std::string again = Text();
    EXPECT_EQ(again.rfind("This procedure is used", 0), 0u);
    // Searching from index 1 finds no second introduction: Begin cleared the old text instead of
    // appending to it.
    EXPECT_EQ(again.find("This procedure is used", 1), std::string::npos);
}

} // namespace
