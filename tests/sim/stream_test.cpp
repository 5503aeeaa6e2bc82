// The bit-character stream: encoding, frame kinds, pacing and its sources.
#include "pty_reader.h"

#include "sim/bit_stream.h"

#include <filesystem>
#include <fstream>

using namespace sim_test;

namespace {

// The warm-idle reference frame written out by hand: sync, then per word
// the start bit "0" and the data bits from bit 7 to bit 0.
const std::string WARM_IDLE_BITS = std::string("111111111") +
                                   "000100100"   // MW2 36
                                   "000010010"   // PROM id 18
                                   "000110100"   // PROM id 52
                                   "000011110"   // IAC 30
                                   "001011010"   // coolant 90
                                   "000000000"   // speed 0
                                   "001010000"   // MAP 80
                                   "000100000"   // RPM 32
                                   "000011010"   // TPS 26
                                   "010000000"   // INT 128
                                   "001100110"   // O2 102
                                   "000000000"   // MALF1
                                   "000000000"   // MALF2
                                   "000000000"   // MALF3
                                   "010000010"   // MWAF1 130
                                   "000000000"   // MCU1IO
                                   "000000000"   // MCU2IO
                                   "010001101"   // battery 141
                                   "010000000"   // BLM 128
                                   "000001010"   // cross count 10
                                   "000111001"   // spark 57
                                   "000000000"   // EGR 0
                                   "010010110"   // MAT 150
                                   "000000000"   // BPW MSB 0
                                   "010000011";  // BPW LSB 131

// Reads until `frames` whole frames after the first sync have come.
std::string Read_Frames(Pty_Reader& r, std::size_t frames, double timeout_s) {
    // Every data word begins with a 0, so frame data holds at most 8 ones in a row and only a sync
    // reaches nine; frames + 2 sync ends give frames + 1 measured lengths, so at least `frames` of
    // them.
    return r.Read_While([&](const std::string& got) { return Sync_Positions(got).size() < frames + 2; },
                        timeout_s);
}

// The warm-idle frame again and again, unpaced, once asked for.
sim::Adapter_Sim_Config Fast_Warm_Idle_Frames() {
    // Quiet, so nothing comes until MODE_GET_ALDL_DATA starts the stream.
    auto config = Quiet_Config();
    // A rate of 0 sends characters as fast as the port takes them.
    config.rate_cps = 0;
    config.source = sim::Stream_Source::Fixed_Frame;
    // The configuration keeps its own copy of the warm-idle words.
    config.fixed_frame.assign(sim::WARM_IDLE_FRAME.begin(), sim::WARM_IDLE_FRAME.end());
    return config;
}

} // namespace

TEST(Bit_Stream, Encodes_Words_Most_Significant_Bit_First_After_A_Zero_Start_Bit) {
    // 0xA5 is 10100101, so the character for bit 8 (0 for any byte) comes first, then the data
    // bits: "0" + "10100101".
    EXPECT_EQ(sim::Encode_Word(0xA5), "010100101");
    // A value with bit 8 set, such as 0x1FF, encodes as nine ones, which reads like a sync.
    EXPECT_EQ(sim::Encode_Word(0x1FF), "111111111");
    EXPECT_EQ(sim::Encode_Word(0x100), "100000000");
    EXPECT_EQ(sim::Encode_Frame(sim::WARM_IDLE_FRAME), WARM_IDLE_BITS);
    // 234 characters: a nine-character sync plus 25 words of nine characters each.
    EXPECT_EQ(WARM_IDLE_BITS.size(), sim::Frame_Characters(25));
}

TEST(Bit_Stream, A_Fixed_Frame_Arrives_Character_For_Character) {
    Sim_With_Reader s(Fast_Warm_Idle_Frames());
    ASSERT_TRUE(s.reader);
    s.reader->Write("MODE_GET_ALDL_DATA\n");
    // Asking for exactly three frames shows the stream starting on a frame boundary with no
    // partial frame first.
    std::string got = s.reader->Read(3 * WARM_IDLE_BITS.size(), 10.0);
    ASSERT_EQ(got.size(), 3 * WARM_IDLE_BITS.size());
    EXPECT_EQ(got, WARM_IDLE_BITS + WARM_IDLE_BITS + WARM_IDLE_BITS) << "whole frames from the first character";
}

