#include "platform/utility/utility.h"

#include "fifo_guard.h"
#include "test_utility_temp_dir.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/sysmacros.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace fs = std::filesystem;

TEST(UtilityFiles, RenameRefusesAnExistingTargetAndKeepsBothFiles) {
    Temp_Dir dir;
    std::string from = dir.Write("a.txt", "new");
    std::string to = dir.Write("b.txt", "old");
    EXPECT_EQ(RenameFile(from.c_str(), to.c_str()), UTIL_ERR_EXISTS);
    EXPECT_EQ(Read_All(from), "new");
    EXPECT_EQ(Read_All(to), "old");

    std::string free_name = dir / "c.txt";
    ASSERT_EQ(RenameFile(from.c_str(), free_name.c_str()), UTIL_SUCCESS);
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(Read_All(free_name), "new");

    EXPECT_EQ(RenameFile((dir / "missing").c_str(), (dir / "d").c_str()), UTIL_ERR_NOT_FOUND);
}

TEST(UtilityFiles, SizeExistsAndDelete) {
    Temp_Dir dir;
    std::string file = dir.Write("f.bin", std::string(1234, 'x'));
    long size = -1;
    EXPECT_EQ(CVI_GetFileSize(file.c_str(), &size), UTIL_SUCCESS);
    EXPECT_EQ(size, 1234);
    size = -1;
    EXPECT_EQ(FileExists(file.c_str(), &size), 1);
    EXPECT_EQ(size, 1234);

    EXPECT_EQ(CVI_GetFileSize(dir.path().c_str(), &size), UTIL_ERR_IS_FOLDER);
    EXPECT_EQ(CVI_DeleteFile(file.c_str()), UTIL_SUCCESS);
    EXPECT_EQ(FileExists(file.c_str(), nullptr), 0);
    EXPECT_EQ(CVI_GetFileSize(file.c_str(), &size), UTIL_ERR_NOT_FOUND);
    EXPECT_EQ(CVI_DeleteFile(file.c_str()), UTIL_ERR_NOT_FOUND);
    // A path through a regular file is "not there", not an error.
    std::string plain = dir.Write("plain", "");
    EXPECT_EQ(FileExists((plain + "/x").c_str(), nullptr), 0);
    EXPECT_LT(FileExists(nullptr, nullptr), 0);
    EXPECT_LT(FileExists("", nullptr), 0);
}

TEST(UtilityFiles, WriteAtomicallyReplacesTheTargetAndKeepsItsMode) {
    Temp_Dir dir;
    std::string target = dir.Write("settings.cfg", "old content");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    std::string bytes("new\0content\xB0", 12);
    ASSERT_EQ(Write_File_Atomically(target, bytes), UTIL_SUCCESS);
    EXPECT_EQ(Read_All(target), bytes);
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Nothing but the target is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(UtilityFiles, WriteAtomicallyFailsCleanly) {
    Temp_Dir dir;
    // The folder does not exist: no temporary file can be made.
    EXPECT_EQ(Write_File_Atomically(dir / "missing/settings.cfg", "x"), UTIL_ERR_NOT_FOUND);
    EXPECT_FALSE(fs::exists(dir / "missing"));

    // The target is a folder with content: the rename fails after the data
    // was written; the folder is untouched and the temporary file removed.
    fs::create_directory(dir / "target");
    dir.Write("target/inside", "keep");
    EXPECT_LT(Write_File_Atomically(dir / "target", "x"), 0);
    EXPECT_EQ(Read_All(dir / "target/inside"), "keep");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    EXPECT_EQ(Write_File_Atomically("", "x"), UTIL_ERR_BAD_ARGUMENT);
}

namespace {

// A Unix socket bound at `path` (a socket file there while it is open): its descriptor, or -1.
int Bound_Socket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return -1;
    path.copy(address.sun_path, path.size());
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (sock >= 0 && ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(sock);
        sock = -1;
    }
    return sock;
}

} // namespace

