// The floating panels of the program's panel files (the Mark panel, the playback deck, the
// comment window) stay above the panels they float over, whatever the user clicks and whatever
// the program opens, on a real X server with a real window manager (Xvfb and openbox), and sit
// exactly where their files place them.
#include "platform/ui/ui.h"
#include "platform/ui_qt/ui_qt.h"
#include "tests/platform/test_ui_qt_support.h"
#include "tests/platform/xvfb_server.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

const char* const MAIN_FILE = "Zanth_ALDL_Monitor_Uir.uir";
const char* const DECK_FILE = "Zanth_ALDL_Monitor_Deck_Uir.uir";

// Runs a program on the display and waits for it; false when it cannot be run or fails.
bool Run_On(const std::string& display, std::vector<std::string> args, pid_t* keep = nullptr) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("DISPLAY=", 0) != 0) env_text.emplace_back(*e);
    env_text.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (auto& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return false;
    if (keep) {
        *keep = pid;
        return true;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool On_Path(const char* program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// Xvfb at 1440 x 900 with openbox managing its windows, and a connection to look at them.
class Desktop {
  public:
    Desktop() : xvfb_("1440x900x24") {
        for (const char* tool : {"Xvfb", "openbox", "xdotool"})
            if (!On_Path(tool)) {
                why_not_ = std::string(tool) + " is not installed (scripts/deps installs it)";
                return;
            }
        if (xvfb_.Display_Name().empty()) {
            why_not_ = "Xvfb did not start";
            return;
        }
        x_ = XOpenDisplay(xvfb_.Display_Name().c_str());
        if (!x_ || !Run_On(xvfb_.Display_Name(), {"openbox", "--sm-disable"}, &openbox_)) {
            why_not_ = "openbox could not be started";
            return;
        }
        // The window manager announces itself on the root window.
        for (int i = 0; i < 300 && !Window_Manager_Running(); ++i)
            usleep(20000);
        if (!Window_Manager_Running()) why_not_ = "openbox did not take the display";
    }
    ~Desktop() {
        Stop_Child(openbox_, SIGTERM);
        if (x_) XCloseDisplay(x_);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    const std::string& Why_Not() const { return why_not_; }
    const std::string& Name() const { return xvfb_.Display_Name(); }

    // The managed windows, bottom to top.
    std::vector<unsigned long> Stacking() { return Root_Windows("_NET_CLIENT_LIST_STACKING"); }

    // left, right, top, bottom of the frame the window manager puts around a window.
    std::vector<long> Frame_Extents(unsigned long window) {
        std::vector<long> out(4, -1);
        XSync(x_, False);
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x_, window, XInternAtom(x_, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                               XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
            data && count == 4)
            for (int i = 0; i < 4; ++i)
                out[static_cast<size_t>(i)] = reinterpret_cast<long*>(data)[i];
        if (data) XFree(data);
        return out;
    }

    // Where the window's client area is on the screen.
    std::pair<int, int> Client_Position(unsigned long window) {
        int x = -1, y = -1;
        Window child;
        XTranslateCoordinates(x_, window, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
        return {x, y};
    }

    // A real click of the left button, as the user makes it (XTest, through xdotool).
    bool Click(int x, int y) {
        return Run_On(Name(),
                      {"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
    }

  private:
    bool Window_Manager_Running() { return !Root_Windows("_NET_SUPPORTING_WM_CHECK").empty(); }

    std::vector<unsigned long> Root_Windows(const char* property) {
        std::vector<unsigned long> out;
        XSync(x_, False);
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x_, DefaultRootWindow(x_), XInternAtom(x_, property, False), 0, 4096, False,
                               XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data)
            out.assign(reinterpret_cast<unsigned long*>(data),
                       reinterpret_cast<unsigned long*>(data) + count);
        if (data) XFree(data);
        return out;
    }

    Xvfb_Server xvfb_;
    Display* x_ = nullptr;
    pid_t openbox_ = -1;
    std::string why_not_;
};

// One desktop for the test program: Qt's application, made once per process, stays connected to
// it. At the end the application goes first, since Qt ends a process whose display goes away.
class Desktop_Environment : public ::testing::Environment {
  public:
    void SetUp() override { desktop = new Desktop; }
    void TearDown() override {
        if (Ui_Qt_Running()) Ui_Qt_Stop();
        delete QCoreApplication::instance();
        delete desktop;
        desktop = nullptr;
    }
    static Desktop* desktop;
};
Desktop* Desktop_Environment::desktop = nullptr;
[[maybe_unused]] ::testing::Environment* const desktop_environment =
    ::testing::AddGlobalTestEnvironment(new Desktop_Environment);

// The program's panels in the view on the desktop: the main panel, the graph (which covers it),
// and the three floating panels where the program shows them.
class Stacking_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!desktop_.Why_Not().empty()) GTEST_SKIP() << desktop_.Why_Not();
        // Qt's X11 platform on the desktop, whatever the test runner chose.
        setenv("DISPLAY", desktop_.Name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
        Start_Qt_View("test_ui_qt_stacking");
        ASSERT_TRUE(Ui_Qt_Running()) << Ui_Last_Error_Detail();
        main_ = Load(MAIN_FILE, 11);
        graph_ = Load(MAIN_FILE, 14);
        mark_ = Load(MAIN_FILE, 20);
        comment_ = Load(MAIN_FILE, 6);
        deck_ = Load(DECK_FILE, 1);
        SetPanelPosition(mark_, 10, 28); // where the program places it
    }
    void TearDown() override {
        if (Ui_Qt_Running()) Ui_Qt_Stop();
        Ui_Reset_For_Tests();
    }

    static int Load(const char* file, int resource_id) {
        int panel = LoadPanel(0, file, resource_id);
        EXPECT_GT(panel, 0) << file << " " << resource_id << ": " << Ui_Last_Error_Detail();
        return panel;
    }

    unsigned long Window_Of(int panel) {
        QWidget* w = Ui_Qt_Panel_Window(panel);
        return w ? static_cast<unsigned long>(w->winId()) : 0;
    }

    // The panels' places in the window manager's stack, bottom to top (-1: not shown).
    int Place(const std::vector<unsigned long>& stack, int panel) {
        auto it = std::find(stack.begin(), stack.end(), Window_Of(panel));
        return it == stack.end() ? -1 : static_cast<int>(it - stack.begin());
    }

    std::string Describe(const std::vector<unsigned long>& stack) {
        const std::pair<int, const char*> names[] = {
            {main_, "main"}, {graph_, "graph"}, {mark_, "Mark"}, {comment_, "comment"}, {deck_, "deck"}};
        std::string out = "bottom to top:";
        for (unsigned long w : stack)
            for (const auto& [panel, name] : names)
                if (Window_Of(panel) == w) out += std::string(" ") + name;
        return out;
    }

    // Waits until every floating panel is shown and above each of `under` that is shown.
    void Expect_Floating_Panels_Above(std::initializer_list<int> under, const char* after) {
        std::vector<unsigned long> stack;
        bool above = Process_Until([&] {
            stack = desktop_.Stacking();
            for (int floating : {mark_, comment_, deck_}) {
                int place = Place(stack, floating);
                if (place < 0) return false;
                for (int panel : under)
                    if (Place(stack, panel) >= 0 && Place(stack, panel) > place) return false;
            }
            return true;
        });
        EXPECT_TRUE(above) << "after " << after << ", " << Describe(stack);
    }

    Desktop& desktop_ = *Desktop_Environment::desktop;
    int main_ = 0, graph_ = 0, mark_ = 0, comment_ = 0, deck_ = 0;
};

TEST_F(Stacking_Test, FloatingPanelsStayAboveTheMainPanelAndTheGraphWhateverIsClickedOrOpened) {
    DisplayPanel(main_);
    DisplayPanel(mark_);
    DisplayPanel(comment_);
    DisplayPanel(deck_);
    ProcessDrawEvents();
    Expect_Floating_Panels_Above({main_}, "showing them");
    ASSERT_TRUE(desktop_.Click(400, 300)); // the data box
    Expect_Floating_Panels_Above({main_}, "a click on the main panel");
    DisplayPanel(graph_); // the program opens the graph
    ProcessDrawEvents();
    Expect_Floating_Panels_Above({main_, graph_}, "the graph opened");
    ASSERT_TRUE(desktop_.Click(700, 400)); // the chart
    Expect_Floating_Panels_Above({main_, graph_}, "a click on the graph");
    ASSERT_TRUE(desktop_.Click(1400, 870)); // the main panel's edge below the graph
    Expect_Floating_Panels_Above({main_, graph_}, "a click on the main panel again");
}

// A panel's position is its client area's: the window manager's frame goes around it. The
// floating panels without a title bar have no frame, so nothing but their own rectangle covers
// the panel beneath (the deck's title bar would hide the lower gauges' read-outs).
TEST_F(Stacking_Test, PanelsSitWhereTheirFilesPlaceThemAndTheTitleLessOnesHaveNoFrame) {
    for (int panel : {main_, mark_, comment_, deck_})
        DisplayPanel(panel);
    ProcessDrawEvents();
    struct Expected {
        int panel;
        const char* name;
        int left, top;
        bool framed;
    };
    for (const Expected& p :
         {Expected{main_, "main", 20, 20, true}, Expected{comment_, "comment", 400, 120, true},
          Expected{mark_, "Mark", 28, 10, false}, Expected{deck_, "deck", 8, 834, false}}) {
        SCOPED_TRACE(p.name);
        unsigned long w = Window_Of(p.panel);
        std::vector<long> frame;
        ASSERT_TRUE(Process_Until([&] {
            frame = desktop_.Frame_Extents(w);
            return frame[0] >= 0 && desktop_.Client_Position(w) == std::make_pair(p.left, p.top);
        })) << "client area at "
            << desktop_.Client_Position(w).first << ", " << desktop_.Client_Position(w).second;
        if (p.framed) {
            EXPECT_GT(frame[2], 0) << "no title bar";
        } else {
            EXPECT_EQ(frame, (std::vector<long>{0, 0, 0, 0})) << "a frame around it";
        }
    }
}

} // namespace
