// A playback paused at its last frame, drawn by the Qt view (offscreen): the deck with the
// Pause key lit and every other key dark, saved as <build>/bin/playback_deck_paused.png (and
// the main panel beside it) for a person to look at.
#include "app/deck.h"
#include "app/log_files.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/run_control.h"
#include "app/zanth_aldl_monitor.h"
#include "link/comms_thread.h"
#include "link/ecm_loader.h"
#include "link/playback.h"
#include "platform/threads/threads.h"
#include "platform/ui/ui.h"
#include "platform/ui_qt/ui_qt.h"
#include "platform/utility/utility.h"
#include "tests/platform/test_ui_qt_support.h"
#include "test_playback_support.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A Rally log of `count` frames.
std::string Rally_Log(int count) {
    std::string s = "0";
    for (int k = 0; k < count; ++k) s += playback_test::Log_Record({4, 0, k, 0, 0x6A});
    return s;
}

// Pixels inside a control's box that look like the lit Pause symbol (cyan) or a lit forward
// symbol (green).
int Pixels_Like(const QImage& image, int control, bool cyan) {
    int left = -1, top = -1, width = 0, height = 0;
    GetControlAttribute(Deck_Panel_Handle, control, ATTR_LEFT, &left);
    GetControlAttribute(Deck_Panel_Handle, control, ATTR_TOP, &top);
    GetControlAttribute(Deck_Panel_Handle, control, ATTR_WIDTH, &width);
    GetControlAttribute(Deck_Panel_Handle, control, ATTR_HEIGHT, &height);
    int n = 0;
    for (int y = top; y < top + height && y < image.height(); ++y)
        for (int x = left; x < left + width && x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            bool like = cyan ? (c.blue() > 200 && c.green() > 150 && c.red() < 120)
                             : (c.green() > 180 && c.red() < 120 && c.blue() < 120);
            if (like) ++n;
        }
    return n;
}

TEST(Playback_View, PausedDeckShowsTheLitPauseKey) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Ui_Reset_For_Tests();
    Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
    Start_Qt_View("test_playback_view");
    Main_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 11);
    Graph_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 14);
    Deck_Panel_Handle = LoadPanel(0, DECK_UIR_FILE, 1);
    ASSERT_GT(Main_Panel_Handle, 0);
    ASSERT_GT(Deck_Panel_Handle, 0);
    ProgressBar_ConvertFromSlide(Main_Panel_Handle, MAIN_PROGRESS_BAR);
    DisplayPanel(Main_Panel_Handle);
    ASSERT_EQ(Load_ECM_DLL(ECM_1227170), 0);

    fs::path log = fs::temp_directory_path() / ("playback_view_" + std::to_string(getpid()) + ".txt");
    std::ofstream(log) << Rally_Log(12);
    playback_test::One_File_Popups popups;
    popups.file = log.string();
    Ui_Set_Popup_Provider(&popups);
    int pool = 0;
    ASSERT_EQ(CmtNewThreadPool(2, &pool), 0);
    Thread_Pool_Handle = pool;
    ASSERT_EQ(Comms_Thread_Start(), 0);

    // Playback, then Slew to End: the last frame is shown and the deck pauses on it.
    Zanth_ALDL_Monitor_Control(Main_Panel_Handle, 17, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(Current_Run_Mode, RUN_MODE_PLAYBACK);
    Zanth_ALDL_Monitor_Deck_Control(Deck_Panel_Handle, 8, EVENT_COMMIT, nullptr, 0, 0);
    double end = Timer() + 60.0;
    while (!(Deck_Paused == 1 && Frame_Counter == 12) && Timer() < end) {
        ProcessSystemEvents();
        Delay(0.01);
    }
    ASSERT_EQ(Frame_Counter, 12);
    ASSERT_EQ(Current_Deck_State, DECK_PAUSE);

    fs::path dir = fs::path(ZAM_BINARY_DIR) / "bin";
    std::string deck_png = (dir / "playback_deck_paused.png").string();
    ASSERT_EQ(Ui_Qt_Grab_Panel(Deck_Panel_Handle, deck_png), UI_OK);
    ASSERT_EQ(Ui_Qt_Grab_Panel(Main_Panel_Handle, (dir / "playback_main_paused.png").string()), UI_OK);
    QImage image(QString::fromStdString(deck_png));
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(Pixels_Like(image, 13, true), 40) << "the Pause key is lit";
    for (int control : {9, 10, 11, 12}) EXPECT_EQ(Pixels_Like(image, control, false), 0) << "control " << control;

    // The deck's Stop (the thread, let go, may meet the end of the file and stop it first).
    Zanth_ALDL_Monitor_Deck_Control(Deck_Panel_Handle, 7, EVENT_COMMIT, nullptr, 0, 0);
    end = Timer() + 30.0;
    while (Current_Run_Mode != RUN_MODE_STOPPED && Timer() < end) {
        ProcessSystemEvents();
        Delay(0.01);
    }
    EXPECT_EQ(Current_Run_Mode, RUN_MODE_STOPPED);
    EXPECT_EQ(Comms_Thread_Stop(), 0);
    EXPECT_EQ(CmtDiscardThreadPool(Thread_Pool_Handle), 0);
    Thread_Pool_Handle = 0;
    Unload_ECM_DLL();
    Ui_Set_Popup_Provider(nullptr);
    Ui_Qt_Stop();
    for (auto* h : {&Main_Panel_Handle, &Graph_Panel_Handle, &Deck_Panel_Handle}) *h = 0;
    Ui_Reset_For_Tests();
    fs::remove(log);
}

} // namespace