// The frame kind follows the diagnostic mode in monitor mode and is fixed
// in the two simulation modes.
TEST(Bit_Stream, Frame_Kind_By_Working_Mode_And_Diagnostic_Mode) {
    // 54 is a sync and five words (6 × 9); 234 is a sync and 25 words.
    struct Case {
        int diagnostic_mode;
        const char* working;
        std::size_t length;
    };
    // Monitor mode gives 54 at diagnostic mode 0 and 234 at modes 1 and 3; simulation gives 234
    // even at mode 0, and rally gives 54 even at mode 3.
    for (Case c : {Case{0, "MODE_MONITOR", 54}, Case{1, "MODE_MONITOR", 234}, Case{3, "MODE_MONITOR", 234},
                   Case{0, "MODE_SIMULATION", 234}, Case{3, "MODE_SIM_RALLY", 54}}) {
        SCOPED_TRACE(std::string(c.working) + " mode " + std::to_string(c.diagnostic_mode));
        auto config = Quiet_Config();
        config.rate_cps = 0;
        // Sets the starting diagnostic mode directly, without the exchange.
        config.diagnostic_mode = c.diagnostic_mode;
        Sim_With_Reader s(config);
        ASSERT_TRUE(s.reader);
        // The working mode is set before the stream is started in the same write.
        s.reader->Write(std::string(c.working) + "\nMODE_GET_ALDL_DATA\n");
        std::string bits = Read_Frames(*s.reader, 6, 10.0);
        auto lengths = Frame_Lengths(bits);
        ASSERT_GE(lengths.size(), 6u);
        for (std::size_t len : lengths) EXPECT_EQ(len, c.length);
        EXPECT_EQ(bits.find_first_not_of("01"), std::string::npos);
    }
}

TEST(Bit_Stream, Diagnostic_Mode_Switches_Rally_To_Test_Frames) {
    sim::Adapter_Sim_Config config;
    // The default configuration streams from power-on, here at 4000 characters per second.
    config.rate_cps = 4000;
    config.start_phase = sim::Scenario_Phase::Warm_Idle;
    Sim_With_Reader s(config);
    ASSERT_TRUE(s.reader);
    std::string before = Read_Frames(*s.reader, 8, 10.0);
    auto rally = Frame_Lengths(before);
    ASSERT_GE(rally.size(), 8u);
    for (std::size_t len : rally) EXPECT_EQ(len, 54u);
    auto first = Sync_Positions(before);
    // Frame_Words takes bits 1 to 8 of each nine-character group counted from the sync's closing
    // zero, which is the first word's start bit.
    auto words = Frame_Words(before, first[0], 5);
    ASSERT_EQ(words.size(), 5u);
    EXPECT_EQ(words[4], 0x6A);
    EXPECT_EQ(words[0] & 0x04, 0x04) << "reference pulses: the engine runs";

    s.reader->Write("SET_DIAGNOSTIC_MODE\n");
    Sleep(0.055);
    s.reader->Write("1\n");
    // Keeps reading until "ACK\n" has appeared and at least six sync ends have followed it.
    std::string after = s.reader->Read_While(
        [](const std::string& got) {
            auto at = got.find("ACK\n");
            return at == std::string::npos || Sync_Positions(got.substr(at)).size() < 6;
        },
        10.0);
    auto at = after.find("ACK\n");
    ASSERT_NE(at, std::string::npos);
    // Only the characters after the four-byte "ACK\n" are measured.
    std::string bits = after.substr(at + 4);
    auto lengths = Frame_Lengths(bits);
    ASSERT_GE(lengths.size(), 4u);
    // The Rally frame in progress ends first, then only Test frames follow.
    std::size_t switched = 0;
    while (switched < lengths.size() && lengths[switched] == 54) ++switched;
    ASSERT_LT(switched, 3u);
    for (std::size_t i = switched; i < lengths.size(); ++i) EXPECT_EQ(lengths[i], 234u);
    auto syncs = Sync_Positions(bits);
    // The last sync end may begin a frame still arriving, so the one before it starts the last
    // complete frame.
    auto test_words = Frame_Words(bits, syncs[syncs.size() - 2], 25); // the last whole frame
    ASSERT_EQ(test_words.size(), 25u);
    EXPECT_EQ(test_words[sim::WORD_MW2] & 0x20, 0x20) << "the ALDL-mode flag";
    // Scaled by 25, the word must be between 900 and 1100, so the raw word is 36 to 44.
    EXPECT_NEAR(test_words[sim::WORD_RPM] * 25, 1000, 100) << "idle held near 1000 RPM in ALDL mode";
}