// Every kind of path a reader may be given: only regular files (also through a link) open,
// and nothing waits, whatever the path names.
TEST(UtilityReading, OnlyRegularFilesOpenAndNothingWaits) {
    Temp_Dir dir;
    std::string plain = dir.Write("plain.txt", "abc");
    std::string empty = dir.Write("empty.txt", "");
    fs::create_directory(dir / "folder");
    Fifo_Guard fifo(dir / "fifo");
    ASSERT_TRUE(fifo.Made());
    fs::create_symlink("plain.txt", dir / "link_to_plain");
    fs::create_symlink(dir / "fifo", dir / "link_to_fifo");
    std::string socket_path = dir / "socket";
    int sock = Bound_Socket(socket_path);
    ASSERT_GE(sock, 0);

    struct Case {
        std::string path;
        int status;
        const char* content;
    };
    const Case cases[] = {
        {plain, UTIL_SUCCESS, "abc"},
        {empty, UTIL_SUCCESS, ""},
        {dir / "link_to_plain", UTIL_SUCCESS, "abc"},
        {dir / "missing", UTIL_ERR_NOT_FOUND, ""},
        {plain + "/below_a_file", UTIL_ERR_NOT_FOUND, ""},
        {dir / "folder", UTIL_ERR_IS_FOLDER, ""},
        {dir / "fifo", UTIL_ERR_NOT_REGULAR, ""},
        {dir / "link_to_fifo", UTIL_ERR_NOT_REGULAR, ""},
        {socket_path, UTIL_ERR_NOT_REGULAR, ""},
        {"/dev/null", UTIL_ERR_NOT_REGULAR, ""},
        {"", UTIL_ERR_BAD_ARGUMENT, ""},
    };
    for (const Case& c : cases) {
        FILE* f = reinterpret_cast<FILE*>(1);
        long size = -1;
        EXPECT_EQ(Open_File_For_Read(c.path.c_str(), &f, &size), c.status) << c.path;
        if (c.status == UTIL_SUCCESS) {
            ASSERT_NE(f, nullptr) << c.path;
            EXPECT_EQ(size, static_cast<long>(std::string(c.content).size())) << c.path;
            char text[8] = {};
            EXPECT_EQ(std::fread(text, 1, sizeof text, f), size) << "reads block again: " << c.path;
            EXPECT_EQ(std::string(text), c.content);
            std::fclose(f);
        } else {
            EXPECT_EQ(f, nullptr) << c.path;
        }
        std::string content = "stale";
        EXPECT_EQ(Read_Whole_File(c.path.c_str(), &content, 1000), c.status) << c.path;
        EXPECT_EQ(content, c.content) << c.path;
    }
    ::close(sock);
    EXPECT_FALSE(fifo.Rescued()) << "a reader waited on the FIFO";
    // Each refusal has a sentence of its own.
    EXPECT_NE(std::string(Utility_Error_Text(UTIL_ERR_NOT_REGULAR)), Utility_Error_Text(UTIL_ERR_IS_FOLDER));
}

// A file written as it grows is created or emptied without waiting: a pipe (which would hold
// the open until something reads it) or a socket in its place is refused, as is a folder.
TEST(UtilityWriting, OpenForWriteNeverWaitsOnAPipe) {
    Temp_Dir dir;
    std::string old = dir.Write("old.txt", "old content");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_symlink(dir / "fifo", dir / "link_to_fifo");
    fs::create_symlink("old.txt", dir / "link_to_old");
    struct Case {
        std::string path;
        int status;
    };
    const Case cases[] = {
        {dir / "new.txt", UTIL_SUCCESS},       {old, UTIL_SUCCESS},
        {dir / "link_to_old", UTIL_SUCCESS},   {"/dev/null", UTIL_SUCCESS},
        {dir / "fifo", UTIL_ERR_NOT_REGULAR},  {dir / "link_to_fifo", UTIL_ERR_NOT_REGULAR},
        {dir / "folder", UTIL_ERR_IS_FOLDER},  {dir / "no_folder/x.txt", UTIL_ERR_NOT_FOUND},
        {"", UTIL_ERR_BAD_ARGUMENT},
    };
    for (const Case& c : cases) {
        FILE* f = reinterpret_cast<FILE*>(1);
        auto opened = std::async(std::launch::async, [&] { return Open_File_For_Write(c.path.c_str(), &f); });
        if (opened.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
            // Set the stuck open free (a reader appears), then fail.
            int fd = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ADD_FAILURE() << "the open waited: " << c.path;
            opened.wait();
            if (f) std::fclose(f);
            if (fd >= 0) ::close(fd);
            continue;
        }
        EXPECT_EQ(opened.get(), c.status) << c.path;
        if (c.status != UTIL_SUCCESS) {
            EXPECT_EQ(f, nullptr) << c.path;
            continue;
        }
        ASSERT_NE(f, nullptr) << c.path;
        EXPECT_EQ(std::fputs("new", f), 1) << c.path;
        EXPECT_EQ(std::fclose(f), 0) << c.path;
    }
    EXPECT_EQ(Read_All(dir / "new.txt"), "new");
    EXPECT_EQ(Read_All(old), "new") << "emptied each time, the second time through its link";
    EXPECT_TRUE(fs::is_symlink(dir / "link_to_old"));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
}

