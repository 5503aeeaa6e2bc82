// Panels on a screen too small for them. The panel files lay panels out in pixels ("panel
// units", what the model holds and the program reads and sets); the view shows them on the screen
// scaled down by one factor for the whole program, with their places, their controls, the texts
// and the pictures, so that every loaded panel, with the window manager's frame around it, lies
// on the screen's available area. Never scaled up: where the panels fit, the factor is 1, panel
// units are screen pixels and nothing moves.
//
// Panel units become screen pixels only through these functions, and screen pixels that go back
// to the model (a graph's plot area) are turned back into panel units here.
#pragma once

#include <QRect>

// The factor, 1 when the panels fit.
double Panel_Scale();

// A control's rectangle in its window: its edges scaled, so controls that meet still meet.
QRect Scaled_Rect(int left, int top, int width, int height);
// A panel window's client area on the screen.
QRect Panel_Screen_Rect(int left, int top, int width, int height);
// A text size in pixels, rounded down so that a text never outgrows its scaled box.
int Scaled_Font_Pixels(int pixels);
// A length in screen pixels, in panel units.
int Unscaled(int pixels);

// Fitting, for the view. Scaling applies on a platform that shows windows to a user (not on the
// offscreen and minimal ones, whose screen is a stand-in).
// Takes the screen's available area, and the window manager's frame (`window_manager_frame.h`)
// the first time after a start or a reset; true when the fit changed.
bool Panel_Scale_Measure_Screen();
// Takes a panel's client rectangle in panel units (loaded, moved or resized; the fit only grows
// with them in a session) and whether the window manager frames it; true when the fit changed.
bool Panel_Scale_Note_Panel(const QRect& rect, bool framed);
// Forgets the panels, the screen and the window manager's frame (the view stopped): factor 1.
void Panel_Scale_Reset();
