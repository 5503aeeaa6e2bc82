// The byte stream of the adapter's error-code mode as a schedule of timed
// bytes: 0x00 "alive" bytes at a steady pace, 0xFF and 0xFE when the Service
// Engine Soon lamp goes on and off, and each flashed trouble code as one byte
// (1 to 99) once the adapter has seen it complete.
#pragma once

#include <cstdint>
#include <string_view>
#include <optional>
#include <vector>

namespace sim {

enum class Ses_Pattern {
    Auto,        // chosen from the engine when the mode starts (see Adapter_Sim)
    Flash_Codes, // key on, engine off, diagnostics: 12 three times, then each stored code three times
    Open_Loop,   // engine running in open loop: fast blinking
    Closed_Loop, // engine running in closed loop: on while rich, off while lean
    No_Edges,    // the lamp never changes: alive bytes only
    Silent,      // no byte at all
};

// "auto", "codes", "open-loop", "closed-loop", "no-edges", "silent".
const char* Ses_Pattern_Name(Ses_Pattern pattern);
std::optional<Ses_Pattern> Ses_Pattern_From_Name(std::string_view name);

struct Error_Code_Timing {
    double first_alive = 0.5;    // first 0x00 after the mode starts
    double alive_interval = 0.3; // then one every this many seconds
    double lamp_start = 1.0;     // the lamp's first edge
    // Code flashing, multiplied by flash_scale (1 = the car's own pace).
    double flash_on = 0.4;
    double flash_off = 0.4;
    double digit_gap = 1.2;      // lamp off between the two digits of a code
    double code_gap = 3.2;       // lamp off between codes
    double flash_scale = 1.0;
    // Engine running (never scaled: the program times these phases).
    double open_loop_on = 0.15, open_loop_off = 0.15;
    double closed_loop_on = 0.5, closed_loop_off = 0.5;
};

struct Timed_Byte {
    double time; // seconds after the mode started
    uint8_t byte;
};

class Error_Code_Stream {
public:
    // `pattern` must not be Auto. Codes outside 1 to 99 are left out.
    Error_Code_Stream(Ses_Pattern pattern, std::vector<int> stored_codes, Error_Code_Timing timing = {});

    // The bytes due up to time t (seconds after the mode started) that have
    // not been taken yet, in order; an alive byte goes first on a tie.
    std::vector<Timed_Byte> Take_Until(double t);
    // When the next byte is due, or a negative value when none ever is.
    double Next_Time() const;

    // One cycle of lamp edges and codes, times relative to the cycle's start,
    // and the cycle's length.
    const std::vector<Timed_Byte>& Cycle() const { return cycle_; }
    double Cycle_Length() const { return cycle_length_; }

private:
    double Next_Lamp_Time() const;

    Ses_Pattern pattern_;
    Error_Code_Timing timing_;
    std::vector<Timed_Byte> cycle_;
    double cycle_length_ = 0;
    long next_alive_ = 0;  // index of the next alive byte
    long cycle_number_ = 0;
    std::size_t cycle_index_ = 0;
};

} // namespace sim
