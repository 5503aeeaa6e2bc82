// The run-control branches that could destroy or lose a user's file, through the whole program
// against the simulator: the user's answers to the file and overwrite popups, files that
// cannot be opened or written (a run that cannot open its files does not start), a failed
// playback, and Stop pressed twice.
#include "app/log_files.h"
#include "program_test_support.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <mutex>
#include <random>
#include <vector>

namespace {

using namespace program_test;

// Answers the file selection and the overwrite question as a row asks, and notes each popup.
class Scripted_Popups : public Ui_Popup_Provider {
public:
    void Answer(const std::string& file, int confirm) {
        std::lock_guard<std::mutex> lock(m);
        this->file = file;
        this->confirm = confirm;
        asked.clear();
    }
    std::vector<std::string> Asked() {
        std::lock_guard<std::mutex> lock(m);
        return asked;
    }
    void Message(const std::string& title, const std::string&) override { Note("message: " + title); }
    int Confirm(const std::string& title, const std::string& text) override {
        Note("confirm: " + title + " | " + text);
        std::lock_guard<std::mutex> lock(m);
        return confirm;
    }
    int File_Select(const Ui_File_Select_Request& request, std::string* path) override {
        Note("file: " + request.title);
        std::lock_guard<std::mutex> lock(m);
        if (file.empty()) return VAL_NO_FILE_SELECTED; // cancelled
        *path = file;
        return fs::exists(file) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
    }
    int Prompt(const std::string&, const std::string&, std::string*, int) override { return 0; }

private:
    void Note(const std::string& what) {
        std::lock_guard<std::mutex> lock(m);
        asked.push_back(what);
    }
    std::mutex m;
    std::string file;
    int confirm = 0;
    std::vector<std::string> asked;
};

// A recording made here: one "0", then whole 54-character records, at least `frames` of them.
::testing::AssertionResult Is_Recording(const std::string& log, size_t frames) {
    if (log.empty() || log[0] != '0') return ::testing::AssertionFailure() << "no leading \"0\": " << log.substr(0, 40);
    if ((log.size() - 1) % 54 != 0) return ::testing::AssertionFailure() << "a cut record, size " << log.size();
    if ((log.size() - 1) / 54 < frames) return ::testing::AssertionFailure() << "only " << (log.size() - 1) / 54;
    return ::testing::AssertionSuccess();
}

// A file that holds exactly `expected`; otherwise where it first differs (the files are long).
::testing::AssertionResult Holds(const std::string& path, const std::string& expected) {
    const std::string text = program_test::Read_File(path);
    if (text == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < text.size() && at < expected.size() && text[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << path << " holds " << text.size() << " bytes, not the " << expected.size()
                                         << " expected; they differ from byte " << at << ": \""
                                         << text.substr(at, 40) << "\"";
}

class Run_Control_Test : public Program_Test {
protected:
    void SetUp() override {
        Program_Test::SetUp();
        std::string source = "0";
        for (int k = 0; k < 256; ++k) source += Counted_Rally_Record(k);
        Start_Log_Simulator(source, 640);
        Ui_Set_Popup_Provider(&popups);
    }
    void TearDown() override {
        Ui_Set_Popup_Provider(nullptr);
        Program_Test::TearDown();
    }

    // The stopped panel with the adapter ready: the run buttons offered, Stop not.
    static ::testing::AssertionResult Stopped_Look() {
        if (Current_Run_Mode != RUN_MODE_STOPPED) return ::testing::AssertionFailure() << "run mode " << Current_Run_Mode;
        for (int c : {14, 15, 16, 17})
            if (Dimmed(c) != 0) return ::testing::AssertionFailure() << "button " << c << " dimmed";
        if (Dimmed(13) != 1) return ::testing::AssertionFailure() << "Stop undimmed";
        if (Mode_Label() != "Stopped") return ::testing::AssertionFailure() << "indicator " << Mode_Label();
        return ::testing::AssertionSuccess();
    }

    // Waits until a press is handled, popups and all: an event queued behind it is taken only
    // by the event processing that ends its handling, or by a later one.
    static void Wait_Handled() {
        Ui_Post_Event(Main_Panel_Handle, MAIN_MESSAGE_LINE, EVENT_NONE);
        EXPECT_TRUE(Wait_For([] { return Ui_Pending_Event_Count() == 0; }, 30.0));
    }

    static void Stop_And_Wait() {
        Press(Main_Panel_Handle, MAIN_STOP);
        Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED && Dimmed(13) == 1; }, 30.0);
    }

    Scripted_Popups popups;
};

// What a file of a row is once the row is done (and its run, if one started, stopped).
enum class After { HOLDS, ABSENT, FOLDER, FIFO, NEW_LOG, NEW_MARKS };
struct File_After {
    std::string name;
    After after;
    std::string content = ""; // what it HOLDS
};

// The message line once a press is handled: as it was, exactly a text, or an error line
// ("ERROR: <source> <function>() Line <n>: ...") that ends in a text.
struct Line {
    enum { UNCHANGED, EXACTLY, ERROR } kind;
    std::string text = "";
};

TEST_F(Run_Control_Test, FilesAreNeverLostWhateverTheUserAnswersOrTheDiskDoes) {
    // An old log and mark file longer than what a new run writes in the row's time, of records
    // the simulator never sends, so any part of them left over shows.
    std::string old_log = "0";
    for (int k = 0; k < 300; ++k) old_log += playback_test::Log_Record({1, 2, 3, k & 0xFF, 5});
    std::string old_marks;
    for (int k = 0; k < 40; ++k) old_marks += "         Mark Frame : " + std::to_string(k * 7) + " keep me\n";
    const std::string old_record = playback_test::Log_Record({1, 2, 3, 9, 5});
    auto path = [&](const std::string& name) { return (work / name).string(); };
    const std::string before = "the message before the press";
    struct rlimit files_limit {};
    auto old_pair = [&](const char* log, const char* marks) {
        return [&, log, marks] {
            std::ofstream(path(log)) << old_log;
            std::ofstream(path(marks)) << old_marks;
        };
    };
    // A run that cannot open a file: the line names it and says why.
    auto refused = [&](const char* what, const std::string& name, int status) {
        return Line{Line::ERROR, std::string(what) + ": " + path(name) + ": " + Utility_Error_Text(status) + "\n"};
    };
    const char* write_log = "Failed to open Log File for write";
    const char* write_marks = "Failed to open Mark File for write";
    const char* read_log = "Failed to open Log File for read";
    // A file that refuses to be emptied, at `name`: a link to a memory file holding `content`,
    // sealed so that it cannot shrink (the system refuses its truncation).
    std::vector<int> sealed;
    auto unshrinkable = [&](const char* name, const std::string& content) {
        const int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
        ASSERT_GE(fd, 0);
        sealed.push_back(fd);
        ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        ASSERT_EQ(::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK), 0);
        fs::create_symlink("/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd), path(name));
    };
    // As long as a file name may be; its mark file's name, with ".mrk" added, is longer.
    const std::string longest_name = std::string(251, 'n') + ".log";

    struct Row {
        const char* name;
        int button;                     // 15 Record, 16 Capture, 17 Playback
        const char* file;               // chosen in the file popup; nullptr: cancelled
        const char* question;           // the file the overwrite question names; nullptr: not asked
        int confirm;                    // the answer to it
        std::function<void()> prepare;  // the files on disk before the press
        Line line;                      // the message line once the press is handled
        int mode;                       // the run it started, or RUN_MODE_STOPPED
        std::vector<File_After> files;  // once the run is stopped
        bool as_user = false;           // pressed as a user whom a read-only file stops
        std::function<void()> stop = nullptr; // how the run is stopped; nullptr: Stop, waited for
    };
    const std::vector<Row> rows = {
        {"Record cancelled", 15, nullptr, nullptr, 0, [] {}, {Line::UNCHANGED}, RUN_MODE_STOPPED, {}},
        {"Capture cancelled", 16, nullptr, nullptr, 0, [] {}, {Line::UNCHANGED}, RUN_MODE_STOPPED, {}},
        {"overwrite declined", 15, "old.txt", "old.txt", 0, old_pair("old.txt", "old.mrk"), {Line::UNCHANGED},
         RUN_MODE_STOPPED, {{"old.txt", After::HOLDS, old_log}, {"old.mrk", After::HOLDS, old_marks}}},
        {"overwrite accepted", 16, "old.txt", "old.txt", 1, old_pair("old.txt", "old.mrk"),
         {Line::EXACTLY, path("old.txt")}, RUN_MODE_CAPTURING,
         {{"old.txt", After::NEW_LOG}, {"old.mrk", After::NEW_MARKS}}},
        {"overwrite accepted, Record", 15, "again.txt", "again.txt", 1, old_pair("again.txt", "again.mrk"),
         {Line::EXACTLY, path("again.txt")}, RUN_MODE_RECORDING,
         {{"again.txt", After::NEW_LOG}, {"again.mrk", After::NEW_MARKS}}},
        // A mark file beside a new log's name is asked about as the log is, named in the
        // question: another log's (whose name differs only in case), one alone, one behind a link.
        {"a new name beside another log's mark file, declined", 15, "case.TXT", "case.mrk", 0,
         old_pair("case.txt", "case.mrk"), {Line::UNCHANGED}, RUN_MODE_STOPPED,
         {{"case.txt", After::HOLDS, old_log}, {"case.mrk", After::HOLDS, old_marks}, {"case.TXT", After::ABSENT}}},
        {"a new name beside another log's mark file, accepted", 16, "case.TXT", "case.mrk", 1,
         old_pair("case.txt", "case.mrk"), {Line::EXACTLY, path("case.TXT")}, RUN_MODE_CAPTURING,
         {{"case.TXT", After::NEW_LOG}, {"case.mrk", After::NEW_MARKS}, {"case.txt", After::HOLDS, old_log}}},
        {"a mark file alone, declined", 16, "lone.txt", "lone.mrk", 0, [&] { std::ofstream(path("lone.mrk")) << old_marks; },
         {Line::UNCHANGED}, RUN_MODE_STOPPED, {{"lone.txt", After::ABSENT}, {"lone.mrk", After::HOLDS, old_marks}}},
        {"a link in the mark file's place, accepted", 15, "linked.txt", "linked.mrk", 1,
         [&] {
             fs::create_directories(path("shelf"));
             std::ofstream(path("shelf/kept.mrk")) << old_marks;
             fs::create_symlink("shelf/kept.mrk", path("linked.mrk"));
         },
         {Line::EXACTLY, path("linked.txt")}, RUN_MODE_RECORDING,
         {{"linked.txt", After::NEW_LOG}, {"shelf/kept.mrk", After::NEW_MARKS}}},
        // An overwrite whose run cannot start (one of the two files cannot be written) leaves
        // both old files as they were, byte for byte.
        {"overwrite, the mark file a folder", 15, "keep.txt", "keep.txt", 1,
         [&] {
             std::ofstream(path("keep.txt")) << old_log;
             fs::create_directories(path("keep.mrk"));
         },
         refused(write_marks, "keep.mrk", UTIL_ERR_IS_FOLDER), RUN_MODE_STOPPED,
         {{"keep.txt", After::HOLDS, old_log}, {"keep.mrk", After::FOLDER}}},
        {"overwrite by Capture, the mark file a folder", 16, "held.txt", "held.txt", 1,
         [&] {
             std::ofstream(path("held.txt")) << old_log;
             fs::create_directories(path("held.mrk"));
         },
         refused(write_marks, "held.mrk", UTIL_ERR_IS_FOLDER), RUN_MODE_STOPPED,
         {{"held.txt", After::HOLDS, old_log}, {"held.mrk", After::FOLDER}}},
        {"overwrite, the mark file read-only", 15, "locked.txt", "locked.txt", 1,
         [&] {
             old_pair("locked.txt", "locked.mrk")();
             fs::permissions(path("locked.txt"), fs::perms(0666));
             fs::permissions(path("locked.mrk"), fs::perms(0444));
         },
         refused(write_marks, "locked.mrk", UTIL_ERR_ACCESS), RUN_MODE_STOPPED,
         {{"locked.txt", After::HOLDS, old_log}, {"locked.mrk", After::HOLDS, old_marks}}, true},
        {"overwrite by Capture, the log read-only", 16, "sealed.txt", "sealed.txt", 1,
         [&] {
             old_pair("sealed.txt", "sealed.mrk")();
             fs::permissions(path("sealed.txt"), fs::perms(0444));
             fs::permissions(path("sealed.mrk"), fs::perms(0666));
         },
         refused(write_log, "sealed.txt", UTIL_ERR_ACCESS), RUN_MODE_STOPPED,
         {{"sealed.txt", After::HOLDS, old_log}, {"sealed.mrk", After::HOLDS, old_marks}}, true},
        // Both files open, but one cannot be emptied: the other is not emptied either (or gets
        // its content back).
        {"overwrite, the mark file cannot be emptied", 15, "tight.txt", "tight.txt", 1,
         [&] {
             std::ofstream(path("tight.txt")) << old_log;
             unshrinkable("tight.mrk", old_marks);
         },
         refused(write_marks, "tight.mrk", UTIL_ERR_ACCESS), RUN_MODE_STOPPED,
         {{"tight.txt", After::HOLDS, old_log}, {"tight.mrk", After::HOLDS, old_marks}}},
        {"overwrite by Capture, the log cannot be emptied", 16, "firm.txt", "firm.txt", 1,
         [&] {
             unshrinkable("firm.txt", old_log);
             std::ofstream(path("firm.mrk")) << old_marks;
         },
         refused(write_log, "firm.txt", UTIL_ERR_ACCESS), RUN_MODE_STOPPED,
         {{"firm.txt", After::HOLDS, old_log}, {"firm.mrk", After::HOLDS, old_marks}}},
        {"overwrite, the mark file too large to hold meanwhile", 15, "bulky.txt", "bulky.txt", 1,
         [&] {
             std::ofstream(path("bulky.txt")) << old_log;
             std::ofstream(path("bulky.mrk")) << "";
             fs::resize_file(path("bulky.mrk"), 32 << 20);
         },
         refused(write_marks, "bulky.mrk", UTIL_ERR_TOO_LARGE), RUN_MODE_STOPPED,
         {{"bulky.txt", After::HOLDS, old_log}, {"bulky.mrk", After::HOLDS, std::string(32 << 20, '\0')}}},
        // A run whose files cannot be opened does not start: the panel stays stopped, the line
        // names the file and says why, and a mark file is made or emptied only for a log
        // that opened.
        {"mark file cannot be opened", 15, "blocked.txt", nullptr, 0, [&] { fs::create_directories(path("blocked.mrk")); },
         refused(write_marks, "blocked.mrk", UTIL_ERR_IS_FOLDER), RUN_MODE_STOPPED,
         {{"blocked.txt", After::ABSENT}, {"blocked.mrk", After::FOLDER}}},
        {"a pipe in place of the mark file", 16, "piped.txt", nullptr, 0,
         [&] { ASSERT_EQ(::mkfifo(path("piped.mrk").c_str(), 0644), 0); },
         refused(write_marks, "piped.mrk", UTIL_ERR_NOT_REGULAR), RUN_MODE_STOPPED,
         {{"piped.txt", After::ABSENT}, {"piped.mrk", After::FIFO}}},
        {"log file cannot be opened", 15, "folder.txt", "folder.txt", 1,
         [&] {
             fs::create_directories(path("folder.txt"));
             std::ofstream(work / "folder.txt" / "inside") << "kept";
             std::ofstream(path("folder.mrk")) << old_marks;
         },
         refused(write_log, "folder.txt", UTIL_ERR_IS_FOLDER), RUN_MODE_STOPPED,
         {{"folder.txt/inside", After::HOLDS, "kept"}, {"folder.mrk", After::HOLDS, old_marks}}},
        {"a mark file name too long", 15, longest_name.c_str(), nullptr, 0, [] {},
         refused(write_marks, longest_name + ".mrk", UTIL_ERR_NAME_TOO_LONG), RUN_MODE_STOPPED,
         {{longest_name, After::ABSENT}}},
        {"the log's folder is gone", 16, "gone/drive.txt", nullptr, 0, [] {},
         refused(write_log, "gone/drive.txt", UTIL_ERR_NOT_FOUND), RUN_MODE_STOPPED, {}},
        {"no file may be opened any more", 15, "many.txt", "many.mrk", 1,
         [&] {
             std::ofstream(path("many.mrk")) << old_marks;
             // Until the press is handled, the process may open nothing more: its limit of
             // descriptors is the lowest one free.
             int lowest_free = ::dup(0);
             ASSERT_GE(lowest_free, 0);
             ::close(lowest_free);
             struct rlimit now {};
             ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
             files_limit = now;
             now.rlim_cur = static_cast<rlim_t>(lowest_free);
             ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &now), 0);
         },
         refused(write_log, "many.txt", UTIL_ERR_TOO_MANY_OPEN), RUN_MODE_STOPPED,
         {{"many.mrk", After::HOLDS, old_marks}}},
        {"mark file on a full disk", 15, "full.txt", nullptr, 0, [&] { fs::create_symlink("/dev/full", path("full.mrk")); },
         {Line::ERROR, "Failed to write Mark File: " + path("full.mrk") + "\n"}, RUN_MODE_RECORDING,
         {{"full.txt", After::NEW_LOG}}},
        {"Playback cancelled", 17, nullptr, nullptr, 0, [] {}, {Line::UNCHANGED}, RUN_MODE_STOPPED, {}},
        // A log that cannot be played: the line names the file and says why.
        {"Playback of a file that is not there", 17, "gone.txt", nullptr, 0, [] {},
         refused(read_log, "gone.txt", UTIL_ERR_NOT_FOUND), RUN_MODE_STOPPED, {{"gone.txt", After::ABSENT}}},
        {"Playback of a pipe", 17, "pipe.txt", nullptr, 0, [&] { ASSERT_EQ(::mkfifo(path("pipe.txt").c_str(), 0644), 0); },
         refused(read_log, "pipe.txt", UTIL_ERR_NOT_REGULAR), RUN_MODE_STOPPED, {{"pipe.txt", After::FIFO}}},
        {"Playback of a link to /dev/zero", 17, "zero.txt", nullptr, 0,
         [&] { fs::create_symlink("/dev/zero", path("zero.txt")); },
         refused(read_log, "zero.txt", UTIL_ERR_NOT_REGULAR), RUN_MODE_STOPPED, {}},
        {"Playback of a folder", 17, "shelf.txt", nullptr, 0, [&] { fs::create_directories(path("shelf.txt")); },
         refused(read_log, "shelf.txt", UTIL_ERR_IS_FOLDER), RUN_MODE_STOPPED, {{"shelf.txt", After::FOLDER}}},
        {"Stop pressed twice", 15, "twice.txt", nullptr, 0, [] {}, {Line::EXACTLY, path("twice.txt")},
         RUN_MODE_RECORDING, {{"twice.txt", After::NEW_LOG}}, false,
         [&] {
             Press(Main_Panel_Handle, MAIN_STOP);
             Press_Now(Main_Panel_Handle, MAIN_STOP);
             ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED && Dimmed(13) == 1; }, 30.0));
             Wait_Handled();
             EXPECT_TRUE(Stopped_Look());
             const std::string log = Read_File(path("twice.txt"));
             Press_Now(Main_Panel_Handle, MAIN_STOP); // and once more while stopped (Stop is dimmed)
             Wait_Handled();
             EXPECT_TRUE(Stopped_Look());
             EXPECT_EQ(Read_File(path("twice.txt")), log);
         }},
    };

    auto check_line = [&](const Line& line) {
        const std::string shown = Message_Line();
        switch (line.kind) {
        case Line::UNCHANGED: EXPECT_EQ(shown, before); break;
        case Line::EXACTLY: EXPECT_EQ(shown, line.text); break;
        case Line::ERROR:
            EXPECT_EQ(shown.rfind("ERROR: ", 0), 0u) << shown;
            EXPECT_NE(shown.find("() Line "), std::string::npos) << shown;
            EXPECT_TRUE(shown.size() >= line.text.size() &&
                        shown.compare(shown.size() - line.text.size(), line.text.size(), line.text) == 0)
                << shown << "\ndoes not end in\n" << line.text;
            break;
        }
    };
    auto check_file = [&](const File_After& f) {
        SCOPED_TRACE(f.name);
        const std::string p = path(f.name);
        switch (f.after) {
        case After::HOLDS: EXPECT_TRUE(Holds(p, f.content)); break;
        case After::ABSENT: EXPECT_FALSE(fs::exists(fs::symlink_status(p))); break;
        case After::FOLDER: EXPECT_TRUE(fs::is_directory(p)); break;
        case After::FIFO: EXPECT_TRUE(fs::is_fifo(p)); break;
        case After::NEW_LOG: {
            const std::string log = Read_File(p);
            EXPECT_TRUE(Is_Recording(log, 3));
            EXPECT_EQ(log.find(old_record), std::string::npos) << "the old log is replaced";
            break;
        }
        case After::NEW_MARKS: {
            const std::string marks = Read_File(p);
            EXPECT_EQ(marks.rfind("         Fuel Level :", 0), 0u) << "a new mark file";
            EXPECT_EQ(marks.find("keep me"), std::string::npos) << marks;
            break;
        }
        }
    };
    auto word = [](int button) { return button == 15 ? "Record" : button == 16 ? "Capture" : "Playback"; };

    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            row.prepare();
            popups.Answer(row.file ? path(row.file) : std::string(), row.confirm);
            SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, before);
            // A read-only file stops a user, never root: as root, the press is made as "nobody"
            // in a folder anyone may write, so only the file's own mode stands in the way.
            const bool as_nobody = row.as_user && ::geteuid() == 0;
            if (as_nobody) {
                fs::permissions(work, fs::perms(0777));
                ASSERT_EQ(::seteuid(65534), 0);
            }
            Press(Main_Panel_Handle, row.button);
            Wait_Handled();
            if (as_nobody) {
                ASSERT_EQ(::seteuid(0), 0);
                fs::permissions(work, fs::perms(0755));
            }
            if (files_limit.rlim_max != 0) {
                ::setrlimit(RLIMIT_NOFILE, &files_limit);
                files_limit = {};
            }

            std::vector<std::string> asked = {std::string("file: Zanth GT ALDL Monitor: ") + word(row.button) +
                                              " - File Select"};
            if (row.question)
                asked.push_back(std::string("confirm: Zanth GT ALDL Monitor: ") + word(row.button) +
                                " - Overwrite | File Exists: " + path(row.question) + "\nOverwrite file?");
            EXPECT_EQ(popups.Asked(), asked);
            if (row.mode == RUN_MODE_STOPPED) {
                EXPECT_TRUE(Stopped_Look());
            } else {
                const int mode = row.mode;
                EXPECT_TRUE(Wait_For([mode] { return Current_Run_Mode == mode && Frame_Counter >= 4; }, 30.0))
                    << "run mode " << Current_Run_Mode << ", " << Frame_Counter << " frames";
            }
            check_line(row.line);
            if (Current_Run_Mode != RUN_MODE_STOPPED || Dimmed(13) == 0) {
                if (row.stop) row.stop();
                else Stop_And_Wait();
            }
            for (const File_After& f : row.files) check_file(f);
        }
        Exit();
    });
    EXPECT_EQ(status, 0);
    for (int fd : sealed) ::close(fd);
}