// A record appended to a growing file is whole or not there: a file size limit takes part of
// a write and refuses the rest, as a full disk does, and that part is taken back; once there is
// room again the next record follows the last whole one. Nothing is left in the stream's
// buffer for the close to write after a refusal.
TEST(UtilityWriting, AnAppendIsWholeOrNothing) {
    Temp_Dir dir;
    const std::string path = dir / "log.txt";
    const std::string record(54, '1');
    FILE* f = nullptr;
    ASSERT_EQ(Open_File_For_Write(path.c_str(), &f), UTIL_SUCCESS);
    ASSERT_EQ(Append_Whole(f, "0"), UTIL_SUCCESS);

    // Room for the "0", two records and 45 characters of a third (as a 4096-byte page of a
    // full disk would take).
    const rlim_t limit = 1 + 2 * 54 + 45;
    struct rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    if (old_limit.rlim_cur != RLIM_INFINITY && old_limit.rlim_cur < 4096) GTEST_SKIP() << "a file size limit is set";
    auto old_signal = std::signal(SIGXFSZ, SIG_IGN); // the refusal comes as EFBIG, not a signal
    struct rlimit small = old_limit;
    small.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::vector<int> statuses;
    for (int i = 0; i < 4; ++i) statuses.push_back(Append_Whole(f, record));
    const uintmax_t size_when_full = fs::file_size(path);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_signal);

    EXPECT_EQ(statuses, (std::vector<int>{UTIL_SUCCESS, UTIL_SUCCESS, UTIL_ERR_NO_SPACE, UTIL_ERR_NO_SPACE}));
    EXPECT_EQ(size_when_full, 1u + 2 * 54) << "the part of the third record is taken back";
    EXPECT_EQ(Append_Whole(f, record), UTIL_SUCCESS) << "room again";
    EXPECT_EQ(Append_Whole(f, ""), UTIL_SUCCESS);
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_EQ(Read_All(path), "0" + record + record + record);

    // A device that refuses everything: the status says why, and there is nothing to take back.
    FILE* full = nullptr;
    ASSERT_EQ(Open_File_For_Write("/dev/full", &full), UTIL_SUCCESS);
    EXPECT_EQ(Append_Whole(full, record), UTIL_ERR_NO_SPACE);
    EXPECT_EQ(std::fclose(full), 0);
    EXPECT_EQ(Append_Whole(nullptr, record), UTIL_ERR_BAD_ARGUMENT);
}

TEST(UtilityReading, AFileLargerThanTheCallerHoldsIsRefusedBeforeItIsRead) {
    Temp_Dir dir;
    // A sparse gigabyte: no disk space, and reading it whole would take a gigabyte of memory.
    std::string huge = dir / "huge.txt";
    { std::ofstream(huge) << "x"; }
    ASSERT_EQ(::truncate(huge.c_str(), 1L << 30), 0);
    std::string content = "stale";
    EXPECT_EQ(Read_Whole_File(huge.c_str(), &content, 1 << 20), UTIL_ERR_TOO_LARGE);
    EXPECT_EQ(content, "");
    EXPECT_EQ(content.capacity() < (1u << 20), true);
    // The limit itself is allowed.
    std::string exact = dir.Write("exact.txt", std::string(100, 'y'));
    EXPECT_EQ(Read_Whole_File(exact.c_str(), &content, 100), UTIL_SUCCESS);
    EXPECT_EQ(content, std::string(100, 'y'));
    EXPECT_EQ(Read_Whole_File(exact.c_str(), &content, 99), UTIL_ERR_TOO_LARGE);
}