TEST(Bit_Stream, Real_Time_Pacing_Is_Near_160_Characters_Per_Second) {
    Sim_With_Reader s(sim::Adapter_Sim_Config{});
    ASSERT_TRUE(s.reader);
    // The clock starts after the first character, so start-up time does not lower the rate.
    ASSERT_EQ(s.reader->Read(1, 5.0).size(), 1u);
    double t0 = Now();
    std::string got = s.reader->Read_For(2.5);
    double rate = static_cast<double>(got.size()) / (Now() - t0);
    // Between 96 and 200 characters per second is accepted.
    EXPECT_GT(rate, 160 * 0.6);
    EXPECT_LT(rate, 160 * 1.25);
    EXPECT_EQ(s.adapter.Dropped_Characters(), 0);
}

TEST(Bit_Stream, Fast_Mode_Outruns_Real_Time) {
    auto config = Quiet_Config();
    config.rate_cps = 0;
    Sim_With_Reader s(config);
    ASSERT_TRUE(s.reader);
    s.reader->Write("MODE_GET_ALDL_DATA\n");
    // 50000 characters are more than five minutes at 160 per second.
    std::string got = s.reader->Read(50000, 60.0);
    EXPECT_EQ(got.size(), 50000u);
    EXPECT_EQ(got.find_first_not_of("01"), std::string::npos);
    EXPECT_EQ(s.adapter.Dropped_Characters(), 0);
}

TEST(Bit_Stream, A_Chosen_Rate_Is_Kept) {
    sim::Adapter_Sim_Config config;
    config.rate_cps = 2000;
    Sim_With_Reader s(config);
    ASSERT_TRUE(s.reader);
    ASSERT_EQ(s.reader->Read(1, 5.0).size(), 1u);
    double t0 = Now();
    std::string got = s.reader->Read_For(1.5);
    double rate = static_cast<double>(got.size()) / (Now() - t0);
    // With the bounds below, 1200 to 2500 characters per second pass.
    EXPECT_GT(rate, 2000 * 0.6);
    EXPECT_LT(rate, 2000 * 1.25);
}

TEST(Bit_Stream, Log_File_Is_Played_Unchanged_And_Looped) {
    auto dir = std::filesystem::path(testing::TempDir()) / "sim_log_play";
    std::filesystem::create_directories(dir);
    auto path = (dir / "drive.txt").string();
    sim::Engine_Model model(7);
    model.Start_At(sim::Scenario_Phase::Drive);
    // The recording starts with a lone "0" and ends with 13 ones, so neither end lies on a frame
    // boundary; the player must send it as is.
    std::string log = "0";
    for (int i = 0; i < 20; ++i) {
        model.Advance(1.4625);
        log += sim::Encode_Frame(model.Make_Test_Frame());
    }
    log += "1111111111111"; // a ragged end, as a cut-off recording has
    std::ofstream(path, std::ios::binary) << log;

    // Looped play repeats the file right after its last byte; unlooped play falls silent.
    for (bool loop : {true, false}) {
        SCOPED_TRACE(loop);
        auto config = Quiet_Config();
        config.rate_cps = 0;
        config.source = sim::Stream_Source::Log_File;
        config.log_file = path;
        config.loop_log = loop;
        Sim_With_Reader s(config);
        ASSERT_TRUE(s.reader);
        s.reader->Write("MODE_GET_ALDL_DATA\n");
        EXPECT_EQ(s.reader->Read(log.size(), 10.0), log);
        if (loop) {
            EXPECT_EQ(s.reader->Read(log.size(), 10.0), log);
        } else {
            EXPECT_EQ(s.reader->Read_For(0.3), "");
        }
    }
}

