// The view: attaches to the model, lets Qt deliver input during ProcessSystemEvents, and
// mirrors the model's changes into the panel windows on the user-interface thread.
//
// Any thread may change the model; the model then calls Changes_Waiting(), which only sets a
// flag. The flag is looked at from the user-interface thread: by ProcessSystemEvents (at most
// every SYNC_INTERVAL, so a 1 ms polling loop stays cheap), by ProcessDrawEvents (at once) and
// by a timer, which keeps the screen current inside a modal dialog's own event loop too.
#include "platform/ui_qt/ui_qt.h"

#include "platform/system/system.h"
#include "platform/ui/ui_state.h"
#include "platform/ui_qt/display_check.h"
#include "platform/ui_qt/graph_widget.h"
#include "platform/ui_qt/panel_scale.h"
#include "platform/ui_qt/panel_style.h"
#include "platform/ui_qt/qt_painted.h"
#include "platform/ui_qt/qt_panel.h"
#include "platform/ui_qt/qt_popups.h"
#include "platform/ui_qt/window_stacking.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto SYNC_INTERVAL = std::chrono::milliseconds(20);
constexpr int SYNC_TIMER_MS = 25;

// X keysym and xkb key code of the left Control key.
constexpr quint32 XK_CONTROL_L = 0xFFE3;
constexpr quint32 LEFT_CONTROL_SCAN_CODE = 37;

