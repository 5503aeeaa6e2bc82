// The serial port over a real pseudo-terminal: the port under test opens the
// slave through the port map; the test plays the adapter on the master and
// keeps a slave descriptor of its own, so the port's close does not hang up
// the pair.
#include "platform/rs232/rs232.h"

#include "test_utility_temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The COM number under test. SetUp's map file points it at the pty slave.
constexpr int kPort = 7;

double Seconds_Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class Pty_Port : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        termios t;
        ASSERT_EQ(::tcgetattr(slave_, &t), 0);
        ::cfmakeraw(&t);
        ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &t), 0);
        // This is the slave's device path. The map line becomes, for example, "COM7 /dev/pts/3",
        // so opening port 7 reaches this pty.
        slave_path_ = ::ttyname(slave_);
        Set_Com_Port_Map_File(dir_.Write("ports", "COM" + std::to_string(kPort) + " " + slave_path_ + "\n"));
    }

    // The port is closed before the master and this fixture's slave descriptor are closed. The
    // abort flag is cleared because a test may have registered a local atomic that is now gone,
    // and the map setting is reset because it is global to the library.
    void TearDown() override {
        CloseCom(kPort);
        SetComAbortFlag(kPort, nullptr);
        Set_Com_Port_Map_File("");
        Close_Master();
        if (slave_ >= 0) ::close(slave_);
    }

    // Every fixture open uses an empty device name, so the map file decides the device: 9600 baud,
    // parity 0, 8 data bits, 1 stop bit.
    static int Open() { return OpenComConfig(kPort, "", 9600, 0, 8, 1, 468, 468); }

    void Close_Master() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    void Master_Write(const std::string& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // What the port sent, up to n bytes or until the (generous) time-out.
    std::string Master_Read(size_t n, double timeout_s = 10.0) {
        std::string got;
        Clock::time_point start = Clock::now();
        // The loop ends at n bytes, at the time-out, or when read returns 0 or an error. Polling
        // for 50 ms at a time re-checks the time-out at least that often. Each read asks for at
        // most the bytes still wanted, so any bytes past n stay in the pty.
        while (got.size() < n && Seconds_Since(start) < timeout_s) {
            pollfd p = {master_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            ssize_t r = ::read(master_, buf, std::min(sizeof buf, n - got.size()));
            if (r <= 0) break;
            got.append(buf, static_cast<size_t>(r));
        }
        return got;
    }

    // Waits until the port has `n` bytes waiting (pty delivery is deferred).
    static bool Wait_In_Queue(int n) {
        Clock::time_point start = Clock::now();
        // GetInQLen is checked every 2 ms for up to 10 s. A count that never reaches n, or a
        // negative error, gives false.
        while (Seconds_Since(start) < 10.0) {
            if (GetInQLen(kPort) >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    Temp_Dir dir_;
    int master_ = -1;
    int slave_ = -1;
    std::string slave_path_;
};

// ComRd of 8 bytes on another thread: its result and how long it took.
std::future<std::pair<int, double>> Read_In_Background() {
    // launch::async starts the read on its own thread at once. The time is taken inside that
    // thread, so it covers only ComRd, not the caller's get().
    return std::async(std::launch::async, [] {
        char buf[8];
        Clock::time_point start = Clock::now();
        int r = ComRd(kPort, buf, 8);
        return std::make_pair(r, Seconds_Since(start));
    });
}

std::string All_Bytes() {
    // Every value 0 to 255 in order, including NUL, CR, LF and the XON/XOFF control bytes, so any
    // translation or flow control left on in the tty layer shows up as a changed or missing byte.
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

}  // namespace

// Through its own slave descriptor, the test checks that the port left the tty raw. It looks at
// the input, output and local flags, the 8-N-1 framing, that hardware flow control is off, that
// the receiver is on and modem lines are ignored, and that the speed is 9600 both ways.
TEST_F(Pty_Port, OpensRawAndAcceptsWhatAPtyCannotDo) {
    ASSERT_EQ(Open(), COM_SUCCESS) << Com_Last_Error_Detail();
    // The open sequence of the adapter link, DTR and break included.
    EXPECT_EQ(ComSetEscape(kPort, COM_ESC_SETDTR), COM_SUCCESS);
    EXPECT_EQ(SetComTime(kPort, 5.0), COM_SUCCESS);
    EXPECT_EQ(SetXMode(kPort, 0), COM_SUCCESS);
    EXPECT_EQ(SetCTSMode(kPort, 0), COM_SUCCESS);
    EXPECT_EQ(ComBreak(kPort, 100), COM_SUCCESS);
    EXPECT_EQ(FlushInQ(kPort), COM_SUCCESS);
    EXPECT_EQ(FlushOutQ(kPort), COM_SUCCESS);
    // The DTR, RTS and break escapes all report success even though a pty has no such lines. An
    // unknown code (99) and a negative time-out are rejected.
    for (int code : {COM_ESC_CLRDTR, COM_ESC_SETRTS, COM_ESC_CLRRTS, COM_ESC_SETBREAK, COM_ESC_CLRBREAK})
        EXPECT_EQ(ComSetEscape(kPort, code), COM_SUCCESS) << code;
    EXPECT_EQ(ComSetEscape(kPort, 99), COM_ERR_BAD_PARAMETER);
    EXPECT_EQ(SetComTime(kPort, -1.0), COM_ERR_BAD_PARAMETER);

    termios t;
    ASSERT_EQ(::tcgetattr(slave_, &t), 0);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    // Masking with CSIZE, PARENB, CSTOPB and CRTSCTS must leave exactly CS8: 8 data bits set, with
    // parity, two stop bits and RTS/CTS all clear.
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B9600));

    // SetXMode(1) turns on XON/XOFF in both directions on the same device.
    EXPECT_EQ(SetXMode(kPort, 1), COM_SUCCESS);
    ASSERT_EQ(::tcgetattr(slave_, &t), 0);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));

    // A second open is refused and a second close reports not open. After that, Open succeeds
    // again, and TearDown's CloseCom closes this reopened port.
    EXPECT_EQ(Open(), COM_ERR_ALREADY_OPEN);
    EXPECT_EQ(CloseCom(kPort), COM_SUCCESS);
    EXPECT_EQ(CloseCom(kPort), COM_ERR_NOT_OPEN);
    // Closing released the device: it opens again.
    EXPECT_EQ(Open(), COM_SUCCESS) << Com_Last_Error_Detail();
}

