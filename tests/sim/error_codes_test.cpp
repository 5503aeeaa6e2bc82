// The error-code byte stream: its schedule, and the bytes on the port.
#include "pty_reader.h"

#include "sim/error_code_stream.h"

#include <algorithm>
#include <cmath>

using namespace sim_test;

namespace {

constexpr uint8_t ALIVE = 0x00, LAMP_ON = 0xFF, LAMP_OFF = 0xFE;

std::vector<int> Codes(const std::vector<sim::Timed_Byte>& bytes) {
    std::vector<int> codes;
    for (const auto& b : bytes)
        if (b.byte >= 1 && b.byte <= 99) codes.push_back(b.byte);
    return codes;
}

std::vector<int> Codes(const std::string& bytes) {
    std::vector<int> codes;
    for (unsigned char c : bytes)
        if (c >= 1 && c <= 99) codes.push_back(c);
    return codes;
}

// Checks that lamp bytes alternate on, off, ... starting with on, and that
// each code byte follows a lamp-off byte.
void Expect_Lamp_Order(const std::string& bytes) {
    char expect = static_cast<char>(LAMP_ON);
    char previous_lamp = 0;
    for (unsigned char c : bytes) {
        if (c == LAMP_ON || c == LAMP_OFF) {
            EXPECT_EQ(static_cast<char>(c), expect);
            expect = static_cast<char>(c == LAMP_ON ? LAMP_OFF : LAMP_ON);
            previous_lamp = static_cast<char>(c);
        } else if (c >= 1 && c <= 99) {
            EXPECT_EQ(previous_lamp, static_cast<char>(LAMP_OFF)) << "a code is complete only with the lamp off";
        }
    }
}

} // namespace

TEST(Error_Code_Stream, Flashes_12_Three_Times_Then_Each_Code_Three_Times_And_Repeats) {
    sim::Error_Code_Stream stream(sim::Ses_Pattern::Flash_Codes, {13, 44});
    auto bytes = stream.Take_Until(1.0 + 2 * stream.Cycle_Length() + 0.001);
    std::vector<int> cycle = {12, 12, 12, 13, 13, 13, 44, 44, 44};
    std::vector<int> expected = cycle;
    expected.insert(expected.end(), cycle.begin(), cycle.end());
    EXPECT_EQ(Codes(bytes), expected);

    std::string raw;
    for (const auto& b : bytes) raw += static_cast<char>(b.byte);
    Expect_Lamp_Order(raw);

    // Lamp flashes between two code bytes: the two digits of the code.
    int flashes = 0;
    std::vector<int> flashes_per_code;
    for (const auto& b : bytes) {
        if (b.byte == LAMP_ON) ++flashes;
        if (b.byte >= 1 && b.byte <= 99) {
            flashes_per_code.push_back(flashes);
            flashes = 0;
        }
    }
    std::vector<int> digits = {3, 3, 3, 4, 4, 4, 8, 8, 8};
    flashes_per_code.resize(std::min<std::size_t>(flashes_per_code.size(), 9));
    EXPECT_EQ(flashes_per_code, digits);

    // Alive bytes: the first after 0.5 s, then every 0.3 s, never 44 in a
    // row (the program takes that as a lamp that never changes).
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0].byte, ALIVE);
    EXPECT_DOUBLE_EQ(bytes[0].time, 0.5);
    double last_alive = -1;
    int run = 0, longest = 0;
    for (const auto& b : bytes) {
        EXPECT_TRUE(b.byte != 0x30 && b.byte != 0x31);
        if (b.byte == ALIVE) {
            if (last_alive >= 0) {
                EXPECT_NEAR(b.time - last_alive, 0.3, 1e-9);
            }
            last_alive = b.time;
            longest = std::max(longest, ++run);
        } else {
            run = 0;
        }
    }
    EXPECT_LT(longest, 44);
}

TEST(Error_Code_Stream, Lamp_Phases_By_Pattern) {
    struct Case {
        sim::Ses_Pattern pattern;
        double on, off; // expected lamp phases; 0: no edge at all
    };
    for (Case c : {Case{sim::Ses_Pattern::Open_Loop, 0.15, 0.15}, Case{sim::Ses_Pattern::Closed_Loop, 0.5, 0.5},
                   Case{sim::Ses_Pattern::No_Edges, 0, 0}}) {
        SCOPED_TRACE(sim::Ses_Pattern_Name(c.pattern));
        sim::Error_Code_Stream stream(c.pattern, {23});
        auto bytes = stream.Take_Until(20.0);
        std::vector<double> on_times, off_times;
        int alive = 0;
        for (const auto& b : bytes) {
            if (b.byte == LAMP_ON) on_times.push_back(b.time);
            else if (b.byte == LAMP_OFF) off_times.push_back(b.time);
            else if (b.byte == ALIVE) ++alive;
            else ADD_FAILURE() << "no code while the engine runs: " << int(b.byte);
        }
        EXPECT_GE(alive, 60);
        if (c.on == 0) {
            EXPECT_TRUE(on_times.empty() && off_times.empty());
            continue;
        }
        ASSERT_GE(on_times.size(), 10u);
        for (std::size_t i = 0; i + 1 < on_times.size() && i < off_times.size(); ++i) {
            EXPECT_NEAR(off_times[i] - on_times[i], c.on, 1e-9);
            EXPECT_NEAR(on_times[i + 1] - off_times[i], c.off, 1e-9);
        }
    }
}

