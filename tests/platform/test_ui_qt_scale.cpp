// The program's panels on screens smaller than the panel files are laid out for, on a real X
// server with a window manager (Xvfb and openbox): every control of the main, Error Codes, Set-Up
// and Graph panels lies on the screen with its text whole, every control of the main panel and
// the Error Codes panel's Close take a real press, the panels keep their places relative to the
// main panel, the graph's plot area stays in panel units, and a screen that shrinks under the
// program gets the panels fitted to it again. On a screen that holds every panel nothing scales;
// a view stopped and started again fits the panels to the window manager's frame there is then.
//
// Qt's application is made once per process and stays on its display, so each screen is checked
// by a process of its own: the test starts this program again on the desktop it made.
#include "platform/ui/ui.h"
#include "platform/ui/ui_state.h"
#include "platform/ui_qt/panel_scale.h"
#include "platform/ui_qt/qt_painted.h"
#include "platform/ui_qt/ui_qt.h"
#include "tests/platform/test_ui_qt_support.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros last.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "tests/platform/child_process.h"
#include "tests/platform/output_mode.h"
#include "tests/platform/desktop_session.h" // last: it takes back Xlib's macros

void PrintTo(const QSize& size, std::ostream* os) { *os << size.width() << "x" << size.height(); }

namespace {

// Runs a program on this process's display and waits for it; false when it fails. With `keep`,
// it is left running and its process id stored there.
bool Run_On_Display(std::vector<std::string> args, pid_t* keep = nullptr) {
    const char* display = std::getenv("DISPLAY");
    return desktop_session::Run_On(display ? display : "", std::move(args), keep);
}

const char* const MAIN_FILE = "Zanth_ALDL_Monitor_Uir.uir";
const char* const DECK_FILE = "Zanth_ALDL_Monitor_Deck_Uir.uir";
// In the process that checks one screen: the screen's size, the size it shrinks to after the
// checks ("" for none), and whether the panels fit it at their own size ("1") or scaled down.
const char* const SCREEN_VARIABLE = "ZAM_TEST_SCALED_SCREEN";
const char* const SHRINK_VARIABLE = "ZAM_TEST_SHRUNK_SCREEN";
const char* const FULL_SIZE_VARIABLE = "ZAM_TEST_FULL_SIZE";

// ---- The process on one screen --------------------------------------------------------------

struct Panel {
    const char* name;
    int handle;
    int left, top, width, height; // in the panel file
};

std::vector<ui_state::Control_State> Controls_Of(int panel) {
    ui_state::Model& m = ui_state::The_Model();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    auto it = m.panels.find(panel);
    return it == m.panels.end() ? std::vector<ui_state::Control_State>{} : it->second->controls;
}

QRect On_Screen(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

QRect Available_Area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// A window with the frame the window manager put around it, as the platform knows it now: the
// widget's own frameGeometry() keeps the frame it saw at its last move, so a frame that came
// after that (a busy window manager) would never show there.
QRect Framed(const QWidget* w) {
    const QWindow* window = w->windowHandle();
    return window ? window->frameGeometry() : w->frameGeometry();
}

// Shows the panel and waits until the window manager has framed it.
void Show(int panel) {
    DisplayPanel(panel);
    ProcessDrawEvents();
    QWidget* w = Ui_Qt_Panel_Window(panel);
    ASSERT_TRUE(w);
    const bool framed = Process_Until([&] { return w->isVisible() && Framed(w) != w->geometry(); });
    const bool title_less = w->windowFlags() & Qt::FramelessWindowHint;
    ASSERT_TRUE(framed || title_less) << "no frame came";
    Process_Until([] { return false; }, 200); // the first paint
}

// The panel's window with its frame, and every shown control with its label, on the area.
void Expect_On_Screen(const Panel& p) {
    SCOPED_TRACE(p.name);
    const QRect area = Available_Area();
    QWidget* window = Ui_Qt_Panel_Window(p.handle);
    ASSERT_TRUE(window);
    const QRect framed = Framed(window);
    EXPECT_TRUE(area.contains(framed)) << "window with its frame at " << framed.x() << "," << framed.y() << " "
                                       << framed.width() << "x" << framed.height();
    for (const auto& c : Controls_Of(p.handle)) {
        QWidget* body = c.id ? Ui_Qt_Control_Widget(p.handle, c.id) : nullptr;
        if (!body || !body->isVisible()) continue;
        const QRect r = On_Screen(body);
        EXPECT_TRUE(area.contains(r)) << "control " << c.id << " at " << r.x() << "," << r.y() << " " << r.width()
                                      << "x" << r.height();
    }
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        EXPECT_TRUE(area.contains(On_Screen(label))) << "label \"" << label->text().toStdString() << "\"";
    }
}

QString Shown_Text(QString text) { return text.replace(QStringLiteral("&&"), QStringLiteral("&")); }

// What of the widget's text (or its mark) does not fit it; empty when all is shown.
std::string Cut_Text(QWidget* w) {
    auto too_wide = [](const QFontMetrics& m, const QString& text, int room) {
        return m.horizontalAdvance(text) > room;
    };
    if (auto* check = qobject_cast<QCheckBox*>(w)) {
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = check->text();
        const QRect mark = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check);
        const QRect room = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
        if (!check->rect().contains(mark)) return "the check mark";
        if (too_wide(check->fontMetrics(), Shown_Text(check->text()), room.width())) return check->text().toStdString();
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        if (too_wide(button->fontMetrics(), Shown_Text(button->text()), room.width()))
            return button->text().toStdString();
    } else if (auto* ring = qobject_cast<QComboBox*>(w)) {
        QStyleOptionComboBox option;
        option.initFrom(ring);
        option.currentText = ring->currentText();
        // The label leaves a pixel at either end of the field.
        const QRect room = ring->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, ring);
        if (too_wide(ring->fontMetrics(), ring->currentText(), room.width() - 2)) return ring->currentText().toStdString();
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        const QRect room = label->contentsRect();
        const int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        const QRect needed = label->fontMetrics().boundingRect(room, flags, label->text());
        if (needed.width() > room.width() || needed.height() > room.height() + 1) return label->text().toStdString();
    } else if (auto* frame = qobject_cast<QGroupBox*>(w)) {
        if (too_wide(frame->fontMetrics(), Shown_Text(frame->title()), frame->width())) return frame->title().toStdString();
    } else if (auto* gauge = dynamic_cast<Gauge_Widget*>(w)) {
        gauge->grab(); // its dial, label included, as painted at its size now
        const QString label = gauge->Label_Lines().join(QLatin1Char(' '));
        if (label.contains(QChar(0x2026))) return label.toStdString();
    }
    return "";
}

