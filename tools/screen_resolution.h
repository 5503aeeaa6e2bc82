// The display resolution: read the screen's mode at start-up, test and set another width and
// height, and put the start-up mode back at exit. Only width and height ever change; the rest of
// the mode (refresh, rotation, position) stays as read.
//
// On Linux the mode is changed through X11 RandR on a display connection of our own, apart
// from the view's. Where no mode can be changed (no X server, a headless or Wayland session,
// a mode the display refuses) every call fails cleanly with its console line.
//
// Console lines (standard output):
//   Screen_Resoultion_Get:
//     "ERROR: Failed: Error %lu: XOpenDisplay()\n" when no display can be used: error 1 DISPLAY
//       is not set, 2 the X server refused the connection, 3 the program's panels are offscreen
//       (QT_QPA_PLATFORM), 4 a Wayland session (XDG_SESSION_TYPE, or an XWAYLAND output);
//     "ERROR: Failed: Status 0: <call>\n" when the current mode cannot be read, naming the
//       RandR call that failed (XRRQueryVersion() when RandR 1.2 is missing).
//   Check or Set before a successful Get: "ERROR: Screen_Resoultion_Get() has not yet been called\n".
//   Set, by its status (the call named is XRRSetCrtcConfig()):
//      1 "ERROR: Computer must be Restarted for the selected Graphics Mode: XRRSetCrtcConfig()\n"
//     -1 "ERROR: Failed: XRRSetCrtcConfig()\n"          the server refused the change (an X error)
//     -2 "ERROR: Bad Mode: XRRSetCrtcConfig()\n"        no mode of that size, or too big a screen
//     -3 "ERROR: Not Updated: XRRSetCrtcConfig()\n"     the screen changed meanwhile
//     -4 "ERROR: Bad Flags: XRRSetCrtcConfig()\n"
//     -5 "ERROR: Bad Parameter: XRRSetCrtcConfig()\n"   a width or height below 1
//     -6 "ERROR: Bad Dual View: XRRSetCrtcConfig()\n"
//     any other "ERROR: Unknown Status %i: XRRSetCrtcConfig()\n"
#pragma once

// The size found at start-up, and the size in effect after the last successful change.
extern int Saved_Screen_Width;
extern int Saved_Screen_Height;
extern int Current_Screen_Width;
extern int Current_Screen_Height;

// Reads the screen's size and its current mode, which becomes the mode that Check and Set
// change. 0, or -1 (the mode then counts as unread).
int Screen_Resoultion_Get(int* width, int* height);
// 0 when the display would take the mode read by Get at this size; nothing changes.
int Screen_Resoultion_Check(int width, int height);
// Applies the mode read by Get at this size (for this session only); 0 or -1.
int Screen_Resoultion_Set(int width, int height);
// Nothing to do on Linux; returns 0.
int Screen_Resoultion_DPI_Aware();
// The size limits, the test and the change, with their messages on the message panel.
int Apply_Screen_Resolution(int width, int height);
// At exit: puts the mode read at start-up back, but only when this program changed the mode
// and the screen still shows the size it set (a change the user made meanwhile stays).
int Restore_Screen_Resolution();

// What failed when the mode could not be read.
struct Screen_Read_Failure {
    bool display = true;      // the display could not be used (the "Error %lu" line), else the mode read
    unsigned long error = 0;  // the display failure's number (see above)
    const char* call = "";    // the call that failed, as the console line names it
};

// The display system behind the functions above: X11 RandR in the program, a fake in tests.
class Screen_Mode_Backend {
public:
    virtual ~Screen_Mode_Backend() = default;
    // Reads the current mode and keeps it as the mode to change: 0, or -1 with *failure set.
    virtual int Read_Mode(int* width, int* height, Screen_Read_Failure* failure) = 0;
    // 0 when the kept mode at this size would be accepted.
    virtual int Test_Mode(int width, int height) = 0;
    // Applies the kept mode at this size: 0, or a status of the Set lines above.
    virtual int Set_Mode(int width, int height) = 0;
    // The size shown now, leaving the kept mode alone: 0, or -1.
    virtual int Current_Size(int* width, int* height) = 0;
};
// The X11 RandR back end, made on first use.
Screen_Mode_Backend& X11_Screen_Mode_Backend();
// Selects the back end (not owned; null selects X11 RandR) and forgets what was read and set.
void Set_Screen_Mode_Backend(Screen_Mode_Backend* backend);
