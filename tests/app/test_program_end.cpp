// The program always ends through its shutdown: a signal (SIGTERM, SIGINT, SIGHUP) in every
// state, a display that goes away, and no display at all. Each case runs a real process: the
// program's binary where no user is needed to reach the state, otherwise the driven copy
// (tests/app/driven_program.cpp: the same program with a user played on a thread). The
// simulator plays the adapter.
#include "sim/adapter_sim.h"
#include "tests/app/process_signals.h"
#include "tests/app/program_copy.h"
#include "tests/platform/memory_cap.h"
#include "tests/platform/xvfb_server.h"
#include "tests/validate/validate_test_support.h"
#include "tools/log_check.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int COM = 7;
// How long the program may take to end once asked (the shutdown itself takes about a second).
constexpr double END_LIMIT_S = 6.0;

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool Wait_For(const std::function<bool()>& done, double seconds) {
    double end = Now() + seconds;
    while (!done()) {
        if (Now() > end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string Read_File(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int Line_Count(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// The first lines of a setup file, up to the ECM model (the program writes the other 22).
std::string Setup_File_Head() {
    return "          Comm Port : COM 7\n"
           "     Interface Type : ALDL Adapter [Adafruit Trinket M0 or Arduino UNO R3] USB/Serial V1.6.3\n"
           "      Display Units : Imperial\n"
           " Display Resolution : 1440 x 900 Pixels W x H\n"
           "  Resolution Change : Disable\n"
           "  Enable File Marks : Yes\n"
           " Playback Slew Skip :     10 Frames\n"
           "   ECM Model Number : 1227170\n";
}

// A log of Rally frames, each word different from frame to frame.
std::string Played_Log() {
    std::string s = "0";
    for (int k = 0; k < 300; ++k) {
        s += "111111111";
        for (int w : {k, k * 7 + 3, k * 13, k * 29 + 1, 0x6A ^ (k & 0x0F)}) {
            s += '0';
            for (int bit = 7; bit >= 0; --bit) s += (w >> bit) & 1 ? '1' : '0';
        }
    }
    return s;
}

// The counter (word 0) of each record of a log of those frames, in order; fails when the log
// holds anything but its "0" and whole records.
std::vector<int> Record_Counters(const std::string& log) {
    std::vector<int> counters;
    EXPECT_EQ(log.substr(0, 1), "0") << "a recording starts with one \"0\"";
    EXPECT_EQ((log.size() - 1) % 54, 0u) << "whole records only";
    for (size_t at = 1; at + 54 <= log.size(); at += 54) {
        EXPECT_EQ(log.compare(at, 10, "1111111110"), 0) << "record " << counters.size();
        counters.push_back(std::stoi(log.substr(at + 10, 8), nullptr, 2));
    }
    return counters;
}

// One process of the program, in its working folder, with its standard output on a pipe and
// its standard error in a file. Killed at the end if it is still there.
class Program_Process {
public:
    Program_Process(const std::vector<std::string>& args, const fs::path& folder,
                    const std::map<std::string, std::string>& set_env, const std::vector<std::string>& unset_env)
        : error_file_(folder / "stderr.txt") {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            std::string name = entry.substr(0, entry.find('='));
            if (set_env.count(name) || std::find(unset_env.begin(), unset_env.end(), name) != unset_env.end()) continue;
            env.push_back(entry);
        }
        for (const auto& [name, value] : set_env) env.push_back(name + "=" + value);
        std::vector<char*> argv, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        std::string folder_text = folder.string(), error_text = error_file_.string();
        pid_ = fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec: this process has threads.
            // A signal this test's runner ignores is not ignored for the program: what it
            // ignores, it ignores itself.
            struct sigaction default_action {};
            default_action.sa_handler = SIG_DFL;
            sigemptyset(&default_action.sa_mask);
            if (sigaction(SIGXFSZ, &default_action, nullptr) != 0) _exit(126);
            if (chdir(folder_text.c_str()) != 0) _exit(126);
            int err = open(error_text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int in = open("/dev/null", O_RDONLY);
            if (err < 0 || in < 0) _exit(126);
            dup2(out[1], 1);
            dup2(err, 2);
            dup2(in, 0);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
        start_ = Now();
    }
    ~Program_Process() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    Program_Process(const Program_Process&) = delete;
    Program_Process& operator=(const Program_Process&) = delete;

    bool Started() const { return pid_ > 0; }
    double Age() const { return Now() - start_; }
    void Signal(int sig) const { kill(pid_, sig); }
    bool Catches(int sig) const { return Process_Catches_Signal(pid_, sig); }
    std::string Error_Text() const { return Read_File(error_file_); }

    // The next line of its standard output, "" when none came within the time or it ended.
    std::string Next_Line(double seconds) {
        double end = Now() + seconds;
        for (;;) {
            size_t nl = out_text_.find('\n');
            if (nl != std::string::npos) {
                std::string line = out_text_.substr(0, nl);
                out_text_.erase(0, nl + 1);
                return line;
            }
            int left = static_cast<int>((end - Now()) * 1000);
            if (left <= 0) return "";
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) return "";
            char buf[256];
            ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0) return "";
            out_text_.append(buf, static_cast<size_t>(n));
        }
    }

    // Waits for the end; true with the wait status when it came within the time.
    bool Wait_End(double seconds, int* status) {
        double end = Now() + seconds;
        for (;;) {
            pid_t r = waitpid(pid_, status, WNOHANG);
            if (r == pid_) {
                ended_ = true;
                return true;
            }
            if (Now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool ended_ = false;
    double start_ = 0;
    fs::path error_file_;
    std::string out_text_;
};

// The program's binary and the driven copy, each under a name of this test process's own in
// `folder` (with the resources and ECM modules the program finds beside itself): each test's
// copies count only themselves in the second-copy check, whatever else runs on the machine.
std::string Program_Binary(const fs::path& folder) {
    return program_copy::Make("Zanth_ALDL_Monitor", folder, program_copy::Unique_Name("Zanth_ALDL_Monitor_End"));
}
std::string Driven_Binary(const fs::path& folder) {
    return program_copy::Make("driven_program", folder, program_copy::Unique_Name("driven_program"));
}

// The driven copy's word on its state: "READY", "NOT REACHED", or "" when it said neither
// within a minute. Other lines (the program's own) may come first.
std::string Wait_Ready(Program_Process& program) {
    std::string line;
    double end = Now() + 60.0;
    while (line != "READY" && line != "NOT REACHED" && Now() < end) line = program.Next_Line(end - Now());
    return line;
}

// The first "MESSAGE" line of the driven copy (a text the message line showed) that holds
// `text`; "" when none came within the time or the copy ended.
std::string Wait_Message(Program_Process& program, const std::string& text, double seconds) {
    double end = Now() + seconds;
    for (;;) {
        std::string line = program.Next_Line(end - Now());
        if (line.empty()) return "";
        if (line.rfind("MESSAGE ", 0) == 0 && line.find(text) != std::string::npos) return line;
    }
}

// A copy refused as a second one: never expected, as each test's copies count only themselves;
// the waits end at once on it, and the test fails saying so.
bool Refused_As_Second_Copy(const Program_Process& p) {
    return p.Error_Text().find("is already running") != std::string::npos;
}
#define ASSERT_NOT_REFUSED(program) \
    ASSERT_FALSE(Refused_As_Second_Copy(program)) << "refused as a second copy\n" << (program).Error_Text()

// A working folder with the head of a setup file naming COM 7, and the simulator on COM 7 when
// asked for (otherwise COM 7 names a device that is not there).
class Program_End_Test : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        work = fs::temp_directory_path() / ("program_end_" + std::to_string(getpid()) + "_" + name);
        fs::remove_all(work);
        fs::create_directories(work);
        std::ofstream(work / "Zanth_ALDL_Monitor.cfg") << Setup_File_Head();
    }
    void TearDown() override {
        simulator.reset();
        fs::remove_all(work);
    }
    void Start_Simulator(bool key_on) {
        sim::Adapter_Sim_Config config;
        config.com_port = COM;
        config.ports_dir = work.string();
        if (key_on) {
            // Ignition on, engine off, a stored code: an error-code reading flashes it at the
            // car's own pace, so it is still going when the program is asked to end.
            config.start_phase = sim::Scenario_Phase::Key_On;
            config.hold_phase = true;
            config.stored_codes = {23};
        }
        simulator = std::make_unique<sim::Adapter_Sim>(config);
        std::string error;
        ASSERT_TRUE(simulator->Start(&error)) << error;
    }
    // The simulator on COM 7 playing a log of 256 counted Rally frames again and again, at
    // `rate_cps` characters a second.
    void Start_Log_Simulator(double rate_cps) {
        std::string source = "0";
        for (int k = 0; k < 256; ++k) source += Played_Log().substr(1 + static_cast<size_t>(k) * 54, 54);
        std::ofstream(work / "source.txt") << source;
        sim::Adapter_Sim_Config config;
        config.com_port = COM;
        config.ports_dir = work.string();
        config.source = sim::Stream_Source::Log_File;
        config.log_file = (work / "source.txt").string();
        config.rate_cps = rate_cps;
        simulator = std::make_unique<sim::Adapter_Sim>(config);
        std::string error;
        ASSERT_TRUE(simulator->Start(&error)) << error;
    }
    void No_Adapter() { std::ofstream(work / "Zanth_ALDL_Monitor.ports") << "COM7 /dev/no_adapter_here\n"; }

    // Once the start-up has put the ECM in Normal mode, the program is stopped and waits.
    bool Wait_Stopped(const Program_Process& p) {
        if (!Wait_For(
                [&] {
                    return simulator->Wait_For_Line("SET_DIAGNOSTIC_MODE", 0.0) >= 0 || Refused_As_Second_Copy(p);
                },
                30.0) ||
            Refused_As_Second_Copy(p))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return true;
    }

    // What every normal shutdown leaves: the whole setup file and the block file.
    void Expect_Files_Written() {
        std::string setup = Read_File(work / "Zanth_ALDL_Monitor.cfg");
        EXPECT_EQ(Line_Count(setup), 30) << setup;
        EXPECT_EQ(setup.rfind("          Comm Port : COM 7\n", 0), 0u) << setup;
        EXPECT_TRUE(fs::exists(work / "Zanth_ALDL_Monitor.afb"));
    }

    fs::path work;
    std::unique_ptr<sim::Adapter_Sim> simulator;
};

// ---- A signal in every state ----

struct End_Case {
    const char* state;
    bool driven;  // the driven copy; otherwise the program's binary
    bool adapter; // the simulator plays the adapter
    bool key_on;  // ... with the ignition on and the engine off
    int sig = SIGTERM;
};

void PrintTo(const End_Case& c, std::ostream* os) { *os << c.state << " " << strsignal(c.sig); }

class Signal_End_Test : public Program_End_Test, public ::testing::WithParamInterface<End_Case> {};

TEST_P(Signal_End_Test, ASignalEndsThroughTheShutdown) {
    const End_Case& c = GetParam();
    if (c.adapter) Start_Simulator(c.key_on);
    else No_Adapter();
    std::ofstream(work / "played.txt") << Played_Log();
    const fs::path folder = work / "program";
    std::vector<std::string> args = c.driven ? std::vector<std::string>{Driven_Binary(folder), c.state}
                                             : std::vector<std::string>{Program_Binary(folder)};
    Program_Process program(args, work, {{"QT_QPA_PLATFORM", "offscreen"}}, {});
    ASSERT_TRUE(program.Started());

    std::string state = c.state;
    if (c.driven) {
        ASSERT_EQ(Wait_Ready(program), "READY") << program.Error_Text();
    } else if (state == "splash") {
        // The handlers come just before the splash, which shows for 3 s; a loaded machine may
        // take a while to get there.
        bool caught = Wait_For([&] { return program.Catches(c.sig) || Refused_As_Second_Copy(program); }, 30.0);
        ASSERT_NOT_REFUSED(program);
        ASSERT_TRUE(caught) << program.Error_Text();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    } else if (state == "adapter_error") {
        // The failed open is reported just before the adapter error panel shows.
        bool shown = Wait_For(
            [&] { return program.Error_Text().find("COM 7:") != std::string::npos || Refused_As_Second_Copy(program); },
            30.0);
        ASSERT_NOT_REFUSED(program);
        ASSERT_TRUE(shown) << program.Error_Text();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    } else if (state == "stopped") {
        bool stopped = Wait_Stopped(program);
        ASSERT_NOT_REFUSED(program);
        ASSERT_TRUE(stopped) << program.Error_Text();
    }
    double asked = Now();
    program.Signal(c.sig);
    int status = 0;
    ASSERT_TRUE(program.Wait_End(END_LIMIT_S, &status))
        << "still running " << END_LIMIT_S << " s after " << strsignal(c.sig) << "\n"
        << program.Error_Text();
    double took = Now() - asked;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << program.Error_Text();
    RecordProperty("seconds_to_end", std::to_string(took));
    Expect_Files_Written();
    // The throttle sensor's limits stay as they were: the procedure was not finished.
    std::string setup = Read_File(work / "Zanth_ALDL_Monitor.cfg");
    EXPECT_NE(setup.find("  TPS   0% Position :      0.850 V\n  TPS 100% Position :      4.360 V\n"), std::string::npos)
        << setup;
    if (state == "recording") {
        std::string log = Read_File(work / "drive.txt");
        EXPECT_GT(log.size(), 10u);
        EXPECT_EQ(log.substr(0, 10), "0111111111");
        EXPECT_NE(Read_File(work / "drive.mrk"), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, Signal_End_Test,
    ::testing::Values(End_Case{"splash", false, true, false}, End_Case{"adapter_error", false, false, false},
                      End_Case{"stopped", false, true, false, SIGHUP}, End_Case{"identification", true, true, false},
                      End_Case{"monitoring", true, true, false, SIGINT}, End_Case{"recording", true, true, false},
                      End_Case{"playback", true, true, false}, End_Case{"paused_playback", true, true, false},
                      End_Case{"tps_next", true, true, false}, End_Case{"file_dialog", true, true, false},
                      End_Case{"confirm_popup", true, true, false},
                      End_Case{"error_codes", true, true, true}),
    [](const ::testing::TestParamInfo<End_Case>& info) { return std::string(info.param.state); });

// ---- A display that goes away ----

// Where the display goes: with the program stopped, during an error-code reading (its loop then
// processes the events in which Qt ends the process), and during the shutdown's own close of
// the error codes panel, asked for by a signal. Each time the shutdown runs once, to its end.
struct Lost_Display_Case {
    const char* state;
    bool during_shutdown; // a signal first; the display goes once the close has begun
};

void PrintTo(const Lost_Display_Case& c, std::ostream* os) { *os << c.state << (c.during_shutdown ? " shutdown" : ""); }

class Lost_Display_Test : public Program_End_Test, public ::testing::WithParamInterface<Lost_Display_Case> {};

TEST_P(Lost_Display_Test, ALostDisplayEndsThroughOneShutdown) {
    const Lost_Display_Case& c = GetParam();
    const std::string state = c.state;
    Xvfb_Server server("1440x900x24");
    ASSERT_FALSE(server.Display_Name().empty()) << "Xvfb did not start";
    Start_Simulator(state == "error_codes");
    const fs::path folder = work / "program";
    std::vector<std::string> args = state == "stopped" ? std::vector<std::string>{Program_Binary(folder)}
                                                       : std::vector<std::string>{Driven_Binary(folder), state};
    Program_Process program(args, work, {{"DISPLAY", server.Display_Name()}},
                            {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"});
    ASSERT_TRUE(program.Started());
    if (state == "stopped") {
        bool stopped = Wait_Stopped(program);
        ASSERT_NOT_REFUSED(program);
        ASSERT_TRUE(stopped) << program.Error_Text();
    } else {
        ASSERT_EQ(Wait_Ready(program), "READY") << program.Error_Text();
    }
    size_t seen = 0; // lines the adapter had received before the signal
    if (c.during_shutdown) {
        // The close puts the adapter back first, then restores the ECM's mode through an
        // exchange that processes events: the display goes in there.
        seen = simulator->Received_Lines().size();
        program.Signal(SIGTERM);
        ASSERT_GE(simulator->Wait_For_Line("MODE_GET_ALDL_DATA", 10.0, seen), 0) << program.Error_Text();
    }
    server.Stop(SIGKILL);
    int status = 0;
    ASSERT_TRUE(program.Wait_End(END_LIMIT_S, &status))
        << "still running " << END_LIMIT_S << " s after the display went\n"
        << program.Error_Text();
    // Qt's own exit status (1); a sanitizer's report would end it with the same status.
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << program.Error_Text();
    const std::string text = program.Error_Text();
    EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
    // A shutdown under way is finished, never begun a second time over the frozen one.
    const char* started = "The user interface ended the program; shutting down";
    const char* finished = "The user interface ended the program during its shutdown; finishing the shutdown";
    EXPECT_NE(text.find(c.during_shutdown ? finished : started), std::string::npos) << text;
    EXPECT_EQ(text.find(c.during_shutdown ? started : finished), std::string::npos) << text;
    Expect_Files_Written();
    if (c.during_shutdown) {
        // The adapter was put back to the bit stream by the close, and only by it.
        const auto lines = simulator->Received_Lines();
        int put_back = 0;
        for (size_t i = seen; i < lines.size(); ++i) put_back += lines[i].text == "MODE_GET_ALDL_DATA";
        EXPECT_EQ(put_back, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(States, Lost_Display_Test,
                         ::testing::Values(Lost_Display_Case{"stopped", false}, Lost_Display_Case{"error_codes", false},
                                           Lost_Display_Case{"error_codes", true}),
                         [](const ::testing::TestParamInfo<Lost_Display_Case>& info) {
                             return std::string(info.param.state) + (info.param.during_shutdown ? "_shutdown" : "");
                         });

// ---- A cap on the program's memory ----

// Under a cap on its memory (a shell's `ulimit -v`; here the 1.3 GB a user tried), a repair of
// a log of the largest size Validate takes does not hold the log, and a signal during it ends
// the program through its shutdown: the check stops, nothing is saved, the setup file is written.
TEST_F(Program_End_Test, UnderAMemoryCapASignalDuringAValidationEndsThroughTheShutdown) {
    if (!memory_cap::CAPS_APPLY) GTEST_SKIP() << memory_cap::NO_CAPS;
    Start_Simulator(false);
    {
        const std::string block = validate_test::Damaged_Log_Text(1u << 20).substr(1);
        std::ofstream big(work / "big.txt", std::ios::binary);
        big << '0';
        for (size_t size = 1; size + block.size() <= LOG_CHECK_MOST_BYTES; size += block.size()) big << block;
        ASSERT_TRUE(big.good());
    }
    Program_Process program({"/usr/bin/prlimit", "--as=1331200000", "--", Driven_Binary(work / "program"), "validating"},
                            work, {{"QT_QPA_PLATFORM", "offscreen"}}, {});
    ASSERT_TRUE(program.Started());
    std::string line;
    double end = Now() + 60.0;
    while (line != "READY" && line != "NOT REACHED" && Now() < end) line = program.Next_Line(end - Now());
    ASSERT_EQ(line, "READY") << program.Error_Text();
    program.Signal(SIGTERM);
    int status = 0;
    ASSERT_TRUE(program.Wait_End(END_LIMIT_S, &status))
        << "still running " << END_LIMIT_S << " s after SIGTERM\n" << program.Error_Text();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << program.Error_Text();
    Expect_Files_Written();
    for (const auto& entry : fs::directory_iterator(work))
        EXPECT_EQ(entry.path().filename().string().rfind("Fixed.txt", 0), std::string::npos) << "a repaired copy was saved";
}

// ---- A cap on the size of files ----

// Under a file size limit (a shell's `ulimit -f`) a write past it fails as on a full disk and
// the program goes on: the recording keeps whole records up to the limit, and a signal ends the
// program through its shutdown, which still writes the setup and block files (smaller than the
// limit).
TEST_F(Program_End_Test, UnderAFileSizeLimitAWritePastItFailsAsOnAFullDisk) {
    constexpr long LIMIT = 12 * 1024;
    Start_Log_Simulator(640); // about 12 frames a second: the log reaches the limit in 20 s
    Program_Process program({"/usr/bin/prlimit", "--fsize=" + std::to_string(LIMIT), "--", Driven_Binary(work / "program"), "recording"},
                            work, {{"QT_QPA_PLATFORM", "offscreen"}}, {});
    ASSERT_TRUE(program.Started());
    ASSERT_EQ(Wait_Ready(program), "READY") << program.Error_Text();
    auto log_size = [&] {
        std::error_code ignored;
        auto size = fs::file_size(work / "drive.txt", ignored);
        return ignored ? 0L : static_cast<long>(size);
    };
    // Full: the first record that does not fit is refused, the message line says so, and the
    // program goes on (a file size signal would have ended it at that write).
    const std::string refused = Wait_Message(program, "Failed to write Log File", 60.0);
    int status = 0;
    ASSERT_FALSE(program.Wait_End(0, &status))
        << "the program ended at the limit: status " << status << (WIFSIGNALED(status) ? " by " : "")
        << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "") << "\n" << program.Error_Text();
    ASSERT_NE(refused, "") << "no write was refused; the log holds " << log_size() << " bytes\n"
                           << program.Error_Text();
    program.Signal(SIGTERM);
    ASSERT_TRUE(program.Wait_End(END_LIMIT_S, &status))
        << "still running " << END_LIMIT_S << " s after SIGTERM\n" << program.Error_Text();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << program.Error_Text();
    Expect_Files_Written();
    const std::string log = Read_File(work / "drive.txt");
    EXPECT_LE(static_cast<long>(log.size()), LIMIT);
    EXPECT_GT(static_cast<long>(log.size()) + 54, LIMIT);
    EXPECT_EQ((log.size() - 1) % 54, 0u) << "a record cut at the limit";
    EXPECT_EQ(log.substr(0, 10), "0111111111");
}

// ---- Frames still queued at the end ----

// A signal during a recording while the user-interface thread is held (the alternate exit's
// question is open, so nothing is written): the frames that came meanwhile wait in the queue,
// and the shutdown writes every one of them, in order, before the log closes.
TEST_F(Program_End_Test, ASignalDuringARecordingLogsTheFramesQueuedWhileTheProgramWasHeld) {
    Start_Log_Simulator(640); // about 12 frames a second
    Program_Process program({Driven_Binary(work / "program"), "recording_question"}, work,
                            {{"QT_QPA_PLATFORM", "offscreen"}}, {});
    ASSERT_TRUE(program.Started());
    ASSERT_EQ(Wait_Ready(program), "READY") << program.Error_Text();
    const size_t before_question = Record_Counters(Read_File(work / "drive.txt")).size();
    constexpr size_t HELD_FRAMES = 20;
    const long long sent = simulator->Stream_Characters();
    ASSERT_TRUE(Wait_For(
        [&] { return simulator->Stream_Characters() >= sent + static_cast<long long>(HELD_FRAMES + 1) * 54; }, 60.0));
    ASSERT_EQ(Record_Counters(Read_File(work / "drive.txt")).size(), before_question)
        << "the frames wait in the queue while the question is open";
    program.Signal(SIGTERM);
    int status = 0;
    ASSERT_TRUE(program.Wait_End(END_LIMIT_S, &status))
        << "still running " << END_LIMIT_S << " s after SIGTERM\n" << program.Error_Text();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << program.Error_Text();
    const std::vector<int> counters = Record_Counters(Read_File(work / "drive.txt"));
    EXPECT_GE(counters.size(), before_question + HELD_FRAMES) << "the frames that came while the question was open";
    for (size_t i = 1; i < counters.size(); ++i)
        EXPECT_EQ(counters[i], (counters[i - 1] + 1) & 0xFF) << "a frame lost after record " << i - 1;
}

// ---- No display ----

TEST_F(Program_End_Test, WithoutADisplayTheStartFailsCleanly) {
    // A display number nobody serves.
    int unused = 90;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;
    const struct {
        std::map<std::string, std::string> set;
        const char* reason;
        const char* where; // the function that printed it
    } cases[] = {
        {{}, "no X display is named (DISPLAY is not set)", "main() Line"},
        {{{"DISPLAY", ":" + std::to_string(unused)}}, "cannot connect to the X display", "main() Line"},
        // A platform Qt cannot start at all ends inside Qt; the line and the status are still ours.
        {{{"QT_QPA_PLATFORM", "no_such_platform"}}, "Qt could not start its platform", "Ui_Qt_Start() Line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        Program_Process program({Program_Binary(work / "program")}, work, c.set,
                                {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"});
        ASSERT_TRUE(program.Started());
        int status = 0;
        ASSERT_TRUE(program.Wait_End(30.0, &status)) << program.Error_Text();
        ASSERT_NOT_REFUSED(program);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << "status " << status;
        std::string text = program.Error_Text();
        EXPECT_NE(text.find(c.where), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("Failed to start the user interface: ") + c.reason), std::string::npos) << text;
        // The run-time never started: nothing was written.
        EXPECT_EQ(Read_File(work / "Zanth_ALDL_Monitor.cfg"), Setup_File_Head());
        EXPECT_FALSE(fs::exists(work / "Zanth_ALDL_Monitor.afb"));
    }
}

} // namespace