// Every shown control's text, and every label's, whole.
void Expect_Texts_Whole(const Panel& p) {
    SCOPED_TRACE(p.name);
    QWidget* window = Ui_Qt_Panel_Window(p.handle);
    ASSERT_TRUE(window);
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->parentWidget() != window) continue;
        const std::string cut = Cut_Text(w);
        EXPECT_EQ(cut, "") << "cut in a " << w->metaObject()->className();
    }
}

// A point of the control where a press reaches it (not another control above it), or none.
bool Press_Point(QWidget* body, QPoint* at) {
    const QRect r = On_Screen(body);
    for (QPointF f : {QPointF(0.5, 0.5), QPointF(0.25, 0.5), QPointF(0.75, 0.5), QPointF(0.5, 0.25), QPointF(0.5, 0.75)}) {
        const QPoint p(r.left() + static_cast<int>(r.width() * f.x()), r.top() + static_cast<int>(r.height() * f.y()));
        for (QWidget* w = QApplication::widgetAt(p); w; w = w->parentWidget())
            if (w == body) {
                *at = p;
                return true;
            }
    }
    return false;
}

bool Called(int control, int event) {
    const std::string call = std::to_string(control) + ":" + std::to_string(event);
    for (const auto& c : Calls())
        if (c == call) return true;
    return false;
}

