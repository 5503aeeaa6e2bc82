// The window manager's frame, asked of it before any panel is shown: a window never mapped,
// on an X connection of our own (Qt's own would hand the answer to its event loop), and a wait
// of its own for the answer.
#include "platform/ui_qt/window_manager_frame.h"

#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <chrono>
#include <optional>

namespace {

// A frame the window manager did not say, taken wide enough for the usual ones.
constexpr QMargins GUESSED_FRAME(4, 30, 4, 4);

// Reads a window's _NET_FRAME_EXTENTS (left, right, top, bottom).
std::optional<QMargins> Frame_Extents(Display* d, Window w, Atom extents) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<QMargins> out;
    if (XGetWindowProperty(d, w, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 4) {
        const long* v = reinterpret_cast<const long*>(data);
        out = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]), static_cast<int>(v[3]));
    }
    if (data) XFree(data);
    return out;
}

bool Window_Manager_Running(Display* d) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool running = XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False),
                                            0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                         data && count == 1;
    if (data) XFree(data);
    return running;
}

// Waits up to `limit` for the window manager to set the window's frame extents; true when it did.
bool Await_Extents(Display* d, Atom extents, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == PropertyNotify && e.xproperty.atom == extents) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
}

QMargins X11_Frame() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* qt_display = x11 ? x11->display() : nullptr;
    Display* d = qt_display ? XOpenDisplay(DisplayString(qt_display)) : nullptr;
    if (!d) return GUESSED_FRAME;
    QMargins frame;
    if (Window_Manager_Running(d)) {
        frame = GUESSED_FRAME;
        const Window root = DefaultRootWindow(d);
        const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
        const Window w = XCreateSimpleWindow(d, root, 0, 0, 200, 200, 0, 0, 0);
        XSelectInput(d, w, PropertyChangeMask);
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = w;
        request.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
        request.xclient.format = 32;
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
        XFlush(d);
        if (Await_Extents(d, extents, std::chrono::seconds(1)))
            if (auto m = Frame_Extents(d, w, extents)) frame = *m;
        XDestroyWindow(d, w);
    }
    XCloseDisplay(d);
    return frame;
}

} // namespace

QMargins Window_Manager_Frame() {
    return QGuiApplication::platformName() == QLatin1String("xcb") ? X11_Frame() : GUESSED_FRAME;
}
