// The thread library's failure line.
#include "app/program.h"

#include "platform/threads/threads.h"

#include <cstdio>

int Report_Cmt_Error(const char* function, int line, const char* text, int status, const char* file) {
    // Any non-negative status counts as success, so nothing is printed and 0 is returned.
    if (status >= 0) return 0;
    char message[CMT_MAX_MESSAGE_BUF_SIZE] = "";
    // The library writes the text for status into message, which is sized to the library's largest
    // message.
    CmtGetErrorMessage(status, message);
    std::fprintf(stderr, "ERROR: Application: \"%s\": %s %s() Line %i: %s: Status = %i - %s.\n", "Zanth ALDL Monitor",
                 file, function, line, text, status, message);
    return -1;
}