// A real left click at that point of the screen, and the wait until `control` got the press.
bool Press(QPoint at, int control) {
    Calls().clear();
    if (!Run_On_Display({"xdotool", "mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click", "1"}))
        return false;
    return Process_Until([&] { return Called(control, EVENT_LEFT_CLICK); }, 5000);
}

void Expect_Every_Control_Pressed(const Panel& p) {
    SCOPED_TRACE(p.name);
    int pressed = 0;
    for (const auto& c : Controls_Of(p.handle)) {
        QWidget* body = c.id ? Ui_Qt_Control_Widget(p.handle, c.id) : nullptr;
        // What takes presses: shown, not dimmed, with a callback (lines and frames have none).
        if (!body || !body->isVisible() || c.dimmed || c.callback.empty()) continue;
        QPoint at;
        // A window hidden a moment ago may still be on the screen.
        if (!Process_Until([&] { return Press_Point(body, &at); }, 3000)) {
            ADD_FAILURE() << "control " << c.id << ": covered wherever it is pressed";
            continue;
        }
        EXPECT_TRUE(Press(at, c.id)) << "control " << c.id << ": a press at " << at.x() << "," << at.y()
                                     << " did not arrive";
        ++pressed;
        // A ring's press opens its list, which would take the next press.
        if (QApplication::activePopupWidget()) {
            Run_On_Display({"xdotool", "key", "Escape"});
            Process_Until([] { return QApplication::activePopupWidget() == nullptr; }, 5000);
        }
    }
    EXPECT_GT(pressed, 50);
}

// Each panel's window where the main panel's puts it: the same factor for places and sizes.
void Expect_Places_Relative_To(const Panel& main, const std::vector<Panel>& panels) {
    const QRect m = Ui_Qt_Panel_Window(main.handle)->geometry();
    const double f = static_cast<double>(m.width()) / main.width;
    for (const Panel& p : panels) {
        SCOPED_TRACE(p.name);
        const QRect w = Ui_Qt_Panel_Window(p.handle)->geometry();
        EXPECT_NEAR(w.left() - m.left(), f * (p.left - main.left), 2);
        EXPECT_NEAR(w.top() - m.top(), f * (p.top - main.top), 2);
        EXPECT_NEAR(w.width(), f * p.width, 2);
        EXPECT_NEAR(w.height(), f * p.height, 2);
    }
}

// The screen's only output shows a new mode of that size, and the screen takes its size, as a
// user's xrandr would; false when the server refuses.
bool Show_Mode(int width, int height) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    Window root = DefaultRootWindow(d);
    const RRMode mode = Add_Output_Mode(d, width, height);
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root);
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, res, res->crtcs[0]);
    const int screen = DefaultScreen(d);
    const int mm_w = DisplayWidthMM(d, screen) * width / DisplayWidth(d, screen);
    const int mm_h = DisplayHeightMM(d, screen) * height / DisplayHeight(d, screen);
    XGrabServer(d);
    int set = XRRSetCrtcConfig(d, res, res->crtcs[0], CurrentTime, 0, 0, mode, crtc->rotation, crtc->outputs,
                                  crtc->noutput);
    if (set == RRSetConfigSuccess) XRRSetScreenSize(d, root, width, height, std::max(1, mm_w), std::max(1, mm_h));
    XUngrabServer(d);
    XSync(d, False);
    XRRFreeCrtcInfo(crtc);
    XRRFreeScreenResources(res);
    XCloseDisplay(d);
    return set == RRSetConfigSuccess;
}

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

QSize Size_Of(const std::string& text) {
    const size_t x = text.find('x');
    return QSize(std::stoi(text.substr(0, x)), std::stoi(text.substr(x + 1)));
}

