// The display resolution: its limits, messages and console lines against a display in memory,
// the X11 back end where it cannot act, and one real run under Xvfb.
#include "test_screen_resolution_fake.h"

#include "app/panel_set.h"
#include "platform/ui/ui.h"
#include "tests/platform/xvfb_server.h"
#include "tools/screen_resolution.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "tests/platform/output_mode.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Check and Set each print this line when no Screen_Resoultion_Get has succeeded yet. Restore
// prints nothing in that state.
const char* const kNotYet = "ERROR: Screen_Resoultion_Get() has not yet been called\n";
// Apply shows this text after a successful test for 640x480, 993x768 and 1024x699, but not for
// 994x700. Per the cases below, it appears when the width is under 994 or the height is under 700.
const char* const kHint = "If the Screen Resolution renders the Exit button off screen, just Right Click anywhere on "
                          "the large white Data box on the Zanth GT ALDL Monitor Main Panel to exit.";

// This must match the program's text character for character, including the missing space after
// "higher.".
std::string Too_Small(int w, int h) {
    return "The Screen Resolution of " + std::to_string(w) + " x " + std::to_string(h) +
           " is too small for the GUI, it must be 640 x 480 or higher.Update the Zanth GT ALDL Monitor Setup with a "
           "valid Screen Resolution supported by the Graphics Controller used by this PC. The Screen Resolution will "
           "not be changed.";
}
// Apply shows this text when the size fails its test, or when no size has been read.
std::string Not_Valid(int w, int h) {
    return "The Screen Resolution of " + std::to_string(w) + " x " + std::to_string(h) +
           " is not valid for this PC's Graphics Controller. Update the Zanth GT ALDL Monitor Setup with a valid "
           "Screen Resolution supported by the Graphics Controller used by this PC. The Screen Resolution will not be "
           "changed.";
}

