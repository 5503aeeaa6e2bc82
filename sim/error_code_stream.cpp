/*
 * Models the adapter's error-code byte stream as two interleaved schedules: alive bytes at a fixed
 * pace, and a cycle of lamp edges and code bytes that repeats every cycle_length_. The constructor
 * builds the cycle once from the pattern and timing. After that, Take_Until and Next_Time read the
 * same three cursors through Next_Lamp_Time: next_alive_, cycle_number_ and cycle_index_.
 * Take_Until advances those cursors, so each byte is handed out once and in time order.
 */
#include "sim/error_code_stream.h"

namespace sim {

namespace {

constexpr uint8_t ALIVE = 0x00;
constexpr uint8_t LAMP_ON = 0xFF;
constexpr uint8_t LAMP_OFF = 0xFE;

struct Pattern_Name {
    Ses_Pattern pattern;
    const char* name;
};
// Both name lookups scan this one table, so an unlisted enum value gives "?" and an unknown name
// gives nullopt.
constexpr Pattern_Name PATTERN_NAMES[] = {
    {Ses_Pattern::Auto, "auto"},           {Ses_Pattern::Flash_Codes, "codes"},
    {Ses_Pattern::Open_Loop, "open-loop"}, {Ses_Pattern::Closed_Loop, "closed-loop"},
    {Ses_Pattern::No_Edges, "no-edges"},   {Ses_Pattern::Silent, "silent"},
};

} // namespace

const char* Ses_Pattern_Name(Ses_Pattern pattern) {
    for (const auto& p : PATTERN_NAMES)
        if (p.pattern == pattern) return p.name;
    return "?";
}

std::optional<Ses_Pattern> Ses_Pattern_From_Name(std::string_view name) {
    for (const auto& p : PATTERN_NAMES)
        if (name == p.name) return p.pattern;
    return std::nullopt;
}

Error_Code_Stream::Error_Code_Stream(Ses_Pattern pattern, std::vector<int> stored_codes, Error_Code_Timing timing)
    : pattern_(pattern), timing_(timing) {
    // Makes a cycle with an on edge at its start and an off edge after `on`; with the open-loop
    // defaults the lamp repeats every 0.15 + 0.15 = 0.3 s.
    auto blink = [&](double on, double off) {
        cycle_ = {{0.0, LAMP_ON}, {on, LAMP_OFF}};
        cycle_length_ = on + off;
    };
    switch (pattern_) {
    case Ses_Pattern::Open_Loop:
        blink(timing_.open_loop_on, timing_.open_loop_off);
        break;
    case Ses_Pattern::Closed_Loop:
        blink(timing_.closed_loop_on, timing_.closed_loop_off);
        break;
    case Ses_Pattern::Flash_Codes: {
        const double k = timing_.flash_scale;
        // The sequence always begins with 12 three times, followed by each valid stored code three
        // times; stored {23, 150} gives 12,12,12,23,23,23.
        std::vector<int> sequence = {12, 12, 12};
        for (int code : stored_codes)
            if (code >= 1 && code <= 99)
                for (int i = 0; i < 3; ++i) sequence.push_back(code);
        double t = 0;
        for (int code : sequence) {
            // A zero digit is flashed ten times.
            int digits[2] = {code / 10, code % 10 == 0 ? 10 : code % 10};
            double last_off = 0;
            for (int d = 0; d < 2; ++d) {
                for (int i = 0; i < digits[d]; ++i) {
                    cycle_.push_back({t, LAMP_ON});
                    cycle_.push_back({t + timing_.flash_on * k, LAMP_OFF});
                    last_off = t + timing_.flash_on * k;
                    t = last_off + timing_.flash_off * k;
                }
                // After the tens digit, the digit gap replaces the last flash_off; a zero tens
                // digit flashed nothing, so t stays where it was.
                if (d == 0 && digits[0] > 0) t = last_off + timing_.digit_gap * k;
            }
            // The adapter knows the code is complete once the pause has
            // outlasted a gap between digits.
            cycle_.push_back({last_off + 1.25 * timing_.digit_gap * k, static_cast<uint8_t>(code)});
            // The next code starts code_gap after the last off edge. At scale 1, code 12 from t=0
            // has edges at 0, 0.4, 1.6, 2.0, 2.4 and 2.8, its byte at 4.3, and the next code at
            // 6.0.
            t = last_off + timing_.code_gap * k;
        }
        // The cycle ends where the next code would start, so the repeat keeps the gap after the
        // last code.
        cycle_length_ = t;
        break;
    }
    // Every other pattern leaves the cycle empty, so only alive bytes are ever scheduled.
    default:
        break;
    }
}

double Error_Code_Stream::Next_Lamp_Time() const {
    if (cycle_.empty()) return -1;
    // Converts the cursor to seconds after the mode started: the lamp start, plus whole cycles
    // already played, plus the offset within the cycle.
    return timing_.lamp_start + cycle_number_ * cycle_length_ + cycle_[cycle_index_].time;
}

double Error_Code_Stream::Next_Time() const {
    if (pattern_ == Ses_Pattern::Silent) return -1;
    double alive = timing_.first_alive + next_alive_ * timing_.alive_interval;
    double lamp = Next_Lamp_Time();
    // The lamp byte is chosen only when it is strictly earlier, so a tie goes to the alive byte.
    return lamp >= 0 && lamp < alive ? lamp : alive;
}

std::vector<Timed_Byte> Error_Code_Stream::Take_Until(double t) {
    std::vector<Timed_Byte> out;
    if (pattern_ == Ses_Pattern::Silent) return out;
    for (;;) {
        double alive = timing_.first_alive + next_alive_ * timing_.alive_interval;
        double lamp = Next_Lamp_Time();
        // Merges the two time-ordered schedules by always taking the earlier one and stopping at
        // the first byte due after t.
        if (lamp >= 0 && lamp < alive) {
            if (lamp > t) break;
            out.push_back({lamp, cycle_[cycle_index_].byte});
            // Wrapping past the cycle's last entry moves on to the next repeat of the cycle.
            if (++cycle_index_ == cycle_.size()) {
                cycle_index_ = 0;
                ++cycle_number_;
            }
        } else {
            if (alive > t) break;
            out.push_back({alive, ALIVE});
            ++next_alive_;
        }
    }
    return out;
}

} // namespace sim