// The view started on this process's display with the panels' callbacks recorded.
void Start_View_Here() {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    Ui_Reset_For_Tests();
    Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
    for (const char* name : {"Zanth_ALDL_Monitor_Control", "Graph_Control"})
        Ui_Register_Control_Callback(name, Record_Control);
    for (const char* name : {"Zanth_ALDL_Monitor_Panel", "Graph_Panel"})
        Ui_Register_Panel_Callback(name, Record_Panel);
    Start_Qt_View("test_ui_qt_scale");
}

// A panel loaded, with its place and size as the model holds them (the file's).
Panel Load(const char* name, const char* file, int id) {
    Panel p{name, LoadPanel(0, file, id), 0, 0, 0, 0};
    EXPECT_GT(p.handle, 0) << name << ": " << Ui_Last_Error_Detail();
    for (auto [attribute, value] : {std::pair{ATTR_LEFT, &p.left}, std::pair{ATTR_TOP, &p.top},
                                    std::pair{ATTR_WIDTH, &p.width}, std::pair{ATTR_HEIGHT, &p.height}})
        GetPanelAttribute(p.handle, attribute, value);
    return p;
}

QSize Client_Size(const Panel& p) { return Ui_Qt_Panel_Window(p.handle)->size(); }

TEST(Scaled_Panels_On_This_Screen, DISABLED_EveryControlOnTheScreenPressableAndWhole) {
    const char* screen = std::getenv(SCREEN_VARIABLE);
    ASSERT_TRUE(screen) << "run by Scaled_Panels";
    Start_View_Here();
    ASSERT_TRUE(Ui_Qt_Running()) << Ui_Last_Error_Detail();
    ASSERT_EQ(Available_Area().size(), Size_Of(screen)) << "the screen, whole";

    // Panels the program loads at start, in its order (the message panel before the main one),
    // and the Error Codes panel.
    const Panel message = Load("message", MAIN_FILE, 4);
    const Panel main = Load("main", MAIN_FILE, 11);
    const Panel setup = Load("Set-Up", MAIN_FILE, 24);
    const Panel blocks = Load("blocks", MAIN_FILE, 2);
    const Panel knocks = Load("knocks", MAIN_FILE, 17);
    const Panel graph = Load("Graph", MAIN_FILE, 14);
    const Panel deck = Load("deck", DECK_FILE, 1);
    const Panel errors = Load("Error Codes", MAIN_FILE, 9);
    ProcessDrawEvents();
    Expect_Places_Relative_To(main, {message, setup, blocks, knocks, graph, deck, errors});
    if (Variable(FULL_SIZE_VARIABLE) == "1") {
        // Room for every panel: nothing scales, up or down.
        EXPECT_EQ(Panel_Scale(), 1.0);
        for (const Panel& p : {message, main, setup, blocks, knocks, graph, deck, errors})
            EXPECT_EQ(Client_Size(p), QSize(p.width, p.height)) << p.name;
    } else {
        EXPECT_LT(Panel_Scale(), 1.0) << "the panels fit this screen: it tests no scaling";
    }

    // The data box's longest lines, as many as the display writes, show without scrolling.
    for (int line = 0; line < 26; ++line)
        InsertTextBoxLine(main.handle, 2, -1, std::string(138, 'W').c_str());
    for (const Panel* p : {&main, &errors, &setup, &graph}) {
        ASSERT_NO_FATAL_FAILURE(Show(p->handle)) << p->name;
        Expect_On_Screen(*p);
        Expect_Texts_Whole(*p);
        if (p != &main) HidePanel(p->handle);
        ProcessDrawEvents();
    }
    auto* data_box = dynamic_cast<QAbstractScrollArea*>(Ui_Qt_Control_Widget(main.handle, 2));
    ASSERT_TRUE(data_box);
    EXPECT_EQ(data_box->horizontalScrollBar()->maximum(), 0) << "a data box line is cut";
    EXPECT_EQ(data_box->verticalScrollBar()->maximum(), 0) << "a data box line is cut";

    // The chart's plot area in panel units: most of the chart, inside it.
    constexpr int CHART = 58;
    int chart_width = 0, chart_height = 0, left = 0, top = 0, width = 0, height = 0;
    GetControlAttribute(graph.handle, CHART, ATTR_WIDTH, &chart_width);
    GetControlAttribute(graph.handle, CHART, ATTR_HEIGHT, &chart_height);
    ASSERT_EQ(GetGraphPlotArea(graph.handle, CHART, &left, &top, &width, &height), 0);
    EXPECT_TRUE(left >= 0 && top >= 0 && left + width <= chart_width && top + height <= chart_height)
        << left << "," << top << " " << width << "x" << height;
    EXPECT_GT(width, chart_width * 0.85);
    EXPECT_GT(height, chart_height * 0.8);

    Expect_Every_Control_Pressed(main);
    ASSERT_NO_FATAL_FAILURE(Show(errors.handle));
    QWidget* close = Ui_Qt_Control_Widget(errors.handle, 42);
    QPoint at;
    ASSERT_TRUE(close && Process_Until([&] { return Press_Point(close, &at); }, 3000))
        << "the Error Codes panel's Close is covered";
    EXPECT_TRUE(Press(at, 42)) << "the Error Codes panel's Close took no press";
    HidePanel(errors.handle);

    // The screen shrinks under the program (a resolution change): the panels follow.
    const std::string shrunk = Variable(SHRINK_VARIABLE);
    if (!shrunk.empty()) {
        const QSize to = Size_Of(shrunk);
        ASSERT_TRUE(Show_Mode(to.width(), to.height())) << "the server took no new mode";
        QWidget* window = Ui_Qt_Panel_Window(main.handle);
        const bool fitted = Process_Until([&] {
            return Available_Area().size() == to && Framed(window).width() <= to.width();
        });
        EXPECT_TRUE(fitted) << "the main panel stays " << Framed(window).width() << " wide";
        Process_Until([] { return false; }, 500); // the window manager places the window again
        Expect_On_Screen(main);
        Expect_Places_Relative_To(main, {message, setup, blocks, knocks, graph, deck, errors});
    }
    Ui_Qt_Stop();
    delete QCoreApplication::instance(); // before its display goes
}