TEST(Error_Code_Stream, Digits_Of_Odd_Codes_And_Silence) {
    sim::Error_Code_Timing timing;
    timing.flash_scale = 0.1;
    sim::Error_Code_Stream stream(sim::Ses_Pattern::Flash_Codes, {5, 40, 0, 120}, timing);
    std::vector<int> flashes;
    int n = 0;
    for (const auto& b : stream.Cycle()) {
        if (b.byte == LAMP_ON) ++n;
        if (b.byte >= 1 && b.byte <= 99) {
            flashes.push_back(n);
            n = 0;
        }
    }
    // 12 three times, 5 (one digit), 40 (a zero is ten flashes); 0 and 120 are no codes.
    EXPECT_EQ(flashes, (std::vector<int>{3, 3, 3, 5, 5, 5, 14, 14, 14}));
    EXPECT_EQ(Codes(stream.Cycle()), (std::vector<int>{12, 12, 12, 5, 5, 5, 40, 40, 40}));

    sim::Error_Code_Stream silent(sim::Ses_Pattern::Silent, {13});
    EXPECT_TRUE(silent.Take_Until(100.0).empty());
    EXPECT_LT(silent.Next_Time(), 0);
}

// On the port: after "MODE_GET_ERROR_CODES\n" no bit character, alive bytes
// from about 1 s, and the flash cycle of the stored codes.
TEST(Error_Code_Mode, Port_Carries_Alive_Bytes_And_Flashed_Codes_Only) {
    sim::Adapter_Sim_Config config;
    config.stored_codes = {13, 44};
    config.diagnostic_mode = 3;
    config.start_phase = sim::Scenario_Phase::Key_On;
    config.hold_phase = true;
    config.error_timing.flash_scale = 0.02;
    Sim_With_Reader s(config);
    ASSERT_TRUE(s.reader);
    ASSERT_GT(s.reader->Read(20, 5.0).size(), 0u) << "bits before the mode change";
    s.reader->Write("MODE_GET_ERROR_CODES\n");
    ASSERT_GE(s.adapter.Wait_For_Line("MODE_GET_ERROR_CODES", 5.0), 0);
    s.reader->Flush_Input(); // bits sent before the command was taken
    double asked = Now();

    std::string first = s.reader->Read(1, 5.0);
    ASSERT_EQ(first, std::string(1, '\0'));
    EXPECT_LT(Now() - asked, 2.0) << "alive within about a second";
    std::string bytes = first + s.reader->Read_While(
                                    [](const std::string& got) { return Codes(got).size() < 12; }, 30.0);
    EXPECT_EQ(bytes.find_first_of("01"), std::string::npos) << "no ASCII bit character at all";
    std::vector<int> codes = Codes(bytes);
    ASSERT_GE(codes.size(), 12u);
    codes.resize(12);
    EXPECT_EQ(codes, (std::vector<int>{12, 12, 12, 13, 13, 13, 44, 44, 44, 12, 12, 12}));
    Expect_Lamp_Order(bytes);
    EXPECT_GE(std::count(bytes.begin(), bytes.end(), '\0'), 3);
    EXPECT_EQ(s.adapter.Active_Ses_Pattern(), sim::Ses_Pattern::Flash_Codes);

    // Back to the bit stream.
    s.reader->Write("MODE_GET_ALDL_DATA\n");
    ASSERT_GE(s.adapter.Wait_For_Line("MODE_GET_ALDL_DATA", 5.0), 0);
    s.reader->Flush_Input();
    std::string bits = s.reader->Read(30, 5.0);
    EXPECT_EQ(bits.size(), 30u);
    EXPECT_EQ(bits.find_first_not_of("01"), std::string::npos);
}

// Left to itself, the lamp shows what the engine does: codes with the key on
// and the engine stopped in diagnostics, the fuel loop with it running, and
// nothing outside diagnostics.
TEST(Error_Code_Mode, Lamp_Pattern_Follows_The_Engine_And_Mode) {
    struct Case {
        sim::Scenario_Phase phase;
        int diagnostic_mode;
        sim::Ses_Pattern pattern;
    };
    for (Case c : {Case{sim::Scenario_Phase::Key_On, 3, sim::Ses_Pattern::Flash_Codes},
                   Case{sim::Scenario_Phase::Warm_Up, 3, sim::Ses_Pattern::Open_Loop},
                   Case{sim::Scenario_Phase::Warm_Idle, 3, sim::Ses_Pattern::Closed_Loop},
                   Case{sim::Scenario_Phase::Warm_Idle, 0, sim::Ses_Pattern::No_Edges}}) {
        SCOPED_TRACE(std::string(sim::Phase_Name(c.phase)) + " mode " + std::to_string(c.diagnostic_mode));
        auto config = Quiet_Config();
        config.start_phase = c.phase;
        config.hold_phase = true;
        config.diagnostic_mode = c.diagnostic_mode;
        Sim_With_Reader s(config);
        ASSERT_TRUE(s.reader);
        s.reader->Write("MODE_GET_ERROR_CODES\n");
        ASSERT_GE(s.adapter.Wait_For_Line("MODE_GET_ERROR_CODES", 5.0), 0);
        EXPECT_EQ(s.adapter.Active_Ses_Pattern(), c.pattern);
        EXPECT_EQ(s.adapter.Data(), sim::Data_Mode::Error_Codes);
    }
}
