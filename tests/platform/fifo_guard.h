// A FIFO for tests of readers that must never wait on one. While the guard lives, a reader
// stuck opening or reading the FIFO is set free: after the grace time the guard opens the
// FIFO's write end and closes it again, so the open returns and the read sees the end of
// the file. The test then fails on Rescued() instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

class Fifo_Guard {
  public:
    explicit Fifo_Guard(std::string path, double grace_s = 2.0) : path_(std::move(path)) {
        made_ = ::mkfifo(path_.c_str(), 0644) == 0;
        if (!made_) return;
        watcher_ = std::thread([this, grace_s] {
            auto free_at = std::chrono::steady_clock::now() + std::chrono::duration<double>(grace_s);
            while (!stop_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (std::chrono::steady_clock::now() < free_at) continue;
                // Succeeds only while a reader has the FIFO open or is waiting to.
                int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    rescued_ = true;
                    ::close(fd);
                }
            }
        });
    }
    ~Fifo_Guard() {
        stop_ = true;
        if (watcher_.joinable()) watcher_.join();
    }
    Fifo_Guard(const Fifo_Guard&) = delete;
    Fifo_Guard& operator=(const Fifo_Guard&) = delete;

    bool Made() const { return made_; }
    // True when a reader had to be set free.
    bool Rescued() const { return rescued_; }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    bool made_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> rescued_{false};
    std::thread watcher_;
};