// A playback that is refused (a file without frames, or one that cannot be read) leaves nothing
// of the log played before it on show: not its data box with the frame line, not its progress,
// not its marks.
TEST_F(Run_Control_Test, ARefusedPlaybackClearsTheEarlierLogFromTheScreen) {
    auto path = [&](const char* name) { return (work / name).string(); };
    std::string played = "0";
    for (int k = 0; k < 60; ++k) played += Counted_Rally_Record(k);
    std::ofstream(path("played.txt")) << played;
    std::ofstream(path("played.mrk")) << "         Mark Frame :      1 start\n         Mark Frame :     30\n";
    std::string random(64 * 1024, '\0');
    std::mt19937 generator(15);
    for (char& c : random) c = static_cast<char>(generator() & 0xFF);
    ASSERT_EQ(random.find("111111111"), std::string::npos);
    std::ofstream(path("empty.txt")) << "";
    std::ofstream(path("text.txt")) << "Nothing but words here.\nAnd a second line.\n";
    std::ofstream(path("random.txt"), std::ios::binary) << random;
    ASSERT_EQ(::mkfifo(path("pipe.txt").c_str(), 0644), 0);

    struct Screen {
        std::vector<std::string> data_box;
        double progress = -1;
        std::string progress_text;
        int marks = -1, frame_number = -1;
    };
    auto Look = [] {
        Screen s;
        int lines = 0;
        GetTextBoxLineCount(Main_Panel_Handle, MAIN_DATA_BOX, &lines);
        s.data_box.resize(static_cast<size_t>(lines));
        for (int i = 0; i < lines; ++i) GetTextBoxLine(Main_Panel_Handle, MAIN_DATA_BOX, i, &s.data_box[i]);
        GetControlValue(Main_Panel_Handle, MAIN_PROGRESS_BAR, &s.progress);
        GetControlAttribute(Main_Panel_Handle, MAIN_PROGRESS_BAR, ATTR_PROGRESS_TEXT, &s.progress_text);
        GetGraphPlotCount(Main_Panel_Handle, MAIN_MARK_STRIP, &s.marks);
        GetControlValue(Main_Panel_Handle, MAIN_FRAME_NUMBER, &s.frame_number);
        return s;
    };
    auto Shows_Frame_Line = [](const Screen& s) {
        for (const std::string& line : s.data_box)
            if (line.find("Frame:") != std::string::npos) return true;
        return false;
    };
    const std::vector<const char*> refused = {"empty.txt", "text.txt", "random.txt", "pipe.txt", "gone.txt"};
    std::vector<Screen> before(refused.size()), after(refused.size());
    std::vector<std::string> messages(refused.size());
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        for (size_t i = 0; i < refused.size(); ++i) {
            SCOPED_TRACE(refused[i]);
            popups.Answer(path("played.txt"), 0);
            Press(Main_Panel_Handle, 17); // Playback
            ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_PLAYBACK && Frame_Counter >= 3; }, 30.0));
            Stop_And_Wait();
            before[i] = Look();
            popups.Answer(path(refused[i]), 0);
            SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, "");
            Press(Main_Panel_Handle, 17); // Playback
            Wait_For([] { return !Message_Line().empty() && Ui_Pending_Event_Count() == 0; }, 10.0);
            ASSERT_TRUE(Wait_For([] { return static_cast<bool>(Stopped_Look()); }, 10.0));
            Delay(0.3);
            after[i] = Look();
            messages[i] = Message_Line();
        }
        Exit();
    });
    EXPECT_EQ(status, 0);
    for (size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(refused[i]);
        // The earlier log was on show...
        EXPECT_TRUE(Shows_Frame_Line(before[i]));
        EXPECT_GT(before[i].progress, 0.0);
        EXPECT_EQ(before[i].marks, 2);
        // ... and the refusal took all of it away.
        EXPECT_NE(messages[i].find(path(refused[i])), std::string::npos) << messages[i];
        EXPECT_EQ(after[i].data_box, std::vector<std::string>(26, "")) << "the earlier log's data box stays";
        EXPECT_EQ(after[i].progress, 0.0);
        EXPECT_EQ(after[i].progress_text, "");
        EXPECT_EQ(after[i].marks, 0);
        EXPECT_EQ(after[i].frame_number, 0);
    }
}

} // namespace