class Qt_View final : public QObject, public ui_state::View {
public:
    Qt_View() {
        timer_.setInterval(SYNC_TIMER_MS);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Sync_If_Due(); });
    }

    // The object lives as long as the process: a thread that read the view pointer just before
    // a detach may still call Changes_Waiting() on it.
    void Attach() {
        qApp->installEventFilter(this);
        timer_.start();
        // A request to end (a signal) is served wherever Qt runs an event loop, also inside a
        // modal dialog, where ProcessSystemEvents is not called.
        int fd = ui_state::End_Request_Fd();
        if (fd >= 0 && !end_watch_) {
            end_watch_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            QObject::connect(end_watch_, &QSocketNotifier::activated, this, [] { ui_state::Serve_End_Request(); });
        }
        if (end_watch_) end_watch_->setEnabled(true);
        // A screen that changes size (the program's own resolution change, a monitor swapped)
        // gets the panels fitted to it again.
        QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] { Watch_Screen(); });
        Watch_Screen();
        ui_state::Set_View(this);
        Adopt_Existing_Panels();
    }

    void Detach() {
        QObject::disconnect(qApp, &QGuiApplication::primaryScreenChanged, this, nullptr);
        QObject::disconnect(screen_watch_);
        ui_state::Set_View(nullptr);
        if (end_watch_) end_watch_->setEnabled(false);
        timer_.stop();
        qApp->removeEventFilter(this);
        for (auto& [handle, window] : windows_) delete window;
        windows_.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        deletes_pending_ = false;
        waiting_ = false;
    }

    void Pump() override {
        QCoreApplication::processEvents();
        if (deletes_pending_) {
            // Windows of discarded panels; none of their code is running here.
            deletes_pending_ = false;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    void Sync_If_Due() override {
        if (!waiting_.load(std::memory_order_acquire)) return;
        if (Clock::now() - last_sync_ < SYNC_INTERVAL) return;
        Sync(false);
    }

    void Paint_Now() override { Sync(true); }

    void Changes_Waiting() override { waiting_.store(true, std::memory_order_release); }

    void End_Requested() override { Qt_Popups_Cancel_Open(); }

    bool Graph_Plot_Area(int panel, int control, int area[4]) override {
        Sync(false); // the panel's window and the control's size as the model has them
        Panel_Window* w = Window_Of(panel);
        Control_View* v = w ? w->Control(control) : nullptr;
        return v && v->body && ::Graph_Plot_Area(v->body, area);
    }

    Panel_Window* Window_Of(int handle) const {
        auto it = windows_.find(handle);
        return it == windows_.end() ? nullptr : it->second;
    }

    // Takes the model's changes and shows them; with paint_now, what changed is painted
    // before returning.
    void Sync(bool paint_now) {
        if (syncing_) {
            waiting_ = true; // a widget call re-entered the event loop: finish later
            return;
        }
        syncing_ = true;
        waiting_.store(false, std::memory_order_release);
        ui_state::Take_Changes(&changes_);
        touched_.clear();
        for (auto& pc : changes_.panels) Apply_Panel_Change(pc);
        for (auto& cc : changes_.controls)
            if (Panel_Window* w = Window_Of(cc.panel)) w->Apply_Control_Change(std::move(cc.state), cc.what, &touched_);
        if (paint_now) Paint_Touched();
        last_sync_ = Clock::now();
        syncing_ = false;
    }

    // Paints what the touched widgets changed now, one pass per window. A widget asks for its own
    // repaint when what it shows changes, and only for the part that changed: a lamp leaves the
    // label in its box alone, and a change of state that shows nothing paints nothing (painting
    // every touched control whole, with all that lies under it, was much of a frame's time). A
    // graph draws a change of its plots only when it is painted (else its redraw waits for a
    // timer), so it is asked here. Each window then paints and flushes its pending region once.
    void Paint_Touched() {
        std::vector<QWidget*> windows;
        for (QWidget* w : touched_) {
            if (!w->isVisible()) continue;
            if (w->inherits("QCustomPlot")) w->update();
            if (std::find(windows.begin(), windows.end(), w->window()) == windows.end()) windows.push_back(w->window());
        }
        for (QWidget* window : windows) QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            // Only the first delivery: Qt hands an ignored press on to the parent widgets as
            // a copy that is no longer spontaneous.
            if (e->spontaneous()) Mouse(watched, static_cast<QMouseEvent*>(e));
            return false;
        case QEvent::KeyPress:
            Key(static_cast<QKeyEvent*>(e));
            return Panel_Key(watched, static_cast<QKeyEvent*>(e));
        case QEvent::KeyRelease:
            Key(static_cast<QKeyEvent*>(e));
            return false;
        case QEvent::WindowActivate:
            if (auto* panel = qobject_cast<Panel_Window*>(watched)) Note_Panel_Activated(panel);
            return false;
        case QEvent::ApplicationDeactivate:
            Set_Left_Control_Held(false);
            return false;
        case QEvent::ContextMenu: {
            // Right presses belong to the program; no widget pops up its own menu.
            Control_View* v = nullptr;
            Panel_Window* win = Window_Containing(watched, &v);
            return win && (!v || v->kind != KIND_GRAPH);
        }
        default:
            return false;
        }
    }

private:
    void Watch_Screen() {
        QObject::disconnect(screen_watch_);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen_watch_ = QObject::connect(screen, &QScreen::availableGeometryChanged, this, [this] {
                if (Panel_Scale_Measure_Screen()) Fit_All_To_Scale();
            });
        if (Panel_Scale_Measure_Screen()) Fit_All_To_Scale();
    }

    // Every window laid out again for a new panel scale.
    void Fit_All_To_Scale() {
        for (auto& [handle, window] : windows_) {
            window->Fit_To_Scale();
            touched_.push_back(window);
        }
    }

    // The panel's place joins the fit; true when the panel scale changed.
    static bool Note_Panel(const ui_state::Panel_State& p) {
        return Panel_Scale_Note_Panel(QRect(p.left, p.top, p.width, p.height), p.title_bar);
    }

    void Adopt_Existing_Panels() {
        // Panels loaded before the view came: build them from a copy of the model, and drop
        // their pending changes, which the copy already holds.
        ui_state::Take_Changes(&changes_);
        std::vector<ui_state::Panel_State> panels;
        {
            ui_state::Model& m = ui_state::The_Model();
            std::lock_guard<std::recursive_mutex> lock(m.mutex);
            for (const auto& [handle, p] : m.panels) panels.push_back(*p);
        }
        for (const auto& p : panels) Note_Panel(p);
        for (const auto& p : panels) windows_[p.handle] = new Panel_Window(p);
    }

    void Apply_Panel_Change(ui_state::Panel_Change& pc) {
        auto it = windows_.find(pc.handle);
        Panel_Window* w = it == windows_.end() ? nullptr : it->second;
        if (pc.what & ui_state::DIRTY_DISCARDED) {
            if (!w) return;
            // The panel may be discarded inside its own callback: the window goes later.
            windows_.erase(it);
            Hand_On_The_Windows_Above(w);
            w->hide();
            w->deleteLater();
            deletes_pending_ = true;
            return;
        }
        // A panel beyond the others' reach scales them all, itself included.
        const bool rescaled = (w || (pc.what & ui_state::DIRTY_CREATED)) && Note_Panel(pc.state);
        if (!w && (pc.what & ui_state::DIRTY_CREATED)) {
            w = new Panel_Window(pc.state);
            windows_[pc.handle] = w;
        } else if (w) {
            w->Apply_Panel(pc.state);
        }
        if (w) touched_.push_back(w);
        if (rescaled) Fit_All_To_Scale();
    }

    // The panel window holding `watched`, and the control it belongs to (null for the background).
    Panel_Window* Window_Containing(QObject* watched, Control_View** control) {
        if (!watched->isWidgetType()) return nullptr;
        auto* widget = static_cast<QWidget*>(watched);
        auto* window = qobject_cast<Panel_Window*>(widget->window());
        if (window) *control = window->Control_Of(widget);
        return window;
    }

    void Mouse(QObject* watched, QMouseEvent* e) {
        int button = e->button() == Qt::LeftButton ? MOUSE_LEFT : e->button() == Qt::RightButton ? MOUSE_RIGHT : -1;
        if (button < 0) return;
        Control_View* v = nullptr;
        Panel_Window* window = Window_Containing(watched, &v);
        if (!window) return;
        const int id = v ? v->id : 0;
        if (e->type() == QEvent::MouseButtonRelease) {
            if (v) v->press_pending = false;
            Ui_User_Mouse_Release(window->Handle(), id, button);
            return;
        }
        Note_Control_Modifier(e->modifiers());
        if (v && v->body && !v->body->isEnabled()) return; // dimmed
        if (v && id != 0) Before_Press(*v, static_cast<QWidget*>(watched), e->position().toPoint());
        bool twice = e->type() == QEvent::MouseButtonDblClick;
        if (Ui_User_Mouse_Press(window->Handle(), id, button, twice) >= 0 && v && v->kind == KIND_RING &&
            button == MOUSE_LEFT)
            v->press_pending = true;
    }

    // The left Control key by its own code; where the platform gives no key codes (offscreen,
    // some remote displays) any Control key counts.
    void Key(QKeyEvent* e) {
        if (e->key() != Qt::Key_Control || e->isAutoRepeat()) return;
        quint32 keysym = e->nativeVirtualKey(), scan = e->nativeScanCode();
        bool left = true;
        if (keysym != 0 || scan != 0) {
            native_keys_seen_ = true;
            left = keysym != 0 ? keysym == XK_CONTROL_L : scan == LEFT_CONTROL_SCAN_CODE;
        }
        if (left) Set_Left_Control_Held(e->type() == QEvent::KeyPress);
    }

    // Enter and Escape on a panel, as on any desktop: Escape presses the panel's Close or Cancel
    // (its cancel control), keeping what was typed in the field it leaves; Enter its default
    // button. Enter in a text field commits the field (its own callback may pass that on), and
    // on a focused button presses that button. A key is looked at once, where Qt first delivers
    // it: the focused widget, or the window when no widget has the focus. Dialogs (popups)
    // handle their keys themselves.
    bool Panel_Key(QObject* watched, QKeyEvent* e) {
        const int key = e->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if ((!enter && key != Qt::Key_Escape) || e->isAutoRepeat()) return false;
        if (e->modifiers() & ~Qt::KeypadModifier) return false;
        if (!watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        if (focus ? widget != focus : !widget->isWindow()) return false;
        Control_View* v = nullptr;
        Panel_Window* window = Window_Containing(watched, &v);
        if (!window) return false;
        if (!enter) return window->Escape();
        if (qobject_cast<QLineEdit*>(widget)) return false;
        if (v && (v->kind == KIND_COMMAND_BUTTON || v->kind == KIND_PICTURE_BUTTON)) {
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                button->click();
                return true;
            }
        }
        return Ui_User_Key(window->Handle(), KEY_ENTER) == UI_OK;
    }

    // A press without Control corrects a state whose key release went to another program.
    void Note_Control_Modifier(Qt::KeyboardModifiers modifiers) {
        if (!(modifiers & Qt::ControlModifier)) Set_Left_Control_Held(false);
        else if (!native_keys_seen_) Set_Left_Control_Held(true);
    }

    std::atomic<bool> waiting_{false};
    QTimer timer_;
    QSocketNotifier* end_watch_ = nullptr;
    QMetaObject::Connection screen_watch_;
    std::unordered_map<int, Panel_Window*> windows_;
    ui_state::Changes changes_;
    std::vector<QWidget*> touched_;
    Clock::time_point last_sync_{};
    bool syncing_ = false;
    bool deletes_pending_ = false;
    bool native_keys_seen_ = false;
};