TEST_F(Pty_Port, EveryByteValuePassesUnchangedBothWays) {
    ASSERT_EQ(Open(), COM_SUCCESS) << Com_Last_Error_Detail();
    // A 10 s time-out lets ComRd(256) wait for all 256 bytes, even though the pty delivers them in
    // parts.
    ASSERT_EQ(SetComTime(kPort, 10.0), COM_SUCCESS);
    const std::string bytes = All_Bytes();

    EXPECT_EQ(ComWrt(kPort, bytes.data(), 256), 256);
    EXPECT_EQ(Master_Read(256), bytes);

    Master_Write(bytes);
    char got[256];
    ASSERT_EQ(ComRd(kPort, got, 256), 256);
    EXPECT_EQ(std::string(got, 256), bytes);

    // ComRdByte returns the byte as 0 to 255, so 0xff comes back as 255 and stays apart from the
    // negative error codes.
    Master_Write("\x03\xff");
    EXPECT_EQ(ComRdByte(kPort), 3);
    EXPECT_EQ(ComRdByte(kPort), 255);
}

TEST_F(Pty_Port, ReadsEndAtTheTimeOutWithWhatCame) {
    ASSERT_EQ(Open(), COM_SUCCESS) << Com_Last_Error_Detail();
    // With a 0.3 s time-out, an empty read returns 0 only after at least 0.3 s. The 5 s margin on
    // the upper bound allows for a slow machine.
    ASSERT_EQ(SetComTime(kPort, 0.3), COM_SUCCESS);
    char buf[16];

    Clock::time_point start = Clock::now();
    EXPECT_EQ(ComRd(kPort, buf, 5), 0);
    double waited = Seconds_Since(start);
    EXPECT_GE(waited, 0.3);
    EXPECT_LT(waited, 0.3 + 5.0);

    Master_Write("abc");
    start = Clock::now();
    // Only 3 of the 10 bytes asked for arrive, so ComRd waits out the whole time-out for the rest
    // and then returns the 3 it has.
    ASSERT_EQ(ComRd(kPort, buf, 10), 3);  // a partial count, not an error
    EXPECT_GE(Seconds_Since(start), 0.3);
    EXPECT_EQ(std::string(buf, 3), "abc");

    // ComRdByte reports a time-out as COM_ERR_TIMEOUT, not 0, since 0 is a valid byte.
    EXPECT_EQ(ComRdByte(kPort), COM_ERR_TIMEOUT);

    ASSERT_EQ(SetComTime(kPort, 0.0), COM_SUCCESS);
    EXPECT_EQ(ComRd(kPort, buf, 1), 0);  // nothing waiting: back at once
}

