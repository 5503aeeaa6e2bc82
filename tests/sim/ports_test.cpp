// Publishing the pty to the program: the ports file line, the symlink, and
// the program aldl_adapter_sim started and stopped like a user would.
#include "pty_reader.h"

#include "sim/ports_file.h"

#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

using namespace sim_test;
namespace fs = std::filesystem;

namespace {

// Deletes whatever a previous run or an earlier table case left under this name, so each use
// starts from an empty directory; remove_all on a path that does not exist removes nothing.
fs::path Fresh_Dir(const std::string& name) {
    fs::path dir = fs::path(testing::TempDir()) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Reads the whole file as bytes, so the "\r\n" in the table case survives for comparison; a file
// that does not exist yields an empty string.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is flushed and closed at the end of this statement, so the file is complete
// before the next call looks at it.
void Put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A comment line, a plain entry, a blank line and an entry with a trailing comment: every one must
// come back byte for byte after publishing and withdrawing port 9.
const std::string OTHER_LINES = "# adapters on this desk\n"
                                "COM3 /dev/ttyUSB0\n"
                                "\n"
                                "COM12 /dev/serial/by-id/usb-adapter  # spare\n";

} // namespace

TEST(Ports_File, Adds_Replaces_And_Withdraws_Only_Its_Own_Line) {
    // Each case gives the file before publishing, while published, and after withdrawing; an empty
    // before or after means the file is absent.
    struct Case {
        const char* name;
        std::string before;    // "" : no file
        std::string published; // the file while published
        std::string after;     // "" : file gone
    };
    // The third case shows the matching rules: "com9" matches regardless of case and its place is
    // taken by the new line, a second COM9 line is dropped, COM10 and COM99 are other ports, and a
    // "\r\n" ending on another line is kept; a line starting with "#" never matches.
    const Case cases[] = {
        {"no file", "", "COM9 /dev/pts/7\n", ""},
        {"other lines kept", OTHER_LINES, OTHER_LINES + "COM9 /dev/pts/7\n", OTHER_LINES},
        {"old lines replaced in place",
         "COM3 /dev/ttyUSB0\ncom9 /dev/odd name#1  # old\nCOM10 /dev/ttyS0\r\nCOM9 /dev/old\nCOM99 x\n",
         "COM3 /dev/ttyUSB0\nCOM9 /dev/pts/7\nCOM10 /dev/ttyS0\r\nCOM99 x\n",
         "COM3 /dev/ttyUSB0\nCOM10 /dev/ttyS0\r\nCOM99 x\n"},
        {"commented-out line kept", "# COM9 /dev/ttyUSB1\n", "# COM9 /dev/ttyUSB1\nCOM9 /dev/pts/7\n",
         "# COM9 /dev/ttyUSB1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path dir = Fresh_Dir("sim_ports_table");
        fs::path file = dir / sim::PORTS_FILE_NAME;
        // With no before text the file is not created, so publishing has to create it and report
        // that through created.
        if (!c.before.empty()) Put(file, c.before);
        bool created = false;
        std::string error;
        ASSERT_TRUE(sim::Publish_Com_Port(dir.string(), 9, "/dev/pts/7", &created, &error)) << error;
        // Only the "no file" case should report the file as created by the publish.
        EXPECT_EQ(created, c.before.empty());
        EXPECT_EQ(Slurp(file), c.published);
        // Passing created back lets the withdraw remove the file it made; in the "no file" case
        // that leaves nothing behind.
        ASSERT_TRUE(sim::Withdraw_Com_Port(dir.string(), 9, "/dev/pts/7", created, &error)) << error;
        if (c.after.empty()) {
            EXPECT_FALSE(fs::exists(file));
        } else {
            EXPECT_EQ(Slurp(file), c.after);
        }
    }
}

TEST(Ports_File, A_Line_Changed_By_Someone_Else_Is_Left_Alone) {
    fs::path dir = Fresh_Dir("sim_ports_changed");
    bool created = false;
    // A null error pointer is accepted; created is true here because the directory is fresh.
    ASSERT_TRUE(sim::Publish_Com_Port(dir.string(), 4, "/dev/pts/3", &created, nullptr));
    // Replaces the whole file, so COM4 now names a path other than the one that was published.
    Put(dir / sim::PORTS_FILE_NAME, "COM4 /dev/ttyUSB0\n");
    // The withdraw is given the published path, sees a different one on the COM4 line, and must
    // keep that line and the file.
    ASSERT_TRUE(sim::Withdraw_Com_Port(dir.string(), 4, "/dev/pts/3", created, nullptr));
    EXPECT_EQ(Slurp(dir / sim::PORTS_FILE_NAME), "COM4 /dev/ttyUSB0\n");
}

TEST(Ports_File, Simulator_Publishes_While_Running_With_Its_Link) {
    fs::path dir = Fresh_Dir("sim_ports_running");
    fs::path file = dir / sim::PORTS_FILE_NAME;
    Put(file, OTHER_LINES);
    auto config = Quiet_Config();
    config.com_port = 9;
    config.ports_dir = dir.string();
    config.link_path = (dir / "aldl").string();
    {
        // The adapter lives in an inner scope so its destructor runs at the closing brace; the
        // checks after the block show that destruction withdrew the line and removed the link.
        sim::Adapter_Sim adapter(config);
        std::string error;
        ASSERT_TRUE(adapter.Start(&error)) << error;
        // The pty path is only known after Start, so the expected line is built from it and must
        // follow the untouched other lines.
        EXPECT_EQ(Slurp(file), OTHER_LINES + "COM9 " + adapter.Pty_Path() + "\n");
        EXPECT_EQ(fs::read_symlink(config.link_path).string(), adapter.Pty_Path());
        // Opening through the link must reach the same terminal; the default configuration answers
        // IDENTIFY with the 26-byte V1.6.3 line.
        Pty_Reader r(config.link_path);
        ASSERT_TRUE(r.Ok());
        r.Write("IDENTIFY\n");
        EXPECT_EQ(r.Read(26, 5.0), "Zanth_ALDL_Adapter_V1.6.3\n");
    }
    EXPECT_EQ(Slurp(file), OTHER_LINES);
    // symlink_status examines the link itself; exists on the path would follow it and be false for
    // a dangling link that was left behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(config.link_path)));

    // A plain file in the link's place is not clobbered.
    Put(config.link_path, "keep me");
    sim::Adapter_Sim adapter(config);
    std::string error;
    // A regular file where the link should go makes Start fail instead of replacing it.
    EXPECT_FALSE(adapter.Start(&error));
    EXPECT_NE(error.find("not a symbolic link"), std::string::npos);
    EXPECT_EQ(Slurp(config.link_path), "keep me");
    EXPECT_EQ(Slurp(file), OTHER_LINES) << "a failed start leaves no line behind";
}

// The program itself: prints where it is, serves the port, and cleans up on
// SIGTERM.
TEST(Simulator_Program, Runs_Until_Signalled_Then_Cleans_Up) {
    // Programs are built into one folder, beside this test.
    std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "aldl_adapter_sim").string();
    // The program is expected in the same directory as the running test binary.
    ASSERT_TRUE(fs::exists(program)) << program;
    fs::path dir = Fresh_Dir("sim_program");
    fs::path file = dir / sim::PORTS_FILE_NAME;
    Put(file, OTHER_LINES);
    // Given to --log; the program's received lines are checked in it after it exits.
    std::string log = (dir / "received.txt").string();

    // The child's standard output goes to the pipe so the test can read the line it prints first.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child closes its copy of the read end, so the parent holds the only one.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The version and serial given here are the ones the IDENTIFY and SERIAL_NUMBER answers are
    // checked against.
    std::vector<std::string> args = {program, "--com", "5", "--ports-dir", dir.string(), "--version", "2.0.0",
                                     "--serial", "SN7788", "--quiet-start", "--log", log};
    // argv points into the strings of args, which must outlive posix_spawn; the list ends with the
    // null pointer posix_spawn needs.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, the read loop below sees end of file if the program
    // exits before printing a newline, instead of blocking.
    close(out[1]);

    // Collects stdout one byte at a time up to the first newline or end of file.
    std::string first_line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') first_line += c;
    close(out[0]);
    // rfind at position 0 is a starts-with check: the line is "COM5 " followed by the pty path.
    ASSERT_EQ(first_line.rfind("COM5 /dev/", 0), 0u) << first_line;
    // Dropping the five characters of "COM5 " leaves the pty path.
    std::string pty = first_line.substr(5);
    // The printed line is exactly the line added to the ports file.
    EXPECT_EQ(Slurp(file), OTHER_LINES + first_line + "\n");
    {
        // The reader is scoped so the port is closed before the program is signalled.
        Pty_Reader r(pty);
        ASSERT_TRUE(r.Ok());
        r.Write("IDENTIFY\n");
        EXPECT_EQ(r.Read(26, 5.0), "Zanth_ALDL_Adapter_V2.0.0\n");
        r.Write("SERIAL_NUMBER\n");
        EXPECT_EQ(r.Read_Until("\n", 5.0), "SN7788\n");
    }
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The program must exit normally with status 0, not be killed by the signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Slurp(file), OTHER_LINES);
    std::string received = Slurp(log);
    // Each logged line has a leading field and a space before the text, so the search includes the
    // space and the newline to match the whole line.
    EXPECT_NE(received.find(" IDENTIFY\n"), std::string::npos) << received;
    EXPECT_NE(received.find(" SERIAL_NUMBER\n"), std::string::npos) << received;
}