TEST(Bit_Stream, Missing_Log_File_Fails_To_Start) {
    sim::Adapter_Sim_Config config;
    config.source = sim::Stream_Source::Log_File;
    config.log_file = (std::filesystem::path(testing::TempDir()) / "no_such_log.txt").string();
    sim::Adapter_Sim adapter(config);
    std::string error;
    EXPECT_FALSE(adapter.Start(&error));
    // The error text names the file that could not be read.
    EXPECT_NE(error.find("no_such_log.txt"), std::string::npos);
}

// Edge cases a test injects: syncs of 8 and 13 ones, a 0x1FF word mid-frame,
// noise bytes; and raw bytes written past the stream.
TEST(Bit_Stream, Injected_Characters_And_Raw_Bytes_Arrive_As_Given) {
    auto config = Quiet_Config();
    config.source = sim::Stream_Source::Injected;
    config.rate_cps = 0;
    Sim_With_Reader s(config);
    ASSERT_TRUE(s.reader);
    s.reader->Write("MODE_GET_ALDL_DATA\n");
    // Waiting until the adapter has the command, so the silence checked next is with the stream
    // already on.
    ASSERT_GE(s.adapter.Wait_For_Line("MODE_GET_ALDL_DATA", 5.0), 0);
    EXPECT_EQ(s.reader->Read_For(0.2), "") << "nothing injected yet";

    // A sync of only 8 ones, a sync of 13, a word, a 0x1FF word that reads as nine ones, three
    // noise bytes (the length keeps the NUL), a sync and a word.
    std::string edge = std::string("111111110") + "1111111111111" + sim::Encode_Word(0x12) + sim::Encode_Word(0x1FF) +
                       std::string("x\n\0", 3) + "111111111" + sim::Encode_Word(0xA5);
    s.adapter.Inject_Stream(edge);
    EXPECT_EQ(s.reader->Read(edge.size(), 5.0), edge);
    // Bytes outside the bit alphabet, including a NUL kept by the length argument, go out without
    // passing through the stream.
    s.adapter.Send_Raw(std::string("\xFF\x00\x0D", 3));
    EXPECT_EQ(s.reader->Read(3, 5.0), std::string("\xFF\x00\x0D", 3)) << "every byte passes raw";
}

TEST(Bit_Stream, Garbage_Replaces_Every_Nth_Character) {
    Sim_With_Reader s(Fast_Warm_Idle_Frames());
    ASSERT_TRUE(s.reader);
    s.adapter.Set_Stream_Garbage(10);
    s.reader->Write("MODE_GET_ALDL_DATA\n");
    std::string got = s.reader->Read(WARM_IDLE_BITS.size(), 5.0);
    ASSERT_EQ(got.size(), WARM_IDLE_BITS.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Every tenth character counting from 1, that is indices 9, 19 and so on, must be
        // replaced: 23 of the 234 in one frame.
        if ((i + 1) % 10 == 0) {
            EXPECT_TRUE(got[i] != '0' && got[i] != '1') << i;
        } else {
            // All other characters are left as the warm-idle frame has them.
            EXPECT_EQ(got[i], WARM_IDLE_BITS[i]) << i;
        }
    }
}