// Whether a window manager has announced itself on the display.
bool Window_Manager_Announced(Display* d) {
    int count = 0;
    Atom* names = XListProperties(d, DefaultRootWindow(d), &count);
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const bool announced = names && std::find(names, names + count, check) != names + count;
    if (names) XFree(names);
    return announced;
}

// The view stopped forgets the window manager's frame with the rest: started again, it fits the
// panels to the frame there is then. Here the main panel fits the screen as it is, but not with
// a window manager's title bar above it, and openbox comes while the view is stopped.
TEST(Scaled_Panels_On_This_Screen, DISABLED_AViewStartedAgainFitsTheFrameThereIsThen) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    ASSERT_FALSE(Window_Manager_Announced(d)) << "run by Scaled_Panels_After_A_Restart, on a bare display";
    Start_View_Here();
    ASSERT_TRUE(Ui_Qt_Running()) << Ui_Last_Error_Detail();
    const Panel main = Load("main", MAIN_FILE, 11);
    ProcessDrawEvents();
    EXPECT_EQ(Panel_Scale(), 1.0) << "no window manager, no frame";
    EXPECT_EQ(Client_Size(main), QSize(main.width, main.height));
    Ui_Qt_Stop();

    pid_t openbox = -1;
    ASSERT_TRUE(Run_On_Display({"openbox", "--sm-disable"}, &openbox));
    const bool came = Process_Until([&] { return Window_Manager_Announced(d); }, 30000);
    XCloseDisplay(d);
    if (came) {
        Start_Qt_View();
        ASSERT_TRUE(Ui_Qt_Running()) << Ui_Last_Error_Detail();
        ProcessDrawEvents();
        EXPECT_LT(Panel_Scale(), 1.0) << "the panels are fitted to the frame there was before";
        EXPECT_LT(Client_Size(main).height(), main.height);
        Ui_Qt_Stop();
    }
    Stop_Child(openbox, SIGTERM);
    EXPECT_TRUE(came) << "openbox did not take the display";
    delete QCoreApplication::instance(); // before its display goes
}

