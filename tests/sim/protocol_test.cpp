// The adapter's command protocol over a real pseudo-terminal, driven the way
// the program drives it.
#include "pty_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace sim_test;

namespace {

// Drops every decimal digit, which strips interleaved bit characters from a reply; the cast to
// unsigned char keeps isdigit defined for bytes above 127.
std::string Without_Digits(std::string s) {
    s.erase(std::remove_if(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }), s.end());
    return s;
}

// Skips bit characters as the program's identity read does, then takes the
// 26-character line.
std::string Read_Identity_Through_Stream(Pty_Reader& r) {
    // Each bit character waits up to 5 s; the first other character starts the identity and the
    // next 25 bytes are taken as they come, so this works only when the reply arrives in one piece
    // with no bits inside it.
    for (int skipped = 0; skipped < 100000; ++skipped) {
        std::string c = r.Read(1, 5.0);
        // An empty read means the time-out passed with nothing sent.
        if (c.empty()) return "";
        if (c != "0" && c != "1") return c + r.Read(25, 5.0);
    }
    // 100000 bit characters without a reply count as no identity.
    return "";
}

} // namespace

TEST(Adapter_Identity, Answers_The_Exact_26_Bytes_Of_Each_Version) {
    struct Case {
        sim::Adapter_Version version;
        const char* line;
    };
    // Both versions answer with a 26-byte line differing only in the version text.
    for (Case c : {Case{sim::Adapter_Version::V1_6_3, "Zanth_ALDL_Adapter_V1.6.3\n"},
                   Case{sim::Adapter_Version::V2_0_0, "Zanth_ALDL_Adapter_V2.0.0\n"}}) {
        SCOPED_TRACE(c.line);
        auto config = Quiet_Config();
        config.version = c.version;
        Sim_With_Reader s(config);
        ASSERT_TRUE(s.reader);
        s.reader->Write("IDENTIFY\n");
        EXPECT_EQ(s.reader->Read(26, 5.0), c.line);
        // With the quiet configuration the stream is off, so any byte here would be extra output
        // after the reply.
        EXPECT_EQ(s.reader->Read_For(0.2), "") << "nothing after the identity line";
        // Handed over as one piece, not in fragments.
        auto sent = s.adapter.Sent_Replies();
        // The reply log shows the whole line handed to the port as a single entry.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].bytes, c.line);
    }
}

TEST(Adapter_Identity, Stays_In_One_Piece_Inside_A_Running_Stream) {
    sim::Adapter_Sim_Config config;
    config.rate_cps = 3000;
    config.version = sim::Adapter_Version::V2_0_0;
    Sim_With_Reader s(config);
    ASSERT_TRUE(s.reader);
    // The default configuration starts the stream at power-on, so bits arrive before any command.
    ASSERT_GT(s.reader->Read(200, 5.0).size(), 0u) << "the adapter streams from power-on";
    s.reader->Write("IDENTIFY\n");
    EXPECT_EQ(Read_Identity_Through_Stream(*s.reader), "Zanth_ALDL_Adapter_V2.0.0\n");
}

TEST(Adapter_Identity, Faults) {
    struct Case {
        sim::Identity_Fault fault;
        const char* reply;
    };
    // Silent sends nothing, Wrong sends another device's line, and Partial stops after 13 bytes
    // with no newline.
    for (Case c : {Case{sim::Identity_Fault::Silent, ""}, Case{sim::Identity_Fault::Wrong, "Generic_USB_Serial_V9.9.9\n"},
                   Case{sim::Identity_Fault::Partial, "Zanth_ALDL_Ad"}}) {
        SCOPED_TRACE(c.reply);
        // The quiet configuration keeps bit characters out, so Read_For returns only the reply.
        Sim_With_Reader s(Quiet_Config());
        ASSERT_TRUE(s.reader);
        s.adapter.Set_Identity_Fault(c.fault);
        s.reader->Write("IDENTIFY\n");
        EXPECT_EQ(s.reader->Read_For(0.5), c.reply);
    }
}

TEST(Adapter_Identity, Late_Identity_Comes_After_Its_Delay) {
    Sim_With_Reader s(Quiet_Config());
    ASSERT_TRUE(s.reader);
    s.adapter.Set_Identity_Fault(sim::Identity_Fault::Late, 0.6);
    double asked = Now();
    s.reader->Write("IDENTIFY\n");
    // For the first half of the 0.6 s delay nothing may arrive.
    EXPECT_EQ(s.reader->Read_For(0.3), "") << "nothing before the delay";
    EXPECT_EQ(s.reader->Read(26, 10.0), "Zanth_ALDL_Adapter_V1.6.3\n");
    // Measured from just before the command, the reply came no earlier than the delay.
    EXPECT_GE(Now() - asked, 0.6);
}

