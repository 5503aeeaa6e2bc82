// aldl_adapter_sim: plays the ALDL Adapter on a pseudo-terminal until SIGINT
// or SIGTERM, publishing it under a COM number in the program's ports file.
// SIGUSR1 hangs the adapter up, as if it were unplugged.
#include "sim/adapter_sim.h"
#include "sim/ports_file.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char* const USAGE =
    "Usage: aldl_adapter_sim [options]\n"
    "Plays the ALDL Adapter on a pseudo-terminal until interrupted.\n"
    "\n"
    "Port:\n"
    "  --com N               publish the pty as COM N in the ports file (default 1, the\n"
    "                        program's default port)\n"
    "  --ports-dir DIR       folder of Zanth_ALDL_Monitor.ports (default: current folder)\n"
    "  --no-ports            leave the ports file alone\n"
    "  --link PATH           also make PATH a symbolic link to the pty\n"
    "Adapter:\n"
    "  --version 1.6.3|2.0.0 adapter version to identify as (default 1.6.3)\n"
    "  --serial TEXT         serial number (default SN0042)\n"
    "  --quiet-start         send nothing until a MODE_GET_... or RESUME command\n"
    "Stream:\n"
    "  --rate CPS            bit characters per second (default 160)\n"
    "  --fast                as fast as the reader takes them\n"
    "  --log-file LOG.txt    play a log file's characters instead of the engine model\n"
    "  --no-loop             play the log file once\n"
    "  --phase NAME          start the scenario at key-on, crank, warm-up, warm-idle, drive or stop\n"
    "  --hold                stay in that phase\n"
    "  --diag-mode N         the ECM's diagnostic mode at start, 0 to 3 (default 0)\n"
    "  --codes a,b,...       stored trouble codes (flagged in Test frames and flashed)\n"
    "  --seed N              seed of the engine model's noise (default 1)\n"
    "Error-code mode:\n"
    "  --ses auto|codes|open-loop|closed-loop|no-edges|silent  lamp pattern (default auto)\n"
    "  --flash-scale X       code flashing at X times the car's pace (default 1)\n"
    "Faults:\n"
    "  --silent              answer nothing and send nothing\n"
    "  --identity normal|silent|late|wrong|partial\n"
    "  --identity-delay S    delay of a late identity (default 1.5)\n"
    "  --diag-reply ack|nak|silent|digit-ack|garbage|late-ack\n"
    "  --serial-reply normal|silent|long|nak\n"
    "  --boot-delay S        deaf and mute for S seconds after each open of the port\n"
    "  --garbage N           every N-th bit character becomes a noise byte\n"
    "Logging:\n"
    "  --log FILE            write every received line with its time to FILE\n"
    "  --verbose             print each command and answer on stderr\n"
    "  --help                this text\n";

// Prints the reason and then the whole usage text, and exits with status 2. That keeps bad options
// apart from status 1 (Start failed) and status 0 (normal end). Being noreturn lets callers such
// as Choice end without a return.
[[noreturn]] void Usage_Error(const std::string& text) {
    std::fprintf(stderr, "aldl_adapter_sim: %s\n%s", text.c_str(), USAGE);
    std::exit(2);
}

// The whole text must be a number. If strtod consumed nothing (end == text) or stopped early
// ("12x"), the option is rejected. strtod still accepts leading spaces and forms like "1e2" or
// "0x10".
double Number(const std::string& option, const char* text) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text || *end != '\0') Usage_Error(option + " needs a number, not \"" + text + "\"");
    return v;
}

// Whole numbers only: "2.5" fails because it differs from its int cast, while "3.0" passes as 3.
// The range check runs after that, with low and high both allowed.
int Integer(const std::string& option, const char* text, int low, int high) {
    double v = Number(option, text);
    if (v != static_cast<int>(v) || v < low || v > high)
        Usage_Error(option + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return static_cast<int>(v);
}

// Looks up the name in a table of name and value pairs, in order, with exact and case-sensitive
// matching. T and N are deduced from the braced list of std::pair that callers pass. When nothing
// matches, Usage_Error exits, so no return follows the loop.
template <typename T, std::size_t N>
T Choice(const std::string& option, std::string_view text, const std::pair<const char*, T> (&choices)[N]) {
    for (const auto& [name, value] : choices)
        if (text == name) return value;
    Usage_Error("unknown value \"" + std::string(text) + "\" for " + option);
}

// Splits the list on commas and skips empty items, so "12,,34," gives {12, 34}. Each item must be
// a whole number from 1 to 99. Duplicates and their order are kept.
std::vector<int> Code_List(const char* text) {
    std::vector<int> codes;
    std::string item;
    // The terminating NUL is treated as a last separator, so the final item is flushed before the
    // loop breaks.
    for (const char* p = text;; ++p) {
        if (*p == ',' || *p == '\0') {
            if (!item.empty()) codes.push_back(Integer("--codes", item.c_str(), 1, 99));
            item.clear();
            if (*p == '\0') break;
        } else {
            item += *p;
        }
    }
    return codes;
}

} // namespace

