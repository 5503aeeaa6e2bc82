// Recording against the simulator: the log holds one "0" and then every frame the adapter
// sent, in order, even while a popup holds the user-interface thread; marks number the
// records of their own log; Capture writes the same log without touching the display.
#include "app/log_files.h"
#include "program_test_support.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>

namespace {

using namespace program_test;

// The answers a user gives to popups; a confirmation may keep the user thinking a while.
class Test_Popups : public Ui_Popup_Provider {
public:
    std::string file;
    double confirm_hold_s = 0;
    int confirm_answer = 0;
    std::atomic<int> confirms{0};
    void Message(const std::string&, const std::string&) override {}
    int Confirm(const std::string&, const std::string&) override {
        ++confirms;
        Delay(confirm_hold_s);
        return confirm_answer;
    }
    int File_Select(const Ui_File_Select_Request&, std::string* path) override {
        *path = file;
        return VAL_NEW_FILE_SELECTED;
    }
    int Prompt(const std::string&, const std::string&, std::string*, int) override { return 0; }
};

class Recording_Test : public Program_Test {
protected:
    void SetUp() override {
        Program_Test::SetUp();
        std::string source = "0";
        for (int k = 0; k < 256; ++k) source += Counted_Rally_Record(k);
        Start_Log_Simulator(source, 640); // four times a car's pace: the tests need many frames
        popups.file = (work / "drive.txt").string();
        Ui_Set_Popup_Provider(&popups);
    }

    // The counters of the recorded frames; fails when a record is not a whole source frame.
    std::vector<int> Recorded_Counters(const std::string& log) {
        std::vector<int> counters;
        EXPECT_FALSE(log.empty());
        if (log.empty()) return counters;
        EXPECT_EQ(log[0], '0') << "a recording starts with one \"0\"";
        for (size_t at = 1; at + 54 <= log.size(); at += 54) {
            std::string record = log.substr(at, 54);
            int k = 0;
            for (int bit = 0; bit < 8; ++bit) k = k * 2 + (record[9 + 18 + 1 + bit] == '1');
            EXPECT_EQ(record, Counted_Rally_Record(k)) << "record " << counters.size();
            counters.push_back(k);
        }
        EXPECT_EQ((log.size() - 1) % 54, 0u) << "whole records only";
        return counters;
    }

    static void Expect_Consecutive(const std::vector<int>& counters) {
        for (size_t i = 1; i < counters.size(); ++i)
            EXPECT_EQ(counters[i], (counters[i - 1] + 1) & 0xFF) << "frame lost after record " << i - 1;
    }

    static int Frames_Logged() { return Frame_Counter; }

    // A tmpfs of the given size at `at`, unmounted when the test ends; "" when mounted, else why
    // not (mounting one takes root).
    std::string Mount_Small_Disk(const fs::path& at, const char* options) {
        fs::create_directories(at);
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options) != 0)
            return std::string("a small tmpfs cannot be mounted here (") + std::strerror(errno) + "; it takes root)";
        mounted_disk = at;
        return "";
    }
    void TearDown() override {
        if (!mounted_disk.empty()) ::umount2(mounted_disk.c_str(), MNT_DETACH);
        Program_Test::TearDown();
    }

    fs::path mounted_disk;

    Test_Popups popups;
};

TEST_F(Recording_Test, EveryFrameIsLoggedEvenWhileAPopupHoldsTheProgram) {
    popups.confirm_hold_s = 10.0;
    std::vector<std::string> data_box_during;
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        Press(Main_Panel_Handle, 15); // Record
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_RECORDING; }, 10.0));
        ASSERT_TRUE(Wait_For([] { return Frame_Counter >= 5; }, 20.0));
        Press(Mark_Panel_Handle, 2); // a mark without a comment
        // The alternate exit's confirmation holds the user-interface thread for 10 s.
        Ui_User_Mouse_Press(Main_Panel_Handle, MAIN_DATA_BOX, MOUSE_RIGHT, false);
        ASSERT_TRUE(Wait_For([&] { return popups.confirms == 1; }, 10.0));
        int counter = Frame_Counter;
        ASSERT_TRUE(Wait_For([&] { return Frame_Counter >= counter + 10; }, 30.0));
        Press(Main_Panel_Handle, 13); // Stop
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 30.0));
        Exit();
    });
    EXPECT_EQ(status, 0);
    std::vector<int> counters = Recorded_Counters(Read_File(work / "drive.txt"));
    EXPECT_GE(counters.size(), 40u) << "about 30 frames arrived while the popup was up";
    Expect_Consecutive(counters);
    std::string marks = Read_File(work / "drive.mrk");
    EXPECT_EQ(marks.rfind("         Fuel Level :      0.0 %\nFuel Efficiency Avg :      0.0 MPG\n", 0), 0u) << marks;
    size_t at = marks.find("         Mark Frame : ");
    ASSERT_NE(at, std::string::npos) << marks;
    int frame = std::atoi(marks.c_str() + at + 22);
    EXPECT_GE(frame, 4);
    EXPECT_LT(frame, static_cast<int>(counters.size()));
}

