// The floating panels of the program's panel files (the Mark panel, the playback deck, the
// comment window) stay above the panels they float over, whatever the user clicks and whatever
// the program opens, on a real X server with a real window manager (Xvfb and openbox), and sit
// exactly where their files place them; the panels the program waits on and its questions stay
// above the main panel likewise, and a question or a panel stands above the floating panel it was
// opened from; the title-less ones are dragged by any spot that is not a control.
#include "tests/platform/desktop_view_test.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char* const DECK_FILE = "Zanth_ALDL_Monitor_Deck_Uir.uir";
const char* const VALIDATE_FILE = "Validate_Uir.uir";
const char* const VIN_FILE = "VIN_Lookup_Uir.uir";

using namespace desktop_session;
[[maybe_unused]] ::testing::Environment* const desktop_environment =
    ::testing::AddGlobalTestEnvironment(new Desktop_Environment);

// A spot of the main panel that no other panel covers: the foot of its Instruments frame.
constexpr int MAIN_SPOT_X = 220, MAIN_SPOT_Y = 872;

// The program's panels in the view on the desktop: the main panel, the graph (which covers it),
// and the three floating panels where the program shows them.
class Stacking_Test : public Desktop_View_Test {
  protected:
    Stacking_Test() : Desktop_View_Test("test_ui_qt_stacking") {}
    void With_The_View() override {
        main_ = Load(MAIN_FILE, 11);
        graph_ = Load(MAIN_FILE, 14);
        mark_ = Load(MAIN_FILE, 20);
        comment_ = Load(MAIN_FILE, 6);
        deck_ = Load(DECK_FILE, 1);
        SetPanelPosition(mark_, 10, 28); // where the program places it
    }

    static int Load(const char* file, int resource_id) {
        int panel = LoadPanel(0, file, resource_id);
        EXPECT_GT(panel, 0) << file << " " << resource_id << ": " << Ui_Last_Error_Detail();
        return panel;
    }

    static unsigned long Window_Id(QWidget* window) { return window ? static_cast<unsigned long>(window->winId()) : 0; }
    static unsigned long Window_Of(int panel) { return Window_Id(Ui_Qt_Panel_Window(panel)); }

    // A window's place in the window manager's stack, bottom to top (-1: not shown).
    static int Place_Of(const std::vector<unsigned long>& stack, unsigned long window) {
        auto it = std::find(stack.begin(), stack.end(), window);
        return it == stack.end() ? -1 : static_cast<int>(it - stack.begin());
    }
    int Place(const std::vector<unsigned long>& stack, int panel) { return Place_Of(stack, Window_Of(panel)); }

    // Whether `upper` is shown above `lower` in the window manager's stack now.
    bool Stands_Above(unsigned long upper, unsigned long lower) {
        const std::vector<unsigned long> stack = desktop_.Stacking();
        const int place = Place_Of(stack, upper);
        return place >= 0 && place > Place_Of(stack, lower);
    }
    // Waits until it is (a window being shown); false when it never is.
    bool Comes_Above(unsigned long upper, unsigned long lower) {
        return Process_Until([&] { return Stands_Above(upper, lower); });
    }

    // The rectangle a shown window covers on the screen, the window manager's frame included.
    QRect Frame_Rect(QWidget* window) {
        const unsigned long w = Window_Id(window);
        const std::vector<long> f = desktop_.Frame_Extents(w);
        const auto [x, y] = desktop_.Client_Position(w);
        return QRect(static_cast<int>(x - f[0]), static_cast<int>(y - f[2]),
                     static_cast<int>(window->width() + f[0] + f[1]), static_cast<int>(window->height() + f[2] + f[3]));
    }