// An environment variable set or removed for one scope.
class Scoped_Env {
public:
    // The old value, if the variable has one, is copied before the variable is set, or removed
    // when value is null. name_ keeps the caller's pointer, so the name must outlive the object;
    // string literals do.
    Scoped_Env(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    // Puts the saved value back, or removes the variable if it had none before.
    ~Scoped_Env() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    // Copying is deleted so the restore runs exactly once for each object.
    Scoped_Env(const Scoped_Env&) = delete;
    Scoped_Env& operator=(const Scoped_Env&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class Screen_Resolution_Test : public ::testing::Test {
protected:
    // The message panel is loaded as panel 4 into the global Resolution_Message_Panel_Handle. The
    // fixture's Fake_Screen becomes the back end, so no test reaches a real display unless it
    // installs nullptr.
    void SetUp() override {
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
        Resolution_Message_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 4);
        ASSERT_GT(Resolution_Message_Panel_Handle, 0) << Ui_Last_Error_Detail();
        Set_Screen_Mode_Backend(&screen);
    }
    void TearDown() override {
        // The back end is uninstalled before the fixture, and its screen member, is destroyed.
        Set_Screen_Mode_Backend(nullptr);
        Resolution_Message_Panel_Handle = 0;
        Ui_Set_Panel_Folder("");
        Ui_Reset_For_Tests();
    }
    // The message panel's text, or "" while it is hidden.
    static std::string Message() {
        // All lines of text box 2 are joined with no separator. The result is "" while the panel's
        // ATTR_VISIBLE is 0, so old text on a hidden panel counts as no message.
        int panel = Resolution_Message_Panel_Handle, shown = 0, lines = 0;
        GetPanelAttribute(panel, ATTR_VISIBLE, &shown);
        GetTextBoxLineCount(panel, 2, &lines);
        std::string text, line;
        for (int i = 0; i < lines; ++i) {
            GetTextBoxLine(panel, 2, i, &line);
            text += line;
        }
        return shown ? text : "";
    }
    static void Hide_Message() {
        HidePanel(Resolution_Message_Panel_Handle);
        // A count of -1 deletes every line, so each case starts with an empty, hidden message.
        DeleteTextBoxLines(Resolution_Message_Panel_Handle, 2, 0, -1);
    }
    void Get_Start_Up_Size() {
        int w = 0, h = 0;
        // This is the successful Get that Check, Set and Restore need; an ASSERT here returns only
        // from this helper. The fake reports its start-up 1920x1080, and the call log is cleared
        // so each case sees only its own calls.
        ASSERT_EQ(Screen_Resoultion_Get(&w, &h), 0);
        EXPECT_EQ(w, 1920);
        EXPECT_EQ(h, 1080);
        screen.calls.clear();
    }
    Fake_Screen screen;
};

TEST_F(Screen_Resolution_Test, NothingIsTestedOrSetBeforeASuccessfulGet) {
    // There are three states: no Get, a Get that fails to open the display, and a Get that fails
    // to read the mode. The display flag picks "Error n" or "Status n" in the printed line.
    const struct {
        const char* name;
        bool display;
        unsigned long error;
        const char* call;
        const char* line; // of the failed Get; null: no Get at all
    } cases[] = {
        {"no Get", true, 0, "", nullptr},
        {"no display", true, 1, "XOpenDisplay()", "ERROR: Failed: Error 1: XOpenDisplay()\n"},
        {"no mode", false, 0, "XRRGetCrtcInfo()", "ERROR: Failed: Status 0: XRRGetCrtcInfo()\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The back end is reinstalled and its log cleared on every case, so one case's failed read
        // does not carry into the next.
        Set_Screen_Mode_Backend(&screen);
        screen.calls.clear();
        CaptureStdout();
        if (c.line) {
            screen.read_fails = true;
            screen.failure = {c.display, c.error, c.call};
            int w = -7, h = -7;
            EXPECT_EQ(Screen_Resoultion_Get(&w, &h), -1);
            // A failed Get leaves both outputs untouched.
            EXPECT_EQ(w, -7) << "nothing read, nothing written";
        }
        EXPECT_EQ(Screen_Resoultion_Check(1024, 768), -1);
        EXPECT_EQ(Screen_Resoultion_Set(1024, 768), -1);
        EXPECT_EQ(Restore_Screen_Resolution(), 0);
        EXPECT_EQ(GetCapturedStdout(), std::string(c.line ? c.line : "") + kNotYet + kNotYet);
        // Only the failed Get reaches the back end. Check, Set and Restore return before calling
        // it.
        EXPECT_EQ(screen.calls, (c.line ? std::vector<std::string>{"read"} : std::vector<std::string>{}));
        // Apply then shows the "not valid" text.
        CaptureStdout();
        // With no size read, Apply fails and shows the "not valid" text. Its printed lines are
        // thrown away.
        EXPECT_EQ(Apply_Screen_Resolution(1024, 768), -1);
        GetCapturedStdout();
        EXPECT_EQ(Message(), Not_Valid(1024, 768));
    }
    // This is called with any back end state and must return 0.
    EXPECT_EQ(Screen_Resoultion_DPI_Aware(), 0);
}

TEST_F(Screen_Resolution_Test, SetPrintsALineForEachFailureStatus) {
    const struct {
        int status;
        const char* line;
    } cases[] = {
        {0, ""},
        {1, "ERROR: Computer must be Restarted for the selected Graphics Mode: XRRSetCrtcConfig()\n"},
        {-1, "ERROR: Failed: XRRSetCrtcConfig()\n"},
        {-2, "ERROR: Bad Mode: XRRSetCrtcConfig()\n"},
        {-3, "ERROR: Not Updated: XRRSetCrtcConfig()\n"},
        {-4, "ERROR: Bad Flags: XRRSetCrtcConfig()\n"},
        {-5, "ERROR: Bad Parameter: XRRSetCrtcConfig()\n"},
        {-6, "ERROR: Bad Dual View: XRRSetCrtcConfig()\n"},
        {7, "ERROR: Unknown Status 7: XRRSetCrtcConfig()\n"},
    };
    Get_Start_Up_Size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Every nonzero status makes Set return -1, including status 1. Statuses 1 and -1 to -6
        // have named lines; any other, such as 7, prints "Unknown Status".
        screen.set_status = c.status;
        CaptureStdout();
        EXPECT_EQ(Screen_Resoultion_Set(1920, 1080), c.status == 0 ? 0 : -1);
        EXPECT_EQ(GetCapturedStdout(), c.line);
    }
}

TEST_F(Screen_Resolution_Test, ApplyKeepsToTheSizeLimitsTestsFirstAndHintsAtTheExitButton) {
    const struct {
        int width, height;
        int test_status, set_status;
        int result;
        std::vector<std::string> calls;
        std::string message;
    } cases[] = {
        {640, 480, 0, 0, 0, {"test 640x480", "set 640x480"}, kHint},
        {639, 480, 0, 0, -1, {}, Too_Small(639, 480)},
        {640, 479, 0, 0, -1, {}, Too_Small(640, 479)},
        {993, 768, 0, 0, 0, {"test 993x768", "set 993x768"}, kHint},
        {1024, 699, 0, 0, 0, {"test 1024x699", "set 1024x699"}, kHint},
        {994, 700, 0, 0, 0, {"test 994x700", "set 994x700"}, ""},
        {1366, 768, -2, 0, -1, {"test 1366x768"}, Not_Valid(1366, 768)},
        {800, 600, 0, -2, -1, {"test 800x600", "set 800x600"}, kHint}, // the hint even after a failed Set
    };
    Get_Start_Up_Size();
    for (const auto& c : cases) {
        SCOPED_TRACE(Fake_Screen::Size(c.width, c.height));
        screen.calls.clear();
        screen.test_status = c.test_status;
        screen.set_status = c.set_status;
        // Each case starts hidden, so a message seen in one case cannot come from the case before
        // it.
        Hide_Message();
        CaptureStdout();
        EXPECT_EQ(Apply_Screen_Resolution(c.width, c.height), c.result);
        std::string out = GetCapturedStdout();
        // Only the Set failure prints a line. Refused sizes and failed tests print nothing here.
        EXPECT_EQ(out, c.set_status == -2 ? "ERROR: Bad Mode: XRRSetCrtcConfig()\n" : "");
        EXPECT_EQ(screen.calls, c.calls);
        EXPECT_EQ(Message(), c.message);
    }
}

TEST_F(Screen_Resolution_Test, TheStartUpModeComesBackOnlyWhenThisProgramChangedIt) {
    Get_Start_Up_Size();
    // A Restore with no earlier Apply makes no back end call.
    EXPECT_EQ(Restore_Screen_Resolution(), 0);
    EXPECT_TRUE(screen.calls.empty()) << "nothing changed, nothing to restore";

    ASSERT_EQ(Apply_Screen_Resolution(1440, 900), 0);
    screen.calls.clear();
    EXPECT_EQ(Restore_Screen_Resolution(), 0);
    // Restore goes straight to Set with the start-up size read by Get, with no test first.
    EXPECT_EQ(screen.calls, std::vector<std::string>{"set 1920x1080"});
    screen.calls.clear();
    EXPECT_EQ(Restore_Screen_Resolution(), 0);
    EXPECT_TRUE(screen.calls.empty()) << "restored once";

    ASSERT_EQ(Apply_Screen_Resolution(1440, 900), 0);
    // The fake now shows 1600x1200, neither the applied size nor the start-up size, and Restore
    // leaves it as it is.
    screen.width = 1600; // the user changed the mode meanwhile
    screen.height = 1200;
    screen.calls.clear();
    EXPECT_EQ(Restore_Screen_Resolution(), 0);
    EXPECT_TRUE(screen.calls.empty()) << "the user's own change stays";
}

TEST_F(Screen_Resolution_Test, TheX11BackEndFailsCleanlyWhereNoModeCanBeChanged) {
    // nullptr selects the X11 back end, so these cases depend only on the environment variables
    // set below.
    Set_Screen_Mode_Backend(nullptr);
    const struct {
        const char* name;
        const char* display;
        const char* qpa;
        const char* session;
        const char* line;
    } cases[] = {
        {"no DISPLAY", nullptr, nullptr, nullptr, "ERROR: Failed: Error 1: XOpenDisplay()\n"},
        {"no server", ":2999", nullptr, nullptr, "ERROR: Failed: Error 2: XOpenDisplay()\n"},
        {"offscreen panels", ":0", "offscreen", nullptr, "ERROR: Failed: Error 3: XOpenDisplay()\n"},
        {"Wayland session", ":0", nullptr, "wayland", "ERROR: Failed: Error 4: XOpenDisplay()\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scoped_Env display("DISPLAY", c.display), qpa("QT_QPA_PLATFORM", c.qpa), session("XDG_SESSION_TYPE", c.session);
        CaptureStdout();
        int w = 0, h = 0;
        EXPECT_EQ(Screen_Resoultion_Get(&w, &h), -1);
        EXPECT_EQ(Apply_Screen_Resolution(1440, 900), -1);
        EXPECT_EQ(Restore_Screen_Resolution(), 0);
        // Get prints its line. Apply prints the not-yet line once, because its check fails before
        // any Set, and Restore prints nothing.
        EXPECT_EQ(GetCapturedStdout(), std::string(c.line) + kNotYet);
        EXPECT_EQ(Message(), Not_Valid(1440, 900));
    }
}

// ---- A real X server ----

int Count_X_Errors(Display*, XErrorEvent*) { return 0; }

// Gives the server's only output a mode of that size; false when the server does not take it.
bool Add_Mode(const std::string& display_name, int width, int height) {
    Display* d = XOpenDisplay(display_name.c_str());
    if (!d) return false;
    // The first sync hands errors from earlier requests to the old handler. The second makes any
    // error from Add_Output_Mode arrive while the ignoring handler is in place.
    XSync(d, False);
    auto previous = XSetErrorHandler(Count_X_Errors);
    const RRMode mode = Add_Output_Mode(d, width, height);
    XSync(d, False);
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
    // Whether the mode was added is judged by its id being in output 0's mode list, not by a
    // returned status. res->outputs[0] assumes the server has an output.
    XRROutputInfo* output = XRRGetOutputInfo(d, res, res->outputs[0]);
    bool added = false;
    for (int i = 0; i < output->nmode; ++i) added = added || output->modes[i] == mode;
    XRRFreeOutputInfo(output);
    XRRFreeScreenResources(res);
    XSetErrorHandler(previous);
    XCloseDisplay(d);
    return added;
}

// Shows the mode of that size on the server's only output, at (x, 0); false when refused.
bool Place_Output(const std::string& display_name, int width, int height, int x) {
    Display* d = XOpenDisplay(display_name.c_str());
    if (!d) return false;
    Window root = DefaultRootWindow(d);
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root);
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, res, res->crtcs[0]);
    RRMode mode = None;
    // If several modes match the size, the last one found is used. With no match, the server is
    // never asked, and the result is RRSetConfigFailed.
    for (int i = 0; i < res->nmode; ++i)
        if (static_cast<int>(res->modes[i].width) == width && static_cast<int>(res->modes[i].height) == height)
            mode = res->modes[i].id;
    Status status = mode == None ? RRSetConfigFailed
                                 : XRRSetCrtcConfig(d, res, res->crtcs[0], CurrentTime, x, 0, mode, crtc->rotation,
                                                    crtc->outputs, crtc->noutput);
    XRRFreeCrtcInfo(crtc);
    XRRFreeScreenResources(res);
    XCloseDisplay(d);
    return status == RRSetConfigSuccess;
}

TEST_F(Screen_Resolution_Test, UnderXvfbRefusedModesLeaveTheScreenAndTheProgramAlone) {
    Xvfb_Server server("1280x1024x24");
    // An empty display name means Xvfb did not start, so the test is skipped, not failed.
    if (server.Display_Name().empty()) GTEST_SKIP() << "Xvfb did not start";
    Set_Screen_Mode_Backend(nullptr);
    // Both variables are removed so the X11 back end does not refuse, as it does with error 3 or 4
    // in the test above.
    Scoped_Env display("DISPLAY", server.Display_Name().c_str()), qpa("QT_QPA_PLATFORM", nullptr),
        session("XDG_SESSION_TYPE", nullptr);

    int w = 0, h = 0;
    ASSERT_EQ(Screen_Resoultion_Get(&w, &h), 0);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 1024);
    // Xvfb offers its one mode only: another size is not valid, and a Set of it is a bad mode.
    CaptureStdout();
    EXPECT_EQ(Apply_Screen_Resolution(1024, 768), -1);
    EXPECT_EQ(Screen_Resoultion_Set(1024, 768), -1);
    EXPECT_EQ(Screen_Resoultion_Set(1280, 1024), 0) << "its own size is always fine";
    // Only the Set of 1024x768 prints. Apply fails at its test, and the Set of the server's own
    // size succeeds silently.
    EXPECT_EQ(GetCapturedStdout(), "ERROR: Bad Mode: XRRSetCrtcConfig()\n");
    EXPECT_EQ(Message(), Not_Valid(1024, 768));
    EXPECT_EQ(Restore_Screen_Resolution(), 0);