// The program's exchange: flush, "SET_DIAGNOSTIC_MODE\n", 55 ms, the digit
// line, 55 ms, then every waiting character with the digits dropped must be
// "ACK\n". The adapter keeps streaming meanwhile; its bits are digits.
TEST(Adapter_Diagnostic_Mode, Replies_As_The_Exchange_Expects) {
    // Garbage has no fixed text, so its raw is null and only its rejection is checked.
    struct Case {
        sim::Diag_Reply reply;
        const char* raw;
        bool accepted;
    };
    for (Case c : {Case{sim::Diag_Reply::Ack, "ACK\n", true}, Case{sim::Diag_Reply::Digit_Then_Ack, "2ACK\n", true},
                   Case{sim::Diag_Reply::Nak, "NAK\n", false}, Case{sim::Diag_Reply::Silent, "", false},
                   Case{sim::Diag_Reply::Garbage, nullptr, false}}) {
        SCOPED_TRACE(static_cast<int>(c.reply));
        // The default configuration streams from power-on, so reply bytes arrive among bit
        // characters.
        Sim_With_Reader s(sim::Adapter_Sim_Config{});
        ASSERT_TRUE(s.reader);
        s.adapter.Set_Diag_Reply(c.reply);
        // Discards stream bits waiting before the command, as the program does.
        s.reader->Flush_Input();
        s.reader->Write("SET_DIAGNOSTIC_MODE\n");
        Sleep(0.055);
        s.reader->Write("2\n");
        std::string got;
        // Reads until a newline appears outside the digits, which marks the end of the reply line;
        // the silent case just collects 0.3 s of stream.
        if (c.reply != sim::Diag_Reply::Silent)
            got = s.reader->Read_While(
                [](const std::string& g) { return Without_Digits(g).find('\n') == std::string::npos; }, 5.0);
        else
            got = s.reader->Read_For(0.3);
        if (c.raw) {
            // Only bit characters may surround the reply.
            std::string words = Without_Digits(got);
            // Once digits are removed, the text must be the reply alone, so anything other than
            // bit characters around it fails here.
            EXPECT_EQ(words, Without_Digits(c.raw));
            if (c.reply == sim::Diag_Reply::Digit_Then_Ack) {
                EXPECT_NE(got.find("2ACK\n"), std::string::npos) << "the digit comes first";
            }
        }
        // The acceptance rule is the program's: the digit-free text is exactly "ACK\n"; "2ACK\n"
        // passes because its "2" is dropped too.
        EXPECT_EQ(Without_Digits(got) == "ACK\n", c.accepted) << got;
        // The requested mode 2 is stored only when the adapter acknowledged; otherwise it stays at
        // 0.
        EXPECT_EQ(s.adapter.Diagnostic_Mode(), c.accepted ? 2 : 0);
    }
}

TEST(Adapter_Diagnostic_Mode, Acknowledges_Within_55_ms_Of_The_Digit_Line) {
    Sim_With_Reader s(Quiet_Config());
    ASSERT_TRUE(s.reader);
    // Three exchanges; the last asks for mode 0, so mode 0 is also the expected final state.
    for (const char* digit : {"1\n", "3\n", "0\n"}) {
        s.reader->Write("SET_DIAGNOSTIC_MODE\n");
        Sleep(0.055);
        s.reader->Write(digit);
        ASSERT_EQ(s.reader->Read(4, 5.0), "ACK\n");
    }
    auto lines = s.adapter.Received_Lines();
    auto sent = s.adapter.Sent_Replies();
    // Each exchange adds two received lines, the command and its digit, and one reply.
    ASSERT_EQ(lines.size(), 6u);
    ASSERT_EQ(sent.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[2 * i].text, "SET_DIAGNOSTIC_MODE");
        // Time from receiving the digit line to handing over the ACK; for example, 10.000 and
        // 10.004 s give 0.004 s, well under the 55 ms after which the program reads.
        double delay = sent[i].time - lines[2 * i + 1].time;
        EXPECT_GE(delay, 0.0);
        EXPECT_LT(delay, 0.055) << "ACK handed to the port " << delay << " s after the digit line";
    }
    EXPECT_EQ(s.adapter.Diagnostic_Mode(), 0);
}