    // A click on a spot of the window's title bar that no window stacked above it covers, once the
    // window manager has framed it; it returns once the window manager has restacked the windows.
    void Click_Title_Bar(QWidget* window) {
        ASSERT_NE(window, nullptr);
        const unsigned long w = Window_Id(window);
        std::vector<long> frame;
        ASSERT_TRUE(Process_Until([&] { return (frame = desktop_.Frame_Extents(w))[2] > 0 && desktop_.Shown(w); }))
            << "not shown with a title bar";
        const auto [left, top] = desktop_.Client_Position(w);
        const std::vector<unsigned long> stack = desktop_.Stacking();
        std::vector<QRect> above;
        for (QWidget* other : QApplication::topLevelWidgets())
            if (other != window && other->isVisible() && Place_Of(stack, Window_Id(other)) > Place_Of(stack, w))
                above.push_back(Frame_Rect(other));
        const int y = top - static_cast<int>(frame[2]) / 2;
        // Clear of the window menu's icon at the left end and of the buttons at the right.
        for (int x = left + 40; x < left + window->width() - 100; x += 20) {
            if (std::none_of(above.begin(), above.end(), [&](const QRect& r) { return r.contains(x, y); })) {
                ASSERT_TRUE(desktop_.Click(x, y));
                ASSERT_TRUE(desktop_.Settle());
                return;
            }
        }
        FAIL() << "the title bar is covered from end to end";
    }

    // The user works in the panel `from` (a click on its title bar makes it the active window), or
    // with `elsewhere`, turns from it to another program; then the program displays `panel`, as a
    // button of `from` or an event met meanwhile does. The other program's window is returned (0
    // without `elsewhere`), to be closed with Close_Other_Window.
    unsigned long Display_From(int panel, int from, bool elsewhere = false) {
        QWidget* from_window = Ui_Qt_Panel_Window(from);
        Click_Title_Bar(from_window);
        EXPECT_TRUE(Process_Until([&] { return QApplication::activeWindow() == from_window; })) << "never active";
        const unsigned long other = elsewhere ? desktop_.Open_Other_Window() : 0;
        if (other) {
            EXPECT_TRUE(Process_Until([] { return QApplication::activeWindow() == nullptr; })) << "still active";
        }
        DisplayPanel(panel);
        ProcessDrawEvents();
        return other;
    }

    // Discards the panels. Their windows go at the view's next pass of event processing, made here:
    // a window that went later, after a click of the test's next step, took the focus from the
    // window clicked.
    static void Discard(const std::vector<int>& panels) {
        for (int panel : panels)
            DiscardPanel(panel);
        ProcessDrawEvents();
        ProcessSystemEvents();
    }

