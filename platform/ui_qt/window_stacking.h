// How the view's windows stack under a window manager. A floating panel stays above the
// program's other windows, whichever the user clicks or the program opens, and one opened from
// another floating panel stays above that one; a popup (a dialog or question) stands above the
// window it was asked from, a floating panel included, also when the user clicks either's title
// bar. All go through the windows' transient parents (X11's WM_TRANSIENT_FOR), which window
// managers keep above their parents; on other platforms, and offscreen, the windows stack as the
// platform lets them.
#pragma once

class QWidget;

// Makes `window` (not yet shown) a floating panel's: above every other window of the program.
void Float_Above_The_Program(QWidget* window);

// Called each time a floating panel's window is displayed, before it is shown: it stands above the
// window it is opened from (the active window, or where another program has the focus, the panel
// window that was active last and is still shown) when that is another floating panel, else above
// every window of the program. Displayed from itself, or from a window that stands above it, it
// keeps its place.
void Float_Above_The_Opening_Window(QWidget* window);

// Called before a window is hidden or goes: each shown window standing above it (a panel opened
// from it, a question it asked) stands above what it stood above instead, so none falls behind.
void Hand_On_The_Windows_Above(QWidget* window);

// Notes a panel's window that became the active window: the one a popup asked while another
// program has the focus comes from.
void Note_Panel_Activated(QWidget* window);

// Makes `popup` (not yet shown) stand above the window it is asked from, and returns that window:
// the active window, or where another program has the focus, the panel window that was active
// last and is still shown. Failing both (null), the popup stands above every window of the
// program.
QWidget* Stand_Above_The_Asking_Window(QWidget* popup);
