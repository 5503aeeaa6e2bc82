// Whether Qt can reach a display, asked before the QApplication is made: Qt ends the process
// (qFatal, abort) when its platform plugin cannot connect, so the program could not report it.
#pragma once

#include <string>

// The platforms Qt will try, in its own order: "-platform NAME" among the arguments, else
// QT_QPA_PLATFORM, else Qt's default on Linux (X11, or Wayland in a Wayland session); a list
// "a;b" is tried in order. True when one of them can be reached; platforms that need no display
// server (offscreen, minimal, vnc, ...) always can. False with the reason when none can.
bool Qt_Display_Reachable(int argc, char** argv, std::string* reason);
