// Comments typed with marks while recording, through the whole program on a desktop (Xvfb,
// openbox): the Qt view and dialogs, the simulator on the adapter's port, and a user who clicks,
// types and presses keys with xdotool. Whenever the comment window opens, what the user types
// goes into its text; a second Mark press while it is open joins the pending mark and leaves the
// typing there; clicking OK with the mouse does not cost the next comment its focus. Comments
// are the user's own words in any script, kept as typed whatever closes the window, and shown
// as typed when the log plays back.
#include "tests/app/program_test_support.h"

#include "app/marks.h"
#include "platform/ui_qt/ui_qt.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QString>

#include <cstdio>
#include <regex>

#include "tests/platform/desktop_session.h" // last: Xlib's macros

namespace {

using namespace program_test;
using desktop_session::Desktop;
using desktop_session::Desktop_Environment;
[[maybe_unused]] ::testing::Environment* const desktop_environment =
    ::testing::AddGlobalTestEnvironment(new Desktop_Environment);

constexpr int MAIN_RECORD = 15;
constexpr int MAIN_PLAYBACK = 17;
constexpr int MARK_BUTTON = 2;
constexpr int MARK_COMMENT_SWITCH = 3;
constexpr int COMMENT_TEXT = 2;
constexpr int COMMENT_OK = 3;
const char* const COMMENT_TITLE = "Zanth GT ALDL Monitor - Comment";
const char* const RECORD_DIALOG_TITLE = "Zanth GT ALDL Monitor: Record - File Select";
const char* const PLAYBACK_DIALOG_TITLE = "Zanth GT ALDL Monitor: Playback - File Select";

// Comments in Cyrillic and CJK, each with the way the user closes the comment window after it.
struct Typed_Comment {
    const char* text;
    const char* closed_by; // a key as xdotool names it, or the close box
};
const Typed_Comment ANY_SCRIPT_COMMENTS[] = {
    {"\u0432\u0442\u043e\u0440\u0430\u044f while open", "Return"},                  // "вторая while open"
    {"\u5742\u9053 hill", "Escape"},                                                    // "坂道 hill"
    {"esc test", "Escape"},
    {"\u0442\u0440\u0435\u0442\u044c\u044f \u7b2c\u4e09 closebox", "close box"}, // "третья 第三 closebox"
};

// Gives each character of `texts` beyond ASCII a key of its own on the desktop's keyboard (a
// keycode no key uses), unless one has it already. Done before the program's first start, so Qt
// reads the keyboard with them: xdotool's own way with such a character, a spare key remapped for
// each one as it is typed, races with the program reading the new map, and characters are lost.
bool Map_Keys_For(const std::string& display, const std::vector<const char*>& texts) {
    ::Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    int lowest = 0, highest = 0, per_code = 0;
    XDisplayKeycodes(x, &lowest, &highest);
    KeySym* map = XGetKeyboardMapping(x, static_cast<KeyCode>(lowest), highest - lowest + 1, &per_code);
    auto unused = [&](int code) {
        for (int k = 0; k < per_code; ++k)
            if (map[(code - lowest) * per_code + k] != NoSymbol) return false;
        return true;
    };
    int code = highest;
    bool mapped = map != nullptr;
    for (const char* text : texts)
        for (char32_t c : QString::fromUtf8(text).toUcs4()) {
            if (c < 0x80 || !mapped) continue;
            const KeySym sym = c < 0x100 ? c : 0x01000000 | c;
            if (XKeysymToKeycode(x, sym) != 0) continue;
            while (code >= lowest && !unused(code)) --code;
            if (code < lowest) {
                mapped = false;
                break;
            }
            KeySym syms[2] = {sym, sym}; // the same with Shift
            XChangeKeyboardMapping(x, code, 2, syms, 1);
            XSync(x, False);
            --code;
        }
    if (map) XFree(map);
    XCloseDisplay(x);
    return mapped;
}

class Mark_Comments_Desktop_Test : public Program_Test {
  protected:
    void SetUp() override {
        if (!Desktop_Environment::Point_Qt_At_It()) return; // failed or skipped, saying why
        std::vector<const char*> typed;
        for (const Typed_Comment& c : ANY_SCRIPT_COMMENTS) typed.push_back(c.text);
        ASSERT_TRUE(Map_Keys_For(desktop_.Name(), typed)) << "no keys for the characters typed";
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

    // Types UTF-8 text as the user does: ASCII as xdotool types it, every other character by the
    // key Map_Keys_For gave it.
    bool Type_Any(const std::string& text) {
        std::string ascii;
        for (char32_t c : QString::fromStdString(text).toUcs4()) {
            if (c < 0x80) {
                ascii += static_cast<char>(c);
                continue;
            }
            if (!ascii.empty() && !desktop_.Type(ascii)) return false;
            ascii.clear();
            char key[16];
            std::snprintf(key, sizeof key, "U%04X", static_cast<unsigned>(c));
            if (!desktop_.Key(key)) return false;
        }
        return ascii.empty() || desktop_.Type(ascii);
    }

    // A click on the close box of the window titled so: the rightmost button of the title bar
    // the window manager puts above its client area, where the window is on the screen now.
    bool Click_Close_Box(const char* title) {
        const unsigned long w = desktop_.Shown_Window_Titled(title);
        ::Display* x = XOpenDisplay(desktop_.Name().c_str());
        XWindowAttributes a{};
        const bool known = w != 0 && x && XGetWindowAttributes(x, w, &a);
        if (x) XCloseDisplay(x);
        const std::vector<long> frame = desktop_.Frame_Extents(w); // left, right, top, bottom
        if (!known || frame[2] <= 0) return false;
        const auto [left, top] = desktop_.Client_Position(w);
        const int half_title = static_cast<int>(frame[2] / 2);
        return desktop_.Click(left + a.width + static_cast<int>(frame[1]) - half_title, top - half_title);
    }

    // The text a string control shows on the screen now, read on the view's thread.
    static std::string On_Screen(int panel, int control) {
        std::string text = "(no text field)";
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                if (auto* e = qobject_cast<QLineEdit*>(Ui_Qt_Control_Widget(panel, control)))
                    text = e->text().toStdString();
            },
            Qt::BlockingQueuedConnection);
        return text;
    }

