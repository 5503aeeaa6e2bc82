// Serial ports over termios. Every blocking wait is a poll() on the device
// and on the port's wake-up eventfd, which CloseCom() signals, so a close
// never pulls a descriptor from under a waiting call: it wakes the call,
// waits for it to leave, and only then closes the device.
#include "platform/rs232/rs232.h"
#include "platform/rs232/rs232_internal.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

using rs232_detail::Fail;

namespace {

using Clock = std::chrono::steady_clock;

// How often a blocked read looks at its abort flag.
constexpr int ABORT_SLICE_MS = 20;

// The state of one open COM port. It is shared through shared_ptr by g_ports and by every Use in
// flight, so it lives on after CloseCom() empties its slot, until the last call leaves.
struct Port {
    int number = 0;
    std::string device;
    // Opened non-blocking, so each read and write returns at once; all waiting is done by
    // Wait_For().
    int fd = -1;
    int wake_fd = -1;  // eventfd: readable once CloseCom() has begun

    std::mutex m;  // guards the fields below and termios changes
    std::condition_variable idle_cv;
    // Set once, by CloseCom(). A Use that sees it refuses the call with COM_ERR_NOT_OPEN, so no
    // new call starts on a port being closed.
    bool closing = false;
    // The number of calls between a Use's construction and its destruction. CloseCom() waits on
    // idle_cv until it is zero.
    int in_flight = 0;
    // Seconds allowed for a whole ComWrt() or ComRd(). It is read under m when each call starts,
    // so a change by SetComTime() applies from the next call.
    double timeout_s = COM_DEFAULT_TIMEOUT_S;

