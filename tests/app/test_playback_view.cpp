// A playback paused at its last frame, drawn by the Qt view (offscreen): the deck with the
// Pause key lit and every other key dark, saved as <build>/bin/playback_deck_paused.png (and
// the main panel beside it) for a person to look at.
#include "link/playback.h"
#include "platform/utility/utility.h"
#include "tests/app/run_panels_in_view.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>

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

class Playback_View : public Run_Panels_In_View<> {
protected:
    Playback_View() : Run_Panels_In_View("test_playback_view") {}
    void TearDown() override {
        Run_Panels_In_View::TearDown();
        fs::remove(log);
    }
    fs::path log = fs::temp_directory_path() / ("playback_view_" + std::to_string(getpid()) + ".txt");
};

TEST_F(Playback_View, PausedDeckShowsTheLitPauseKey) {
    std::ofstream(log) << Rally_Log(12);
    popups.file = log.string();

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
}

} // namespace