    // Runs the program in the Qt view on the desktop; `user` acts once it has started (a program
    // that never starts fails the test and is ended).
    int Run_On_Desktop(const std::function<void()>& user, double limit_s) {
        Program_Options options;
        options.start_view = Ui_Qt_Start;
        options.stop_view = Ui_Qt_Stop;
        return Run(
            [&] {
                if (!Wait_Started()) {
                    ADD_FAILURE() << "the program did not start";
                    Exit();
                    return;
                }
                user();
            },
            limit_s, options);
    }

    // Records to a log named so, typed in the file dialog as the user types it; true once the
    // recording runs with its Mark panel shown.
    bool Record(const std::string& name) {
        if (!Click(Main_Panel_Handle, MAIN_RECORD)) return false;
        if (!Window_Ready_For_Typing(RECORD_DIALOG_TITLE, 20.0)) return false;
        if (!desktop_.Type(name) || !desktop_.Key("Return")) return false;
        return Wait_For([] { return Current_Run_Mode == RUN_MODE_RECORDING && Shown(Mark_Panel_Handle) &&
                                    Frame_Counter > 1; },
                        20.0);
    }

    // Turns the Mark panel's Comment switch on with a click, as the user does.
    bool Comments_On() {
        if (!Click(Mark_Panel_Handle, MARK_COMMENT_SWITCH)) return false;
        return Wait_For([] {
            int on = 0;
            return GetControlValue(Mark_Panel_Handle, MARK_COMMENT_SWITCH, &on) == 0 && on == 1;
        }, 10.0);
    }

    // After a comment is confirmed: the comment window closes and drive.mrk holds `marks` mark
    // lines (the line is written at the frame after the confirmation).
    bool Closed_And_Logged(size_t marks) {
        if (!Wait_For([] { return !Shown(Comment_Panel_Handle); }, 10.0)) {
            ADD_FAILURE() << "the comment window stayed open: the typing and the key went elsewhere";
            return false;
        }
        if (!Wait_For([&] { return Mark_Comments_In(Read_File(work / "drive.mrk")).size() >= marks; }, 10.0)) {
            ADD_FAILURE() << "no mark line";
            return false;
        }
        return true;
    }

    // Plays a log back from the start, chosen in the file dialog as the user chooses it.
    bool Play(const std::string& name) {
        if (!Click(Main_Panel_Handle, MAIN_PLAYBACK)) return false;
        if (!Window_Ready_For_Typing(PLAYBACK_DIALOG_TITLE, 20.0)) return false;
        if (!desktop_.Type(name) || !desktop_.Key("Return")) return false;
        return Wait_For([] { return Current_Run_Mode == RUN_MODE_PLAYBACK; }, 20.0);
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
    int status = Run_On_Desktop(
        [&] {
            auto comments = [&] {
                if (!Comments_On()) return false;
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
                    if (!Closed_And_Logged(i + 1)) return false;
                }
                return true;
            };
            EXPECT_TRUE(Record("drive")) << "the recording did not start";
            if (Current_Run_Mode == RUN_MODE_RECORDING) {
                EXPECT_TRUE(comments());
                Press(Main_Panel_Handle, MAIN_STOP);
                Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 10.0);
            }
            Exit();
        },
        180.0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Mark_Comments_In(Read_File(work / "drive.mrk")), typed) << Read_File(work / "drive.mrk");
}

