// The whole program against the adapter simulator: start-up, the dimming it leaves, Exit and
// what it writes; start-up without an adapter; a failing panel.
#include "program_test_support.h"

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
        ASSERT_TRUE(Wait_For([] { return Adapter_Error_Panel_Handle != 0; }, 30.0));
        GetControlValue(Adapter_Error_Panel_Handle, ADAPTER_ERROR_TEXT, &error_text);
        Press(Adapter_Error_Panel_Handle, ADAPTER_ERROR_CLOSE);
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

} // namespace
