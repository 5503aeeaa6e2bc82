// The whole program against the adapter simulator: start-up, the dimming it leaves, Exit and
// what it writes; start-up without an adapter; a failing panel.
#include "app/marks.h"
#include "program_test_support.h"
#include "test_playback_support.h"
#include "tests/platform/fifo_guard.h"

#include <sys/wait.h>

namespace {

using namespace program_test;

TEST_F(Program_Test, StartsConnectsAndExitsWritingItsFiles) {
    Write_Setup_File();
    Start_Simulator();
    std::vector<int> stopped_dimming;
    int led = 0;
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        led = LED_Colour(Main_Panel_Handle, MAIN_COM_LED);
        for (int c : {13, 14, 15, 16, 17, 18, 8, 30, 23, 10}) stopped_dimming.push_back(Dimmed(c));
        Exit();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(led, 0x00FF00);
    EXPECT_EQ(stopped_dimming, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}))
        << "Stop dimmed; Monitor, Record, Capture, Playback, Setup, ring, cycling, Error codes, Validate usable";
    std::vector<std::string> lines;
    for (const auto& l : simulator->Received_Lines()) lines.push_back(l.text);
    std::vector<std::string> expected = {"IDENTIFY",     "SET_ECM_DATA_STREAM", "VN", "MODE_GET_ALDL_DATA",
                                         "MODE_MONITOR", "MODE_MONITOR",        "SET_DIAGNOSTIC_MODE", "0"};
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(expected.size())), expected);
    // The setup file now holds all 30 settings and the block file its 60 lines.
    std::string cfg = Read_File(work / "Zanth_ALDL_Monitor.cfg");
    EXPECT_EQ(std::count(cfg.begin(), cfg.end(), '\n'), 30);
    EXPECT_EQ(cfg.substr(0, Setup_File_Head(COM).size()), Setup_File_Head(COM));
    std::string blocks = Read_File(work / "Zanth_ALDL_Monitor.afb");
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), '\n'), 60);
    EXPECT_EQ(Comms_Thread_Running, 0);
    EXPECT_EQ(Thread_Pool_Handle, 0);
}

TEST_F(Program_Test, WithoutAnAdapterOnlyPlaybackAndTheToolsAreOffered) {
    Write_Setup_File();
    std::ofstream(work / "Zanth_ALDL_Monitor.ports") << "COM" << COM << " " << (work / "no_adapter").string() << "\n";
    std::vector<int> dimming;
    std::string error_text;
    int main_led = 0;
    int status = Run([&] {
        ASSERT_TRUE(
            Wait_For([&] { return Close_Adapter_Error_Panel_If_Shown(Adapter_Error_Panel_Handle, &error_text); }, 30.0));
        ASSERT_TRUE(Wait_Started());
        main_led = LED_Colour(Main_Panel_Handle, MAIN_COM_LED);
        for (int c : {8, 30, 13, 14, 15, 16, 19, 20, 21, 22, 25, 12, 17, 18, 23, 10}) dimming.push_back(Dimmed(c));
        Exit();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(main_led, 0xFF0000);
    EXPECT_NE(error_text.find("No ALDL Adapter was found.\n\n Expected: <N/A>\nResponse: <N/A>"), std::string::npos)
        << error_text;
    EXPECT_EQ(dimming, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0}));
}

// Monitoring a car in Normal mode (the simulator's short stream, shaped like the frames
// captured from a car): the data box shows the malfunction flags at position 3, none set, and
// the calibration byte 0x6A at position 4 as a fixed value, never as trouble codes.
TEST_F(Program_Test, NormalModeMonitorShowsNoTroubleCodesOfTheCalibrationByte) {
    Write_Setup_File();
    Start_Simulator();
    std::vector<std::string> lines(6);
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        Press(Main_Panel_Handle, 14); // Monitor
        EXPECT_TRUE(Wait_For(
            [&] {
                for (int i = 0; i < 6; ++i)
                    GetTextBoxLine(Main_Panel_Handle, MAIN_DATA_BOX, i, &lines[static_cast<size_t>(i)]);
                return lines[4].find("Calibration ID") != std::string::npos;
            },
            30.0));
        Press(Main_Panel_Handle, MAIN_STOP);
        Exit();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines[3],
              "                           Malfunction Flags (FLAGS) 0x000 000  Flags" + std::string(64, ' '));
    EXPECT_EQ(lines[4],
              "                                Calibration ID (CAL) 0x06A 106  Fixed Value (Constant)");
    EXPECT_EQ(lines[5], "");
}