TEST(Adapter_Diagnostic_Mode, Bad_Mode_Lines_Get_NAK_And_A_Command_Cancels_The_Wait) {
    Sim_With_Reader s(Quiet_Config());
    ASSERT_TRUE(s.reader);
    // Both lines arrive in one write; "7" is not an accepted mode, so the answer is NAK.
    s.reader->Write("SET_DIAGNOSTIC_MODE\n7\n");
    EXPECT_EQ(s.reader->Read(4, 5.0), "NAK\n");
    // A command where the digit line was awaited is carried out as a command.
    s.reader->Write("SET_DIAGNOSTIC_MODE\nIDENTIFY\n");
    // The IDENTIFY that came where a digit was awaited gets its normal reply, and neither exchange
    // changed the mode.
    EXPECT_EQ(s.reader->Read(26, 5.0), "Zanth_ALDL_Adapter_V1.6.3\n");
    EXPECT_EQ(s.adapter.Diagnostic_Mode(), 0);
}

// "STOP\n" (while the stream runs), flush, "SERIAL_NUMBER\n", 55 ms, read
// what waits, "RESUME\n": the serial-number exchange.
TEST(Adapter_Serial_Number, Replies_And_Stops_And_Resumes_The_Stream) {
    struct Case {
        sim::Serial_Reply reply;
        std::string expected;
    };
    // Too_Long sends a serial line of 24 bytes, longer than the 15 the later check allows.
    for (const Case& c : {Case{sim::Serial_Reply::Normal, "SN0042\n"}, Case{sim::Serial_Reply::Nak, "NAK\n"},
                          Case{sim::Serial_Reply::Silent, ""},
                          Case{sim::Serial_Reply::Too_Long, "SN0042/0123456789ABCDEF\n"}}) {
        SCOPED_TRACE(c.expected);
        sim::Adapter_Sim_Config config;
        // At 2000 characters per second the first 100 bits arrive quickly.
        config.rate_cps = 2000;
        Sim_With_Reader s(config);
        ASSERT_TRUE(s.reader);
        ASSERT_EQ(s.reader->Read(100, 5.0).size(), 100u);
        s.adapter.Set_Serial_Reply(c.reply);
        s.reader->Write("STOP\n");
        // Waiting until the adapter has taken in STOP means no more bits are on their way, so the
        // flush leaves the input empty for the reply.
        ASSERT_GE(s.adapter.Wait_For_Line("STOP", 5.0), 0);
        s.reader->Flush_Input();
        s.reader->Write("SERIAL_NUMBER\n");
        // The silent case collects 0.3 s of nothing; the others read up to the newline ending the
        // reply.
        std::string got = c.expected.empty() ? s.reader->Read_For(0.3) : s.reader->Read_Until("\n", 5.0);
        EXPECT_EQ(got, c.expected);
        if (c.reply == sim::Serial_Reply::Too_Long) {
            EXPECT_GT(got.size(), 15u);
        }
        EXPECT_EQ(s.reader->Read_For(0.2), "") << "the stream stays stopped";
        s.reader->Write("RESUME\n");
        // RESUME restarts the stream: the next 100 characters must all be bits.
        std::string bits = s.reader->Read(100, 5.0);
        EXPECT_EQ(bits.size(), 100u);
        EXPECT_EQ(bits.find_first_not_of("01"), std::string::npos);
    }
}

TEST(Adapter_Commands, Records_Modes_And_Stream_Lines) {
    Sim_With_Reader s(Quiet_Config());
    ASSERT_TRUE(s.reader);
    // Three lines in one write; the line after SET_ECM_DATA_STREAM is taken as the stream name.
    s.reader->Write("SET_ECM_DATA_STREAM\nC3_OR_VN\nMODE_SIM_RALLY\n");
    // Waiting for the last of the three lines before reading the state all of them set.
    ASSERT_GE(s.adapter.Wait_For_Line("MODE_SIM_RALLY", 5.0), 0);
    EXPECT_EQ(s.adapter.Data_Stream(), "C3_OR_VN");
    EXPECT_EQ(s.adapter.Working(), sim::Working_Mode::Sim_Rally);
    // The quiet configuration keeps the stream off until MODE_GET_ALDL_DATA.
    EXPECT_FALSE(s.adapter.Streaming()) << "a quiet adapter streams only when asked";
    s.reader->Write("MODE_SIMULATION\nMODE_GET_ALDL_DATA\n");
    ASSERT_GE(s.adapter.Wait_For_Line("MODE_GET_ALDL_DATA", 5.0), 0);
    EXPECT_EQ(s.adapter.Working(), sim::Working_Mode::Simulation);
    EXPECT_TRUE(s.adapter.Streaming());
    s.reader->Write("MODE_MONITOR\n");
    ASSERT_GE(s.adapter.Wait_For_Line("MODE_MONITOR", 5.0), 0);
    EXPECT_EQ(s.adapter.Working(), sim::Working_Mode::Monitor);
    // A stream line on its own is no command: ignored and logged.
    s.reader->Write("VN\n");
    // The returned index finds this line in the received log, where it is marked ignored and has
    // not changed the stream name.
    int at = s.adapter.Wait_For_Line("VN", 5.0);
    ASSERT_GE(at, 0);
    EXPECT_TRUE(s.adapter.Received_Lines()[static_cast<std::size_t>(at)].ignored);
    EXPECT_EQ(s.adapter.Data_Stream(), "C3_OR_VN");
}

