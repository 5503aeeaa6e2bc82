// How the view's windows stack under a window manager. A floating panel stays above the
// program's other windows, whichever the user clicks or the program opens; a popup (a dialog or
// question) stands above the window it was asked from, a floating panel included, also when the
// user clicks either's title bar. Both go through the windows' transient parents (X11's
// WM_TRANSIENT_FOR), which window managers keep above their parents; on other platforms, and
// offscreen, the windows stack as the platform lets them.
#pragma once

class QWidget;

// Makes `window` (not yet shown) a floating panel's: above every other window of the program.
void Float_Above_The_Program(QWidget* window);

// Notes a panel's window that became the active window: the one a popup asked while another
// program has the focus comes from.
void Note_Panel_Activated(QWidget* window);

// Makes `popup` (not yet shown) stand above the window it is asked from, and returns that window:
// the active window, or where another program has the focus, the panel window that was active
// last and is still shown. Failing both (null), the popup stands above every window of the
// program.
QWidget* Stand_Above_The_Asking_Window(QWidget* popup);
