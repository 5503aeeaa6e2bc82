// The floating panels of the program's panel files (the Mark panel, the playback deck, the
// comment window) stay above the panels they float over, whatever the user clicks and whatever
// the program opens, on a real X server with a real window manager (Xvfb and openbox), and sit
// exactly where their files place them.
#include "platform/ui/ui.h"
#include "platform/ui_qt/ui_qt.h"
#include "tests/platform/test_ui_qt_support.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/platform/desktop_session.h" // last: Xlib's macros

namespace {

const char* const MAIN_FILE = "Zanth_ALDL_Monitor_Uir.uir";
const char* const DECK_FILE = "Zanth_ALDL_Monitor_Deck_Uir.uir";

using desktop_session::Desktop;

using desktop_session::Desktop_Environment;
[[maybe_unused]] ::testing::Environment* const desktop_environment =
    ::testing::AddGlobalTestEnvironment(new Desktop_Environment);

// The program's panels in the view on the desktop: the main panel, the graph (which covers it),
// and the three floating panels where the program shows them.
class Stacking_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why_not;
        if (!Desktop_Environment::Point_Qt_At_It(&why_not)) GTEST_SKIP() << why_not;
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

    // A window's place in the window manager's stack, bottom to top (-1: not shown).
    static int Place_Of(const std::vector<unsigned long>& stack, unsigned long window) {
        auto it = std::find(stack.begin(), stack.end(), window);
        return it == stack.end() ? -1 : static_cast<int>(it - stack.begin());
    }
    int Place(const std::vector<unsigned long>& stack, int panel) { return Place_Of(stack, Window_Of(panel)); }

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