TEST(Adapter_Received_Log, Splits_Lines_Across_And_Within_Reads_With_Ordered_Times) {
    // The directory is reused between runs, so the log path may already exist.
    auto dir = std::filesystem::path(testing::TempDir()) / "sim_received_log";
    std::filesystem::create_directories(dir);
    auto config = Quiet_Config();
    config.received_log_path = (dir / "received.txt").string();
    Sim_With_Reader s(config);
    ASSERT_TRUE(s.reader);

    // Pieces as the port may deliver them: a line split over writes, several
    // lines in one write, garbage.
    const std::vector<std::string> pieces = {"IDEN", "TIFY\nSTOP\nRES", "UME\n", "HELLO\x01\n", "\n"};
    std::vector<double> written;
    for (const auto& p : pieces) {
        // The time is taken before each write, so the line completed by that piece cannot be
        // stamped earlier.
        written.push_back(Now());
        s.reader->Write(p);
        // The pause spaces the pieces out so the adapter is likely to get them in separate reads.
        Sleep(0.03);
    }
    // The empty line is the last one sent, so waiting for it covers all five.
    ASSERT_GE(s.adapter.Wait_For_Line("", 5.0), 0);
    auto lines = s.adapter.Received_Lines();
    ASSERT_EQ(lines.size(), 5u);
    const char* texts[] = {"IDENTIFY", "STOP", "RESUME", "HELLO\x01", ""};
    // The index of the piece whose newline completes each line: "IDENTIFY" and "STOP" both end in
    // piece 1, "RESUME" in piece 2.
    const std::size_t last_piece[] = {1, 1, 2, 3, 4};
    // The unknown "HELLO\x01" line and the empty line are logged but marked ignored.
    const bool ignored[] = {false, false, false, true, true};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].text, texts[i]);
        EXPECT_EQ(lines[i].ignored, ignored[i]);
        EXPECT_GE(lines[i].time, written[last_piece[i]]) << "stamped when complete, on the steady clock";
        if (i > 0) {
            EXPECT_GE(lines[i].time, lines[i - 1].time);
        }
    }
    EXPECT_GE(lines[2].time - lines[1].time, 0.0);

    // Stopping the adapter first, so the log is complete when the file is read.
    s.adapter.Stop();
    std::ifstream in(config.received_log_path);
    std::vector<std::string> file_lines;
    // Keeps lines without " # " and those marked ignored, and strips the first field up to its
    // space, leaving the received text.
    for (std::string line; std::getline(in, line);)
        if (line.find(" # ") == std::string::npos || line.find("ignored") != std::string::npos)
            file_lines.push_back(line.substr(line.find(' ') + 1));
    // In the file the control byte appears escaped as "\x01", and ignored lines carry the reason
    // after "  # ".
    std::vector<std::string> expected = {"IDENTIFY", "STOP", "RESUME", "HELLO\\x01  # ignored: unknown",
                                         "  # ignored: unknown"};
    EXPECT_EQ(file_lines, expected);
}

TEST(Adapter_Faults, Silent_Adapter_Answers_And_Streams_Nothing) {
    Sim_With_Reader s(sim::Adapter_Sim_Config{});
    ASSERT_TRUE(s.reader);
    s.adapter.Set_Silent(true);
    // The pause lets bits already on their way arrive, so the flush clears them before the
    // commands.
    Sleep(0.05);
    s.reader->Flush_Input();
    s.reader->Write("IDENTIFY\nSET_DIAGNOSTIC_MODE\n1\nSERIAL_NUMBER\n");
    EXPECT_EQ(s.reader->Read_For(0.5), "");
    auto lines = s.adapter.Received_Lines();
    // All four lines are received and logged, and every one is marked ignored.
    ASSERT_EQ(lines.size(), 4u);
    for (const auto& l : lines) EXPECT_TRUE(l.ignored);
    s.adapter.Set_Silent(false);
    s.reader->Write("IDENTIFY\n");
    // Silence lifted, the identity comes back through the running stream; only that some reply
    // arrives is checked.
    EXPECT_NE(Read_Identity_Through_Stream(*s.reader), "");
}