// A save through a symbolic link (relative, absolute, a chain, one whose file does not exist
// yet) leaves the link a link and puts the content into the file it names.
TEST(UtilityFiles, SavesWriteThroughSymbolicLinks) {
    Temp_Dir dir;
    fs::create_directory(dir / "elsewhere");
    dir.Write("elsewhere/settings.cfg", "old");
    ASSERT_EQ(::chmod((dir / "elsewhere/settings.cfg").c_str(), 0600), 0);
    fs::create_symlink("elsewhere/settings.cfg", dir / "relative.cfg");
    fs::create_symlink(dir / "elsewhere/settings.cfg", dir / "absolute.cfg");
    fs::create_symlink("relative.cfg", dir / "chain.cfg");
    fs::create_symlink("elsewhere/new.cfg", dir / "dangling.cfg");
    struct Case {
        const char* link;
        const char* file;
    };
    const Case cases[] = {{"relative.cfg", "elsewhere/settings.cfg"},
                          {"absolute.cfg", "elsewhere/settings.cfg"},
                          {"chain.cfg", "elsewhere/settings.cfg"},
                          {"dangling.cfg", "elsewhere/new.cfg"}};
    for (const Case& c : cases) {
        std::string content = std::string("saved through ") + c.link;
        ASSERT_EQ(Write_File_Atomically(dir / c.link, content), UTIL_SUCCESS) << c.link;
        EXPECT_TRUE(fs::is_symlink(dir / c.link)) << c.link;
        EXPECT_EQ(Read_All(dir / c.file), content) << c.link;
        EXPECT_EQ(fs::path(Save_Target_Of(dir / c.link)).lexically_normal(), fs::path(dir / c.file))
            << c.link;
    }
    struct stat st;
    ASSERT_EQ(::stat((dir / "elsewhere/settings.cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the linked file keeps its permissions";
    // No temporary file is left beside the links or the files.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 5);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "elsewhere"), fs::directory_iterator()), 2);
    // A plain file is its own target.
    EXPECT_EQ(Save_Target_Of(dir / "elsewhere/new.cfg"), dir / "elsewhere/new.cfg");
}

TEST(UtilityFiles, PiecewiseSavesAndCopiesAreWholeOrNothing) {
    Temp_Dir dir;
    std::string target = dir.Write("dump.txt", "old dump");
    // Pieces small and large, across the writer's buffer.
    std::string expected;
    {
        Atomic_File_Writer writer;
        ASSERT_EQ(writer.Open(target), UTIL_SUCCESS);
        for (int i = 0; i < 20000; ++i) {
            std::string line = std::to_string(i) + "\n";
            ASSERT_EQ(writer.Write(line), UTIL_SUCCESS);
            expected += line;
            if (i == 10000) {
                std::string block(200000, static_cast<char>('a' + i % 26));
                ASSERT_EQ(writer.Write(block), UTIL_SUCCESS);
                expected += block;
            }
        }
        EXPECT_EQ(Read_All(target), "old dump") << "nothing replaces the target before the commit";
        ASSERT_EQ(writer.Commit(), UTIL_SUCCESS);
    }
    EXPECT_EQ(Read_All(target), expected);

    // A writer given up, or dropped, leaves the target and no temporary file.
    {
        Atomic_File_Writer writer;
        ASSERT_EQ(writer.Open(target), UTIL_SUCCESS);
        writer.Write("half");
        writer.Abandon();
        Atomic_File_Writer dropped;
        ASSERT_EQ(dropped.Open(target), UTIL_SUCCESS);
        dropped.Write(std::string(100000, 'z'));
    }
    EXPECT_EQ(Read_All(target), expected);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // A copy of a file larger than one piece, and a copy refused from a FIFO.
    ASSERT_EQ(Copy_File_Atomically(target.c_str(), dir / "copy.txt"), UTIL_SUCCESS);
    EXPECT_EQ(Read_All(dir / "copy.txt"), expected);
    Fifo_Guard fifo(dir / "fifo");
    EXPECT_EQ(Copy_File_Atomically(fifo.Path().c_str(), dir / "copy.txt"), UTIL_ERR_NOT_REGULAR);
    EXPECT_EQ(Read_All(dir / "copy.txt"), expected);
    EXPECT_FALSE(fifo.Rescued());
    EXPECT_EQ(Copy_File_Atomically((dir / "missing").c_str(), dir / "copy.txt"), UTIL_ERR_NOT_FOUND);
    // A folder that does not exist: no temporary file, the error says so.
    Atomic_File_Writer nowhere;
    EXPECT_EQ(nowhere.Open(dir / "missing/dump.txt"), UTIL_ERR_NOT_FOUND);
    EXPECT_EQ(nowhere.Write("x"), UTIL_ERR_NOT_FOUND);
    EXPECT_EQ(nowhere.Commit(), UTIL_ERR_NOT_FOUND);
}

// A piecewise save can take back its tail: what is cut goes whether it is still in the writer's
// buffer or already in the temporary file, and what is written next follows the cut.
TEST(UtilityFiles, APiecewiseSaveCutsItsTailWhereverItIs) {
    Temp_Dir dir;
    const std::string big(100000, 'b'); // beyond the writer's buffer: goes to the file at once
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        size_t cut;
        std::string expected; // after the cut and a last "end"
    } cases[] = {
        {"in the buffer", {"abc", "defgh"}, 5, "abcdeend"},
        {"in the file", {"head", big, "tail"}, 10, "head" + big.substr(0, 6) + "end"},
        {"to nothing", {"head", big}, 0, "end"},
        {"beyond the end", {"abc"}, 50, "abcend"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string target = dir / "out.txt";
        Atomic_File_Writer writer;
        ASSERT_EQ(writer.Open(target), UTIL_SUCCESS);
        for (const std::string& piece : c.pieces) ASSERT_EQ(writer.Write(piece), UTIL_SUCCESS);
        ASSERT_EQ(writer.Truncate(c.cut), UTIL_SUCCESS);
        ASSERT_EQ(writer.Write("end"), UTIL_SUCCESS);
        ASSERT_EQ(writer.Commit(), UTIL_SUCCESS);
        EXPECT_EQ(Read_All(target), c.expected);
    }
}

// A save that runs out of room (here the file size limit a full disk gives too) fails with the
// status that says so, and leaves the target as it was.
TEST(UtilityFiles, ASaveWithoutRoomSaysSoAndLeavesTheTarget) {
    Temp_Dir dir;
    std::string target = dir.Write("saved.txt", "as it was");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the process
        struct rlimit limit = {1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int status = Write_File_Atomically(target, std::string(3 << 20, 'x'));
        ::_exit(status == UTIL_ERR_NO_SPACE ? 0 : 10 - status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(Read_All(target), "as it was");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_NE(std::string(Utility_Error_Text(UTIL_ERR_NO_SPACE)).find("disk is full"), std::string::npos);
}

// A save replaces only a regular file: a pipe, socket, device or folder in the target's place
// (also behind a link) is refused with the reason before anything is written, and stays as it
// was; so does one that takes the target's place while a piecewise save is under way.
TEST(UtilityFiles, ASaveReplacesOnlyARegularFile) {
    Temp_Dir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_symlink("fifo", dir / "link_to_fifo");
    fs::create_directory(dir / "empty_folder");
    fs::create_directory(dir / "folder");
    dir.Write("folder/inside", "keep");
    std::string socket_path = dir / "socket";
    int sock = Bound_Socket(socket_path);
    ASSERT_GE(sock, 0);
    // A device node of its own (the null device's numbers), where the system lets this user make one.
    const bool device = ::mknod((dir / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;

    struct Case {
        std::string path;
        int status;
        bool (*still)(const fs::path&);
    };
    auto is_fifo = [](const fs::path& p) { return fs::is_fifo(p); };
    auto is_folder = [](const fs::path& p) { return fs::is_directory(p); };
    std::vector<Case> cases = {
        {dir / "fifo", UTIL_ERR_NOT_REGULAR, is_fifo},
        {dir / "link_to_fifo", UTIL_ERR_NOT_REGULAR, [](const fs::path& p) { return fs::is_symlink(p) && fs::is_fifo(p); }},
        {socket_path, UTIL_ERR_NOT_REGULAR, [](const fs::path& p) { return fs::is_socket(p); }},
        {dir / "empty_folder", UTIL_ERR_IS_FOLDER, is_folder},
        {dir / "folder", UTIL_ERR_IS_FOLDER, [](const fs::path& p) { return Read_All(p / "inside") == "keep"; }},
    };
    if (device) cases.push_back({dir / "device", UTIL_ERR_NOT_REGULAR, [](const fs::path& p) { return fs::is_character_file(p); }});
    const auto entries = [&] { return std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()); };
    const auto before = entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Write_File_Atomically(c.path, "new"), c.status);
        Atomic_File_Writer writer;
        EXPECT_EQ(writer.Open(c.path), c.status);
        EXPECT_EQ(writer.Commit(), c.status);
        EXPECT_EQ(Copy_File_Atomically((dir / "folder/inside").c_str(), c.path), c.status);
        EXPECT_TRUE(c.still(c.path));
        EXPECT_EQ(entries(), before) << "nothing was written beside it";
    }
    ::close(sock);

    // A pipe put in the target's place while the save is written: the commit refuses it too.
    std::string target = dir.Write("dump.txt", "old");
    Atomic_File_Writer writer;
    ASSERT_EQ(writer.Open(target), UTIL_SUCCESS);
    ASSERT_EQ(writer.Write("new"), UTIL_SUCCESS);
    ASSERT_EQ(::unlink(target.c_str()), 0);
    ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
    EXPECT_EQ(writer.Commit(), UTIL_ERR_NOT_REGULAR);
    EXPECT_TRUE(fs::is_fifo(target));
    EXPECT_EQ(entries(), before + 1) << "the temporary file is gone";
}

namespace {

// The temporary files beside a target: the names that begin with "<target name>.tmp.".
std::set<std::string> Temporary_Files(const std::string& folder, const std::string& target_name) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(target_name + ".tmp.", 0) == 0) names.insert(name);
    }
    return names;
}

// A temporary file as a live save holds it: open, and locked while this object lives.
struct Held_File {
    int fd = -1;
    explicit Held_File(const std::string& path) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~Held_File() {
        if (fd >= 0) ::close(fd);
    }
    Held_File(const Held_File&) = delete;
    Held_File& operator=(const Held_File&) = delete;
};

// The names the next save of `target` (in `folder`) tries first, in order: a save made here
// and abandoned shows this process's count.
std::vector<std::string> Next_Temporary_Names(const std::string& folder, const std::string& target_name, int how_many) {
    Atomic_File_Writer probe;
    if (probe.Open(folder + "/" + target_name) != UTIL_SUCCESS) return {};
    std::set<std::string> temporary = Temporary_Files(folder, target_name);
    probe.Abandon();
    const std::string prefix = target_name + ".tmp." + std::to_string(::getpid()) + ".";
    if (temporary.size() != 1 || temporary.begin()->rfind(prefix, 0) != 0) return {};
    const long count = std::stol(temporary.begin()->substr(prefix.size()));
    std::vector<std::string> names;
    for (long n = count + 1; n <= count + how_many; ++n) names.push_back(prefix + std::to_string(n));
    return names;
}

} // namespace

// Temporary names are this process's id and a count: a name another save holds (here the next
// ones this process would take, as a process of the same id elsewhere may) is skipped, the save
// goes through under a free one, and the other saves' files stay.
TEST(UtilityFiles, ASaveSkipsATemporaryNameThatIsTaken) {
    Temp_Dir dir;
    std::string target = dir.Write("settings.cfg", "old");
    const std::vector<std::string> next = Next_Temporary_Names(dir.path(), "settings.cfg", 4);
    ASSERT_EQ(next.size(), 4u);

    std::vector<std::unique_ptr<Held_File>> held;
    std::set<std::string> held_names;
    for (const std::string& name : next) {
        held_names.insert(name);
        held.push_back(std::make_unique<Held_File>(dir / name));
        ASSERT_GE(held.back()->fd, 0);
    }
    EXPECT_EQ(Write_File_Atomically(target, "new"), UTIL_SUCCESS);
    EXPECT_EQ(Read_All(target), "new");
    EXPECT_EQ(Temporary_Files(dir.path(), "settings.cfg"), held_names) << "the held files stay, and only they";

    // A save under way is no leftover to a save of the same target made meanwhile: both go through.
    Atomic_File_Writer under_way;
    ASSERT_EQ(under_way.Open(target), UTIL_SUCCESS);
    ASSERT_EQ(under_way.Write(std::string(200000, 'u')), UTIL_SUCCESS);
    EXPECT_EQ(Write_File_Atomically(target, "meanwhile"), UTIL_SUCCESS);
    EXPECT_EQ(Read_All(target), "meanwhile");
    EXPECT_EQ(under_way.Commit(), UTIL_SUCCESS);
    EXPECT_EQ(Read_All(target), std::string(200000, 'u'));
    EXPECT_EQ(Temporary_Files(dir.path(), "settings.cfg"), held_names);
}

// A save makes its temporary file only where no file is: a symbolic link planted at every name
// the save tries first, to a file elsewhere, is never followed. A file it leads to keeps its
// content, one that does not exist is never made, the links stay, and the save goes through
// under the next free name.
TEST(UtilityFiles, ASaveNeverFollowsALinkAtItsTemporaryName) {
    Temp_Dir dir, elsewhere;
    const std::string target = dir.Write("settings.cfg", "old");
    const std::string existing = elsewhere.Write("existing.cfg", "not the save's");
    const std::string missing = elsewhere / "missing.cfg";
    for (const std::string& to : {existing, missing}) {
        SCOPED_TRACE(to);
        const std::vector<std::string> next = Next_Temporary_Names(dir.path(), "settings.cfg", 3);
        ASSERT_EQ(next.size(), 3u);
        for (const std::string& name : next) fs::create_symlink(to, dir / name);
        EXPECT_EQ(Write_File_Atomically(target, "saved beside " + to), UTIL_SUCCESS);
        EXPECT_EQ(Read_All(target), "saved beside " + to);
        EXPECT_EQ(Read_All(existing), "not the save's");
        EXPECT_FALSE(fs::exists(fs::symlink_status(missing))) << "a file was made through a planted link";
        for (const std::string& name : next) {
            EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
            fs::remove(dir / name);
        }
        EXPECT_EQ(Temporary_Files(dir.path(), "settings.cfg"), std::set<std::string>{});
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.path()), fs::directory_iterator()), 1);
}