    if (!Add_Mode(server.Display_Name(), 1024, 768)) GTEST_SKIP() << "this Xvfb takes no new modes";
    // A mode the output has: applied, and put back at exit.
    Hide_Message();
    EXPECT_EQ(Apply_Screen_Resolution(1024, 768), 0);
    EXPECT_EQ(Message(), "");
    Screen_Mode_Backend& x11 = X11_Screen_Mode_Backend();
    // Current_Size reads the server directly, so it shows what the screen really is, not what the
    // program believes.
    ASSERT_EQ(x11.Current_Size(&w, &h), 0);
    EXPECT_EQ(std::pair(w, h), std::pair(1024, 768));
    EXPECT_EQ(Restore_Screen_Resolution(), 0);
    ASSERT_EQ(x11.Current_Size(&w, &h), 0);
    EXPECT_EQ(std::pair(w, h), std::pair(1280, 1024));

    // With the output moved right, its own start-up size no longer fits the screen: the test
    // refuses it, and the server's refusal of the change (an X error) ends neither the call nor
    // the program.
    ASSERT_TRUE(Place_Output(server.Display_Name(), 1024, 768, 256));
    // The mode is read again, so 1024x768 at x 256 becomes the size in hand. A 1280-wide mode from
    // x 256 would end at 1536.
    ASSERT_EQ(Screen_Resoultion_Get(&w, &h), 0);
    CaptureStdout();
    EXPECT_EQ(Apply_Screen_Resolution(1280, 1024), -1);
    EXPECT_EQ(Screen_Resoultion_Set(1280, 1024), -1);
    // The test inside Apply refuses first. Only the direct Set reaches the server, and its X error
    // becomes the "Failed" line.
    EXPECT_EQ(GetCapturedStdout(), "ERROR: Failed: XRRSetCrtcConfig()\n");
    EXPECT_EQ(Message(), Not_Valid(1280, 1024));
    ASSERT_EQ(x11.Current_Size(&w, &h), 0);
    EXPECT_EQ(std::pair(w, h), std::pair(1024, 768));
    // Setting the size the output shows now must still succeed on the same program state after
    // that error.
    EXPECT_EQ(Screen_Resoultion_Set(1024, 768), 0) << "the connection after an X error still works";
}

} // namespace