TEST(Adapter_Faults, Hang_Up_Is_Seen_By_The_Reader) {
    Sim_With_Reader s(sim::Adapter_Sim_Config{});
    ASSERT_TRUE(s.reader);
    // At least one character shows the stream running before the hang-up.
    ASSERT_GT(s.reader->Read(10, 5.0).size(), 0u);
    s.adapter.Hang_Up();
    EXPECT_TRUE(s.adapter.Hung_Up());
    // Read_For stops early on end of file or a read error, which sets the reader's hang-up flag.
    s.reader->Read_For(2.0);
    EXPECT_TRUE(s.reader->Hung_Up()) << "read gives end of file or an error, not a time-out";
    char c = 'x';
    // A write on the hung-up terminal returns an error or writes nothing.
    EXPECT_LT(write(s.reader->Fd(), &c, 1), 1);
}

TEST(Adapter_Faults, Boot_Delay_Makes_It_Deaf_After_Each_Open) {
    auto config = Quiet_Config();
    config.boot_delay_s = 0.6;
    // The adapter is used directly so each round can open the port anew with its own reader.
    sim::Adapter_Sim adapter(config);
    ASSERT_TRUE(adapter.Start());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Lines before this index belong to earlier rounds.
        std::size_t first_line = adapter.Received_Lines().size();
        double opened = Now();
        Pty_Reader r(adapter.Pty_Path());
        ASSERT_TRUE(r.Ok());
        r.Write("IDENTIFY\n");
        EXPECT_EQ(r.Read_For(0.3), "") << "booting";
        // Ask until it has booted.
        std::string reply;
        // Asks again every 0.3 s until the first byte of a reply arrives, for at most 10 s.
        while (reply.empty() && Now() - opened < 10.0) {
            r.Write("IDENTIFY\n");
            reply = r.Read(1, 0.3);
        }
        // After the first byte the other 25 of the identity line follow.
        reply += r.Read(25, 5.0);
        EXPECT_EQ(reply, "Zanth_ALDL_Adapter_V1.6.3\n");
        EXPECT_GE(Now() - opened, 0.6);
        auto lines = adapter.Received_Lines();
        // At least the IDENTIFY sent while booting and the one finally answered.
        ASSERT_GE(lines.size(), first_line + 2);
        // The first line of the round came during the boot delay and was ignored; the last got its
        // answer.
        EXPECT_TRUE(lines[first_line].ignored);
        EXPECT_FALSE(lines.back().ignored);
    }
    // Each reader's open counts once, so two rounds give two opens.
    EXPECT_EQ(adapter.Port_Opens(), 2);
}

// The program locks the port (TIOCEXCL). The simulator's own slave keeps the
// terminal open, so the lock would outlive the program's close and refuse
// its reopen unless the simulator lifts it.
TEST(Adapter_Port, Exclusive_Lock_Is_Lifted_When_The_Program_Closes) {
    sim::Adapter_Sim adapter(Quiet_Config());
    ASSERT_TRUE(adapter.Start());
    {
        Pty_Reader r(adapter.Pty_Path());
        ASSERT_TRUE(r.Ok());
        // Sets the exclusive lock as the program does; closing the reader at the brace leaves it
        // set unless the adapter lifts it.
        ASSERT_EQ(ioctl(r.Fd(), TIOCEXCL), 0);
    }
    // Polls every 10 ms, up to 5 s, until the adapter has noticed the close.
    for (int i = 0; i < 500 && adapter.Port_Closes() < 1; ++i) Sleep(0.01);
    ASSERT_EQ(adapter.Port_Closes(), 1);
    // Opening again is what the lock would refuse if it had stayed set.
    Pty_Reader again(adapter.Pty_Path());
    ASSERT_TRUE(again.Ok());
    int locked = -1;
    // TIOCGEXCL reads the lock state; 0 means it was lifted.
    ASSERT_EQ(ioctl(again.Fd(), TIOCGEXCL, &locked), 0);
    EXPECT_EQ(locked, 0);
}