Qt_View* the_view = nullptr;
bool attached = false;

// Qt's messages while the QApplication is made: a fatal one ends the process here, with the
// status of a failed start.
void On_Start_Message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
    if (type != QtFatalMsg) return;
    std::fprintf(stderr, "ERROR: %s %s() Line %i: Failed to start the user interface: %s\n", __FILE__, "Ui_Qt_Start",
                 __LINE__, "Qt could not start its platform");
    std::fflush(nullptr);
    std::_Exit(255);
}

} // namespace

int Ui_Qt_Start(int& argc, char** argv) {
    if (attached) return 1;
    if (!QCoreApplication::instance()) {
        std::string reason;
        if (!Qt_Display_Reachable(argc, argv, &reason)) {
            ui_state::Fail(UI_ERR_FILE, reason);
            return 0;
        }
        // A platform that fails all the same ends the process inside Qt: the line and the
        // status are then ours.
        QtMessageHandler previous = qInstallMessageHandler(On_Start_Message);
        static QApplication* app = new QApplication(argc, argv); // lives as long as the process
        (void)app;
        qInstallMessageHandler(previous);
    } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "ERROR: %s %s() Line %i: the Qt application is not a QApplication; no panel windows\n",
                     __FILE__, __func__, __LINE__);
        ui_state::Fail(UI_ERR_FILE, "the Qt application is not a QApplication");
        return 0;
    }
    // One style everywhere: panels are laid out in pixels and coloured by their files, and the
    // parts it draws inside their controls scale with them.
    if (QApplication::style()->objectName() != QLatin1String("Panel_Style"))
        QApplication::setStyle(Make_Panel_Style(QStyleFactory::create(QStringLiteral("Fusion"))));
    Ui_Init();
    if (!the_view) the_view = new Qt_View;
    attached = true;
    the_view->Attach();
    Ui_Set_Popup_Provider(&Qt_Popups());
    return 1;
}

void Ui_Qt_Stop() {
    if (!attached) return;
    attached = false;
    Ui_Set_Popup_Provider(nullptr);
    the_view->Detach();
    Panel_Scale_Reset();
    Clear_Pixmap_Cache();
    Set_Left_Control_Held(false);
}

bool Ui_Qt_Running() { return attached; }

int Ui_Qt_Grab_Panel(int panel, const std::string& png_path) {
    if (!attached) return UI_ERR_BAD_PANEL;
    the_view->Sync(false);
    Panel_Window* w = the_view->Window_Of(panel);
    if (!w) return UI_ERR_BAD_PANEL;
    QCoreApplication::sendPostedEvents(); // pending layouts
    QPixmap picture = w->grab();
    return picture.save(QString::fromStdString(png_path), "PNG") ? UI_OK : UI_ERR_FILE;
}

QWidget* Ui_Qt_Panel_Window(int panel) { return attached ? the_view->Window_Of(panel) : nullptr; }

QWidget* Ui_Qt_Control_Widget(int panel, int control) {
    Panel_Window* w = attached ? the_view->Window_Of(panel) : nullptr;
    Control_View* v = w ? w->Control(control) : nullptr;
    return v ? v->body : nullptr;
}
