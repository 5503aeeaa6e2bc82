// The program's end of the simulated adapter in tests: opens the slave path
// as the program's serial layer does (read and write, no controlling
// terminal, raw mode) and reads with generous time-outs.
#pragma once

#include "sim/adapter_sim.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sim_test {

inline double Now() { return sim::Monotonic_Seconds(); }

inline void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

class Pty_Reader {
public:
    explicit Pty_Reader(const std::string& path) {
        fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) return;
        termios tio{};
        tcgetattr(fd_, &tio);
        cfmakeraw(&tio);
        tcsetattr(fd_, TCSANOW, &tio);
        tcflush(fd_, TCIOFLUSH);
    }
    ~Pty_Reader() {
        if (fd_ >= 0) close(fd_);
    }
    Pty_Reader(const Pty_Reader&) = delete;
    Pty_Reader& operator=(const Pty_Reader&) = delete;

    bool Ok() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    void Write(std::string_view text) {
        while (!text.empty()) {
            ssize_t n = write(fd_, text.data(), text.size());
            if (n < 0 && errno == EAGAIN) {
                Sleep(0.001);
                continue;
            }
            ASSERT_GT(n, 0) << "write to the pty failed";
            text.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // Reads until `count` bytes have come or `timeout_s` has passed.
    std::string Read(std::size_t count, double timeout_s) {
        return Read_While([&](const std::string& got) { return got.size() < count; }, timeout_s, count);
    }

    // Everything that comes within `seconds`.
    std::string Read_For(double seconds) {
        return Read_While([](const std::string&) { return true; }, seconds);
    }

    // Reads until the text read so far ends with `suffix`.
    std::string Read_Until(std::string_view suffix, double timeout_s) {
        return Read_While([&](const std::string& got) { return !std::string_view(got).ends_with(suffix); },
                          timeout_s);
    }

    // Reads while `more(text so far)` holds, at most `limit` bytes, until
    // the time-out or a hang-up (then Hung_Up() is true).
    template <typename More>
    std::string Read_While(More more, double timeout_s, std::size_t limit = std::string::npos) {
        std::string got;
        double end = Now() + timeout_s;
        while (more(got) && got.size() < limit) {
            double left = end - Now();
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
            char buf[4096];
            std::size_t want = std::min(sizeof buf, limit - got.size());
            ssize_t n = read(fd_, buf, want);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                hung_up_ = true;
                break;
            }
        }
        return got;
    }

    int Pending() const {
        int n = 0;
        ioctl(fd_, FIONREAD, &n);
        return n;
    }
    void Flush_Input() { tcflush(fd_, TCIFLUSH); }
    bool Hung_Up() const { return hung_up_; }

private:
    int fd_ = -1;
    bool hung_up_ = false;
};

// Positions of the "0" that ends each sync (nine or more "1" before it).
inline std::vector<std::size_t> Sync_Positions(const std::string& bits) {
    std::vector<std::size_t> at;
    int ones = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] == '1') ++ones;
        else {
            if (ones >= 9) at.push_back(i);
            ones = 0;
        }
    }
    return at;
}

// Distances between consecutive syncs: the frame lengths in characters.
inline std::vector<std::size_t> Frame_Lengths(const std::string& bits) {
    auto at = Sync_Positions(bits);
    std::vector<std::size_t> lengths;
    for (std::size_t i = 1; i < at.size(); ++i) lengths.push_back(at[i] - at[i - 1]);
    return lengths;
}

// The data bytes of the frame whose sync ends at `zero` (the first start bit).
inline std::vector<int> Frame_Words(const std::string& bits, std::size_t zero, int words) {
    std::vector<int> out;
    for (int w = 0; w < words; ++w) {
        std::size_t at = zero + 9 * static_cast<std::size_t>(w);
        if (at + 9 > bits.size()) break;
        int v = 0;
        for (int b = 1; b < 9; ++b) v = v * 2 + (bits[at + b] == '1');
        out.push_back(v);
    }
    return out;
}

// A simulator with the given configuration, started, and a reader on it.
struct Sim_With_Reader {
    explicit Sim_With_Reader(sim::Adapter_Sim_Config config) : adapter(std::move(config)) {
        std::string error;
        started = adapter.Start(&error);
        EXPECT_TRUE(started) << error;
        if (started) reader = std::make_unique<Pty_Reader>(adapter.Pty_Path());
        if (reader) {
            EXPECT_TRUE(reader->Ok()) << "cannot open " << adapter.Pty_Path();
        }
    }
    sim::Adapter_Sim adapter;
    std::unique_ptr<Pty_Reader> reader;
    bool started = false;
};

// A configuration that sends nothing until asked.
inline sim::Adapter_Sim_Config Quiet_Config() {
    sim::Adapter_Sim_Config c;
    c.stream_at_start = false;
    return c;
}

} // namespace sim_test