// The clean-up of leftovers looks at a name before it opens anything there, and opens only a
// regular file: a pipe, a device or a link at a leftover's name is never opened (opening a
// device can act on it, a link leads elsewhere) and stays, while a real leftover beside them is
// opened, found free and removed. The system's own notice of every open tells.
TEST(UtilityFiles, TheLeftoverCleanUpOpensNothingButRegularFiles) {
    Temp_Dir dir, elsewhere;
    const std::string target = dir.Write("t.cfg", "old");
    Fifo_Guard fifo(dir / "t.cfg.tmp.7.0");
    ASSERT_TRUE(fifo.Made());
    // A device node of its own (the null device's numbers), where the system lets this user make one.
    const bool device = ::mknod((dir / "t.cfg.tmp.7.1").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    // A link to a file of the pattern, free like a leftover.
    const std::string linked = elsewhere.Write("t.cfg.tmp.7.2", "a leftover elsewhere");
    fs::create_symlink(linked, dir / "t.cfg.tmp.7.2");
    dir.Write("t.cfg.tmp.7.3", "stale");

    const int notices = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(notices, 0);
    const int here = ::inotify_add_watch(notices, dir.path().c_str(), IN_OPEN);
    const int there = ::inotify_add_watch(notices, elsewhere.path().c_str(), IN_OPEN);
    ASSERT_GE(here, 0);
    ASSERT_GE(there, 0);
    ASSERT_EQ(Write_File_Atomically(target, "new"), UTIL_SUCCESS);
    std::set<std::string> opened_here, opened_there;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(notices, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* notice = reinterpret_cast<const inotify_event*>(buffer + at);
            (notice->wd == here ? opened_here : opened_there).insert(notice->len ? notice->name : "");
            at += static_cast<ssize_t>(sizeof(inotify_event) + notice->len);
        }
    }
    ::close(notices);

    EXPECT_EQ(opened_here.count("t.cfg.tmp.7.3"), 1u) << "the real leftover is opened (the notices work)";
    EXPECT_FALSE(fs::exists(dir / "t.cfg.tmp.7.3"));
    EXPECT_EQ(opened_here.count("t.cfg.tmp.7.0"), 0u) << "the pipe was opened";
    EXPECT_TRUE(fs::is_fifo(dir / "t.cfg.tmp.7.0"));
    if (device) {
        EXPECT_EQ(opened_here.count("t.cfg.tmp.7.1"), 0u) << "the device was opened";
        EXPECT_TRUE(fs::is_character_file(dir / "t.cfg.tmp.7.1"));
    }
    EXPECT_EQ(opened_there, std::set<std::string>{}) << "the link was followed";
    EXPECT_TRUE(fs::is_symlink(dir / "t.cfg.tmp.7.2"));
    EXPECT_EQ(Read_All(linked), "a leftover elsewhere");
    EXPECT_EQ(Read_All(target), "new");
    EXPECT_FALSE(fifo.Rescued()) << "the clean-up waited on the pipe";
}

