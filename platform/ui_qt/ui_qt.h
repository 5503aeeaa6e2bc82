// The Qt 6 Widgets view of the panel model: one window per loaded panel, one widget per
// control. It mirrors the model on the user-interface thread and turns the user's actions
// into model events (Ui_User_* calls) that ProcessSystemEvents dispatches.
#pragma once

#include <string>

class QWidget;

// Creates the QApplication unless one exists, makes the calling thread the user-interface
// thread (Ui_Init), attaches the view to the model and installs the Qt popups. Panels loaded
// before the call get their windows too. Calling it again while attached does nothing.
// Returns 1 once the view is attached, 0 when Qt cannot start: no display can be reached
// (Ui_Last_Error_Detail() says why), or the Qt application is not a QApplication. Should Qt
// still fail to start its platform, it ends the process with status 255 (-1) and a line on
// the standard error stream.
int Ui_Qt_Start(int& argc, char** argv);

// Detaches the view and the popups and destroys every panel window. The model and its panels
// stay; the QApplication stays as well.
void Ui_Qt_Stop();

// Whether the view is attached.
bool Ui_Qt_Running();

// Tests and screenshots: brings the view up to date and saves the panel's window as a PNG.
// Returns UI_OK, UI_ERR_BAD_PANEL for a panel without a window, or UI_ERR_FILE when the
// image cannot be written.
int Ui_Qt_Grab_Panel(int panel, const std::string& png_path);

// Tests: the window of a panel, and the widget of one of its controls (null when none).
QWidget* Ui_Qt_Panel_Window(int panel);
QWidget* Ui_Qt_Control_Widget(int panel, int control);
