/*
 * Simulates the serial adapter on a pseudo-terminal so that the program can talk to it like a real
 * port. Start opens the pty, an eventfd for wake-ups and an inotify watch on the slave path, then
 * runs Run on its own thread. Each pass of Run serves the timers, produces paced or unpaced ALDL
 * stream characters or timed error-code bytes, queues them in out_ with the command replies, and
 * writes as much as the pty takes. Every member is shared under m_. The public calls lock it,
 * change state and call Wake so the thread redoes its deadlines; the readers hand out copies. Stop
 * joins the thread before it closes anything.
 */
#include "sim/adapter_sim.h"

#include "sim/bit_stream.h"
#include "sim/ports_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

// Queued output beyond this is not added to: paced bit characters are lost
// (the ECM does not wait), unpaced ones wait for room.
constexpr std::size_t OUT_CAP = 4096;
// A paced stream more than this far behind its schedule (the process was
// held up) starts its schedule again instead of sending the backlog at once.
constexpr double MAX_BACKLOG_S = 0.5;
// Fast paced streams are sent in batches at most this often.
constexpr double BATCH_INTERVAL_S = 0.002;
// A line this long without a "\n" is taken as a line of garbage.
constexpr std::size_t MAX_LINE = 1024;
// sent_ keeps only this many of the latest entries; Record_Sent drops the oldest when the limit is
// passed.
constexpr std::size_t MAX_SENT_LOG = 20000;
// How long a late acknowledgement of a diagnostic mode takes.
constexpr double LATE_ACK_DELAY_S = 0.15;

// The only argument lines SET_ECM_DATA_STREAM accepts; any other line after it is handled as an
// ordinary line.
const char* const STREAM_LINES[] = {"C3", "VN", "C3_OR_VN", "P4"};
// Lines not in this list are logged as ignored with the note "unknown".
const char* const COMMANDS[] = {"IDENTIFY",     "SET_ECM_DATA_STREAM", "MODE_GET_ALDL_DATA", "MODE_GET_ERROR_CODES",
                                "MODE_MONITOR", "MODE_SIMULATION",     "MODE_SIM_RALLY",     "SET_DIAGNOSTIC_MODE",
                                "STOP",         "SERIAL_NUMBER",       "RESUME"};

// An exact match, so Handle_Line strips a trailing '\r' before asking.
bool Is_Command(const std::string& s) {
    return std::any_of(std::begin(COMMANDS), std::end(COMMANDS), [&](const char* c) { return s == c; });
}