// Leaving through the alternate exit during a recording, with a mark's comment still being
// typed: the frames that came while the question was open waited in the queue and go into the
// log before it closes, so the log holds every frame the run counted, in order; and the mark is
// written with what was typed, naming a record of the log, as Stop would write it.
TEST_F(Recording_Test, TheAlternateExitDuringARecordingLogsEveryFrameReceived) {
    popups.confirm_hold_s = 4.0;
    popups.confirm_answer = 1;
    int before_question = -1;
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        Press(Main_Panel_Handle, 15); // Record
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_RECORDING && Frame_Counter >= 5; }, 30.0));
        ASSERT_EQ(Ui_User_Set_Value(Mark_Panel_Handle, 3, 1), 0); // the comment switch
        Press(Mark_Panel_Handle, 2);
        ASSERT_TRUE(Wait_For([] {
            int shown = 0;
            GetPanelAttribute(Comment_Panel_Handle, ATTR_VISIBLE, &shown);
            return shown == 1;
        }, 30.0));
        SetControlValue(Comment_Panel_Handle, 2, "left open");
        before_question = Frame_Counter;
        Ui_User_Mouse_Press(Main_Panel_Handle, MAIN_DATA_BOX, MOUSE_RIGHT, false);
        // Yes ends the program: nothing more for the user to do.
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(popups.confirms, 1);
    std::vector<int> counters = Recorded_Counters(Read_File(work / "drive.txt"));
    EXPECT_EQ(static_cast<int>(counters.size()), Frame_Counter.load()) << "frames counted in the run";
    EXPECT_GE(static_cast<int>(counters.size()), before_question + 30) << "about 45 frames came during the question";
    Expect_Consecutive(counters);
    std::string marks = Read_File(work / "drive.mrk");
    size_t at = marks.find("         Mark Frame : ");
    ASSERT_NE(at, std::string::npos) << marks;
    int frame = std::atoi(marks.c_str() + at + 22);
    EXPECT_LT(frame, before_question);
    char line[64];
    std::snprintf(line, sizeof line, "         Mark Frame : %6i left open\n", frame);
    EXPECT_EQ(marks.substr(at), line);
}

TEST_F(Recording_Test, CaptureLogsTheSameWithoutTheDisplay) {
    std::string line0_during;
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        Press(Main_Panel_Handle, 16); // Capture
        ASSERT_TRUE(Wait_For([] { return Frame_Counter >= 12; }, 30.0));
        GetTextBoxLine(Main_Panel_Handle, MAIN_DATA_BOX, 0, &line0_during);
        Press(Main_Panel_Handle, 13);
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 30.0));
        Exit();
    });
    EXPECT_EQ(status, 0);
    std::vector<int> counters = Recorded_Counters(Read_File(work / "drive.txt"));
    EXPECT_GE(counters.size(), 12u);
    Expect_Consecutive(counters);
    EXPECT_EQ(line0_during, "") << "Capture leaves the data box alone";
}

// The adapter goes quiet in the middle of a recording, then speaks again: the recording goes
// on, the message line names the port while nothing comes (and stderr says so), and gives the
// log file's name back once frames flow again.
TEST_F(Recording_Test, ALostAdapterIsShownUntilItsFramesFlowAgainAndTheRecordingGoesOn) {
    const std::string lost = "The ALDL Adapter on COM 7 stopped answering: ";
    std::string during, after;
    int mode_during = -1, frames_at_loss = -1, frames_after = -1;
    testing::internal::CaptureStderr();
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        Press(Main_Panel_Handle, 15); // Record
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_RECORDING && Frame_Counter >= 5; }, 30.0));
        simulator->Set_Silent(true);
        frames_at_loss = Frame_Counter;
        Wait_For(
            [&] {
                during = Message_Line();
                return during.rfind(lost, 0) == 0;
            },
            15.0);
        mode_during = Current_Run_Mode;
        simulator->Set_Silent(false);
        Wait_For(
            [&] {
                after = Message_Line();
                return after.rfind(lost, 0) != 0;
            },
            15.0);
        ASSERT_TRUE(Wait_For([&] { return Frame_Counter >= frames_at_loss + 5; }, 30.0));
        frames_after = Frame_Counter;
        Press(Main_Panel_Handle, 13); // Stop
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 30.0));
        Exit();
    });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(during.rfind(lost + "no data for 3 seconds", 0), 0u) << during;
    EXPECT_EQ(mode_during, RUN_MODE_RECORDING);
    EXPECT_EQ(after, (work / "drive.txt").string());
    EXPECT_NE(err.find("ERROR: " + lost), std::string::npos) << err;
    EXPECT_NE(err.find("The ALDL Adapter on COM 7 answers again."), std::string::npos) << err;
    // Every frame before the silence is in the log, and the recording went on after it.
    std::string log = Read_File(work / "drive.txt");
    ASSERT_GE(log.size(), 1u + 54u * static_cast<size_t>(frames_at_loss));
    std::vector<int> counters = Recorded_Counters(log.substr(0, 1 + 54 * static_cast<size_t>(frames_at_loss)));
    Expect_Consecutive(counters);
    EXPECT_GE((log.size() - 1) / 54, static_cast<size_t>(frames_after - 1));
}

