// A stand-in for the ALDL Adapter on a pseudo-terminal.
//
// The simulator opens a pty pair and plays the adapter's side on the master:
// it answers the adapter's text commands, streams the ALDL bit characters
// (from an engine model, a log file, a fixed frame or characters a test
// injects), sends the error-code byte stream, and can misbehave on request.
// The program (or a test) opens the slave path like any serial device; the
// simulator keeps its own slave descriptor open for its whole life so that
// the program may close and reopen the port without hanging up the pair.
//
// One thread does all the I/O. Every public call is thread-safe.
#pragma once

#include "sim/engine_model.h"
#include "sim/error_code_stream.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

enum class Adapter_Version { V1_6_3, V2_0_0 };

// The identity line the adapter sends for "IDENTIFY\n", 26 characters.
const char* Identity_Line(Adapter_Version version);

// Which frames the adapter sends in its bit-stream mode.
enum class Working_Mode {
    Monitor,    // the ECM's own frames: Rally in diagnostic mode 0, Test in modes 1 to 3
    Simulation, // simulated Test frames
    Sim_Rally,  // simulated Rally frames
};

// What the adapter sends: bit characters or error-code bytes.
enum class Data_Mode { Aldl_Data, Error_Codes };

enum class Stream_Source {
    Engine_Model, // frames sampled from the engine model, of the kind the modes select
    Log_File,     // the characters of a log file as they are
    Fixed_Frame,  // one frame of chosen words, again and again
    Injected,     // only what Inject_Stream() hands over
};

enum class Identity_Fault {
    None,
    Silent,  // no answer
    Late,    // the right line, after a delay
    Wrong,   // another device's 26-character line
    Partial, // the first 13 characters only
};

enum class Diag_Reply {
    Ack,            // "ACK\n"
    Nak,            // "NAK\n", as with the ignition off
    Silent,         // no answer
    Digit_Then_Ack, // the mode digit, then "ACK\n"
    Garbage,        // a line of other text
    Late_Ack,       // "ACK\n", 0.15 s after the mode digit
};

enum class Serial_Reply {
    Normal,   // the serial number and "\n"
    Silent,   // no answer
    Too_Long, // a line of more than 15 characters
    Nak,      // "NAK\n"
};

struct Adapter_Sim_Config {
    Adapter_Version version = Adapter_Version::V1_6_3;
    // Bit characters per second; 160 is the ECM's own rate. Zero or less:
    // as fast as the reader takes them.
    double rate_cps = ECM_BIT_RATE;
    // A powered adapter streams the ALDL data before any command. When
    // false it stays quiet until "MODE_GET_ALDL_DATA\n",
    // "MODE_GET_ERROR_CODES\n" or "RESUME\n".
    bool stream_at_start = true;
    Stream_Source source = Stream_Source::Engine_Model;
    std::string log_file;               // for Stream_Source::Log_File; read at Start()
    bool loop_log = true;               // start the log again at its end
    std::vector<uint8_t> fixed_frame;   // for Stream_Source::Fixed_Frame
    int diagnostic_mode = 0;            // the ECM's mode at start, 0 to 3
    std::vector<int> stored_codes;      // trouble codes the ECM holds
    Scenario_Phase start_phase = Scenario_Phase::Key_On;
    bool hold_phase = false;            // stay in the start phase
    unsigned seed = 1;                  // the engine model's noise
    Ses_Pattern ses_pattern = Ses_Pattern::Auto;
    Error_Code_Timing error_timing;
    std::string serial_number = "SN0042";
    double boot_delay_s = 0;            // silent this long after each open of the port
    // Publish the pty in the program's ports file under this COM number (0: don't).
    int com_port = 0;
    std::string ports_dir;              // folder of the ports file; "" the current one
    std::string link_path;              // a symlink to the pty ("" none)
    std::string received_log_path;      // received lines are also written here ("" none)
    bool verbose = false;               // one line per command on stderr
};

struct Received_Line {
    double time;      // steady clock, seconds (Monotonic_Seconds())
    std::string text; // without the "\n"
    bool ignored;     // not acted on (unknown, or the adapter was booting or silent)
};

struct Sent_Reply {
    double time;       // steady clock, seconds, when handed to the pty
    std::string bytes; // a command's answer, or one error-code byte
};

// The steady clock in seconds, the time base of the logs.
double Monotonic_Seconds();

class Adapter_Sim {
public:
    explicit Adapter_Sim(Adapter_Sim_Config config = {});
    ~Adapter_Sim();
    Adapter_Sim(const Adapter_Sim&) = delete;
    Adapter_Sim& operator=(const Adapter_Sim&) = delete;

    // Opens the pty, publishes it (ports file, symlink) and starts the
    // thread. Returns false with a reason in *error.
    bool Start(std::string* error = nullptr);
    // Stops the thread, closes the pty and takes back the ports line and
    // the symlink. Also done by the destructor.
    void Stop();

    const std::string& Pty_Path() const { return pty_path_; }

    // ---- What it has seen and done ----
    std::vector<Received_Line> Received_Lines() const;
    // Waits until a line equal to `text` has been received at index `from`
    // or later; returns its index, or -1 after `timeout_s`.
    int Wait_For_Line(const std::string& text, double timeout_s, std::size_t from = 0) const;
    std::vector<Sent_Reply> Sent_Replies() const;
    int Port_Opens() const;        // opens of the slave by others
    int Port_Closes() const;
    long long Stream_Characters() const; // bit characters handed to the pty
    long long Dropped_Characters() const; // bit characters lost while the reader lagged