// A temporary file that no save holds any longer (its save was killed, or ended without its
// clean-up) never stands in a save's way, and the next save of that target removes it when it
// is plainly one of this program's: named "<target name>.tmp.<process id>.<count>", a regular
// file of this user, and not held by a live save. Anything else beside the target stays.
TEST(UtilityFiles, ASaveRemovesTheTemporaryFilesOfSavesThatAreGone) {
    Temp_Dir dir;
    std::string target = dir.Write("t.cfg", "old");
    // One left by a save killed in the middle (SIGKILL: no clean-up ran).
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Atomic_File_Writer writer;
        if (writer.Open(target) != UTIL_SUCCESS || writer.Write(std::string(1 << 20, 'k')) != UTIL_SUCCESS) ::_exit(1);
        char byte = 'r';
        if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::set<std::string> killed = Temporary_Files(dir.path(), "t.cfg");
    ASSERT_EQ(killed.size(), 1u);

    // Left by earlier saves: one of this very process id (as a program that is process 1 in its
    // own namespace meets at every start), and others.
    const std::string own = "t.cfg.tmp." + std::to_string(::getpid()) + ".0";
    for (const char* name : {"t.cfg.tmp.1.0", "t.cfg.tmp.4711.12"}) dir.Write(name, "stale");
    dir.Write(own, "stale");
    // Not the program's, or not gone: these stay.
    std::set<std::string> kept = {"t.cfg.tmp.x.1",  "t.cfg.tmp.12",    "t.cfg.tmp.1.0.bak", "t.cfg.tmp.1.",
                                  "t.cfg.tmp..1",   "t.cfg.tmp.1.-1",  "other.cfg.tmp.1.0", "t.cfg.bad",
                                  "t.cfg.tmp.2.3",  "t.cfg.tmp.3.0",   "t.cfg.tmp.4.0",     "t.cfg.tmp.5.0",
                                  "t.cfg.tmp.1.1x"};
    for (const std::string& name : kept)
        if (name != "t.cfg.tmp.2.3" && name != "t.cfg.tmp.3.0" && name != "t.cfg.tmp.4.0" && name != "t.cfg.tmp.5.0")
            dir.Write(name, "not stale");
    Held_File live(dir / "t.cfg.tmp.2.3"); // a live save's
    ASSERT_GE(live.fd, 0);
    Fifo_Guard fifo(dir / "t.cfg.tmp.3.0"); // a pipe: never opened to wait on it
    ASSERT_TRUE(fifo.Made());
    fs::create_directory(dir / "t.cfg.tmp.4.0");
    dir.Write("linked.txt", "linked");
    fs::create_symlink("linked.txt", dir / "t.cfg.tmp.5.0");
    kept.insert("linked.txt");
    // Another user's, where this user may give files away.
    std::string foreign = dir.Write("t.cfg.tmp.6.0", "another user's");
    if (::chown(foreign.c_str(), 12345, 12345) == 0) kept.insert("t.cfg.tmp.6.0");
    else fs::remove(foreign);

    ASSERT_EQ(Write_File_Atomically(target, "new"), UTIL_SUCCESS);
    EXPECT_EQ(Read_All(target), "new");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
    kept.insert("t.cfg");
    EXPECT_EQ(names, kept);
    EXPECT_EQ(Read_All(dir / "linked.txt"), "linked");
    EXPECT_FALSE(fifo.Rescued()) << "the clean-up waited on the pipe";
}