// The disk fills in the middle of a recording and is freed again, on a real small file system
// (a 256 KB tmpfs; mounting one needs root, so elsewhere the test is skipped and the logger's
// test with a file size limit stands for it). The log then holds whole records only (none cut
// where the disk ended), in order with one gap, and a mark taken after the gap numbers the
// records written, so it falls inside the log, among its last records.
TEST_F(Recording_Test, AFullDiskLeavesWholeRecordsAndMarksThatFallInTheLog) {
    const fs::path small = work / "small";
    if (std::string why = Mount_Small_Disk(small, "size=256k"); !why.empty()) GTEST_SKIP() << why;
    popups.file = (small / "drive.txt").string();
    int mark_at_frame = -1;
    std::string failure;
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        Press(Main_Panel_Handle, 15); // Record
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_RECORDING && Frame_Counter >= 5; }, 30.0));
        // Fill the disk to its last byte.
        {
            int fd = ::open((small / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            const std::string block(4096, 'x');
            while (::write(fd, block.data(), block.size()) > 0) {
            }
            while (::write(fd, block.data(), 1) > 0) {
            }
            ::close(fd);
        }
        ASSERT_TRUE(Wait_For(
            [&] {
                failure = Message_Line();
                return failure.find("Failed to write Log File") != std::string::npos;
            },
            30.0))
            << failure;
        // A couple of seconds of frames find no room, then the disk is freed.
        int counter = Frame_Counter;
        ASSERT_TRUE(Wait_For([&] { return Frame_Counter >= counter + 20; }, 30.0));
        fs::remove(small / "filler");
        counter = Frame_Counter;
        ASSERT_TRUE(Wait_For([&] { return Frame_Counter >= counter + 5; }, 30.0));
        Press(Mark_Panel_Handle, 2);
        mark_at_frame = Frame_Counter;
        ASSERT_TRUE(Wait_For([&] { return Frame_Counter >= mark_at_frame + 5; }, 30.0));
        Press(Main_Panel_Handle, 13); // Stop
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 30.0));
        Exit();
    });
    EXPECT_EQ(status, 0);
    EXPECT_NE(failure.find("Failed to write Log File: " + popups.file + "\n"), std::string::npos) << failure;
    // Whole records, in order, with the one gap where the disk was full.
    std::string log = Read_File(small / "drive.txt");
    std::vector<int> counters = Recorded_Counters(log);
    int gaps = 0;
    for (size_t i = 1; i < counters.size(); ++i)
        if (counters[i] != ((counters[i - 1] + 1) & 0xFF)) ++gaps;
    EXPECT_EQ(gaps, 1);
    // The mark numbers a record of this log, one of the last few written before the Stop.
    std::string marks = Read_File(small / "drive.mrk");
    size_t at = marks.find("         Mark Frame : ");
    ASSERT_NE(at, std::string::npos) << marks;
    int mark = std::atoi(marks.c_str() + at + 22);
    EXPECT_LT(mark, static_cast<int>(counters.size()));
    EXPECT_GE(mark, static_cast<int>(counters.size()) - 30) << "records after the mark: " << counters.size() - mark;
}

// Recording onto an 8 KB tmpfs until it is full, then a Mark, then Stop with the disk still
// full: the mark names a record that is in the log (the last one), never the frame the disk
// had no room for. Mounting needs root; elsewhere the test is skipped and the logger's test
// with a file size limit stands for it.
TEST_F(Recording_Test, AMarkOnAFullDiskNamesARecordInTheLog) {
    const fs::path small = work / "small";
    if (std::string why = Mount_Small_Disk(small, "size=8k"); !why.empty()) GTEST_SKIP() << why;
    popups.file = (small / "drive.txt").string();
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        Press(Main_Panel_Handle, 15); // Record
        ASSERT_TRUE(Wait_For([] { return Message_Line().find("Failed to write Log File") != std::string::npos; }, 60.0))
            << Message_Line();
        Press(Mark_Panel_Handle, 2);
        int marked_at = Frame_Counter;
        ASSERT_TRUE(Wait_For([&] { return Frame_Counter >= marked_at + 3; }, 30.0));
        Press(Main_Panel_Handle, 13); // Stop
        ASSERT_TRUE(Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 30.0));
        Exit();
    });
    EXPECT_EQ(status, 0);
    std::vector<int> counters = Recorded_Counters(Read_File(small / "drive.txt"));
    ASSERT_FALSE(counters.empty());
    Expect_Consecutive(counters);
    std::string marks = Read_File(small / "drive.mrk");
    size_t at = marks.find("         Mark Frame : ");
    ASSERT_NE(at, std::string::npos) << marks;
    EXPECT_EQ(std::atoi(marks.c_str() + at + 22), static_cast<int>(counters.size()) - 1) << marks;
}

} // namespace
