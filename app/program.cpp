// State of the program's start-up, polling loop and shutdown.
#include "app/program.h"

#include "platform/threads/threads.h"

#include <cstdio>

std::atomic<int> Quit_Flag{0};
std::atomic<int> Main_Panel_Dimming_Hold{0};

int Report_Cmt_Error(const char* function, int line, const char* text, int status, const char* file) {
    if (status >= 0) return 0;
    char message[256] = "";
    CmtGetErrorMessage(status, message);
    std::fprintf(stderr, "ERROR: Application: \"%s\": %s %s() Line %i: %s: Status = %i - %s.\n", "Zanth ALDL Monitor",
                 file, function, line, text, status, message);
    return -1;
}
