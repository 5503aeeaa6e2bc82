// Writes the frames of a recording to its log file.
#include "app/frame_logger.h"

#include "app/log_files.h"
#include "app/marks.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "link/frame_log_queue.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <cstdio>
#include <limits>

namespace {
bool zero_written = false;
int records_written = 0;
bool write_failure_shown = false;
bool mark_failure_shown = false;
} // namespace

void Frame_Logger_Reset() {
    zero_written = false;
    records_written = 0;
    write_failure_shown = false;
    mark_failure_shown = false;
}

void Show_Mark_File_Write_Failure(const char* file, const char* function, int line) {
    if (mark_failure_shown) return;
    char text[600];
    std::snprintf(text, sizeof text, "ERROR: %s %s() Line %i: Failed to write Mark File: %s\n", file, function, line,
                  Mark_File_Name.c_str());
    SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, text);
    mark_failure_shown = true;
}

int Log_Records_Written() { return records_written; }

namespace {

int Log_Frames_Until(double deadline) {
    int taken = 0, handled = 0;
    Logged_Frame f;
    // The clock is read once every few records: a record takes microseconds.
    while ((taken % 64 != 0 || Timer() < deadline) && Frame_Log_Queue_Pop(&f)) {
        ++taken;
        FILE* log = Log_File_Stream;
        if (!log) continue; // the run ended; nothing to write to
        ++handled;
        // A record is written whole or not at all, and only after the "0" that starts the log:
        // while the disk is full each is left out, and the log goes on with the next that fits.
        int status = zero_written ? 0 : Write_Log_Start(log);
        if (status == 0) {
            zero_written = true;
            status = Write_Log_Frame_Record(log, f.word, f.word_count);
        }
        if (status == 0) {
            ++records_written;
        } else if (!write_failure_shown) {
            char line[600];
            std::snprintf(line, sizeof line, "ERROR: %s %s() Line %i: Failed to write Log File: %s\n", __FILE__,
                          "Log_Queued_Frames", __LINE__, Log_File_Name.c_str());
            SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, line);
            write_failure_shown = true;
        }
        // A mark names a record that is in the log, counted from 0: the record this frame
        // became, or, when it could not be written (a full disk), the last record the log
        // holds. Before the log holds one, the mark waits for the first.
        if (records_written > 0 && Write_Pending_Mark(Mark_File_Stream, records_written - 1) != 0)
            Show_Mark_File_Write_Failure(__FILE__, "Log_Queued_Frames", __LINE__);
    }
    return handled;
}

} // namespace

int Log_Queued_Frames() { return Log_Frames_Until(Timer() + LOG_PASS_MOST_S); }

int Log_All_Queued_Frames() { return Log_Frames_Until(std::numeric_limits<double>::infinity()); }