// Parses the options into the simulator's config plus the fault settings, blocks the stop and
// hang-up signals, and starts the simulator. It then prints where the pty is and waits in sigwait
// until told to stop.
int main(int argc, char** argv) {
    sim::Adapter_Sim_Config config;
    config.com_port = 1; // the program's default port, so a program started beside it connects
    // This is applied only after parsing, so --no-ports overrides --com whichever comes first.
    bool use_ports = true;
    // The fault settings are not config fields. They are held here and handed to the simulator's
    // setters after it is built.
    sim::Identity_Fault identity = sim::Identity_Fault::None;
    double identity_delay = 1.5;
    sim::Diag_Reply diag_reply = sim::Diag_Reply::Ack;
    sim::Serial_Reply serial_reply = sim::Serial_Reply::Normal;
    bool silent = false;
    int garbage = 0;

    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        // Takes the option's argument and moves i past it, so the loop does not read it as an
        // option. An option given last without its value exits with a usage error.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) Usage_Error(opt + " needs a value");
            return argv[++i];
        };
        // Returns at once. Options after --help are never checked.
        if (opt == "--help" || opt == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (opt == "--com") {
            config.com_port = Integer(opt, value(), 1, 255);
        } else if (opt == "--ports-dir") {
            config.ports_dir = value();
        } else if (opt == "--no-ports") {
            use_ports = false;
        } else if (opt == "--link") {
            config.link_path = value();
        } else if (opt == "--version") {
            config.version = Choice(opt, value(),
                                    {std::pair{"1.6.3", sim::Adapter_Version::V1_6_3},
                                     std::pair{"2.0.0", sim::Adapter_Version::V2_0_0}});
        } else if (opt == "--serial") {
            config.serial_number = value();
        } else if (opt == "--quiet-start") {
            config.stream_at_start = false;
        } else if (opt == "--rate") {
            config.rate_cps = Number(opt, value());
            // The config treats zero or less as unpaced, so a non-positive --rate is refused here
            // rather than silently meaning --fast.
            if (config.rate_cps <= 0) Usage_Error("--rate needs a positive rate; use --fast for no pacing");
        } else if (opt == "--fast") {
            config.rate_cps = 0;
        } else if (opt == "--log-file") {
            // Also switches the source to the log file. A later --log-file replaces the earlier
            // path.
            config.log_file = value();
            config.source = sim::Stream_Source::Log_File;
        } else if (opt == "--no-loop") {
            config.loop_log = false;
        } else if (opt == "--phase") {
            const char* name = value();
            auto phase = sim::Phase_From_Name(name);
            if (!phase) Usage_Error(std::string("unknown phase \"") + name + "\"");
            config.start_phase = *phase;
        } else if (opt == "--hold") {
            config.hold_phase = true;
        } else if (opt == "--diag-mode") {
            config.diagnostic_mode = Integer(opt, value(), 0, 3);
        } else if (opt == "--codes") {
            config.stored_codes = Code_List(value());
        } else if (opt == "--seed") {
            // The upper limit is the largest int, because Integer returns an int before the cast
            // to unsigned.
            config.seed = static_cast<unsigned>(Integer(opt, value(), 0, 2147483647));
        } else if (opt == "--ses") {
            const char* name = value();
            auto pattern = sim::Ses_Pattern_From_Name(name);
            if (!pattern) Usage_Error(std::string("unknown value \"") + name + "\" for --ses");
            config.ses_pattern = *pattern;
        } else if (opt == "--flash-scale") {
            config.error_timing.flash_scale = Number(opt, value());
            if (config.error_timing.flash_scale <= 0) Usage_Error("--flash-scale needs a positive number");
        } else if (opt == "--silent") {
            silent = true;
        } else if (opt == "--identity") {
            identity = Choice(opt, value(),
                              {std::pair{"normal", sim::Identity_Fault::None},
                               std::pair{"silent", sim::Identity_Fault::Silent},
                               std::pair{"late", sim::Identity_Fault::Late},
                               std::pair{"wrong", sim::Identity_Fault::Wrong},
                               std::pair{"partial", sim::Identity_Fault::Partial}});
        } else if (opt == "--identity-delay") {
            // The delay is not range-checked here; the simulator gets the number as given.
            identity_delay = Number(opt, value());
        } else if (opt == "--diag-reply") {
            diag_reply = Choice(opt, value(),
                                {std::pair{"ack", sim::Diag_Reply::Ack}, std::pair{"nak", sim::Diag_Reply::Nak},
                                 std::pair{"silent", sim::Diag_Reply::Silent},
                                 std::pair{"digit-ack", sim::Diag_Reply::Digit_Then_Ack},
                                 std::pair{"garbage", sim::Diag_Reply::Garbage},
                                 std::pair{"late-ack", sim::Diag_Reply::Late_Ack}});
        } else if (opt == "--serial-reply") {
            serial_reply = Choice(opt, value(),
                                  {std::pair{"normal", sim::Serial_Reply::Normal},
                                   std::pair{"silent", sim::Serial_Reply::Silent},
                                   std::pair{"long", sim::Serial_Reply::Too_Long},
                                   std::pair{"nak", sim::Serial_Reply::Nak}});
        } else if (opt == "--boot-delay") {
            config.boot_delay_s = Number(opt, value());
        } else if (opt == "--garbage") {
            // 0 leaves the stream clean; for example, 10 turns every tenth bit character into a
            // noise byte.
            garbage = Integer(opt, value(), 0, 1000000);
        } else if (opt == "--log") {
            config.received_log_path = value();
        } else if (opt == "--verbose") {
            config.verbose = true;
        } else {
            Usage_Error("unknown option " + opt);
        }
    }
    // A com_port of 0 tells the simulator not to touch the ports file.
    if (!use_ports) config.com_port = 0;

    // The signals are taken by sigwait below; block them before the I/O
    // thread starts so that it inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Built only after the mask is set, so the I/O thread that Start creates inherits the blocked
    // signals.
    sim::Adapter_Sim adapter(config);
    // The faults are set before Start, so even the first command the program sends meets them.
    adapter.Set_Silent(silent);
    adapter.Set_Identity_Fault(identity, identity_delay);
    adapter.Set_Diag_Reply(diag_reply);
    adapter.Set_Serial_Reply(serial_reply);
    adapter.Set_Stream_Garbage(garbage);
    std::string error;
    // On failure nothing has reached stdout. The reason goes to stderr and the exit status is 1.
    if (!adapter.Start(&error)) {
        std::fprintf(stderr, "aldl_adapter_sim: %s\n", error.c_str());
        return 1;
    }
    if (config.com_port > 0) {
        // stdout gets exactly one line: "COM<n> <pty path>", or just the path when unpublished.
        // Diagnostics stay on stderr, so a script can read this line.
        std::printf("COM%d %s\n", config.com_port, adapter.Pty_Path().c_str());
        if (config.verbose)
            std::fprintf(stderr, "published in %s\n", sim::Ports_File_Path(config.ports_dir).c_str());
    } else {
        std::printf("%s\n", adapter.Pty_Path().c_str());
    }
    // stdout may be a pipe and fully buffered. Without the flush, the line could stay unsent while
    // the process sits in sigwait.
    std::fflush(stdout);

    for (;;) {
        int sig = 0;
        // SIGUSR1 hangs the adapter up and the loop keeps waiting, so later signals still work.
        // SIGINT, SIGTERM or a sigwait failure ends the loop.
        if (sigwait(&signals, &sig) != 0) break;
        if (sig != SIGUSR1) break;
        adapter.Hang_Up();
        std::fprintf(stderr, "aldl_adapter_sim: hung up\n");
    }
    // Called explicitly so that an interrupted run still takes back the ports line and the symlink
    // before exiting. The destructor would also do it.
    adapter.Stop();
    return 0;
}