// ---- The checks, each in a process of its own on a desktop ----------------------------------

// Runs this program's check `test` (of Scaled_Panels_On_This_Screen) in a process of its own on
// `display`, with the variables of `set` in its environment; its failure is this test's, with its
// output.
void Run_Check(const std::string& display, const char* test, std::vector<std::string> set) {
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const std::string log = testing::TempDir() + "scaled_screen_" + std::to_string(getpid()) + ".txt";
    set.push_back("DISPLAY=" + display);
    const pid_t pid = child_process::Spawn(
        {exe, std::string("--gtest_filter=Scaled_Panels_On_This_Screen.") + test, "--gtest_also_run_disabled_tests"},
        set, log);
    ASSERT_GT(pid, 0) << "the check did not start";
    // Well inside the test's own time limit, so its output is still reported.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
    int status = -1;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            Stop_Child(pid, SIGKILL);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::stringstream output;
    output << std::ifstream(log).rdbuf();
    std::remove(log.c_str());
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << output.str();
}

struct Screen_Case {
    const char* size;
    const char* shrinks_to; // "" when the screen keeps its size
    bool full_size;         // the screen holds every panel at its own size
};

void PrintTo(const Screen_Case& c, std::ostream* os) { *os << c.size << (*c.shrinks_to ? " shrinking" : ""); }

class Scaled_Panels : public ::testing::TestWithParam<Screen_Case> {};

TEST_P(Scaled_Panels, EveryControlIsOnTheScreenTakesPressesAndShowsItsTextWhole) {
    const Screen_Case& c = GetParam();
    const std::string screen = std::string(c.size) + "x24";
    desktop_session::Desktop desktop(screen.c_str());
    if (!desktop_session::Usable(&desktop)) return;
    Run_Check(desktop.Name(), "DISABLED_EveryControlOnTheScreenPressableAndWhole",
              {std::string(SCREEN_VARIABLE) + "=" + c.size, std::string(SHRINK_VARIABLE) + "=" + c.shrinks_to,
               std::string(FULL_SIZE_VARIABLE) + "=" + (c.full_size ? "1" : "0")});
}

// The largest panel, the main one, is 1400 x 860 at (20, 20), and the deck below it ends 896
// down: 1920 x 1080 holds every panel with its frame.
INSTANTIATE_TEST_SUITE_P(Screens, Scaled_Panels,
                         ::testing::Values(Screen_Case{"1366x768", "1024x768", false},
                                           Screen_Case{"1024x768", "", false}, Screen_Case{"800x600", "", false},
                                           Screen_Case{"1920x1080", "", true}));

// 1440 x 870 holds the main panel (1400 x 860) without a frame, not with a title bar above it.
TEST(Scaled_Panels_After_A_Restart, FitTheWindowManagersFrameAsItIsThen) {
    for (const char* tool : {"Xvfb", "openbox"}) {
        if (desktop_session::On_Path(tool)) continue;
        if (desktop_session::Desktop_Tests_Must_Run())
            FAIL() << tool << " is not installed, and the desktop tests must run here";
        GTEST_SKIP() << tool << " is not installed (scripts/deps installs it)";
    }
    Xvfb_Server server("1440x870x24");
    ASSERT_FALSE(server.Display_Name().empty()) << "Xvfb did not start";
    Run_Check(server.Display_Name(), "DISABLED_AViewStartedAgainFitsTheFrameThereIsThen", {});
}

} // namespace