    Working_Mode Working() const;
    Data_Mode Data() const;
    int Diagnostic_Mode() const;
    std::string Data_Stream() const; // the last stream line after "SET_ECM_DATA_STREAM\n"
    bool Streaming() const;          // false after "STOP\n" until "RESUME\n"
    Engine_State Engine() const;
    // The lamp pattern of the error-code stream now sent (Auto resolved), or
    // Auto when none has started.
    Ses_Pattern Active_Ses_Pattern() const;

    // ---- Stream control ----
    void Set_Rate(double cps);
    void Set_Source(Stream_Source source);
    void Set_Fixed_Frame(std::vector<uint8_t> words); // also selects Stream_Source::Fixed_Frame
    // Characters played as the stream, paced like it, starting at the next
    // frame boundary (at once with Stream_Source::Injected).
    void Inject_Stream(std::string characters);
    // Bytes written at once, unpaced, in any mode.
    void Send_Raw(std::string bytes);
    // Every n-th bit character becomes a noise byte ("x", "\n", NUL, "2"); 0 stops it.
    void Set_Stream_Garbage(int every_n);
    void Set_Ses_Pattern(Ses_Pattern pattern); // takes effect at the next error-code mode start

    // ---- Faults ----
    void Set_Silent(bool silent);   // answers nothing and streams nothing
    void Set_Identity_Fault(Identity_Fault fault, double delay_s = 1.5);
    void Set_Diag_Reply(Diag_Reply reply);
    void Set_Serial_Reply(Serial_Reply reply);
    void Set_Boot_Delay(double seconds);
    // Closes the master: the reader sees a hang-up (end of file or EIO) as
    // when the adapter is unplugged. The simulator stays silent afterwards.
    void Hang_Up();
    bool Hung_Up() const;

private:
    // Bits and error-code bytes are the stream: dropped when it stops.
    enum class Chunk_Kind { Reply, Bits, Code };
    struct Chunk {
        std::string bytes;
        Chunk_Kind kind;
    };
    struct Delayed {
        double due;
        std::string bytes;
    };

    void Run();
    void Wake();
    void Service(double now);
    void Generate_Stream(double now);
    bool Next_Stream_Char(char& c);
    void Start_Next_Frame();
    void Generate_Error_Bytes(double now);
    void Read_Input(double now);
    void Handle_Line(const std::string& raw, double now);
    void Reply(const std::string& bytes, double now);
    void Record_Sent(const std::string& bytes, double now);
    void Log_Line(double now, const std::string& text, bool ignored, const std::string& note);
    void Note(double now, const std::string& text);
    void Write_Output();
    void Drop_Stream_Output();
    void Restart_Schedule(double now);
    void Start_Error_Codes(double now);
    void Reset_To_Power_On();
    bool Active_Output() const;
    void Close_Pty();
    void Watch_Opens(double now);

    Adapter_Sim_Config config_;
    std::string pty_path_;
    int master_ = -1;
    int slave_ = -1;
    int wake_fd_ = -1;
    int inotify_fd_ = -1;
    std::thread thread_;
    bool started_ = false;
    bool ports_created_ = false;
    bool ports_published_ = false;
    bool link_made_ = false;
    std::FILE* received_log_ = nullptr;
    double start_time_ = 0;

    mutable std::mutex m_;
    mutable std::condition_variable line_cv_;
    bool quit_ = false;
    bool hang_up_requested_ = false;
    bool hung_up_ = false;

    // Protocol state
    Working_Mode working_ = Working_Mode::Monitor;
    Data_Mode data_ = Data_Mode::Aldl_Data;
    bool streaming_ = true;
    int diagnostic_mode_ = 0;
    std::string data_stream_;
    enum class Awaiting { Nothing, Stream_Line, Mode_Digit } awaiting_ = Awaiting::Nothing;
    std::string line_buffer_;
    double booting_until_ = -1;

    // Faults
    bool silent_ = false;
    Identity_Fault identity_fault_ = Identity_Fault::None;
    double identity_delay_ = 1.5;
    Diag_Reply diag_reply_ = Diag_Reply::Ack;
    Serial_Reply serial_reply_ = Serial_Reply::Normal;
    int garbage_every_ = 0;
    long long garbage_counter_ = 0;

    // Stream
    Engine_Model model_;
    Stream_Source source_;
    std::string log_text_;
    bool log_played_ = false;
    std::vector<uint8_t> fixed_frame_;
    std::string injected_;
    std::string frame_;          // characters of the frame being sent
    std::size_t frame_pos_ = 0;
    double ecm_frame_seconds_ = 0; // ECM time the last model frame took
    double rate_ = ECM_BIT_RATE;
    double schedule_start_ = 0;  // time of the schedule's first character
    long long scheduled_ = 0;    // characters taken from the schedule since then
    bool was_active_ = false;
    bool stream_idle_ = false;   // the source had nothing more to send

    // Error codes
    Ses_Pattern ses_pattern_ = Ses_Pattern::Auto;
    std::unique_ptr<Error_Code_Stream> error_stream_;
    Ses_Pattern active_pattern_ = Ses_Pattern::Auto;
    double error_start_ = 0;

    std::deque<Chunk> out_;
    std::size_t out_size_ = 0;
    std::vector<Delayed> delayed_;

    std::vector<Received_Line> received_;
    std::deque<Sent_Reply> sent_;
    int opens_ = 0;
    int closes_ = 0;
    long long stream_chars_ = 0;
    long long dropped_chars_ = 0;
};

} // namespace sim