// Comments typed in Cyrillic and CJK with real keys, the comment window closed by Enter, by
// Escape and by its close box: each is kept in the mark file as typed, byte for byte (UTF-8), and
// the log played back shows each as typed. An older mark file's Windows-1252 comment still shows
// as it always did.
TEST_F(Mark_Comments_Desktop_Test, CommentsInAnyScriptAreKeptAsTypedWhateverClosesTheWindow) {
    const std::vector<Typed_Comment> typed(std::begin(ANY_SCRIPT_COMMENTS), std::end(ANY_SCRIPT_COMMENTS));
    std::vector<std::string> expected;
    for (const Typed_Comment& c : typed) expected.push_back(c.text);
    // A log and its mark file as an older version wrote them: the comment in Windows-1252.
    {
        std::string log = "0";
        for (int k = 0; k < 8; ++k) log += Counted_Rally_Record(k);
        std::ofstream(work / "older.txt", std::ios::binary) << log;
        std::ofstream(work / "older.mrk", std::ios::binary)
            << "         Mark Frame :      3 K\xFChler 90\xB0 \x96 \xD6l ok\n";
    }
    const std::string older_shown = "K\u00fchler 90\u00b0 \u2013 \u00d6l ok"; // "Kühler 90° – Öl ok"

    std::vector<std::string> played, played_older;
    int status = Run_On_Desktop(
        [&] {
            auto comments = [&] {
                if (!Comments_On()) return false;
                for (size_t i = 0; i < typed.size(); ++i) {
                    SCOPED_TRACE(typed[i].closed_by);
                    const int frame = Frame_Counter;
                    if (!Wait_For([&] { return Frame_Counter > frame; }, 10.0)) return false;
                    if (!Click(Mark_Panel_Handle, MARK_BUTTON)) return false;
                    if (!Wait_For([] { return Shown(Comment_Panel_Handle); }, 10.0) ||
                        !Window_Ready_For_Typing(COMMENT_TITLE, 10.0)) {
                        ADD_FAILURE() << "no comment window ready for typing";
                        return false;
                    }
                    if (!Type_Any(typed[i].text)) return false;
                    const std::string how = typed[i].closed_by;
                    if (!(how == "close box" ? Click_Close_Box(COMMENT_TITLE) : desktop_.Key(how)))
                        return false;
                    if (!Closed_And_Logged(i + 1)) return false;
                }
                return true;
            };
            // Each comment in turn, as the played log reaches its mark: the comment window's text
            // stays until the next mark's comment takes its place.
            auto play = [&](const std::string& name, size_t count, std::vector<std::string>* shown) {
                std::string last = On_Screen(Comment_Panel_Handle, COMMENT_TEXT);
                if (!Play(name)) return false;
                while (shown->size() < count && Wait_For(
                                                    [&] {
                                                        std::string now = On_Screen(Comment_Panel_Handle, COMMENT_TEXT);
                                                        if (now == last) return false;
                                                        last = now;
                                                        return true;
                                                    },
                                                    30.0))
                    shown->push_back(last);
                Press(Main_Panel_Handle, MAIN_STOP);
                return Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 10.0);
            };
            EXPECT_TRUE(Record("drive")) << "the recording did not start";
            if (Current_Run_Mode == RUN_MODE_RECORDING) {
                EXPECT_TRUE(comments());
                Press(Main_Panel_Handle, MAIN_STOP);
                if (Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 10.0)) {
                    EXPECT_TRUE(play("drive.txt", typed.size(), &played));
                    EXPECT_TRUE(play("older.txt", 1, &played_older));
                }
            }
            Exit();
        },
        240.0);
    EXPECT_EQ(status, 0);
    const std::string marks = Read_File(work / "drive.mrk");
    EXPECT_EQ(Mark_Comments_In(marks), expected) << marks;
    EXPECT_EQ(played, expected) << "the comments as the played log showed them";
    EXPECT_EQ(played_older, std::vector<std::string>{older_shown});
}

} // namespace