// Between the start and the first frame (here while the adapter-not-found panel waits) the
// gauges whose scales follow the units rest at their idle values, in Metric as in Imperial:
// the coolant at its -40 default, the others at 0, none at full scale.
TEST_F(Program_Test, BeforeTheFirstFrameTheGaugesRestInEitherUnits) {
    // Speed, coolant, pressure, manifold pressure, intake air.
    const int gauges[] = {29, 41, 38, 113, 116};
    const std::vector<double> idle = {0.0, -40.0, 0.0, 0.0, 0.0};
    for (const char* units : {"Imperial", "Metric"}) {
        SCOPED_TRACE(units);
        TearDown();
        SetUp();
        std::string setup = Setup_File_Head(COM);
        const size_t at = setup.find("Imperial");
        setup.replace(at, 8, units);
        std::ofstream(work / "Zanth_ALDL_Monitor.cfg") << setup;
        std::ofstream(work / "Zanth_ALDL_Monitor.ports")
            << "COM" << COM << " " << (work / "no_adapter").string() << "\n";
        std::vector<double> values;
        int status = Run([&] {
            ASSERT_TRUE(Wait_For(
                [] {
                    int shown = 0;
                    return Adapter_Error_Panel_Handle != 0 &&
                           GetPanelAttribute(Adapter_Error_Panel_Handle, ATTR_VISIBLE, &shown) == 0 &&
                           shown == 1;
                },
                30.0));
            for (int g : gauges) {
                double v = NAN;
                GetControlValue(Main_Panel_Handle, g, &v);
                values.push_back(v);
            }
            ASSERT_TRUE(Wait_For(
                [] { return Close_Adapter_Error_Panel_If_Shown(Adapter_Error_Panel_Handle); }, 30.0));
            ASSERT_TRUE(Wait_Started());
            Exit();
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(values, idle);
    }
}

TEST_F(Program_Test, APanelThatFailsToLoadShutsDownWithoutTouchingTheSettings) {
    // A panel folder whose main file lacks the graph panel.
    fs::create_directories(work / "panels");
    for (const auto& f : fs::directory_iterator(std::string(ZAM_SOURCE_DIR) + "/resources"))
        if (f.path().extension() == ".json") fs::copy_file(f.path(), work / "panels" / f.path().filename());
    std::string main_file = Read_File(work / "panels" / "Zanth_ALDL_Monitor_Uir.json");
    size_t at = main_file.find("\"resource_id\": 14");
    ASSERT_NE(at, std::string::npos);
    main_file.replace(at, 17, "\"resource_id\": 94");
    std::ofstream(work / "panels" / "Zanth_ALDL_Monitor_Uir.json") << main_file;
    Ui_Set_Panel_Folder((work / "panels").string());
    Write_Setup_File();
    std::string before = Read_File(work / "Zanth_ALDL_Monitor.cfg");
    int status = Run([] {});
    EXPECT_EQ(status, -1);
    EXPECT_EQ(Read_File(work / "Zanth_ALDL_Monitor.cfg"), before) << "settings never read are never written";
    EXPECT_EQ(Main_Panel_Handle, 0);
}

// The user's setup and block files as start-up finds them, and what the exit leaves of them:
// a pipe in their place neither hangs the program nor is replaced (a file that exists but
// cannot be read is never overwritten by defaults); links stay links and their files get the
// settings; a first start writes the whole default file.
TEST_F(Program_Test, UserFilesAreNeitherHungOnNorLostAtExit) {
    struct Case {
        const char* name;
        bool adapter;
        std::function<void()> prepare;
        std::function<void()> check;
    };
    std::unique_ptr<Fifo_Guard> setup_fifo, blocks_fifo;
    const Case cases[] = {
        {"pipes in place of both files", false,
         [&] {
             setup_fifo = std::make_unique<Fifo_Guard>((work / "Zanth_ALDL_Monitor.cfg").string());
             blocks_fifo = std::make_unique<Fifo_Guard>((work / "Zanth_ALDL_Monitor.afb").string());
         },
         [&] {
             EXPECT_FALSE(setup_fifo->Rescued()) << "start-up waited on the setup file";
             EXPECT_FALSE(blocks_fifo->Rescued()) << "start-up waited on the block file";
             EXPECT_TRUE(fs::is_fifo(work / "Zanth_ALDL_Monitor.cfg")) << "the setup file was replaced";
             EXPECT_TRUE(fs::is_fifo(work / "Zanth_ALDL_Monitor.afb")) << "the block file was replaced";
             setup_fifo.reset();
             blocks_fifo.reset();
         }},
        {"links to files elsewhere", true,
         [&] {
             fs::create_directories(work / "elsewhere");
             std::ofstream(work / "elsewhere" / "my.cfg") << Setup_File_Head(COM);
             fs::create_symlink("elsewhere/my.cfg", work / "Zanth_ALDL_Monitor.cfg");
             fs::create_symlink("elsewhere/my.afb", work / "Zanth_ALDL_Monitor.afb"); // not there yet
         },
         [&] {
             EXPECT_TRUE(fs::is_symlink(work / "Zanth_ALDL_Monitor.cfg"));
             EXPECT_TRUE(fs::is_symlink(work / "Zanth_ALDL_Monitor.afb"));
             std::string cfg = Read_File(work / "elsewhere" / "my.cfg");
             EXPECT_EQ(std::count(cfg.begin(), cfg.end(), '\n'), 30);
             EXPECT_EQ(cfg.substr(0, Setup_File_Head(COM).size()), Setup_File_Head(COM));
             std::string blocks = Read_File(work / "elsewhere" / "my.afb");
             EXPECT_EQ(std::count(blocks.begin(), blocks.end(), '\n'), 60);
         }},
        {"a first start", false, [] {},
         [&] {
             std::string cfg = Read_File(work / "Zanth_ALDL_Monitor.cfg");
             EXPECT_EQ(std::count(cfg.begin(), cfg.end(), '\n'), 30);
             EXPECT_EQ(cfg.rfind("          Comm Port : COM 1\n", 0), 0u) << cfg;
             EXPECT_NE(cfg.find("\n  Fuel Injector 1ms :      9.5764801647154593e-06 US Gallons\n"),
                       std::string::npos)
                 << cfg;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.adapter)
            Start_Simulator();
        else
            std::ofstream(work / "Zanth_ALDL_Monitor.ports")
                << "COM1 " << (work / "no_adapter").string() << "\n";
        c.prepare();
        int status = Run(
            [&] {
                if (!c.adapter) {
                    ASSERT_TRUE(
                        Wait_For([] { return Close_Adapter_Error_Panel_If_Shown(Adapter_Error_Panel_Handle); }, 30.0));
                }
                ASSERT_TRUE(Wait_Started());
                Exit();
            },
            60.0);
        EXPECT_EQ(status, 0);
        c.check();
    }
}

// Playback of a pipe chosen as the log, or of a log whose mark file is a pipe: the program
// never waits on the pipe; the first is refused on the message line, the second plays
// without marks.
TEST_F(Program_Test, PlaybackNeverWaitsOnAPipeForTheLogOrItsMarks) {
    Write_Setup_File();
    Start_Simulator();
    std::string log = "0";
    for (int f = 0; f < 20; ++f)
        log += playback_test::Log_Record({f, 1, 2, 3, 4});
    std::ofstream(work / "drive.txt") << log;
    Fifo_Guard log_pipe((work / "pipe.txt").string());
    Fifo_Guard mark_pipe((work / "drive.mrk").string());
    playback_test::One_File_Popups popups;
    Ui_Set_Popup_Provider(&popups);
    std::string refused_message;
    bool played = false;
    int status = Run([&] {
        ASSERT_TRUE(Wait_Started());
        popups.file = log_pipe.Path();
        Press(Main_Panel_Handle, 17);
        ASSERT_TRUE(Wait_For(
            [&] {
                GetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, &refused_message);
                return refused_message.find("Failed to open Log File for read") != std::string::npos;
            },
            10.0))
            << refused_message;
        popups.file = (work / "drive.txt").string();
        Press(Main_Panel_Handle, 17);
        played = Wait_For([] { return Current_Run_Mode == RUN_MODE_PLAYBACK; }, 10.0);
        Press(Main_Panel_Handle, MAIN_STOP);
        Wait_For([] { return Current_Run_Mode == RUN_MODE_STOPPED; }, 10.0);
        Exit();
    });
    Ui_Set_Popup_Provider(nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_NE(refused_message.find(log_pipe.Path()), std::string::npos) << refused_message;
    EXPECT_TRUE(played);
    EXPECT_FALSE(log_pipe.Rescued()) << "Playback waited on the pipe chosen as its log";
    EXPECT_FALSE(mark_pipe.Rescued()) << "Playback waited on the pipe in place of the mark file";
    EXPECT_EQ(Mark_Count, 0);
}

} // namespace