TEST(UtilityFiles, SplitPathAndGetDir) {
    struct Case {
        const char* path;
        const char* dir;
        const char* file;
    } cases[] = {
        {"/home/u/log.txt", "/home/u/", "log.txt"},
        {"log.txt", "", "log.txt"},
        {"/log.txt", "/", "log.txt"},
        {"a/b/", "a/b/", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        std::string drive = "x", dir, file;
        ASSERT_EQ(SplitPath(c.path, &drive, &dir, &file), UTIL_SUCCESS) << c.path;
        EXPECT_EQ(drive, "") << c.path;
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(file, c.file) << c.path;
    }
    std::string cwd;
    ASSERT_EQ(GetDir(&cwd), UTIL_SUCCESS);
    EXPECT_EQ(fs::path(cwd), fs::current_path());
}

TEST(UtilityRounding, HalvesAwayFromZeroAndNoUndefinedConversions) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double in;
        int out;
    } cases[] = {
        {0.0, 0},        {0.49999, 0},          {0.5, 1},          {1.5, 2},
        {2.5, 3},        {-0.5, -1},            {-1.5, -2},        {-2.4, -2},
        {1e300, INT_MAX}, {-1e300, INT_MIN},    {inf, INT_MAX},    {-inf, INT_MIN},
        {2147483646.6, INT_MAX}, {-2147483648.4, INT_MIN}, {2147483647.5, INT_MAX},
        {std::nan(""), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(RoundRealToNearestInteger(c.in), c.out) << c.in;
}

TEST(UtilityPaths, ResourcePathMapsWindowsNamesIntoTheResourceFolder) {
    Set_Resource_Dir("/opt/zam/res/");
    struct Case {
        const char* name;
        const char* path;
    } cases[] = {
        {".\\Images\\Deck_Pause_Active.bmp", "/opt/zam/res/Images/Deck_Pause_Active.bmp"},
        {"Zanth_ALDL_Monitor_Help.txt", "/opt/zam/res/Zanth_ALDL_Monitor_Help.txt"},
        {"./Images/a.bmp", "/opt/zam/res/Images/a.bmp"},
        {"Images\\a b.bmp", "/opt/zam/res/Images/a b.bmp"},
        {"/abs/file.txt", "/abs/file.txt"},
        {"\\abs\\file.txt", "/abs/file.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(Resource_Path(c.name), c.path) << c.name;

    Set_Resource_Dir("");
    EXPECT_EQ(Resource_Dir(), Program_Dir() + "/resources");
    EXPECT_EQ(Resource_Path("x.txt"), Program_Dir() + "/resources/x.txt");
}

TEST(UtilityPaths, ProgramDirIsTheTestsFolder) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(Program_Dir(), fs::path(std::string(buf, static_cast<size_t>(n))).parent_path().string());
}

TEST(UtilityTime, TimerIsMonotonicAndDelaySleeps) {
    double t0 = Timer();
    EXPECT_GE(t0, 0.0);
    Delay(0.05);
    double t1 = Timer();
    EXPECT_GE(t1 - t0, 0.049);
    Delay(-1.0);
    Delay(std::nan(""));
    EXPECT_GE(Timer(), t1);
}

TEST(UtilityErrors, EveryStatusHasItsOwnText) {
    std::set<std::string> texts;
    for (int s = UTIL_ERR_LINK_LOOP; s <= UTIL_SUCCESS; ++s)
        texts.insert(Utility_Error_Text(s));
    EXPECT_EQ(texts.size(), static_cast<size_t>(1 - UTIL_ERR_LINK_LOOP));
    EXPECT_EQ(texts.count(Utility_Error_Text(-1000)), 0u);
}

// A file that cannot be reached for a reason of its path says that reason, not an input/output
// error: a name longer than the file system takes (255 bytes a name, 4096 a path), a loop of
// links. Each through every call that opens or looks at a file by name.
TEST(UtilityErrors, ANameTooLongOrALoopOfLinksIsToldAsSuch) {
    Temp_Dir dir;
    fs::create_symlink("loop", dir / "loop");
    fs::create_symlink("loop", dir / "into_loop");
    const std::string long_name = dir / std::string(256, 'n');
    std::string long_path = dir.path();
    while (long_path.size() <= PATH_MAX) long_path += "/" + std::string(200, 'p');
    struct Case {
        std::string path;
        int status;
    } cases[] = {
        {long_name, UTIL_ERR_NAME_TOO_LONG},
        {long_path, UTIL_ERR_NAME_TOO_LONG},
        {dir / "loop", UTIL_ERR_LINK_LOOP},
        {dir / "into_loop", UTIL_ERR_LINK_LOOP},
        {dir / "loop/inside", UTIL_ERR_LINK_LOOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(dir.path().size()).substr(0, 60));
        FILE* file = nullptr;
        EXPECT_EQ(Open_File_For_Read(c.path.c_str(), &file), c.status);
        std::string content;
        EXPECT_EQ(Read_Whole_File(c.path.c_str(), &content, 100), c.status);
        EXPECT_EQ(Open_File_For_Write(c.path.c_str(), &file), c.status);
        EXPECT_EQ(Open_File_For_Write_Keeping(c.path.c_str(), &file), c.status);
        EXPECT_EQ(FileExists(c.path.c_str(), nullptr), c.status);
        EXPECT_EQ(file, nullptr);
    }
    // A save's temporary name is longer than its target's: a target whose name is as long as a
    // name may be cannot be saved, and says why.
    EXPECT_EQ(Write_File_Atomically(dir / std::string(255, 's'), "x"), UTIL_ERR_NAME_TOO_LONG);
    EXPECT_EQ(Write_File_Atomically(long_name, "x"), UTIL_ERR_NAME_TOO_LONG);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2) << "nothing was made";
    EXPECT_NE(std::string(Utility_Error_Text(UTIL_ERR_NAME_TOO_LONG)).find("longer than the file system allows"),
              std::string::npos);
}
