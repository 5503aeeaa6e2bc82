// Comments typed with marks while recording, through the whole program on a desktop (Xvfb,
// openbox): the Qt view and dialogs, the simulator on the adapter's port, and a user who clicks,
// types and presses keys with xdotool. Whenever the comment window opens, what the user types
// goes into its text; a second Mark press while it is open joins the pending mark and leaves the
// typing there; clicking OK with the mouse does not cost the next comment its focus.
#include "tests/app/program_test_support.h"

#include "app/marks.h"
#include "platform/ui_qt/ui_qt.h"

#include <regex>

#include "tests/platform/desktop_session.h" // last: Xlib's macros

namespace {

using namespace program_test;
using desktop_session::Desktop;
using desktop_session::Desktop_Environment;
[[maybe_unused]] ::testing::Environment* const desktop_environment =
    ::testing::AddGlobalTestEnvironment(new Desktop_Environment);

constexpr int MAIN_RECORD = 15;
constexpr int MARK_BUTTON = 2;
constexpr int MARK_COMMENT_SWITCH = 3;
constexpr int COMMENT_OK = 3;
const char* const COMMENT_TITLE = "Zanth GT ALDL Monitor - Comment";
const char* const RECORD_DIALOG_TITLE = "Zanth GT ALDL Monitor: Record - File Select";

class Mark_Comments_Desktop_Test : public Program_Test {
  protected:
    void SetUp() override {
        if (!Desktop_Environment::Point_Qt_At_It()) return; // failed or skipped, saying why
        Program_Test::SetUp();
        Write_Setup_File(); // file marks on
        Start_Simulator();
    }

    // The middle of a control on the screen: its panel's client area is where the model puts it.
    static std::pair<int, int> Screen_Spot(int panel, int control) {
        int left = 0, top = 0, x = 0, y = 0, w = 0, h = 0;
        GetPanelAttribute(panel, ATTR_LEFT, &left);
        GetPanelAttribute(panel, ATTR_TOP, &top);
        GetControlAttribute(panel, control, ATTR_LEFT, &x);
        GetControlAttribute(panel, control, ATTR_TOP, &y);
        GetControlAttribute(panel, control, ATTR_WIDTH, &w);
        GetControlAttribute(panel, control, ATTR_HEIGHT, &h);
        return {left + x + w / 2, top + y + h / 2};
    }

    bool Click(int panel, int control) {
        auto [x, y] = Screen_Spot(panel, control);
        return desktop_.Click(x, y);
    }

    static bool Shown(int panel) {
        int v = 0;
        return panel != 0 && GetPanelAttribute(panel, ATTR_VISIBLE, &v) == 0 && v == 1;
    }

    // Waits until the window titled so is on the screen and has the keyboard focus, as a user
    // waits to see it before typing; false when it never gets there.
    bool Window_Ready_For_Typing(const char* title, double seconds) {
        return Wait_For(
            [&] {
                unsigned long w = desktop_.Shown_Window_Titled(title);
                return w != 0 && desktop_.Focused_Window() == w;
            },
            seconds);
    }

    // The comments of the mark lines of a mark file, in order.
    static std::vector<std::string> Mark_Comments_In(const std::string& text) {
        std::vector<std::string> out;
        std::regex line("         Mark Frame : +[0-9]+ ?([^\n]*)\n");
        for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) out.push_back((*it)[1]);
        return out;
    }

    Desktop& desktop_ = *Desktop_Environment::desktop;
};

// A user's recording with three commented marks: the first pressed twice while its comment
// window is open, the second confirmed with a click on OK, the third with Enter.
TEST_F(Mark_Comments_Desktop_Test, EveryCommentTypedIsKeptAfterADoublePressAndAClickOnOk) {
    const std::vector<std::string> typed = {"first knock at 3000", "second with mouse OK", "third after it"};
    Program_Options options;
    options.start_view = Ui_Qt_Start;
    options.stop_view = Ui_Qt_Stop;
    int status = Run(
        [&] {
            if (!Wait_Started()) {
                ADD_FAILURE() << "the program did not start";
                Exit();
                return;
            }
            // Record: the file dialog, a name typed as the user types it.
            auto record = [&] {
                if (!Click(Main_Panel_Handle, MAIN_RECORD)) return false;
                if (!Window_Ready_For_Typing(RECORD_DIALOG_TITLE, 20.0)) return false;
                if (!desktop_.Type("drive") || !desktop_.Key("Return")) return false;
                return Wait_For([] { return Current_Run_Mode == RUN_MODE_RECORDING && Shown(Mark_Panel_Handle) &&
                                            Frame_Counter > 1; },
                                20.0);
            };
            auto comments = [&] {
                if (!Click(Mark_Panel_Handle, MARK_COMMENT_SWITCH)) return false;
                if (!Wait_For([] {
                        int on = 0;
                        return GetControlValue(Mark_Panel_Handle, MARK_COMMENT_SWITCH, &on) == 0 && on == 1;
                    }, 10.0))
                    return false;
                for (size_t i = 0; i < typed.size(); ++i) {
                    SCOPED_TRACE(typed[i]);
                    const int frame = Frame_Counter;
                    if (!Wait_For([&] { return Frame_Counter > frame; }, 10.0)) return false;
                    if (!Click(Mark_Panel_Handle, MARK_BUTTON)) return false;
                    if (!Wait_For([] { return Shown(Comment_Panel_Handle); }, 10.0)) {
                        ADD_FAILURE() << "no comment window";
                        return false;
                    }
                    if (i == 0) {
                        // Mark again, at a later frame, while the window is open.
                        const int open_at = Frame_Counter;
                        if (!Wait_For([&] { return Frame_Counter > open_at; }, 10.0)) return false;
                        if (!Click(Mark_Panel_Handle, MARK_BUTTON)) return false;
                        Wait_For([&] { return Last_Marked_Frame > open_at; }, 5.0);
                    }
                    // The user types once the window shows; where the focus is, is up to the program.
                    Window_Ready_For_Typing(COMMENT_TITLE, 3.0);
                    if (!desktop_.Type(typed[i])) return false;
                    if (i == 1) {
                        if (!Click(Comment_Panel_Handle, COMMENT_OK)) return false;
                    } else if (!desktop_.Key("Return")) {
                        return false;
                    }
                    if (!Wait_For([] { return !Shown(Comment_Panel_Handle); }, 10.0)) {
                        ADD_FAILURE() << "the comment window stayed open: the typing and the key went elsewhere";
                        return false;
                    }
                    // The line is written at the frame after the confirmation.
                    if (!Wait_For([&] { return Mark_Comments_In(Read_File(work / "drive.mrk")).size() > i; }, 10.0)) {
                        ADD_FAILURE() << "no mark line";
                        return false;
                    }
                }
                return true;
            };
            EXPECT_TRUE(record()) << "the recording did not start";
            if (Current_Run_Mode == RUN_MODE_RECORDING) {
                EXPECT_TRUE(comments());
                Press(Main_Panel_Handle, MAIN_STOP);
                Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 10.0);
            }
            Exit();
        },
        180.0, options);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Mark_Comments_In(Read_File(work / "drive.mrk")), typed) << Read_File(work / "drive.mrk");
}

} // namespace