// Printable ASCII as it is, everything else escaped, for logs.
std::string Escape(const std::string& s) {
    // For example "OK\r\n" becomes "OK\\r\\n" and the byte 0x07 becomes "\\x07".
    std::string out;
    for (unsigned char c : s) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\\') out += "\\\\";
        else if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
        else {
            // "\\xNN" plus its terminating zero needs 5 bytes, so 8 is enough.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// A null error pointer means the caller does not want the text.
void Set_Error(std::string* error, const std::string& text) {
    if (error) *error = text;
}

} // namespace

const char* Identity_Line(Adapter_Version version) {
    // Only V2_0_0 gives the V2 line; every other version gives the V1.6.3 line. Both lines end in
    // "\n", as the IDENTIFY reply needs.
    return version == Adapter_Version::V2_0_0 ? "Zanth_ALDL_Adapter_V2.0.0\n" : "Zanth_ALDL_Adapter_V1.6.3\n";
}

double Monotonic_Seconds() {
    // The steady clock's epoch is arbitrary, so only differences mean anything. All the times here
    // are compared with each other: start_time_, the schedules, the boot and reply deadlines.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The rate, fixed frame and SES pattern are copied out of config_ because the setters change them
// later. No descriptor is opened until Start.
Adapter_Sim::Adapter_Sim(Adapter_Sim_Config config)
    : config_(std::move(config)), model_(config_.seed), source_(config_.source) {
    rate_ = config_.rate_cps;
    fixed_frame_ = config_.fixed_frame;
    ses_pattern_ = config_.ses_pattern;
    model_.Start_At(config_.start_phase);
    model_.Set_Hold(config_.hold_phase);
    model_.Set_Stored_Codes(config_.stored_codes);
    Reset_To_Power_On();
}

Adapter_Sim::~Adapter_Sim() { Stop(); }

bool Adapter_Sim::Start(std::string* error) {
    // Start only works once until Stop, which clears started_.
    if (started_) return true;
    // The whole log file is read into memory, because Start_Next_Frame replays it as a single
    // frame.
    if (source_ == Stream_Source::Log_File || !config_.log_file.empty()) {
        std::ifstream in(config_.log_file, std::ios::binary);
        if (!in) {
            Set_Error(error, "cannot read log file " + config_.log_file + ": " + std::strerror(errno));
            return false;
        }
        std::ostringstream text;
        text << in.rdbuf();
        log_text_ = text.str();
    }

    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        Set_Error(error, std::string("openpty failed: ") + std::strerror(errno));
        return false;
    }
    pty_path_ = name;
    // Raw at once: no echo of what the program sends, no line discipline.
    termios tio{};
    // Raw mode is set on the slave, the side the program opens.
    tcgetattr(slave_, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tio.c_cflag |= CLOCAL | CREAD;
    tcsetattr(slave_, TCSANOW, &tio);
    // A non-blocking master lets the read and write loops stop at EAGAIN instead of blocking the
    // I/O thread while it holds m_.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);

    // Wake adds to this counter, and Run polls it to cut a ppoll short.
    wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Opens and closes of the slave by others: for the boot delay and to
    // lift an exclusive lock the program leaves behind (it would outlive the
    // program's close because the simulator keeps the slave open).
    inotify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // If the watch cannot be added, inotify is dropped altogether. The boot delay then counts from
    // Start once (see below) instead of from each open.
    if (inotify_fd_ >= 0 &&
        inotify_add_watch(inotify_fd_, pty_path_.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        close(inotify_fd_);
        inotify_fd_ = -1;
    }

    // started_ is set so that Stop runs its cleanup for whatever has been made so far. No thread
    // exists yet, so the join is skipped.
    auto fail = [&](const std::string& text) {
        Set_Error(error, text);
        started_ = true;
        Stop();
        return false;
    };
    if (!config_.received_log_path.empty()) {
        received_log_ = std::fopen(config_.received_log_path.c_str(), "w");
        if (!received_log_)
            return fail("cannot write " + config_.received_log_path + ": " + std::strerror(errno));
    }
    if (!config_.link_path.empty()) {
        struct stat st{};
        if (lstat(config_.link_path.c_str(), &st) == 0) {
            // Only an existing symbolic link is replaced; any other file at that path is left
            // alone and Start fails.
            if (!S_ISLNK(st.st_mode)) return fail(config_.link_path + " exists and is not a symbolic link");
            unlink(config_.link_path.c_str());
        }
        if (symlink(pty_path_.c_str(), config_.link_path.c_str()) != 0)
            return fail("cannot make the link " + config_.link_path + ": " + std::strerror(errno));
        link_made_ = true;
    }
    if (config_.com_port > 0) {
        std::string why;
        if (!Publish_Com_Port(config_.ports_dir, config_.com_port, pty_path_, &ports_created_, &why))
            return fail(why);
        ports_published_ = true;
    }

    start_time_ = Monotonic_Seconds();
    // With inotify the boot delay starts at each port open in Watch_Opens. Without it the delay
    // runs once, from Start.
    if (config_.boot_delay_s > 0 && inotify_fd_ < 0) booting_until_ = start_time_ + config_.boot_delay_s;
    quit_ = false;
    started_ = true;
    // The thread is started only after every field is set, because it takes m_ and begins serving
    // at once.
    thread_ = std::thread(&Adapter_Sim::Run, this);
    return true;
}

void Adapter_Sim::Stop() {
    // Stop may be called twice, and the destructor calls it; the second call does nothing.
    if (!started_) return;
    {
        std::lock_guard lk(m_);
        // quit_ is set under the lock and then the thread is woken, so ppoll returns and the loop
        // ends. The join comes before any close, so the thread never polls a closed descriptor.
        quit_ = true;
    }
    Wake();
    if (thread_.joinable()) thread_.join();
    Close_Pty();
    if (wake_fd_ >= 0) close(wake_fd_);
    wake_fd_ = -1;
    if (ports_published_)
        Withdraw_Com_Port(config_.ports_dir, config_.com_port, pty_path_, ports_created_, nullptr);
    ports_published_ = false;
    if (link_made_) {
        // Only our own link: it may have been replaced meanwhile.
        char target[256] = {};
        // readlink writes no terminating zero; n counts the bytes it wrote, at most 255.
        ssize_t n = readlink(config_.link_path.c_str(), target, sizeof target - 1);
        if (n > 0 && pty_path_ == std::string(target, static_cast<std::size_t>(n)))
            unlink(config_.link_path.c_str());
    }
    link_made_ = false;
    if (received_log_) std::fclose(received_log_);
    received_log_ = nullptr;
    started_ = false;
}

void Adapter_Sim::Close_Pty() {
    // Close_Pty also closes the inotify descriptor. Setting the fields to -1 is what Run's
    // "master_ >= 0" and "inotify_fd_ >= 0" checks rely on.
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    if (inotify_fd_ >= 0) close(inotify_fd_);
    master_ = slave_ = inotify_fd_ = -1;
}

void Adapter_Sim::Wake() {
    if (wake_fd_ >= 0) {
        // A failed write is ignored; at worst the thread waits until its next deadline or event.
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(wake_fd_, &one, sizeof one);
    }
}

// ---- The I/O thread -----------------------------------------------------

void Adapter_Sim::Run() {
    // The loop holds m_ at all times except during ppoll. Each pass does any hang-up asked for,
    // serves the timers, writes, works out the earliest deadline, polls, and then handles the
    // events.
    std::unique_lock lk(m_);
    while (!quit_) {
        double now = Monotonic_Seconds();
        // Only this thread closes the pty on a hang-up. notify_all releases Hang_Up, which waits
        // on line_cv_.
        if (hang_up_requested_ && !hung_up_) {
            Close_Pty();
            out_.clear();
            out_size_ = 0;
            hung_up_ = true;
            Note(now, "hung up");
            line_cv_.notify_all();
        }
        Service(now);
        Write_Output();

        // A negative next means no deadline, so ppoll waits until a descriptor is ready.
        double next = -1;
        auto consider = [&](double t) {
            if (t >= 0 && (next < 0 || t < next)) next = t;
        };
        if (booting_until_ >= 0) consider(booting_until_);
        for (const auto& d : delayed_) consider(d.due);
        if (Active_Output()) {
            if (data_ == Data_Mode::Aldl_Data && rate_ > 0 && !stream_idle_)
                consider(schedule_start_ + (scheduled_ + std::max(1.0, rate_ * BATCH_INTERVAL_S) - 1) / rate_);
            // The next error-code byte is due at its stream time, counted from error_start_.
            if (data_ == Data_Mode::Error_Codes && error_stream_ && error_stream_->Next_Time() >= 0)
                consider(error_start_ + error_stream_->Next_Time());
        }

        pollfd fds[3];
        int n = 0;
        fds[n++] = {wake_fd_, POLLIN, 0};
        int master_index = -1, inotify_index = -1;
        if (master_ >= 0) {
            master_index = n;
            // An unpaced stream wants to know as soon as the pty has room.
            bool feed = out_size_ > 0 || (Active_Output() && data_ == Data_Mode::Aldl_Data && rate_ <= 0 &&
                                          !stream_idle_);
            fds[n++] = {master_, static_cast<short>(POLLIN | (feed ? POLLOUT : 0)), 0};
        }
        if (inotify_fd_ >= 0) {
            inotify_index = n;
            fds[n++] = {inotify_fd_, POLLIN, 0};
        }
        timespec ts{}, *timeout = nullptr;
        if (next >= 0) {
            // A past deadline gives a zero wait, so ppoll returns at once. For example a wait of
            // 1.25 s becomes tv_sec 1 and tv_nsec 250000000.
            double wait = std::max(0.0, next - now);
            ts.tv_sec = static_cast<time_t>(wait);
            ts.tv_nsec = static_cast<long>((wait - static_cast<double>(ts.tv_sec)) * 1e9);
            timeout = &ts;
        }
        // Releasing m_ here is what lets the public calls get in; each of them calls Wake to cut
        // the wait short.
        lk.unlock();
        int ready = ppoll(fds, static_cast<nfds_t>(n), timeout, nullptr);
        lk.lock();
        // On a timeout or an interrupted ppoll, the loop simply serves the timers again at its
        // top.
        if (ready <= 0) continue;
        now = Monotonic_Seconds();
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            // Reading the eventfd resets its counter, so its POLLIN stops until the next Wake.
            [[maybe_unused]] ssize_t r = read(wake_fd_, &count, sizeof count);
        }
        if (inotify_index >= 0 && (fds[inotify_index].revents & POLLIN) && inotify_fd_ >= 0) Watch_Opens(now);
        if (master_index >= 0 && master_ >= 0) {
            short ev = fds[master_index].revents;
            if (ev & POLLIN) Read_Input(now);
            // A failed pty is closed and treated like a hang-up: Reply and Send_Raw queue nothing
            // more.
            if (ev & (POLLERR | POLLNVAL)) {
                Note(now, "pty failed");
                Close_Pty();
                hung_up_ = true;
                line_cv_.notify_all();
            }
        }
    }
}

bool Adapter_Sim::Active_Output() const {
    // Stream output needs all four conditions: not hung up, not silent, not booting, and
    // streaming.
    return !hung_up_ && !silent_ && booting_until_ < 0 && streaming_;
}

void Adapter_Sim::Service(double now) {
    // The boot ends the first time Service runs at or after the deadline.
    if (booting_until_ >= 0 && now >= booting_until_) {
        booting_until_ = -1;
        Note(now, "booted");
    }
    for (std::size_t i = 0; i < delayed_.size();) {
        if (delayed_[i].due <= now) {
            // A delayed reply that falls due while the adapter is silent or booting is thrown
            // away, not kept.
            if (!silent_ && booting_until_ < 0) Reply(delayed_[i].bytes, now);
            delayed_.erase(delayed_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    bool active = Active_Output();
    // On each change from inactive to active (RESUME, the end of silence or of a boot) a fresh
    // schedule begins, so there is no burst of backlog. In error-code mode the code pattern also
    // starts again from the beginning.
    if (active && !was_active_) {
        stream_idle_ = false;
        Restart_Schedule(now);
        if (data_ == Data_Mode::Error_Codes) Start_Error_Codes(now);
    }
    was_active_ = active;
    if (!active) return;
    if (data_ == Data_Mode::Aldl_Data) Generate_Stream(now);
    else Generate_Error_Bytes(now);
}

void Adapter_Sim::Restart_Schedule(double now) {
    schedule_start_ = now;
    scheduled_ = 0;
}

void Adapter_Sim::Generate_Stream(double now) {
    std::string batch;
    if (rate_ <= 0) {
        // Unpaced: keep the pty fed, lose nothing.
        char c;
        // Unpaced output fills the queue up to OUT_CAP in total. Write_Output drains it as POLLOUT
        // allows, so no character is dropped.
        while (out_size_ + batch.size() < OUT_CAP) {
            if (!Next_Stream_Char(c)) {
                stream_idle_ = true;
                break;
            }
            batch += c;
        }
    } else {
        // These are the characters the schedule wants sent by now, less those already counted. The
        // +1 makes the first one due at the schedule's start. For example at 1000 cps, 0.0105 s
        // in, with scheduled_ = 5: floor(10.5)+1-5 = 6.
        long long due = static_cast<long long>(std::floor((now - schedule_start_) * rate_)) + 1 - scheduled_;
        if (due <= 0) return;
        // The limit is 4800 characters at 9600 cps, and never under 16 (that floor applies below
        // 32 cps). Past it the schedule restarts and only one character is sent.
        if (static_cast<double>(due) > std::max(16.0, rate_ * MAX_BACKLOG_S)) {
            Restart_Schedule(now);
            due = 1;
        }
        for (long long i = 0; i < due; ++i) {
            char c;
            if (!Next_Stream_Char(c)) {
                // Nothing to send: whatever comes later starts a new schedule.
                stream_idle_ = true;
                Restart_Schedule(now);
                break;
            }
            // scheduled_ counts a character even when a full queue drops it, so the stream keeps
            // the ECM's pace instead of catching up.
            ++scheduled_;
            if (out_size_ + batch.size() < OUT_CAP) batch += c;
            else ++dropped_chars_;
        }
    }
    if (!batch.empty()) {
        out_size_ += batch.size();
        out_.push_back({std::move(batch), Chunk_Kind::Bits});
    }
}

bool Adapter_Sim::Next_Stream_Char(char& c) {
    // A new frame is fetched only once the current one is used up. An empty result means there is
    // nothing to send for now.
    if (frame_pos_ >= frame_.size()) {
        Start_Next_Frame();
        if (frame_.empty()) return false;
    }
    c = frame_[frame_pos_++];
    // Every garbage_every_-th character is swapped for a NOISE entry, taken in turn. With every 3,
    // characters 3, 6, 9 and 12 get entries 1, 2, 3 and 0.
    if (garbage_every_ > 0 && ++garbage_counter_ % garbage_every_ == 0) {
        static constexpr char NOISE[] = {'x', '\n', '\0', '2'};
        c = NOISE[(garbage_counter_ / garbage_every_) % 4];
    }
    return true;
}

void Adapter_Sim::Start_Next_Frame() {
    frame_.clear();
    frame_pos_ = 0;
    // Injected characters go before any source and are sent whole, as one frame.
    if (!injected_.empty()) {
        frame_.swap(injected_);
        return;
    }
    switch (source_) {
    case Stream_Source::Injected:
        return;
    case Stream_Source::Log_File:
        // A log is sent once, unless loop_log is set; after that the stream goes idle.
        if (log_text_.empty() || (log_played_ && !config_.loop_log)) return;
        frame_ = log_text_;
        log_played_ = true;
        return;
    case Stream_Source::Fixed_Frame:
        if (!fixed_frame_.empty()) frame_ = Encode_Frame(fixed_frame_);
        return;
    case Stream_Source::Engine_Model: {
        // The ECM's clock moves on by the frame just sent.
        model_.Advance(ecm_frame_seconds_);
        bool rally = working_ == Working_Mode::Sim_Rally ||
                     (working_ == Working_Mode::Monitor && diagnostic_mode_ == 0);
        if (rally) frame_ = Encode_Frame(model_.Make_Rally_Frame());
        else frame_ = Encode_Frame(model_.Make_Test_Frame());
        // The time this frame takes at the ECM's bit rate; the next call advances the model by it.
        ecm_frame_seconds_ = static_cast<double>(frame_.size()) / ECM_BIT_RATE;
        return;
    }
    }
}

void Adapter_Sim::Start_Error_Codes(double now) {
    Ses_Pattern pattern = ses_pattern_;
    // Auto picks a pattern from the diagnostic mode and engine state at the moment codes start. A
    // later change has no effect until Start_Error_Codes runs again.
    if (pattern == Ses_Pattern::Auto) {
        // The lamp flashes codes only with the diagnostic line grounded
        // (mode 3); with the engine running it shows the fuel loop instead.
        const Engine_State& s = model_.State();
        if (diagnostic_mode_ != 3) pattern = Ses_Pattern::No_Edges;
        else if (!s.running) pattern = Ses_Pattern::Flash_Codes;
        else if (s.closed_loop) pattern = Ses_Pattern::Closed_Loop;
        else pattern = Ses_Pattern::Open_Loop;
    }
    error_stream_ = std::make_unique<Error_Code_Stream>(pattern, config_.stored_codes, config_.error_timing);
    active_pattern_ = pattern;
    error_start_ = now;
    Note(now, std::string("error-code bytes: ") + Ses_Pattern_Name(pattern));
}

void Adapter_Sim::Generate_Error_Bytes(double now) {
    if (!error_stream_) return;
    // Each due byte goes into its own Code chunk and is recorded in sent_. Stream characters are
    // not recorded there.
    for (const Timed_Byte& b : error_stream_->Take_Until(now - error_start_)) {
        std::string byte(1, static_cast<char>(b.byte));
        Record_Sent(byte, now);
        out_size_ += 1;
        out_.push_back({std::move(byte), Chunk_Kind::Code});
    }
}

void Adapter_Sim::Drop_Stream_Output() {
    // Only Reply chunks survive, including those from Send_Raw. A stream chunk already partly
    // written is dropped with the rest. out_size_ is then counted again from what is left.
    std::deque<Chunk> kept;
    for (auto& c : out_)
        if (c.kind == Chunk_Kind::Reply) kept.push_back(std::move(c));
    out_.swap(kept);
    out_size_ = 0;
    for (const auto& c : out_) out_size_ += c.bytes.size();
}

void Adapter_Sim::Write_Output() {
    while (!out_.empty() && master_ >= 0) {
        Chunk& c = out_.front();
        // Only the front chunk is written at a time. A short write trims it, and EAGAIN (n < 0)
        // ends the loop until POLLOUT.
        ssize_t n = write(master_, c.bytes.data(), c.bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // full: wait for POLLOUT
        auto written = static_cast<std::size_t>(n);
        // stream_chars_ counts only the Bits characters actually handed to the pty.
        if (c.kind == Chunk_Kind::Bits) stream_chars_ += n;
        out_size_ -= written;
        if (written == c.bytes.size()) out_.pop_front();
        else c.bytes.erase(0, written);
    }
}

// ---- Input --------------------------------------------------------------

void Adapter_Sim::Watch_Opens(double now) {
    alignas(inotify_event) char buf[4096];
    for (;;) {
        // Events are read until the descriptor is empty. Each event is a header followed by e->len
        // bytes of name, and the pointer steps over both.
        ssize_t n = read(inotify_fd_, buf, sizeof buf);
        if (n <= 0) return;
        for (char* p = buf; p < buf + n;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            if (e->mask & IN_OPEN) {
                ++opens_;
                Note(now, "port opened");
                if (config_.boot_delay_s > 0) {
                    // The adapter restarts on the open and is deaf and mute while it boots.
                    Reset_To_Power_On();
                    booting_until_ = now + config_.boot_delay_s;
                }
            }
            if (e->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
                ++closes_;
                // Clears any exclusive mode the closing client set. Because the slave stays open
                // here, that mode would otherwise outlast the client.
                if (slave_ >= 0) ioctl(slave_, TIOCNXCL);
                Note(now, "port closed");
            }
            p += sizeof(inotify_event) + e->len;
        }
    }
}

void Adapter_Sim::Read_Input(double now) {
    char buf[512];
    for (;;) {
        // Everything that can be read is read before lines are split, so one read is never left
        // holding a half line.
        ssize_t n = read(master_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        line_buffer_.append(buf, static_cast<std::size_t>(n));
    }
    std::size_t pos;
    while ((pos = line_buffer_.find('\n')) != std::string::npos) {
        // The line keeps any '\r'; Handle_Line strips it only for matching.
        std::string line = line_buffer_.substr(0, pos);
        line_buffer_.erase(0, pos + 1);
        Handle_Line(line, now);
    }
    // Once 1024 bytes have gathered with no newline, they are handed on as one line and usually
    // logged as unknown.
    if (line_buffer_.size() > MAX_LINE) {
        std::string line;
        line.swap(line_buffer_);
        Handle_Line(line, now);
    }
}

void Adapter_Sim::Handle_Line(const std::string& raw, double now) {
    // While booting or silent, lines are logged as ignored and nothing else happens.
    if (booting_until_ >= 0) return Log_Line(now, raw, true, "booting");
    if (silent_) return Log_Line(now, raw, true, "silent");

    std::string cmd = raw;
    if (!cmd.empty() && cmd.back() == '\r') cmd.pop_back();

    // The argument line of the previous command, if one is awaited. A
    // command in its place is taken as a command.
    Awaiting awaiting = awaiting_;
    // The expectation is used up by the very next line, so an argument is only taken straight
    // after its command.
    awaiting_ = Awaiting::Nothing;
    // A line not in STREAM_LINES goes on as usual. For example "XY" is logged as unknown and
    // data_stream_ keeps its value.
    if (awaiting == Awaiting::Stream_Line &&
        std::any_of(std::begin(STREAM_LINES), std::end(STREAM_LINES), [&](const char* s) { return cmd == s; })) {
        Log_Line(now, raw, false, "");
        data_stream_ = cmd;
        return;
    }
    // Any line that is not a command is taken as the digit. "5" or "12" gets NAK and leaves the
    // mode unchanged.
    if (awaiting == Awaiting::Mode_Digit && !Is_Command(cmd)) {
        Log_Line(now, raw, false, "");
        if (cmd.size() != 1 || cmd[0] < '0' || cmd[0] > '3') return Reply("NAK\n", now);
        int mode = cmd[0] - '0';
        switch (diag_reply_) {
        case Diag_Reply::Ack:
            Reply("ACK\n", now);
            break;
        case Diag_Reply::Digit_Then_Ack:
            // For example the line "2" gets the reply "2ACK\n".
            Reply(cmd + "ACK\n", now);
            break;
        case Diag_Reply::Late_Ack:
            // The mode changes at once, but the ACK only goes out after 0.15 s, in Service.
            delayed_.push_back({now + LATE_ACK_DELAY_S, "ACK\n"});
            break;
        case Diag_Reply::Nak:
            // NAK, garbage and silence return before the mode is set, so the mode stays as it was.
            return Reply("NAK\n", now);
        case Diag_Reply::Garbage:
            return Reply("A?K#\n", now);
        case Diag_Reply::Silent:
            return;
        }
        // The ECM changes its stream at its next frame.
        diagnostic_mode_ = mode;
        model_.Set_Diagnostic_Mode(mode);
        return;
    }

    if (!Is_Command(cmd)) return Log_Line(now, raw, true, "unknown");
    Log_Line(now, raw, false, "");

    if (cmd == "IDENTIFY") {
        std::string line = Identity_Line(config_.version);
        switch (identity_fault_) {
        case Identity_Fault::None:
            return Reply(line, now);
        case Identity_Fault::Silent:
            return;
        case Identity_Fault::Late:
            delayed_.push_back({now + identity_delay_, line});
            return;
        case Identity_Fault::Wrong:
            return Reply("Generic_USB_Serial_V9.9.9\n", now);
        case Identity_Fault::Partial:
            // The first 13 characters, with no newline.
            return Reply(line.substr(0, 13), now);
        }
    } else if (cmd == "SET_ECM_DATA_STREAM") {
        awaiting_ = Awaiting::Stream_Line;
    } else if (cmd == "SET_DIAGNOSTIC_MODE") {
        awaiting_ = Awaiting::Mode_Digit;
    } else if (cmd == "MODE_GET_ALDL_DATA") {
        // The clean-up runs only when coming back from error codes: queued code bytes go, the
        // stream starts at a frame boundary, and a new schedule begins.
        if (data_ != Data_Mode::Aldl_Data) {
            Drop_Stream_Output();
            error_stream_.reset();
            active_pattern_ = Ses_Pattern::Auto;
            frame_pos_ = frame_.size(); // begin with a whole frame
            Restart_Schedule(now);
        }
        data_ = Data_Mode::Aldl_Data;
        streaming_ = true;
    } else if (cmd == "MODE_GET_ERROR_CODES") {
        // From here on no bit character goes out, not even one already queued.
        Drop_Stream_Output();
        // The rest of the current frame is skipped, so a later return to ALDL data starts with a
        // whole frame.
        frame_pos_ = frame_.size();
        data_ = Data_Mode::Error_Codes;
        streaming_ = true;
        Start_Error_Codes(now);
        // Setting was_active_ here keeps Service from seeing a change to active and starting the
        // codes a second time.
        was_active_ = Active_Output();
    } else if (cmd == "MODE_MONITOR") {
        working_ = Working_Mode::Monitor;
    } else if (cmd == "MODE_SIMULATION") {
        working_ = Working_Mode::Simulation;
    } else if (cmd == "MODE_SIM_RALLY") {
        working_ = Working_Mode::Sim_Rally;
    } else if (cmd == "STOP") {
        // Replies stay queued; only stream output is dropped.
        streaming_ = false;
        Drop_Stream_Output();
    } else if (cmd == "RESUME") {
        // The next Service sees the change to active and starts a new schedule.
        streaming_ = true;
    } else if (cmd == "SERIAL_NUMBER") {
        switch (serial_reply_) {
        case Serial_Reply::Normal:
            return Reply(config_.serial_number + "\n", now);
        case Serial_Reply::Silent:
            return;
        case Serial_Reply::Too_Long:
            // The serial number with a suffix, which makes the reply longer than the normal one.
            return Reply(config_.serial_number + "/0123456789ABCDEF\n", now);
        case Serial_Reply::Nak:
            return Reply("NAK\n", now);
        }
    }
}

void Adapter_Sim::Reply(const std::string& bytes, double now) {
    // Nothing is queued after a hang-up, since the pty is gone.
    if (bytes.empty() || hung_up_) return;
    Record_Sent(bytes, now);
    out_size_ += bytes.size();
    out_.push_back({bytes, Chunk_Kind::Reply});
}

void Adapter_Sim::Record_Sent(const std::string& bytes, double now) {
    sent_.push_back({now, bytes});
    // Stream bits are not recorded here, only replies and error-code bytes. The log keeps the
    // latest MAX_SENT_LOG entries.
    if (sent_.size() > MAX_SENT_LOG) sent_.pop_front();
    if (config_.verbose) std::fprintf(stderr, "[%10.3f]   sent \"%s\"\n", now - start_time_, Escape(bytes).c_str());
}

void Adapter_Sim::Log_Line(double now, const std::string& text, bool ignored, const std::string& note) {
    // Lines are kept exactly as received, '\r' included; Wait_For_Line compares against this text.
    received_.push_back({now, text, ignored});
    std::string suffix = ignored ? "  # ignored: " + note : "";
    if (received_log_) {
        std::fprintf(received_log_, "%.6f %s%s\n", now - start_time_, Escape(text).c_str(), suffix.c_str());
        std::fflush(received_log_);
    }
    if (config_.verbose)
        std::fprintf(stderr, "[%10.3f] received \"%s\"%s\n", now - start_time_, Escape(text).c_str(),
                     suffix.c_str());
    // Wakes Wait_For_Line, which checks its condition again.
    line_cv_.notify_all();
}

void Adapter_Sim::Note(double now, const std::string& text) {
    // Notes go only to the log file and stderr; they never appear in received_.
    if (received_log_) {
        std::fprintf(received_log_, "%.6f # %s\n", now - start_time_, text.c_str());
        std::fflush(received_log_);
    }
    if (config_.verbose) std::fprintf(stderr, "[%10.3f] # %s\n", now - start_time_, text.c_str());
}

void Adapter_Sim::Reset_To_Power_On() {
    out_.clear();
    out_size_ = 0;
    delayed_.clear();
    line_buffer_.clear();
    awaiting_ = Awaiting::Nothing;
    working_ = Working_Mode::Monitor;
    data_ = Data_Mode::Aldl_Data;
    streaming_ = config_.stream_at_start;
    diagnostic_mode_ = config_.diagnostic_mode;
    model_.Set_Diagnostic_Mode(diagnostic_mode_);
    error_stream_.reset();
    active_pattern_ = Ses_Pattern::Auto;
    // Putting frame_pos_ at the end makes the next character start a new frame.
    frame_pos_ = frame_.size();
    was_active_ = false;
    stream_idle_ = false;
}

// ---- Public calls -------------------------------------------------------

std::vector<Received_Line> Adapter_Sim::Received_Lines() const {
    std::lock_guard lk(m_);
    return received_;
}

// Returns the index of the first exact match at or after from, or -1 on timeout. The condition is
// checked before any wait, so a line already received returns at once.
int Adapter_Sim::Wait_For_Line(const std::string& text, double timeout_s, std::size_t from) const {
    std::unique_lock lk(m_);
    int found = -1;
    auto seen = [&] {
        for (std::size_t i = from; i < received_.size(); ++i)
            if (received_[i].text == text) {
                found = static_cast<int>(i);
                return true;
            }
        return false;
    };
    line_cv_.wait_for(lk, std::chrono::duration<double>(timeout_s), seen);
    return found;
}

std::vector<Sent_Reply> Adapter_Sim::Sent_Replies() const {
    std::lock_guard lk(m_);
    return {sent_.begin(), sent_.end()};
}

int Adapter_Sim::Port_Opens() const {
    std::lock_guard lk(m_);
    return opens_;
}

int Adapter_Sim::Port_Closes() const {
    std::lock_guard lk(m_);
    return closes_;
}

long long Adapter_Sim::Stream_Characters() const {
    std::lock_guard lk(m_);
    return stream_chars_;
}

long long Adapter_Sim::Dropped_Characters() const {
    std::lock_guard lk(m_);
    return dropped_chars_;
}

Working_Mode Adapter_Sim::Working() const {
    std::lock_guard lk(m_);
    return working_;
}

Data_Mode Adapter_Sim::Data() const {
    std::lock_guard lk(m_);
    return data_;
}

int Adapter_Sim::Diagnostic_Mode() const {
    std::lock_guard lk(m_);
    return diagnostic_mode_;
}

std::string Adapter_Sim::Data_Stream() const {
    std::lock_guard lk(m_);
    return data_stream_;
}

bool Adapter_Sim::Streaming() const {
    std::lock_guard lk(m_);
    return streaming_;
}

Engine_State Adapter_Sim::Engine() const {
    std::lock_guard lk(m_);
    return model_.State();
}

Ses_Pattern Adapter_Sim::Active_Ses_Pattern() const {
    std::lock_guard lk(m_);
    return active_pattern_;
}

void Adapter_Sim::Set_Rate(double cps) {
    std::lock_guard lk(m_);
    // A rate of zero or less means unpaced. The schedule restarts so time spent at the old rate
    // does not count toward the new one.
    rate_ = cps;
    Restart_Schedule(Monotonic_Seconds());
    Wake();
}

void Adapter_Sim::Set_Source(Stream_Source source) {
    std::lock_guard lk(m_);
    source_ = source;
    // A clean switch: the rest of the frame in hand and queued bits go.
    frame_pos_ = frame_.size();
    Drop_Stream_Output();
    // Clearing stream_idle_ lets Run schedule output from the new source.
    stream_idle_ = false;
    Wake();
}

void Adapter_Sim::Set_Fixed_Frame(std::vector<uint8_t> words) {
    {
        // The lock is released before Set_Source, which locks m_ itself.
        std::lock_guard lk(m_);
        fixed_frame_ = std::move(words);
    }
    Set_Source(Stream_Source::Fixed_Frame);
}

void Adapter_Sim::Inject_Stream(std::string characters) {
    std::lock_guard lk(m_);
    // The characters are added to any still waiting, and are sent at the next frame boundary.
    injected_ += characters;
    stream_idle_ = false;
    Wake();
}

void Adapter_Sim::Send_Raw(std::string bytes) {
    std::lock_guard lk(m_);
    if (hung_up_ || bytes.empty()) return;
    out_size_ += bytes.size();
    // Queued as a Reply, so it survives STOP and source switches. Unlike Reply, it is not recorded
    // in sent_.
    out_.push_back({std::move(bytes), Chunk_Kind::Reply});
    Wake();
}

void Adapter_Sim::Set_Stream_Garbage(int every_n) {
    std::lock_guard lk(m_);
    // Zero or a negative value turns garbage off. Resetting the counter makes the first swapped
    // character the every_n-th one from now.
    garbage_every_ = std::max(0, every_n);
    garbage_counter_ = 0;
}

void Adapter_Sim::Set_Ses_Pattern(Ses_Pattern pattern) {
    std::lock_guard lk(m_);
    // Takes effect the next time Start_Error_Codes runs.
    ses_pattern_ = pattern;
}

void Adapter_Sim::Set_Silent(bool silent) {
    std::lock_guard lk(m_);
    silent_ = silent;
    // Queued replies stay and still go out while silent; only stream output is dropped.
    if (silent_) Drop_Stream_Output();
    Wake();
}

void Adapter_Sim::Set_Identity_Fault(Identity_Fault fault, double delay_s) {
    std::lock_guard lk(m_);
    identity_fault_ = fault;
    identity_delay_ = delay_s;
}

void Adapter_Sim::Set_Diag_Reply(Diag_Reply reply) {
    std::lock_guard lk(m_);
    diag_reply_ = reply;
}

void Adapter_Sim::Set_Serial_Reply(Serial_Reply reply) {
    std::lock_guard lk(m_);
    serial_reply_ = reply;
}

void Adapter_Sim::Set_Boot_Delay(double seconds) {
    std::lock_guard lk(m_);
    // Used at the next port open; the fallback without inotify reads it only in Start.
    config_.boot_delay_s = seconds;
}

void Adapter_Sim::Hang_Up() {
    std::unique_lock lk(m_);
    // Returns at once if already hung up or not started.
    if (hung_up_ || !started_) return;
    hang_up_requested_ = true;
    Wake();
    // The I/O thread closes the pty, so no descriptor is closed under its poll.
    line_cv_.wait_for(lk, std::chrono::seconds(5), [&] { return hung_up_; });
}

bool Adapter_Sim::Hung_Up() const {
    std::lock_guard lk(m_);
    return hung_up_;
}

} // namespace sim
