// The end of the program asked for from outside. A signal handler may do almost nothing, so
// it only records the request and writes one byte to a pipe; the user-interface thread serves
// the request where it looks for events: in ProcessSystemEvents, and, through the view's
// watch on the pipe, inside any modal dialog's own event loop.
#include "platform/ui/ui_state.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

using namespace ui_state;

namespace {

std::atomic<bool> end_requested{false};
std::atomic<bool> end_served{false};
std::atomic<void (*)()> end_handler{nullptr};
std::atomic<int> pipe_read{-1};
std::atomic<int> pipe_write{-1};
std::once_flag pipe_once;

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

void Make_Pipe() {
    std::call_once(pipe_once, [] {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
        pipe_read = fds[0];
        pipe_write = fds[1];
    });
}

void Drain_Pipe() {
    int fd = pipe_read.load();
    if (fd < 0) return;
    char buf[64];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
}

void On_End_Signal(int) { Ui_Request_End(); }

} // namespace

namespace ui_state {

int End_Request_Fd() {
    Make_Pipe();
    return pipe_read.load();
}

void Serve_End_Request() {
    if (!end_requested.load() || !Ui_On_User_Interface_Thread()) return;
    Drain_Pipe();
    if (end_served.exchange(true)) return;
    if (View* v = Current_View()) v->End_Requested();
    if (void (*handler)() = end_handler.load()) handler();
}

void Reset_End_Request() {
    end_handler = nullptr;
    end_served = false;
    end_requested = false;
    Drain_Pipe(); // after the flag: a byte in the pipe always comes with a request
}

} // namespace ui_state

int Ui_Catch_End_Signals() {
    Make_Pipe();
    struct sigaction action {};
    action.sa_handler = On_End_Signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    int status = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        if (::sigaction(sig, &action, nullptr) != 0) status = -1;
    return status;
}

void Ui_Request_End() {
    end_requested.store(true);
    int fd = pipe_write.load();
    if (fd >= 0) {
        int saved = errno;
        ssize_t n = ::write(fd, "e", 1); // a full pipe already holds a wake-up
        (void)n;
        errno = saved;
    }
}

bool Ui_End_Requested() { return end_requested.load(); }

void Ui_Set_End_Handler(void (*handler)()) { end_handler = handler; }

void Ui_Forget_View() {
    Set_View(nullptr);
    Ui_Set_Popup_Provider(nullptr);
}