TEST_F(Pty_Port, InputQueueLengthAndFlush) {
    ASSERT_EQ(Open(), COM_SUCCESS) << Com_Last_Error_Detail();
    EXPECT_EQ(GetInQLen(kPort), 0);
    // 10 bytes. Reading 4 ("ACK\n") leaves 6 in the queue.
    Master_Write("ACK\nNAK\nXY");
    ASSERT_TRUE(Wait_In_Queue(10));
    EXPECT_EQ(GetInQLen(kPort), 10);
    char buf[4];
    ASSERT_EQ(ComRd(kPort, buf, 4), 4);
    EXPECT_EQ(GetInQLen(kPort), 6);

    EXPECT_EQ(FlushInQ(kPort), COM_SUCCESS);
    EXPECT_EQ(GetInQLen(kPort), 0);
    ASSERT_EQ(SetComTime(kPort, 0.05), COM_SUCCESS);
    // A 50 ms read that returns 0 shows the flushed bytes are gone, not just left out of the
    // count.
    EXPECT_EQ(ComRd(kPort, buf, 4), 0);

    EXPECT_GE(GetOutQLen(kPort), 0);
    EXPECT_EQ(ComWrt(kPort, "STOP\n", 5), 5);
    EXPECT_EQ(Master_Read(5), "STOP\n");
    // Master_Read has drained all five bytes, so nothing is left queued on the output side.
    EXPECT_EQ(GetOutQLen(kPort), 0);
}

TEST_F(Pty_Port, HangUpIsAnErrorReportedAtOnce) {
    ASSERT_EQ(Open(), COM_SUCCESS) << Com_Last_Error_Detail();
    // A 60 s time-out makes the 10 s bound show that the hang-up ended the read, not the time-out.
    // The 100 ms sleep gives the reader time to block before the master closes.
    ASSERT_EQ(SetComTime(kPort, 60.0), COM_SUCCESS);
    auto reader = Read_In_Background();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Close_Master();  // the adapter goes away
    auto [result, waited] = reader.get();
    EXPECT_EQ(result, COM_ERR_HANGUP);
    EXPECT_LT(waited, 10.0);  // long before the 60 s time-out

    // Every later call says so at once, none waits for the time-out.
    Clock::time_point start = Clock::now();
    EXPECT_EQ(ComRdByte(kPort), COM_ERR_HANGUP);
    EXPECT_LT(ComWrt(kPort, "x", 1), 0);
    EXPECT_LT(Seconds_Since(start), 10.0);
    // The detail names the device that hung up, and CloseCom still succeeds on a hung-up port.
    EXPECT_NE(Com_Last_Error_Detail().find(slave_path_), std::string::npos) << Com_Last_Error_Detail();
    EXPECT_EQ(CloseCom(kPort), COM_SUCCESS);
}

TEST_F(Pty_Port, AbortFlagEndsABlockedReadWithWhatItHas) {
    ASSERT_EQ(Open(), COM_SUCCESS) << Com_Last_Error_Detail();
    ASSERT_EQ(SetComTime(kPort, 60.0), COM_SUCCESS);
    std::atomic<int> quit{0};
    ASSERT_EQ(SetComAbortFlag(kPort, &quit), COM_SUCCESS);

    // Two bytes are queued before the 8-byte read starts. Raising the flag ends the read with
    // those 2 and no error, long before the 60 s time-out.
    Master_Write("01");
    ASSERT_TRUE(Wait_In_Queue(2));
    auto reader = Read_In_Background();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    quit = 1;
    auto [result, waited] = reader.get();
    EXPECT_EQ(result, 2);
    EXPECT_LT(waited, 10.0);

    // While the flag stays up, a read returns at once.
    EXPECT_EQ(ComRdByte(kPort), COM_ERR_TIMEOUT);
    // Once the flag is back to 0, reads wait and return data again.
    quit = 0;
    Master_Write("1");
    EXPECT_EQ(ComRdByte(kPort), '1');
    // Port 0 is outside the valid range even for the abort flag. The flag for port 7 is cleared in
    // TearDown.
    EXPECT_EQ(SetComAbortFlag(0, &quit), COM_ERR_BAD_PORT);
}

