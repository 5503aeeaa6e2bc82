// How the view's windows stack under a window manager: the transient parents of floating panels
// and popups.
#include "platform/ui_qt/window_stacking.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The panel window that was active last (null once it is gone).
QPointer<QWidget> last_active_panel;

// The dynamic property that marks a floating panel's window.
const char* const FLOATING_PANEL = "floating_panel";

Display* X11_Display() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

// X11's root window, as a transient parent: a window transient for the root is transient for
// its whole window group (all the program's windows), so window managers keep it above each of
// them. Null on other platforms.
QWindow* Program_Group_Window() {
    static QWindow* const group = []() -> QWindow* {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
        Display* display = X11_Display();
        // The window lives as long as the process.
        return display ? QWindow::fromWinId(DefaultRootWindow(display)) : nullptr;
    }();
    return group;
}

QWindow* Transient_Parent(QWidget* window) {
    QWindow* handle = window->windowHandle();
    return handle ? handle->transientParent() : nullptr;
}

// Sets a window's transient parent. Qt hands it to the window manager when it shows the window;
// a window already shown gets its property written here, which window managers follow at once.
void Make_Transient_For(QWidget* window, QWindow* parent) {
    window->winId(); // the native window
    QWindow* handle = window->windowHandle();
    if (!handle || handle->transientParent() == parent) return;
    handle->setTransientParent(parent);
    if (!window->isVisible()) return;
    if (Display* display = X11_Display()) {
        XSetTransientForHint(display, handle->winId(), parent->winId());
        XFlush(display);
    }
}

// Whether `window` is `lower` or stands above it, directly or through the windows between.
bool Stands_On(QWidget* window, QWidget* lower) {
    QWindow* target = lower->windowHandle();
    int steps = 0; // a bound, should a chain ever loop
    for (QWindow* w = window->windowHandle(); w && steps < 64; w = w->transientParent(), ++steps)
        if (w == target) return true;
    return false;
}

// The window the user works in: the active one, or while another program has the focus, the panel
// window that was active last and is still shown; null when there is none.
QWidget* Working_Window() {
    QWidget* window = QApplication::activeWindow();
    if (!window && last_active_panel && last_active_panel->isVisible()) window = last_active_panel;
    return window;
}

} // namespace

void Float_Above_The_Program(QWidget* window) {
    window->setProperty(FLOATING_PANEL, true);
    if (QWindow* group = Program_Group_Window()) Make_Transient_For(window, group);
}

// A panel transient for the group is kept above every window of the program but not above another
// transient of the group, whose order follows the last one raised: Set-Up, clicked, went above the
// Set-Up Info it had opened. Transient for the panel it is opened from, it stays above that one.
// A panel that does not float is left for the group: a panel transient for the graph would go
// under the main panel when that is clicked.
void Float_Above_The_Opening_Window(QWidget* window) {
    QWindow* group = Program_Group_Window();
    if (!group) return;
    QWidget* opening = Working_Window();
    if (opening && Stands_On(opening, window)) return; // the chain would loop
    const bool floating = opening && opening->isVisible() && opening->property(FLOATING_PANEL).toBool();
    QWindow* parent = floating ? opening->windowHandle() : nullptr;
    Make_Transient_For(window, parent ? parent : group);
}

// A window transient for one that is no longer shown is one of the group like the main panel to
// window managers, which then let a click on the main panel cover it.
void Hand_On_The_Windows_Above(QWidget* window) {
    QWindow* group = Program_Group_Window();
    QWindow* handle = window->windowHandle();
    if (!group || !handle) return;
    QWindow* below = handle->transientParent();
    if (!below) below = group;
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && Transient_Parent(other) == handle)
            Make_Transient_For(other, below);
}

void Note_Panel_Activated(QWidget* window) { last_active_panel = window; }

// A popup that had no transient parent would be kept below every floating panel by window
// managers, each floating panel being transient for the whole group (the popup one of it).
QWidget* Stand_Above_The_Asking_Window(QWidget* popup) {
    QWidget* asking = Working_Window();
    if (asking == popup) asking = nullptr;
    if (QWindow* group = Program_Group_Window()) {
        QWindow* asking_window = asking ? asking->windowHandle() : nullptr;
        Make_Transient_For(popup, asking_window ? asking_window : group);
    }
    return asking;
}
