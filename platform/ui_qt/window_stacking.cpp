// How the view's windows stack under a window manager: the transient parents of floating panels
// and popups.
#include "platform/ui_qt/window_stacking.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <X11/Xlib.h>

namespace {

// The panel window that was active last (null once it is gone).
QPointer<QWidget> last_active_panel;

// X11's root window, as a transient parent: a window transient for the root is transient for
// its whole window group (all the program's windows), so window managers keep it above each of
// them. Null on other platforms.
QWindow* Program_Group_Window() {
    static QWindow* const group = []() -> QWindow* {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        Display* display = x11 ? x11->display() : nullptr;
        // The window lives as long as the process.
        return display ? QWindow::fromWinId(DefaultRootWindow(display)) : nullptr;
    }();
    return group;
}

// Sets the transient parent of a window not yet shown (Qt hands it to the window manager when
// it shows the window).
void Make_Transient_For(QWidget* window, QWindow* parent) {
    window->winId(); // the native window
    if (QWindow* handle = window->windowHandle()) handle->setTransientParent(parent);
}

} // namespace

void Float_Above_The_Program(QWidget* window) {
    if (QWindow* group = Program_Group_Window()) Make_Transient_For(window, group);
}

void Note_Panel_Activated(QWidget* window) { last_active_panel = window; }

// A popup that had no transient parent would be kept below every floating panel by window
// managers, each floating panel being transient for the whole group (the popup one of it).
QWidget* Stand_Above_The_Asking_Window(QWidget* popup) {
    QWidget* asking = QApplication::activeWindow();
    if (!asking && last_active_panel && last_active_panel->isVisible()) asking = last_active_panel;
    if (asking == popup) asking = nullptr;
    if (QWindow* group = Program_Group_Window()) {
        QWindow* asking_window = asking ? asking->windowHandle() : nullptr;
        Make_Transient_For(popup, asking_window ? asking_window : group);
    }
    return asking;
}