    std::mutex read_m;   // one reader at a time
    std::mutex write_m;  // one writer at a time: each call's bytes stay together
};

// Guards only the g_ports slots. Index 0 is never used, since port numbers run from 1 to 255.
std::mutex g_ports_mutex;
std::shared_ptr<Port> g_ports[256];
// Stored by SetComAbortFlag() without g_ports_mutex; being atomic, it can be loaded by a reader on
// another thread. CloseCom() leaves it as it is, so a flag set for a port still applies after the
// port is reopened.
std::atomic<const std::atomic<int>*> g_abort_flags[256];

bool Valid_Port(int port) { return port >= 1 && port <= 255; }

// A call in progress on an open port; CloseCom() waits for it to end.
class Use {
public:
    // Looks the port up under g_ports_mutex, then counts itself in under the port's own mutex; the
    // two locks are never held together. The shared_ptr copy keeps the Port alive even if
    // CloseCom() empties the slot between the two steps. If closing is already set, the call is
    // refused; otherwise CloseCom() must wait for this Use to end.
    explicit Use(int port) {
        if (!Valid_Port(port)) {
            status_ = Fail(COM_ERR_BAD_PORT, port, "", "there is no such COM port; use a number from 1 to 255.");
            return;
        }
        {
            std::lock_guard<std::mutex> lock(g_ports_mutex);
            port_ = g_ports[port];
        }
        if (port_) {
            std::lock_guard<std::mutex> lock(port_->m);
            if (port_->closing) port_.reset();
            else ++port_->in_flight;
        }
        if (!port_) status_ = Fail(COM_ERR_NOT_OPEN, port, "", "the port is not open.");
    }
    // Only the Use that takes in_flight to zero wakes CloseCom(). A refused Use never counted
    // itself in, so it does nothing here.
    ~Use() {
        if (!port_) return;
        std::lock_guard<std::mutex> lock(port_->m);
        if (--port_->in_flight == 0) port_->idle_cv.notify_all();
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    int status() const { return status_; }
    // Valid only when status() is COM_SUCCESS; otherwise port_ is null.
    Port& port() { return *port_; }

private:
    std::shared_ptr<Port> port_;
    int status_ = COM_SUCCESS;
};

// Ready means poll reported the requested event. The caller then retries its I/O call, which
// itself reports any error or hang-up.
enum class Wait { Ready, Timeout, Aborted, Hangup, Closed, Error };

// Waits until the device is ready for `events`, the deadline passes, the
// abort flag rises, the device hangs up or the port is being closed.
Wait Wait_For(Port& p, short events, Clock::time_point deadline, const std::atomic<int>* abort) {
    for (;;) {
        // The flag is checked before each poll, so a flag that is already set returns before any
        // waiting.
        if (abort && abort->load() != 0) return Wait::Aborted;
        auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The +1 ms rounds up the truncated remainder, so poll does not wake just short of the
        // deadline and cost an extra loop. For example, 4.7 ms left truncates to 4 ms, which
        // becomes 5 ms.
        long long ms = std::max<long long>(0, remaining.count() + 1);
        // With an abort flag, poll waits at most 20 ms at a time, so a raised flag is seen within
        // one slice. The cap of 1000000 ms keeps the value inside an int; a longer deadline just
        // takes more loops.
        if (abort) ms = std::min<long long>(ms, ABORT_SLICE_MS);
        ms = std::min<long long>(ms, 1000000);
        pollfd fds[2] = {{p.fd, events, 0}, {p.wake_fd, POLLIN, 0}};
        int n = ::poll(fds, 2, static_cast<int>(ms));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Wait::Error;
        }
        // The eventfd is checked first. Nothing here reads it, so once CloseCom() has written it,
        // it stays readable, and every later wait on this port returns Closed at once.
        if (fds[1].revents) return Wait::Closed;
        if (fds[0].revents & POLLNVAL) return Wait::Error;
        if (fds[0].revents & events) return Wait::Ready;  // the I/O call tells a hang-up apart
        // A hang-up or error without the wanted event. When the event is also set, Ready is
        // returned and the next read or write reports the problem instead.
        if (fds[0].revents & (POLLHUP | POLLERR)) return Wait::Hangup;
        // A poll that timed out, or woke for any other reason, loops again until the deadline has
        // really passed.
        if (Clock::now() >= deadline) return Wait::Timeout;
    }
}

// timeout_s is read under p.m because SetComTime() may change it from another thread. The deadline
// is fixed here, so the time-out bounds the whole transfer, not each byte.
Clock::time_point Deadline_Of(Port& p) {
    double seconds;
    {
        std::lock_guard<std::mutex> lock(p.m);
        seconds = p.timeout_s;
    }
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// The port stays open after this error; it must be closed and opened again.
int Hangup(Port& p) {
    return Fail(COM_ERR_HANGUP, p.number, p.device,
                "the device went away (the adapter was unplugged, or the other end closed). "
                "Reconnect it, then close and open the port again.");
}

int Io_Error(Port& p, const char* call, int err) {
    // EIO, ENODEV and ENXIO are how a vanished USB adapter shows up, so they become COM_ERR_HANGUP
    // rather than a plain I/O error.
    if (err == EIO || err == ENODEV || err == ENXIO) return Hangup(p);
    return Fail(COM_ERR_IO, p.number, p.device, std::string(call) + " failed: " + std::strerror(err) + ".");
}

int Closed_During_Call(Port& p) {
    return Fail(COM_ERR_CLOSED_DURING_CALL, p.number, p.device, "the port was closed during the call.");
}

// Reads up to n bytes within the port's time-out (or `seconds` when it is not
// negative): the count, or a negative status when an error came before any byte.
int Read_Some(int port, char* buf, int n, double seconds = -1.0) {
    // Bytes already read are never dropped. A time-out, abort, hang-up, close or error after the
    // first byte returns the count so far; only with nothing read does the caller get a status. A
    // time-out or abort with nothing read returns 0.
    Use use(port);
    if (use.status()) return use.status();
    Port& p = use.port();
    // A count of 0 returns 0 at once, without a read.
    if (buf == nullptr || n < 0) return Fail(COM_ERR_BAD_PARAMETER, port, p.device, "no buffer, or a negative count.");
    std::lock_guard<std::mutex> reader(p.read_m);
    // The deadline is taken after read_m, so time spent waiting behind another reader does not
    // count against this call. A reader that was queued while CloseCom() ran finds the eventfd
    // readable on its first wait and returns.
    Clock::time_point deadline =
        seconds < 0 ? Deadline_Of(p)
                    : Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // Loaded once per call, so a flag installed during a read applies from the next read.
    const std::atomic<int>* abort = g_abort_flags[port].load();
    int got = 0;
    while (got < n) {
        // The device is non-blocking, so read() returns whatever is buffered, or fails with EAGAIN
        // when nothing is.
        ssize_t r = ::read(p.fd, buf + got, static_cast<size_t>(n - got));
        if (r > 0) {
            got += static_cast<int>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r == 0 || errno != EAGAIN) {
            // End of file (hang-up) or an error: keep what came before it;
            // the next call reports it at once.
            if (got > 0) return got;
            return r == 0 ? Hangup(p) : Io_Error(p, "read", errno);
        }
        // Only EAGAIN gets here: wait for input, then read again.
        switch (Wait_For(p, POLLIN, deadline, abort)) {
        case Wait::Ready: continue;
        case Wait::Timeout:
        // A time-out or abort is not an error; the count so far is returned.
        case Wait::Aborted: return got;
        case Wait::Hangup: return got > 0 ? got : Hangup(p);
        case Wait::Closed: return got > 0 ? got : Closed_During_Call(p);
        case Wait::Error: return got > 0 ? got : Io_Error(p, "poll", errno);
        }
    }
    return got;
}

// Only the rates listed map to a termios constant. Any other rate, including 0, gives B0, which
// OpenComConfig() refuses.
speed_t Speed_Of(long baud) {
    static const std::pair<long, speed_t> speeds[] = {
        {50, B50},         {75, B75},           {110, B110},         {134, B134},
        {150, B150},       {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},     {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},     {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000}, {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    for (auto& s : speeds)
        if (s.first == baud) return s.second;
    return B0;
}

// Values outside 5 to 8 would give CS8, but OpenComConfig() checks the range before calling this.
tcflag_t Size_Of(int data_bits) {
    switch (data_bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

// Mark and space parity use CMSPAR: with PARODD the parity bit is always 1 (mark), without it
// always 0 (space). An unknown value gives no parity.
tcflag_t Parity_Flags(int parity) {
    switch (parity) {
    case COM_PARITY_ODD: return PARENB | PARODD;
    case COM_PARITY_EVEN: return PARENB;
    case COM_PARITY_MARK: return PARENB | CMSPAR | PARODD;
    case COM_PARITY_SPACE: return PARENB | CMSPAR;
    default: return 0;
    }
}

// The device's group, for the permission message ("" when unknown).
std::string Group_Of(const std::string& device) {
    // If either lookup fails, the result is an empty name, and the message keeps its general
    // advice.
    struct stat st;
    if (::stat(device.c_str(), &st) != 0) return "";
    struct group* g = ::getgrgid(st.st_gid);
    return g ? g->gr_name : "";
}

// Maps errno from open() or flock() to a status and a message the user can act on.
int Open_Failure(int port, const std::string& device, int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return Fail(COM_ERR_DEVICE_MISSING, port, device,
                    "the device does not exist. Plug the adapter in, or check the device path assigned to this COM port.");
    case ENXIO:
    case ENODEV:
        return Fail(COM_ERR_DEVICE_MISSING, port, device,
                    "no device answers at this path (the adapter may have been unplugged). Plug it in and try again.");
    case EACCES:
    case EPERM: {
        std::string group = Group_Of(device);
        std::string text =
            "permission denied. To use serial ports, add your user to the dialout group: "
            "sudo usermod -aG dialout $USER, then log in again.";
        // When the device's group is neither dialout nor root, the group is named. For example, a
        // device owned by group "uucp" adds advice to use uucp instead.
        if (!group.empty() && group != "dialout" && group != "root")
            text += " This device belongs to the group \"" + group + "\"; use that group instead of dialout.";
        return Fail(COM_ERR_PERMISSION, port, device, text);
    }
    case EBUSY:
    // Other programs holding the device show up here as EBUSY (a refused open) or EWOULDBLOCK (a
    // refused lock).
    case EWOULDBLOCK:
        return Fail(COM_ERR_BUSY, port, device,
                    "the device is in use by another program or another COM port. Close that first.");
    default:
        return Fail(COM_ERR_OPEN_FAILED, port, device, std::string("open failed: ") + std::strerror(err) + ".");
    }
}

// ioctl/tc* calls that a pseudo-terminal does not support count as done.
bool Not_Supported(int err) { return err == ENOTTY || err == EINVAL; }

// Changes the port's termios under its lock.
template <class Change>
int Change_Termios(int port, Change change) {
    // Holding p.m keeps two setters from interleaving their get and set, so one cannot undo the
    // other's change. Each lambda touches only the bits it owns.
    Use use(port);
    if (use.status()) return use.status();
    Port& p = use.port();
    std::lock_guard<std::mutex> lock(p.m);
    termios t;
    if (::tcgetattr(p.fd, &t) != 0) return Io_Error(p, "tcgetattr", errno);
    change(t);
    if (::tcsetattr(p.fd, TCSANOW, &t) != 0) return Io_Error(p, "tcsetattr", errno);
    return COM_SUCCESS;
}

// Runs an ioctl on an open port; "not supported" counts as done when allowed.
int Port_Ioctl(int port, unsigned long request, void* arg, const char* name, bool allow_unsupported,
               int* out = nullptr) {
    // When arg is null, the ioctl gets a local int, and on success its value is copied to *out.
    // FIONREAD and TIOCOUTQ return their counts this way.
    Use use(port);
    if (use.status()) return use.status();
    Port& p = use.port();
    int value = 0;
    if (::ioctl(p.fd, request, arg ? arg : &value) != 0) {
        // ENOTTY or EINVAL count as done only when allow_unsupported is set, and *out is then left
        // unchanged.
        if (allow_unsupported && Not_Supported(errno)) return COM_SUCCESS;
        return Io_Error(p, name, errno);
    }
    if (out) *out = value;
    return COM_SUCCESS;
}

// queue is TCIFLUSH or TCOFLUSH. The pending bytes are discarded, not sent.
int Flush(int port, int queue, const char* name) {
    Use use(port);
    if (use.status()) return use.status();
    Port& p = use.port();
    if (::tcflush(p.fd, queue) != 0) return Io_Error(p, name, errno);
    return COM_SUCCESS;
}

// bit is passed by address because TIOCMBIS and TIOCMBIC take a pointer to the line mask. A device
// without modem lines counts as done.
int Modem_Line(int port, unsigned long request, int bit) {
    return Port_Ioctl(port, request, &bit, "modem line ioctl", true);
}

}  // namespace

// Every setting is checked before the device is touched, so a bad setting never opens anything. A
// non-empty device_name is used as given; otherwise the device comes from the COM port map. This
// first g_ports check only refuses early: the slot could be taken while the device opens, so it is
// checked again before the port is stored.
int OpenComConfig(int port, const char* device_name, long baud, int parity, int data_bits,
                  int stop_bits, int input_queue_size, int output_queue_size) {
    if (!Valid_Port(port))
        return Fail(COM_ERR_BAD_PORT, port, "", "there is no such COM port; use a number from 1 to 255.");
    speed_t speed = Speed_Of(baud);
    if (speed == B0 || parity < COM_PARITY_NONE || parity > COM_PARITY_SPACE || data_bits < 5 ||
        data_bits > 8 || stop_bits < 1 || stop_bits > 2 || input_queue_size < 0 || output_queue_size < 0)
        return Fail(COM_ERR_BAD_PARAMETER, port, "",
                    "unsupported settings (baud " + std::to_string(baud) + ", parity " + std::to_string(parity) +
                        ", data bits " + std::to_string(data_bits) + ", stop bits " + std::to_string(stop_bits) + ").");
    {
        std::lock_guard<std::mutex> lock(g_ports_mutex);
        if (g_ports[port]) return Fail(COM_ERR_ALREADY_OPEN, port, g_ports[port]->device, "the port is already open.");
    }

    std::string device;
    if (device_name && device_name[0]) device = device_name;
    else if (int status = Com_Port_Device_Path(port, &device)) return status;

    // O_NONBLOCK keeps open() from waiting for a carrier and stays set, so all I/O waits go
    // through Wait_For(). O_NOCTTY keeps the device from becoming the controlling terminal.
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Open_Failure(port, device, errno);
    // Closes fd on every failure after the open; any flock is released with it.
    auto give_up = [&](int status) {
        ::close(fd);
        return status;
    };
    if (!::isatty(fd))
        return give_up(Fail(COM_ERR_NOT_SERIAL, port, device,
                            "this is not a serial device. Check the device path assigned to this COM port."));
    // TIOCEXCL keeps other ordinary users out; flock also keeps out other
    // programs (and ports) that lock, whoever runs them.
    ::ioctl(fd, TIOCEXCL);
    // LOCK_NB makes a lock that is already held fail at once with EWOULDBLOCK, which is reported
    // as COM_ERR_BUSY. TIOCNXCL undoes the exclusive mode set just before.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::ioctl(fd, TIOCNXCL);
        return give_up(Open_Failure(port, device, err == EWOULDBLOCK ? EBUSY : err));
    }

    termios t;
    if (::tcgetattr(fd, &t) != 0)
        return give_up(Fail(COM_ERR_NOT_SERIAL, port, device, std::string("tcgetattr failed: ") + std::strerror(errno) + "."));
    ::cfmakeraw(&t);  // no echo, no line editing, no signals, no byte changes
    // cfmakeraw does not clear all of these. Clearing them turns off software flow control and
    // parity checking; SetXMode() can turn flow control back on.
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR);
    // Clears the framing and hardware flow control bits, then sets them from the arguments. For
    // example, 7 data bits, even parity and 2 stop bits give CS7 | PARENB | CSTOPB. CLOCAL ignores
    // the modem control lines, and CREAD enables the receiver.
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD | Size_Of(data_bits) | Parity_Flags(parity) | (stop_bits == 2 ? CSTOPB : 0);
    // With O_NONBLOCK, VMIN 1 makes read() tell "no data" (EAGAIN) apart from
    // a hang-up (0 or EIO); the time-outs are ours, so VTIME stays 0.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0 || ::tcsetattr(fd, TCSANOW, &t) != 0)
        return give_up(Fail(COM_ERR_BAD_PARAMETER, port, device,
                            std::string("the device refused the settings: ") + std::strerror(errno) + "."));

    // The Port is filled in completely before it is published in g_ports, so no Use can see one
    // that is half set.
    auto p = std::make_shared<Port>();
    p->number = port;
    p->device = device;
    p->fd = fd;
    p->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (p->wake_fd < 0)
        return give_up(Fail(COM_ERR_OPEN_FAILED, port, device, std::string("eventfd failed: ") + std::strerror(errno) + "."));
    std::lock_guard<std::mutex> lock(g_ports_mutex);
    if (g_ports[port]) {  // another thread opened it meanwhile
        ::close(p->wake_fd);
        return give_up(Fail(COM_ERR_ALREADY_OPEN, port, device, "the port is already open."));
    }
    g_ports[port] = std::move(p);
    return COM_SUCCESS;
}

// Empties the slot first, so any new Use sees the port as not open. A Use that already copied the
// pointer either sees closing and gives up, or is counted in in_flight and is waited for.
int CloseCom(int port) {
    if (!Valid_Port(port))
        return Fail(COM_ERR_BAD_PORT, port, "", "there is no such COM port; use a number from 1 to 255.");
    std::shared_ptr<Port> p;
    {
        std::lock_guard<std::mutex> lock(g_ports_mutex);
        p = std::move(g_ports[port]);
    }
    if (!p) return Fail(COM_ERR_NOT_OPEN, port, "", "the port is not open.");
    {
        std::unique_lock<std::mutex> lock(p->m);
        // closing and the wake-up are set under p.m, the lock Use takes to check closing, so no
        // call can count itself in after this point.
        p->closing = true;
        uint64_t one = 1;
        if (::write(p->wake_fd, &one, sizeof one) < 0) { /* a full counter still wakes */ }
        // A call blocked in poll wakes through the eventfd. ComBreak() also polls the eventfd, so
        // a break being held ends early. The descriptors below are closed only after every call
        // has left.
        p->idle_cv.wait(lock, [&] { return p->in_flight == 0; });
    }
    ::ioctl(p->fd, TIOCNXCL);
    ::close(p->fd);  // also drops the flock
    ::close(p->wake_fd);
    return COM_SUCCESS;
}

// The return is all or nothing: n once every byte has been handed to the driver, or a status, even
// when part was already sent. No abort flag is used here. A count of 0 returns 0.
int ComWrt(int port, const char* buf, int n) {
    Use use(port);
    if (use.status()) return use.status();
    Port& p = use.port();
    if (buf == nullptr || n < 0) return Fail(COM_ERR_BAD_PARAMETER, port, p.device, "no buffer, or a negative count.");
    // Held for the whole call, so another writer's bytes, or a ComBreak(), cannot land in the
    // middle.
    std::lock_guard<std::mutex> writer(p.write_m);
    Clock::time_point deadline = Deadline_Of(p);
    int sent = 0;
    while (sent < n) {
        ssize_t r = ::write(p.fd, buf + sent, static_cast<size_t>(n - sent));
        if (r > 0) {
            sent += static_cast<int>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        // A zero return is treated like EAGAIN: wait for room, then write again.
        if (r < 0 && errno != EAGAIN) return Io_Error(p, "write", errno);
        switch (Wait_For(p, POLLOUT, deadline, nullptr)) {
        case Wait::Ready: continue;
        case Wait::Timeout:
        // Aborted cannot happen here, since no flag is passed to Wait_For().
        case Wait::Aborted:
            return Fail(COM_ERR_TIMEOUT, port, p.device,
                        "only " + std::to_string(sent) + " of " + std::to_string(n) + " bytes were sent before the time-out.");
        case Wait::Hangup: return Hangup(p);
        case Wait::Closed: return Closed_During_Call(p);
        case Wait::Error: return Io_Error(p, "poll", errno);
        }
    }
    return n;
}

// Uses the port's time-out and may return fewer than n bytes, or 0 when nothing came.
int ComRd(int port, char* buf, int n) { return Read_Some(port, buf, n); }

int ComRdWithin(int port, char* buf, int n, double seconds) {
    // !(seconds >= 0.0) also rejects NaN. With 0 seconds the deadline has already passed: whatever
    // is buffered is read, and the first wait ends almost at once.
    if (!(seconds >= 0.0)) return Fail(COM_ERR_BAD_PARAMETER, port, "", "a negative read time-out.");
    return Read_Some(port, buf, n, seconds);
}

int ComRdByte(int port) {
    char c;
    // A time-out with no byte becomes COM_ERR_TIMEOUT instead of 0. A byte comes back through
    // unsigned char, so 0xFF is 255, not -1.
    int r = Read_Some(port, &c, 1);
    if (r < 0) return r;
    if (r == 0) return COM_ERR_TIMEOUT;
    return static_cast<unsigned char>(c);
}

// Passing null removes the flag. The port does not need to be open, because only the pointer is
// stored; the flag must live as long as any read on that port can load it.
int SetComAbortFlag(int port, const std::atomic<int>* flag) {
    if (!Valid_Port(port))
        return Fail(COM_ERR_BAD_PORT, port, "", "there is no such COM port; use a number from 1 to 255.");
    g_abort_flags[port].store(flag);
    return COM_SUCCESS;
}

// Holds write_m, so no ComWrt() bytes go out during the break. An ms of 0 or less holds the break
// for 250 ms. A device that does not support the break returns success without waiting.
int ComBreak(int port, int ms) {
    Use use(port);
    if (use.status()) return use.status();
    Port& p = use.port();
    std::lock_guard<std::mutex> writer(p.write_m);  // no bytes during the break
    if (::ioctl(p.fd, TIOCSBRK) != 0) return Not_Supported(errno) ? COM_SUCCESS : Io_Error(p, "TIOCSBRK", errno);
    // Hold the break, but let CloseCom() cut it short.
    pollfd wake = {p.wake_fd, POLLIN, 0};
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 250);
    while (Clock::now() < end) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count() + 1;
        // Stops early once CloseCom() has written the eventfd; the break is still cleared below.
        if (::poll(&wake, 1, static_cast<int>(left)) > 0) break;
    }
    if (::ioctl(p.fd, TIOCCBRK) != 0 && !Not_Supported(errno)) return Io_Error(p, "TIOCCBRK", errno);
    return COM_SUCCESS;
}

// DTR and RTS are set and cleared through TIOCMBIS and TIOCMBIC. A break set here stays on until
// COM_ESC_CLRBREAK, and write_m is not held in between.
int ComSetEscape(int port, int code) {
    switch (code) {
    case COM_ESC_SETDTR: return Modem_Line(port, TIOCMBIS, TIOCM_DTR);
    case COM_ESC_CLRDTR: return Modem_Line(port, TIOCMBIC, TIOCM_DTR);
    case COM_ESC_SETRTS: return Modem_Line(port, TIOCMBIS, TIOCM_RTS);
    case COM_ESC_CLRRTS: return Modem_Line(port, TIOCMBIC, TIOCM_RTS);
    case COM_ESC_SETBREAK: return Port_Ioctl(port, TIOCSBRK, nullptr, "TIOCSBRK", true);
    case COM_ESC_CLRBREAK: return Port_Ioctl(port, TIOCCBRK, nullptr, "TIOCCBRK", true);
    default: {
        // An unknown code still checks the port first, so a closed port reports COM_ERR_NOT_OPEN
        // rather than the bad code.
        Use use(port);
        if (use.status()) return use.status();
        return Fail(COM_ERR_BAD_PARAMETER, port, use.port().device, "unknown escape code " + std::to_string(code) + ".");
    }
    }
}

int FlushInQ(int port) { return Flush(port, TCIFLUSH, "tcflush(input)"); }
int FlushOutQ(int port) { return Flush(port, TCOFLUSH, "tcflush(output)"); }

// The number of bytes received but not yet read. If the ioctl fails, its status is returned in
// place of the count; an unsupported request is an error here.
int GetInQLen(int port) {
    int count = 0;
    int status = Port_Ioctl(port, FIONREAD, nullptr, "FIONREAD", false, &count);
    return status ? status : count;
}

// The number of bytes written but not yet sent by the driver, returned the same way as
// GetInQLen().
int GetOutQLen(int port) {
    int count = 0;
    int status = Port_Ioctl(port, TIOCOUTQ, nullptr, "TIOCOUTQ", false, &count);
    return status ? status : count;
}

// A time-out of 0 is allowed: calls then wait only for what is ready at once. A call already
// waiting keeps its own deadline; the new value applies from the next call.
int SetComTime(int port, double seconds) {
    Use use(port);
    if (use.status()) return use.status();
    Port& p = use.port();
    if (!(seconds >= 0.0) || seconds > 1e6)
        return Fail(COM_ERR_BAD_PARAMETER, port, p.device, "the time-out must be from 0 to 1000000 seconds.");
    std::lock_guard<std::mutex> lock(p.m);
    p.timeout_s = seconds;
    return COM_SUCCESS;
}

// Mode 1 sets CRTSCTS, turning on hardware RTS/CTS flow control; mode 0 clears it.
int SetCTSMode(int port, int mode) {
    if (mode != 0 && mode != 1) return Fail(COM_ERR_BAD_PARAMETER, port, "", "the CTS mode must be 0 or 1.");
    return Change_Termios(port, [mode](termios& t) {
        if (mode) t.c_cflag |= CRTSCTS;
        else t.c_cflag &= ~CRTSCTS;
    });
}

// Mode 1 sets IXON and IXOFF; mode 0 also clears IXANY.
int SetXMode(int port, int mode) {
    if (mode != 0 && mode != 1) return Fail(COM_ERR_BAD_PARAMETER, port, "", "the XON/XOFF mode must be 0 or 1.");
    return Change_Termios(port, [mode](termios& t) {
        if (mode) t.c_iflag |= IXON | IXOFF;
        else t.c_iflag &= ~(IXON | IXOFF | IXANY);
    });
}
