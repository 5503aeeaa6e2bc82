// The program: start-up, the user-interface thread's polling loop, and shutdown.
#pragma once

#include <atomic>

// 1 ends the polling loop and starts the shutdown (the Exit control sets it).
extern std::atomic<int> Quit_Flag;
// While 1, Set_Main_Panel_Dimming changes nothing.
extern std::atomic<int> Main_Panel_Dimming_Hold;

// Prints the thread-library failure line for a negative status and returns -1; 0 otherwise.
// The line names the caller's source file.
int Report_Cmt_Error(const char* function, int line, const char* text, int status,
                     const char* file = __builtin_FILE());

struct Program_Options {
    // Attaches the on-screen view of the panels (the program passes the Qt view's); none: the
    // panels live in the model only and tests drive them by events. It returns 0 when the
    // view cannot start (no display), with the reason in Ui_Last_Error_Detail().
    int (*start_view)(int& argc, char** argv) = nullptr;
    void (*stop_view)() = nullptr;
    // The executable name the second-copy check counts the user's processes by; null: this
    // process's own, whatever file name it was started under. A test that runs the program
    // inside its own process (whose other test processes carry the same name) gives a name of
    // its own.
    const char* image_name = nullptr;
};

// The program's main: 0 after a normal shutdown and for a second running copy (another process
// of the current user with this one's executable name); -1 when start-up failed or the thread
// pool could not be discarded.
//
// SIGINT, SIGTERM and SIGHUP end it as the Exit control does, in every state: open popups
// close as cancelled, the loops that wait on the user end, and the shutdown runs. When the
// process ends through exit() before the shutdown has run (the view's display is gone), the
// shutdown runs during the exit; when exit() comes during the shutdown, that shutdown is
// finished during the exit. Either way it runs once.
int Program_Main(int argc, char** argv, const Program_Options& options);

// Registers every callback the panel files name.
void Register_Callbacks();