    // A click on the main panel where no other panel lies.
    void Click_Main_Panel() {
        ASSERT_TRUE(desktop_.Click(MAIN_SPOT_X, MAIN_SPOT_Y));
        ASSERT_TRUE(desktop_.Settle());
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

// ---- Panels and questions the program waits on ----

// A panel of a panel file, or else a question.
struct Waiting_Case {
    const char* name;
    const char* file;
    int resource_id = 0;
    Question question = Question::MESSAGE;
};

// Each stays above the main panel when the user clicks the main panel: the adapter-not-found
// panel the start-up waits on (gone behind, the program looked frozen), the panels whose
// opening dims the main panel's buttons (error codes, set-up), the tool panels and every panel
// they open, and every question. Each opens above the floating panels already shown too (the
// Mark panel of a recording), a question asked from the main panel included.
TEST_F(Stacking_Test, PanelsAndQuestionsTheProgramWaitsOnStayAboveTheMainPanelWhenItIsClicked) {
    const Waiting_Case cases[] = {
        {"adapter not found", MAIN_FILE, 8},
        {"About (the start-up splash)", MAIN_FILE, 1},
        {"message (display resolution)", MAIN_FILE, 4},
        {"error codes", MAIN_FILE, 9},
        {"error codes info", MAIN_FILE, 13},
        {"note", MAIN_FILE, 16},
        {"set-up", MAIN_FILE, 24},
        {"set-up info", MAIN_FILE, 3},
        {"reference cards", MAIN_FILE, 23},
        {"TPS set-up", MAIN_FILE, 26},
        {"features", MAIN_FILE, 10},
        {"VIN lookup", VIN_FILE, 1},
        {"Validate", VALIDATE_FILE, 1},
        {"message popup", nullptr, 0, Question::MESSAGE},
        {"confirm popup", nullptr, 0, Question::CONFIRM},
        {"prompt popup", nullptr, 0, Question::PROMPT},
        {"file selection", nullptr, 0, Question::FILE_SELECT},
    };
    DisplayPanel(main_);
    DisplayPanel(mark_);
    ProcessDrawEvents();
    for (const Waiting_Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Shown, then the click on the main panel: still above it.
        auto check = [&](unsigned long window) {
            ASSERT_NE(window, 0u);
            ASSERT_TRUE(Comes_Above(window, Window_Of(main_))) << "not above the main panel when shown";
            EXPECT_TRUE(Comes_Above(window, Window_Of(mark_))) << "under the Mark panel when shown";
            ASSERT_TRUE(desktop_.Click(MAIN_SPOT_X, MAIN_SPOT_Y));
            ASSERT_TRUE(desktop_.Settle());
            EXPECT_TRUE(Stands_Above(window, Window_Of(main_))) << "behind the main panel after a click on it";
        };
        if (c.file) {
            int panel = Load(c.file, c.resource_id);
            DisplayPanel(panel);
            ProcessDrawEvents();
            check(Window_Of(panel));
            DiscardPanel(panel);
            ProcessDrawEvents();
            continue;
        }
        // A question runs its own event loop: the check runs inside it.
        const Answer answer = Ask(c.question, [&](QWidget* dialog) { check(Window_Id(dialog)); });
        EXPECT_TRUE(answer.opened) << "the question never showed";
    }
}

// ---- Questions asked from a floating panel ----

// A question a floating panel asks (Validate's Select File, a confirmation, a message) stands
// above that panel when it opens, after a click on its own title bar and after a click on the
// panel's: the file dialog once opened behind Validate, and a click on its title bar left it there.
// A question asked while the user has turned to another program comes from the panel the user
// worked in last (an error code reading that ends meanwhile).
TEST_F(Stacking_Test, QuestionsAskedFromAFloatingPanelStandAboveItWhateverTitleBarIsClicked) {
    struct Asking_Case {
        const char* name;
        const char* file;
        int resource_id;
        Question question;
        bool elsewhere = false; // asked while another program has the focus
    };
    const Asking_Case cases[] = {
        {"Validate: Select File", VALIDATE_FILE, 1, Question::FILE_SELECT},
        {"Validate: a confirmation", VALIDATE_FILE, 1, Question::CONFIRM},
        {"Validate: a message", VALIDATE_FILE, 1, Question::MESSAGE},
        {"Validate: a prompt", VALIDATE_FILE, 1, Question::PROMPT},
        {"set-up", MAIN_FILE, 24, Question::CONFIRM},
        {"set-up info", MAIN_FILE, 3, Question::FILE_SELECT},
        {"error codes", MAIN_FILE, 9, Question::MESSAGE},
        {"TPS set-up", MAIN_FILE, 26, Question::MESSAGE},
        {"VIN lookup", VIN_FILE, 1, Question::CONFIRM},
        {"adapter not found", MAIN_FILE, 8, Question::CONFIRM},
        {"error codes, while another program has the focus", MAIN_FILE, 9, Question::MESSAGE, true},
    };
    DisplayPanel(main_);
    ProcessDrawEvents();
    // A click on the middle of a window's title bar, once the window manager has framed it; it
    // returns once the window manager has restacked the windows for it.
    auto click_title_bar = [&](QWidget* window) {
        const unsigned long w = Window_Id(window);
        std::vector<long> frame;
        ASSERT_TRUE(Process_Until([&] { return (frame = desktop_.Frame_Extents(w))[2] > 0; })) << "no title bar";
        const auto [x, y] = desktop_.Client_Position(w);
        ASSERT_TRUE(desktop_.Click(x + window->width() / 2, y - static_cast<int>(frame[2]) / 2));
        ASSERT_TRUE(desktop_.Settle());
    };
    for (const Asking_Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int panel = Load(c.file, c.resource_id);
        DisplayPanel(panel);
        ProcessDrawEvents();
        QWidget* panel_window = Ui_Qt_Panel_Window(panel);
        ASSERT_NE(panel_window, nullptr);
        // The user works in the panel: it is the active window when it asks.
        click_title_bar(panel_window);
        ASSERT_TRUE(Process_Until([&] { return QApplication::activeWindow() == panel_window; })) << "never active";
        const unsigned long other = c.elsewhere ? desktop_.Open_Other_Window() : 0;
        if (other) {
            ASSERT_TRUE(Process_Until([] { return QApplication::activeWindow() == nullptr; })) << "still active";
        }
        const Answer answer = Ask(c.question, [&](QWidget* dialog) {
            const unsigned long question = Window_Id(dialog), asker = Window_Id(panel_window);
            ASSERT_TRUE(Comes_Above(question, asker)) << "behind the panel that asked when it opened";
            click_title_bar(dialog);
            EXPECT_TRUE(Stands_Above(question, asker)) << "behind the panel that asked after a click on its title bar";
            click_title_bar(panel_window);
            EXPECT_TRUE(Stands_Above(question, asker)) << "behind the panel that asked after a click on that panel";
            EXPECT_TRUE(Stands_Above(question, Window_Of(main_))) << "behind the main panel";
        });
        EXPECT_TRUE(answer.opened) << "the question never showed";
        if (other) desktop_.Close_Other_Window(other);
        DiscardPanel(panel);
        ProcessDrawEvents();
    }
}

// Asked while another program has the focus and the panel the user worked in last is closed,
// a question stands above every window of the program, the floating panels included, also once
// the user clicks the main panel.
TEST_F(Stacking_Test, AQuestionAskedWhenNoShownPanelWasActiveLastStandsAboveThemAll) {
    DisplayPanel(main_);
    const int validate = Load(VALIDATE_FILE, 1), setup = Load(MAIN_FILE, 24);
    DisplayPanel(validate);
    DisplayPanel(setup);
    ProcessDrawEvents();
    QWidget* setup_window = Ui_Qt_Panel_Window(setup);
    ASSERT_TRUE(Process_Until([&] { return QApplication::activeWindow() == setup_window; })) << "never active";
    HidePanel(setup);
    ProcessDrawEvents();
    const unsigned long other = desktop_.Open_Other_Window();
    ASSERT_TRUE(Process_Until([] { return QApplication::activeWindow() == nullptr; })) << "still active";
    const Answer answer = Ask(Question::CONFIRM, [&](QWidget* dialog) {
        const unsigned long question = Window_Id(dialog);
        EXPECT_TRUE(Comes_Above(question, Window_Of(validate))) << "behind a floating panel";
        EXPECT_TRUE(Stands_Above(question, Window_Of(main_))) << "behind the main panel";
        ASSERT_TRUE(desktop_.Click(MAIN_SPOT_X, MAIN_SPOT_Y));
        ASSERT_TRUE(desktop_.Settle());
        EXPECT_TRUE(Stands_Above(question, Window_Of(validate)))
            << "behind a floating panel after a click on the main panel";
        EXPECT_TRUE(Stands_Above(question, Window_Of(main_))) << "behind the main panel after a click on it";
    });
    EXPECT_TRUE(answer.opened) << "the question never showed";
    desktop_.Close_Other_Window(other);
}

// ---- Panels opened from a floating panel ----

// A panel of a panel file.
struct Panel_Of {
    const char* file;
    int resource_id;
};
const Panel_Of SETUP{MAIN_FILE, 24}, SETUP_INFO{MAIN_FILE, 3}, REFERENCE_CARDS{MAIN_FILE, 23}, VIN_LOOKUP{VIN_FILE, 1},
    TPS_SETUP{MAIN_FILE, 26}, ADAPTER_NOT_FOUND{MAIN_FILE, 8}, MESSAGE{MAIN_FILE, 4}, ERROR_CODES{MAIN_FILE, 9},
    ERROR_CODES_INFO{MAIN_FILE, 13}, NOTE{MAIN_FILE, 16}, FLAGS_A{MAIN_FILE, 25};

// Each panel a floating panel opens stands above it when it opens, at the place its file gives it,
// and stays there after a click on the opening panel's title bar (Set-Up went above Set-Up Info),
// on its own and on the main panel. A panel displayed while the user has turned to another
// program comes from the panel the user worked in last. A panel opened from one that does not
// float (a flag's Note) stands above every window of the program: a click on the main panel leaves
// it above the main panel too.
TEST_F(Stacking_Test, PanelsOpenedFromAFloatingPanelStandAboveItWhateverTitleBarIsClicked) {
    struct Opened_Case {
        const char* name;
        Panel_Of from, opened;
        bool elsewhere = false;
    };
    const Opened_Case cases[] = {
        {"set-up info from set-up", SETUP, SETUP_INFO},
        {"reference cards from set-up", SETUP, REFERENCE_CARDS},
        {"VIN lookup from set-up", SETUP, VIN_LOOKUP},
        {"TPS set-up from set-up", SETUP, TPS_SETUP},
        {"adapter not found from set-up (Re Init)", SETUP, ADAPTER_NOT_FOUND},
        {"message from set-up (a display resolution)", SETUP, MESSAGE},
        {"error codes info from error codes", ERROR_CODES, ERROR_CODES_INFO},
        {"note from error codes", ERROR_CODES, NOTE},
        {"set-up info from error codes", ERROR_CODES, SETUP_INFO},
        {"note from flags A, which does not float", FLAGS_A, NOTE},
        {"set-up info from set-up, while another program has the focus", SETUP, SETUP_INFO, true},
    };
    DisplayPanel(main_);
    ProcessDrawEvents();
    for (const Opened_Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int from = Load(c.from.file, c.from.resource_id), opened = Load(c.opened.file, c.opened.resource_id);
        DisplayPanel(from);
        ProcessDrawEvents();
        const unsigned long other = Display_From(opened, from, c.elsewhere);
        const unsigned long upper = Window_Of(opened), lower = Window_Of(from);
        EXPECT_TRUE(Comes_Above(upper, lower)) << "opened beneath the panel it was opened from";
        int left = 0, top = 0;
        GetPanelAttribute(opened, ATTR_LEFT, &left);
        GetPanelAttribute(opened, ATTR_TOP, &top);
        EXPECT_TRUE(Process_Until([&] { return desktop_.Client_Position(upper) == std::make_pair(left, top); }))
            << "not where its file places it";
        if (other) desktop_.Close_Other_Window(other);
        Click_Title_Bar(Ui_Qt_Panel_Window(from));
        EXPECT_TRUE(Stands_Above(upper, lower)) << "beneath after a click on the opening panel's title bar";
        Click_Title_Bar(Ui_Qt_Panel_Window(opened));
        EXPECT_TRUE(Stands_Above(upper, lower)) << "beneath after a click on its own title bar";
        Click_Main_Panel();
        EXPECT_TRUE(Stands_Above(upper, lower)) << "beneath the opening panel after a click on the main panel";
        EXPECT_TRUE(Stands_Above(upper, Window_Of(main_))) << "behind the main panel after a click on it";
        Discard({opened, from});
    }
}

// A panel opened from another that is then closed (Set-Up's OK with Set-Up Info open, Error Codes
// closed over its Note) neither goes nor falls behind the main panel: it stands above what the
// closed panel stood above, the panel that opened that one or else the whole program.
TEST_F(Stacking_Test, APanelWhoseOpeningPanelClosesStaysShownAboveWhatThatOneStoodAbove) {
    struct Closing_Case {
        const char* name;
        std::vector<Panel_Of> chain; // each displayed from the one before it, the first from the main panel
        bool discarded;              // the last but one closes by a discard, else it is hidden
    };
    const Closing_Case cases[] = {
        {"set-up closed by OK with set-up info open", {SETUP, SETUP_INFO}, false},
        {"set-up closed by OK with the message of a display resolution open", {SETUP, MESSAGE}, false},
        {"error codes closed with its note open", {ERROR_CODES, NOTE}, true},
        {"set-up info closed under a message opened from it, over set-up", {SETUP, SETUP_INFO, MESSAGE}, false},
    };
    DisplayPanel(main_);
    ProcessDrawEvents();
    for (const Closing_Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> panels;
        for (const Panel_Of& p : c.chain) {
            panels.push_back(Load(p.file, p.resource_id));
            Display_From(panels.back(), panels.size() == 1 ? main_ : panels[panels.size() - 2]);
            ASSERT_TRUE(Process_Until([&] { return desktop_.Shown(Window_Of(panels.back())); }));
        }
        const int last = panels.back(), closing = panels[panels.size() - 2];
        const unsigned long shown = Window_Of(last);
        if (c.discarded) {
            Discard({closing});
        } else {
            HidePanel(closing);
            ProcessDrawEvents();
        }
        ASSERT_TRUE(Process_Until(
            [&] { return Ui_Qt_Panel_Window(closing) == nullptr || !desktop_.Shown(Window_Of(closing)); }));
        ASSERT_TRUE(desktop_.Settle());
        EXPECT_TRUE(desktop_.Shown(shown)) << "gone with the panel it was opened from";
        Click_Main_Panel();
        EXPECT_TRUE(Stands_Above(shown, Window_Of(main_))) << "behind the main panel after a click on it";
        if (panels.size() > 2) {
            Click_Title_Bar(Ui_Qt_Panel_Window(panels.front()));
            EXPECT_TRUE(Stands_Above(shown, Window_Of(panels.front())))
                << "beneath the panel the closed one was opened from, after a click on its title bar";
        }
        if (c.discarded) panels.erase(panels.end() - 2);
        Discard(panels);
    }
}

// Where a panel stands is chosen each time it is displayed, not kept from an earlier showing: Set-Up
// Info opened from Set-Up, closed, and after Set-Up's OK opened from Error Codes; a Note shown from
// a flag panel, displayed again from Error Codes while still shown.
TEST_F(Stacking_Test, APanelDisplayedAgainStandsAboveThePanelItIsDisplayedFromNow) {
    DisplayPanel(main_);
    const int setup = Load(MAIN_FILE, 24), error_codes = Load(MAIN_FILE, 9), flags_a = Load(MAIN_FILE, 25);
    const int info = Load(MAIN_FILE, 3), note = Load(MAIN_FILE, 16);
    ProcessDrawEvents();
    {
        SCOPED_TRACE("set-up info, opened from set-up and closed, opened again from error codes");
        Display_From(setup, main_);
        Display_From(info, setup);
        ASSERT_TRUE(Comes_Above(Window_Of(info), Window_Of(setup)));
        HidePanel(info);
        HidePanel(setup);
        ProcessDrawEvents();
        Display_From(error_codes, main_);
        Display_From(info, error_codes);
        EXPECT_TRUE(Comes_Above(Window_Of(info), Window_Of(error_codes))) << "opened beneath error codes";
        Click_Title_Bar(Ui_Qt_Panel_Window(error_codes));
        EXPECT_TRUE(Stands_Above(Window_Of(info), Window_Of(error_codes)))
            << "beneath error codes after a click on its title bar";
        HidePanel(info);
        HidePanel(error_codes);
        ProcessDrawEvents();
    }
    {
        SCOPED_TRACE("a note shown from flags A, displayed again from error codes");
        Display_From(flags_a, main_);
        Display_From(note, flags_a);
        ASSERT_TRUE(Process_Until([&] { return desktop_.Shown(Window_Of(note)); }));
        Display_From(error_codes, flags_a);
        Display_From(note, error_codes);
        EXPECT_TRUE(Comes_Above(Window_Of(note), Window_Of(error_codes))) << "beneath error codes when displayed";
        Click_Title_Bar(Ui_Qt_Panel_Window(error_codes));
        EXPECT_TRUE(Stands_Above(Window_Of(note), Window_Of(error_codes)))
            << "beneath error codes after a click on its title bar";
        Click_Main_Panel();
        EXPECT_TRUE(Stands_Above(Window_Of(note), Window_Of(main_))) << "behind the main panel after a click on it";
    }
}

// A panel displayed again from itself (Error Codes once its reading ends) or from a panel it opened
// keeps its place: above the main panel, and beneath what it opened.
TEST_F(Stacking_Test, APanelDisplayedFromItselfOrFromAPanelItOpenedKeepsItsPlace) {
    DisplayPanel(main_);
    const int setup = Load(MAIN_FILE, 24), error_codes = Load(MAIN_FILE, 9), info = Load(MAIN_FILE, 3);
    ProcessDrawEvents();
    {
        SCOPED_TRACE("error codes displayed again while it is the active window");
        Display_From(error_codes, main_);
        Display_From(error_codes, error_codes);
        Click_Main_Panel();
        EXPECT_TRUE(Stands_Above(Window_Of(error_codes), Window_Of(main_)))
            << "behind the main panel after a click on it";
        HidePanel(error_codes);
        ProcessDrawEvents();
    }
    {
        SCOPED_TRACE("set-up displayed again from the set-up info it opened");
        Display_From(setup, main_);
        Display_From(info, setup);
        Display_From(setup, info);
        Click_Title_Bar(Ui_Qt_Panel_Window(setup));
        EXPECT_TRUE(Stands_Above(Window_Of(info), Window_Of(setup))) << "set-up info beneath set-up";
        Click_Main_Panel();
        EXPECT_TRUE(Stands_Above(Window_Of(setup), Window_Of(main_))) << "set-up behind the main panel";
        EXPECT_TRUE(Stands_Above(Window_Of(info), Window_Of(setup))) << "set-up info beneath set-up";
    }
}

// ---- Dragging a panel without a title bar ----

// The deck and the Mark panel have no title bar: the user drags them by any spot that is not a
// control (the deck covers the graph's controls during a playback), and each stays where it was
// dropped when it is hidden and shown again. A drag begun on a control moves nothing.
TEST_F(Stacking_Test, TitleLessPanelsAreDraggedByAnySpotThatIsNotAControlAndStayWhereDropped) {
    struct Drag_Case {
        const char* name;
        int panel;
        int left, top;                // where the program puts it
        int spot_x, spot_y;           // no control there (inside the panel)
        int control_x, control_y;     // a control there
        int dx, dy;                   // the drag
    };
    DisplayPanel(main_);
    DisplayPanel(graph_);
    DisplayPanel(deck_);
    DisplayPanel(mark_);
    ProcessDrawEvents();
    for (const Drag_Case& c : {Drag_Case{"deck (by a button's caption)", deck_, 8, 834, 34, 52, 28, 23, 520, -420},
                               Drag_Case{"Mark (between its controls; the switch's caption is the switch's)", mark_,
                                         28, 10, 116, 30, 160, 15, 300, 260}}) {
        SCOPED_TRACE(c.name);
        const unsigned long w = Window_Of(c.panel);
        auto at = [&](int left, int top) {
            return Process_Until([&] { return desktop_.Client_Position(w) == std::make_pair(left, top); }, 3000);
        };
        ASSERT_TRUE(at(c.left, c.top));
        // On a control: the press is the control's, the panel stays.
        ASSERT_TRUE(desktop_.Drag(c.left + c.control_x, c.top + c.control_y, c.left + c.control_x + c.dx,
                                  c.top + c.control_y + c.dy));
        EXPECT_FALSE(at(c.left + c.dx, c.top + c.dy)) << "moved by a drag that began on a control";
        EXPECT_TRUE(at(c.left, c.top));
        // Anywhere else: it follows the pointer.
        ASSERT_TRUE(desktop_.Drag(c.left + c.spot_x, c.top + c.spot_y, c.left + c.spot_x + c.dx,
                                  c.top + c.spot_y + c.dy));
        EXPECT_TRUE(at(c.left + c.dx, c.top + c.dy))
            << "client area at " << desktop_.Client_Position(w).first << ", " << desktop_.Client_Position(w).second;
        // Hidden and shown again (a Stop and the next run): where it was dropped.
        HidePanel(c.panel);
        ProcessDrawEvents();
        ASSERT_TRUE(Process_Until([&] { return !desktop_.Shown(w); }));
        DisplayPanel(c.panel);
        ProcessDrawEvents();
        EXPECT_TRUE(at(c.left + c.dx, c.top + c.dy)) << "not where it was dropped once shown again";
    }
}

} // namespace
