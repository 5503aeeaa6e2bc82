// A link under test: the real panel files (headless), a pseudo-terminal standing in for the
// adapter on COM 7, the thread pool, the command channel and the link thread.
#pragma once

#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/run_control.h"
#include "link/adapter_port.h"
#include "link/command_channel.h"
#include "link/comms_thread.h"
#include "link/ecm_loader.h"
#include "link/frame_log_queue.h"
#include "platform/rs232/rs232.h"
#include "platform/threads/threads.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

// The adapter's end of a pseudo-terminal. It keeps a slave descriptor of its own, so the
// program's close and reopen do not hang up the pair.
struct Pty_Adapter {
    int master = -1;
    int slave = -1;
    std::string path;

    Pty_Adapter() {
        char name[128] = "";
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        path = name;
    }
    ~Pty_Adapter() { Close(); }
    void Close() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
        master = slave = -1;
    }
    void Send(const std::string& bytes) const {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }
    // What the program wrote, waiting up to `seconds` for at least `want` bytes.
    std::string Receive(size_t want, double seconds) const {
        std::string got;
        double end = Timer() + seconds;
        int flags = fcntl(master, F_GETFL);
        fcntl(master, F_SETFL, flags | O_NONBLOCK);
        while (got.size() < want && Timer() < end) {
            char buf[256];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<size_t>(n));
            else Delay(0.005);
        }
        fcntl(master, F_SETFL, flags);
        return got;
    }
};

// Bit characters of one 9-bit word, start bit first.
inline std::string Word_Bits(uint16_t word) {
    std::string s;
    for (int bit = 8; bit >= 0; --bit) s += (word >> bit) & 1 ? '1' : '0';
    return s;
}

// A frame as the adapter sends it: nine "1"s, then each word with a "0" start bit.
inline std::string Frame_Bits(const std::vector<uint16_t>& words) {
    std::string s = "111111111";
    for (uint16_t w : words) s += Word_Bits(w & 0xFF);
    return s;
}

// Waits until `done` holds (polling), up to `seconds`; the last check's result.
inline bool Wait_For(const std::function<bool()>& done, double seconds) {
    double end = Timer() + seconds;
    while (!done()) {
        if (Timer() > end) return done();
        Delay(0.005);
    }
    return true;
}

constexpr int TEST_COM_PORT = 7;

class Link_Test : public ::testing::Test {
protected:
    void SetUp() override {
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
        Main_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 11);
        Setup_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 24);
        Graph_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 14);
        Comment_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 6);
        ASSERT_GT(Main_Panel_Handle, 0) << Ui_Last_Error_Detail();
        ASSERT_GT(Setup_Panel_Handle, 0) << Ui_Last_Error_Detail();
        ASSERT_GT(Graph_Panel_Handle, 0) << Ui_Last_Error_Detail();
        ASSERT_GT(Comment_Panel_Handle, 0) << Ui_Last_Error_Detail();
        for (int i = 0; i < 26; ++i) InsertTextBoxLine(Main_Panel_Handle, MAIN_DATA_BOX, i, "");
        ProgressBar_ConvertFromSlide(Main_Panel_Handle, MAIN_PROGRESS_BAR);
        ASSERT_FALSE(adapter.path.empty());
        map_file = std::filesystem::temp_directory_path() / ("link_test_ports_" + std::to_string(getpid()));
        std::ofstream(map_file) << "COM" << TEST_COM_PORT << " " << adapter.path << "\n";
        Set_Com_Port_Map_File(map_file.string());
        Comm_Port_Number = TEST_COM_PORT;
        int pool = 0;
        ASSERT_EQ(CmtNewThreadPool(2, &pool), 0);
        Thread_Pool_Handle = pool;
        Create_Adapter_Command_Channel();
        Current_Run_Mode = RUN_MODE_STOPPED;
        Stream_Abort = 0;
        Force_Start_Bit_Zero = 0;
        Frame_Log_Queue_Clear();
    }

    void TearDown() override {
        Current_Run_Mode = RUN_MODE_STOPPED;
        EXPECT_EQ(Comms_Thread_Stop(), 0);
        Close_Comm_Port();
        Discard_Adapter_Command_Channel();
        EXPECT_EQ(CmtDiscardThreadPool(Thread_Pool_Handle), 0);
        Thread_Pool_Handle = 0;
        Set_Com_Port_Map_File("");
        std::filesystem::remove(map_file);
        Stream_Frame_Kind = FRAME_KIND_UNKNOWN;
        Force_Start_Bit_Zero = 0;
        for (auto* h : {&Main_Panel_Handle, &Setup_Panel_Handle, &Graph_Panel_Handle, &Comment_Panel_Handle}) *h = 0;
        Ui_Set_Panel_Folder("");
        Ui_Reset_For_Tests();
    }

    void Open_And_Start() {
        ASSERT_EQ(Open_Comm_Port(), 0) << Com_Last_Error_Detail();
        ASSERT_EQ(Comms_Thread_Start(), 0);
    }

    // Starts a run with the ALDL mode ring at `ring`, and returns once the link thread has
    // taken the run's first-pass steps (the last of them flushes the port's input), so nothing
    // sent from here on is flushed.
    void Start_Run(int run_mode, int ring) {
        ASSERT_EQ(SetControlValue(Main_Panel_Handle, MAIN_ALDL_MODE_RING, ring), 0);
        Frame_Log_Queue_Clear();
        Stream_Abort = 0;
        int begun = Runs_Begun;
        Current_Run_Mode = run_mode;
        ASSERT_TRUE(Wait_For([begun] { return Runs_Begun > begun; }, 30.0)) << "the link thread began no run";
    }

    void Stop_Run() {
        Stream_Abort = 1;
        Delay(0.125);
        Current_Run_Mode = RUN_MODE_STOPPED;
        Frame_Counter = -1;
        ASSERT_TRUE(Wait_For([] { return Frame_Counter == 0; }, 30.0)) << "the link thread took no Stopped pass";
    }

    // The frames queued for the log, waiting up to `seconds` for `count` of them.
    std::vector<std::vector<uint16_t>> Logged_Frames(size_t count, double seconds) {
        std::vector<std::vector<uint16_t>> frames;
        Wait_For(
            [&] {
                Logged_Frame f;
                while (Frame_Log_Queue_Pop(&f)) frames.emplace_back(f.word, f.word + f.word_count);
                return frames.size() >= count;
            },
            seconds);
        return frames;
    }

    Pty_Adapter adapter;
    std::filesystem::path map_file;
};