TEST_F(Pty_Port, CloseWakesABlockedRead) {
    ASSERT_EQ(Open(), COM_SUCCESS) << Com_Last_Error_Detail();
    ASSERT_EQ(SetComTime(kPort, 60.0), COM_SUCCESS);
    // A single-byte read blocks on the 60 s time-out in another thread while the main thread
    // closes the port under it.
    auto reader = std::async(std::launch::async, [] { return ComRdByte(kPort); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Clock::time_point start = Clock::now();
    EXPECT_EQ(CloseCom(kPort), COM_SUCCESS);
    // The blocked call ends with its own code rather than a hang-up or time-out, and the port is
    // closed for later calls.
    EXPECT_EQ(reader.get(), COM_ERR_CLOSED_DURING_CALL);
    EXPECT_LT(Seconds_Since(start), 10.0);
    EXPECT_EQ(ComRdByte(kPort), COM_ERR_NOT_OPEN);
}

TEST_F(Pty_Port, WritesFromTwoThreadsStayWholeWhileAnotherReadsAndFlushes) {
    ASSERT_EQ(Open(), COM_SUCCESS) << Com_Last_Error_Detail();
    ASSERT_EQ(SetComTime(kPort, 10.0), COM_SUCCESS);
    // Lines longer than the pty's buffer, so that writes go out in parts.
    constexpr int kLines = 40;
    // Each writer sends 40 lines of 19999 letters plus '\n', 20000 bytes each. That is 2 × 40 ×
    // 20000 = 1,600,000 bytes in all.
    constexpr size_t kLength = 20000;
    auto writer = [](char letter) {
        std::string line(kLength - 1, letter);
        line += '\n';
        int failures = 0;
        for (int i = 0; i < kLines; ++i)
            if (ComWrt(kPort, line.data(), static_cast<int>(kLength)) != static_cast<int>(kLength)) ++failures;
        return failures;
    };
    std::atomic<bool> stop{false};
    // A third thread keeps calling the queue and time-out functions while the writers run, and
    // returns false at the first negative result.
    auto busy = std::async(std::launch::async, [&] {
        while (!stop) {
            if (GetInQLen(kPort) < 0 || FlushInQ(kPort) < 0 || GetOutQLen(kPort) < 0) return false;
            if (SetComTime(kPort, 10.0) < 0) return false;
        }
        return true;
    });
    auto a = std::async(std::launch::async, writer, 'A');
    auto b = std::async(std::launch::async, writer, 'B');
    // The master is drained before a.get(), because the writers can only finish once their bytes
    // are read off the pty.
    std::string got = Master_Read(2 * kLines * kLength, 60.0);
    EXPECT_EQ(a.get(), 0);
    EXPECT_EQ(b.get(), 0);
    stop = true;
    EXPECT_TRUE(busy.get());
    ASSERT_EQ(got.size(), 2 * kLines * kLength);
    // The data is checked in 20000-byte steps. Each step must be a whole 'A' line or a whole 'B'
    // line, so each ComWrt's bytes arrive unbroken by the other thread's.
    for (size_t at = 0; at < got.size(); at += kLength) {
        std::string line = got.substr(at, kLength);
        ASSERT_TRUE(line == std::string(kLength - 1, 'A') + "\n" || line == std::string(kLength - 1, 'B') + "\n")
            << "mixed line at " << at;
    }
}

TEST_F(Pty_Port, OpenFailuresSayWhatToDo) {
    // One case per open failure: its map file, the port to open, the expected status, and a
    // substring of the detail.
    struct Case {
        std::string map;
        int port;
        int status;
        const char* detail;
    } cases[] = {
        {"COM8 " + (dir_ / "no_such_tty"), 8, COM_ERR_DEVICE_MISSING, "does not exist"},
        {"COM8 " + dir_.Write("plain_file", ""), 8, COM_ERR_NOT_SERIAL, "not a serial device"},
        {"COM8 " + slave_path_ + "\nCOM" + std::to_string(kPort) + " " + slave_path_, 8, COM_ERR_BUSY, "in use"},
        {"# nothing", 254, COM_ERR_NO_DEVICE, "COM254 /dev/ttyUSB0"},
        {"", 0, COM_ERR_BAD_PORT, "1 to 255"},
        {"", 256, COM_ERR_BAD_PORT, "1 to 255"},
    };
    // The device folder is set to the temp folder, which has no tty nodes, so no default device
    // fills COM8 or COM254.
    Set_Com_Device_Dir(dir_.path());  // no default devices
    for (const Case& c : cases) {
        Set_Com_Port_Map_File(dir_.Write("ports", c.map + "\n"));
        // The busy case maps COM8 and COM7 to the same slave, opens COM7 first, and expects COM8
        // to find the device in use.
        if (c.status == COM_ERR_BUSY) {
            ASSERT_EQ(Open(), COM_SUCCESS) << Com_Last_Error_Detail();
        }
        EXPECT_EQ(OpenComConfig(c.port, "", 9600, 0, 8, 1, 468, 468), c.status) << c.map;
        EXPECT_NE(Com_Last_Error_Detail().find(c.detail), std::string::npos) << Com_Last_Error_Detail();
        // Each failure status must have its own text, not the one returned for -1000.
        EXPECT_NE(std::string(Com_Error_Text(c.status)), Com_Error_Text(-1000));
        // This closes the port opened for the busy case. In the other cases the port is not open
        // and the result is ignored.
        CloseCom(kPort);
    }
    Set_Com_Device_Dir("");

    // Settings the port cannot take.
    for (auto [baud, parity, bits, stop] : {std::tuple{12345L, 0, 8, 1}, {9600L, 5, 8, 1}, {9600L, 0, 9, 1},
                                             {9600L, 0, 8, 3}})
        EXPECT_EQ(OpenComConfig(kPort, "", baud, parity, bits, stop, 468, 468), COM_ERR_BAD_PARAMETER);
    // A device named by the caller needs no map entry.
    EXPECT_EQ(OpenComConfig(200, slave_path_.c_str(), 9600, 0, 8, 1, 468, 468), COM_SUCCESS)
        << Com_Last_Error_Detail();
    EXPECT_EQ(CloseCom(200), COM_SUCCESS);
}

TEST_F(Pty_Port, PermissionDeniedNamesTheDialoutGroup) {
    // As root the kernel lets every open through, so the open runs in a child
    // process that has given up root; the device keeps mode 0600.
    ASSERT_EQ(::chmod(slave_path_.c_str(), 0600), 0);
    const std::string advice = "add your user to the dialout group: sudo usermod -aG dialout $USER, then log in again";
    auto try_open = [&]() -> int {
        if (OpenComConfig(kPort, slave_path_.c_str(), 9600, 0, 8, 1, 468, 468) != COM_ERR_PERMISSION) return 1;
        if (Com_Last_Error_Detail().find(advice) == std::string::npos) return 2;
        if (std::string(Com_Error_Text(COM_ERR_PERMISSION)).find(advice) == std::string::npos) return 3;
        return 0;
    };
    // For a user without root rights, mode 0 blocks even the owner, so the open fails in this
    // process.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(slave_path_.c_str(), 0), 0);
        EXPECT_EQ(try_open(), 0) << Com_Last_Error_Detail();
        return;
    }
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is dropped before the user, since without root rights the group could no
        // longer be changed. Exit code 10 means dropping rights failed, and try_open's 0 to 3 are
        // the other exit codes.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        ::_exit(try_open());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong status, 2: no advice in the detail, 3: no advice in the text";
}

TEST(ComPortClosed, EveryCallOnAPortThatIsNotOpenFails) {
    char buf[4];
    std::atomic<int> flag{0};
    std::function<int(int)> calls[] = {
        [](int p) { return CloseCom(p); },
        [&](int p) { return ComWrt(p, "x", 1); },
        [&](int p) { return ComRd(p, buf, 1); },
        [](int p) { return ComRdByte(p); },
        [](int p) { return ComBreak(p, 10); },
        [](int p) { return ComSetEscape(p, COM_ESC_SETDTR); },
        [](int p) { return FlushInQ(p); },
        [](int p) { return FlushOutQ(p); },
        [](int p) { return GetInQLen(p); },
        [](int p) { return GetOutQLen(p); },
        [](int p) { return SetComTime(p, 1.0); },
        [](int p) { return SetCTSMode(p, 0); },
        [](int p) { return SetXMode(p, 0); },
    };
    // Port 42 is in range but never opened here, so every call reports not open. Ports 0, -3 and
    // 1000 fail the range check instead.
    for (auto& call : calls) {
        EXPECT_EQ(call(42), COM_ERR_NOT_OPEN);
        EXPECT_EQ(call(0), COM_ERR_BAD_PORT);
        EXPECT_EQ(call(-3), COM_ERR_BAD_PORT);
        EXPECT_EQ(call(1000), COM_ERR_BAD_PORT);
    }
    // The flag can be set while the port is closed, and it is kept for when the port opens.
    EXPECT_EQ(SetComAbortFlag(42, &flag), COM_SUCCESS);  // kept for when it opens
    EXPECT_EQ(SetComAbortFlag(42, nullptr), COM_SUCCESS);
}

TEST(ComPortMap, FileLinesWinOverDefaultsAndBadLinesAreIgnored) {
    Temp_Dir dir;
    std::filesystem::create_directory(dir / "dev");
    for (const char* name : {"ttyACM1", "ttyACM0", "ttyUSB10", "ttyUSB2"}) dir.Write(std::string("dev/") + name, "");
    const std::string dev = dir / "dev";
    Set_Com_Device_Dir(dev, dir / "sys");
    // The map file covers: comments, a trailing "  #" comment, lowercase "com", a path with
    // spaces, ports 0 and 256, a line with no path, a non-numeric port, a blank line, padding,
    // CRLF, a repeated port, no space after the number, and '#' inside a path.
    Set_Com_Port_Map_File(dir.Write("Zanth_ALDL_Monitor.ports",
                                    "# the adapter\n"
                                    "COM3 /dev/serial/by-id/usb-adapter   # trailing comment\n"
                                    "com12 /tmp/dir with space/tty\n"
                                    "COM0 /dev/zero_is_no_port\n"
                                    "COM256 /dev/too_high\n"
                                    "COM4\n"
                                    "COMx /dev/ttyX\n"
                                    "\n"
                                    "   COM5   /dev/ttyFIVE  \n"
                                    "COM5 /dev/ttyFIVE_LATER\r\n"
                                    "garbage line\n"
                                    "COM6/dev/glued\n"
                                    "COM7 /dev/weird#name\n"));
    struct Case {
        int port;
        int status;
        std::string path;
    } cases[] = {
        {1, COM_SUCCESS, dev + "/ttyACM0"},        // defaults: ACM0, ACM1, USB2, USB10 from COM1
        {2, COM_SUCCESS, dev + "/ttyACM1"},
        {3, COM_SUCCESS, "/dev/serial/by-id/usb-adapter"},
        {4, COM_SUCCESS, dev + "/ttyUSB10"},       // "COM4" without a path is no line
        {5, COM_SUCCESS, "/dev/ttyFIVE_LATER"},    // the later line wins
        {6, COM_ERR_NO_DEVICE, ""},
        {7, COM_SUCCESS, "/dev/weird#name"},
        {8, COM_ERR_NO_DEVICE, ""},
        {12, COM_SUCCESS, "/tmp/dir with space/tty"},
        {0, COM_ERR_BAD_PORT, ""},
        {256, COM_ERR_BAD_PORT, ""},
    };
    for (const Case& c : cases) {
        std::string path = "unchanged";
        EXPECT_EQ(Com_Port_Device_Path(c.port, &path), c.status) << "COM" << c.port;
        if (c.status == COM_SUCCESS) {
            EXPECT_EQ(path, c.path) << "COM" << c.port;
        }
    }

    // The file is read at every call; without it only defaults remain.
    std::string path;
    // The file is rewritten in place. The next lookup sees the new line for COM1.
    dir.Write("Zanth_ALDL_Monitor.ports", "COM1 /dev/ttyNEW\n");
    ASSERT_EQ(Com_Port_Device_Path(1, &path), COM_SUCCESS);
    EXPECT_EQ(path, "/dev/ttyNEW");
    // With the file gone, COM3 falls back to its default, ttyUSB2.
    std::filesystem::remove(dir / "Zanth_ALDL_Monitor.ports");
    ASSERT_EQ(Com_Port_Device_Path(3, &path), COM_SUCCESS);
    EXPECT_EQ(path, dev + "/ttyUSB2");

    // The device folder and map file are global to the library, so they are reset for the tests
    // that follow.
    Set_Com_Port_Map_File("");
    Set_Com_Device_Dir("");
}

// Default COM numbers on fake /dev and /sys trees: the USB serial devices
// from COM1 (ttyACM, then ttyUSB, each by number), then the legacy ttyS ports
// whose kernel type is not 0 (unknown: a node with no UART behind it).
TEST(ComPortMap, DefaultsPutUsbAdaptersFirstAndSkipLegacyPortsWithoutAUart) {
    struct Node {
        const char* name;
        const char* type;  // the sysfs type file; nullptr: none
    };
    struct Case {
        const char* what;
        std::vector<Node> nodes;
        std::vector<const char*> com;  // COM1, COM2, ...; then nothing
    } cases[] = {
        {"a usual PC: a USB adapter, one UART and three empty ttyS nodes",
         {{"ttyS0", "4\n"}, {"ttyS1", "0\n"}, {"ttyS2", "0\n"}, {"ttyS3", "0\n"}, {"ttyUSB0", nullptr}},
         {"ttyUSB0", "ttyS0"}},
        {"ttyACM before ttyUSB, each in numeric order, legacy ports after them",
         {{"ttyS10", "4"}, {"ttyS2", "4"}, {"ttyUSB10", nullptr}, {"ttyUSB2", nullptr}, {"ttyACM1", nullptr},
          {"ttyACM0", nullptr}},
         {"ttyACM0", "ttyACM1", "ttyUSB2", "ttyUSB10", "ttyS2", "ttyS10"}},
        {"no USB device: the first port with a UART is COM1",
         {{"ttyS0", "0"}, {"ttyS1", "4"}},
         {"ttyS1"}},
        {"a ttyS node whose type cannot be read counts as a port",
         {{"ttyS0", nullptr}, {"ttyS1", "0"}, {"ttyS2", "junk"}},
         {"ttyS0", "ttyS2"}},
        {"names that are not numbered devices",
         {{"ttyUSB", nullptr}, {"ttyUSBx", nullptr}, {"ttyACM0a", nullptr}, {"ttyS", "4"}, {"ttySAC0", "4"},
          {"ttyUSB1", nullptr}},
         {"ttyUSB1"}},
        {"nothing plugged in, no UART", {{"ttyS0", "0"}, {"ttyS1", "0"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Temp_Dir root;
        std::filesystem::create_directories(root / "dev");
        // Each node is an empty file in dev. When a type is given, it is written to
        // sys/class/tty/<name>/type.
        for (const Node& n : c.nodes) {
            root.Write(std::string("dev/") + n.name, "");
            if (n.type) {
                std::filesystem::create_directories(root / (std::string("sys/class/tty/") + n.name));
                root.Write(std::string("sys/class/tty/") + n.name + "/type", n.type);
            }
        }
        Set_Com_Device_Dir(root / "dev", root / "sys");
        // The map file points at a path that does not exist, so only default devices are numbered.
        Set_Com_Port_Map_File(root / "no_map_file");
        // The loop runs one step past the list: the first COM number after the expected ones must
        // report no device. In the first case, for example, COM1 is ttyUSB0, COM2 is ttyS0 (type
        // 4), and COM3 has no device.
        for (size_t i = 0; i <= c.com.size(); ++i) {
            const int port = static_cast<int>(i) + 1;
            std::string path = "unchanged";
            if (i < c.com.size()) {
                EXPECT_EQ(Com_Port_Device_Path(port, &path), COM_SUCCESS) << "COM" << port;
                EXPECT_EQ(path, root / "dev/" + c.com[i]) << "COM" << port;
            } else {
                EXPECT_EQ(Com_Port_Device_Path(port, &path), COM_ERR_NO_DEVICE) << "COM" << port << ": " << path;
            }
        }
        // The map file still overrides the first USB device.
        root.Write("ports", "COM1 /dev/pts/7\n");
        Set_Com_Port_Map_File(root / "ports");
        std::string path;
        EXPECT_EQ(Com_Port_Device_Path(1, &path), COM_SUCCESS);
        EXPECT_EQ(path, "/dev/pts/7");
    }
    Set_Com_Port_Map_File("");
    Set_Com_Device_Dir("");
}
