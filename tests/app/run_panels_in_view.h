// What Record and Playback need without the whole program, drawn by the Qt view (offscreen
// unless a platform is chosen): the program's callbacks registered, the main, graph and deck
// panels of the real panel files (the main panel shown), the tables of ECM 1227170, a popup
// provider that chooses one file (`popups.file`), and the link thread running on a pool of its
// own. A fixture base; `Base` is ::testing::Test or a TestWithParam.
#pragma once

#include "app/deck.h"
#include "app/log_files.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/program.h"
#include "app/run_control.h"
#include "app/zanth_aldl_monitor.h"
#include "link/comms_thread.h"
#include "link/ecm_loader.h"
#include "platform/threads/threads.h"
#include "platform/ui/ui.h"
#include "platform/ui_qt/ui_qt.h"
#include "tests/app/test_playback_support.h"
#include "tests/platform/test_ui_qt_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

template <class Base = ::testing::Test>
class Run_Panels_In_View : public Base {
protected:
    // `view_name`: the view's program name (a literal, or a string that outlives the test).
    explicit Run_Panels_In_View(const char* view_name) : view_name_(view_name) {}

    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
        Start_Qt_View(view_name_);
        Register_Callbacks();
        Main_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 11);
        Graph_Panel_Handle = LoadPanel(0, MAIN_UIR_FILE, 14);
        Deck_Panel_Handle = LoadPanel(0, DECK_UIR_FILE, 1);
        ASSERT_GT(Main_Panel_Handle, 0) << Ui_Last_Error_Detail();
        ASSERT_GT(Graph_Panel_Handle, 0) << Ui_Last_Error_Detail();
        ASSERT_GT(Deck_Panel_Handle, 0) << Ui_Last_Error_Detail();
        ProgressBar_ConvertFromSlide(Main_Panel_Handle, MAIN_PROGRESS_BAR);
        DisplayPanel(Main_Panel_Handle);
        ASSERT_EQ(Load_ECM_DLL(ECM_1227170), 0);
        Ui_Set_Popup_Provider(&popups);
        int pool = 0;
        ASSERT_EQ(CmtNewThreadPool(2, &pool), 0);
        Thread_Pool_Handle = pool;
        ASSERT_EQ(Comms_Thread_Start(), 0);
    }

    // A run still going is stopped as the main panel's Stop stops it.
    void TearDown() override {
        if (Current_Run_Mode != RUN_MODE_STOPPED)
            Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_STOP, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_EQ(Comms_Thread_Stop(), 0);
        if (Thread_Pool_Handle) {
            EXPECT_EQ(CmtDiscardThreadPool(Thread_Pool_Handle), 0);
        }
        Thread_Pool_Handle = 0;
        Unload_ECM_DLL();
        Ui_Set_Popup_Provider(nullptr);
        Ui_Qt_Stop();
        for (auto* h : {&Main_Panel_Handle, &Graph_Panel_Handle, &Deck_Panel_Handle}) *h = 0;
        Log_File_Name.clear();
        Ui_Reset_For_Tests();
    }

    playback_test::One_File_Popups popups;

private:
    const char* view_name_;
};
