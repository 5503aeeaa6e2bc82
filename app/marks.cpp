// Marks and comments.
#include "app/marks.h"

#include "app/log_files.h"
#include "app/mark_file_format.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/run_control.h"
#include "app/setup_configuration.h"
#include "app/trip_computer.h"
#include "link/comms_thread.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <algorithm>
#include <exception>
#include <new>

// Mark_Frames and Mark_Comments stay the same length: Add_Mark drops the frame again if its
// comment cannot be stored.
std::vector<int> Mark_Frames;
std::vector<std::string> Mark_Comments;
std::atomic<int> Mark_Count{0};
std::atomic<int> Next_Mark_Index{0};
int Mark_Requested = 0;
int Mark_Comment_Wanted = 0;
int Mark_Comment_Entered = 0;
int Comment_Panel_Idle = 1;
int Comment_Frame = 0;
// Mark_Control compares the frame counter with this value, so a second press in the same frame is
// ignored.
std::atomic<int> Last_Marked_Frame{0};

namespace {

// Comment panel (resource 6) and Mark panel (resource 20).
constexpr int COMMENT_TEXT = 2;
constexpr int COMMENT_OK = 3;
constexpr int COMMENT_TITLE = 4;
constexpr int MARK_BUTTON = 2;
constexpr int MARK_COMMENT_SWITCH = 3;

// The main panel's average fuel efficiency read-out.
constexpr int MAIN_FUEL_EFFICIENCY_AVERAGE = 104;

// The comment typed so far, as the UTF-8 bytes typed: at most 255 bytes without a character cut
// in two, and one line whatever was pasted, so a comment never breaks its mark line in two.
std::string Comment_Text() {
    std::string comment;
    GetControlValue(Comment_Panel_Handle, COMMENT_TEXT, &comment);
    // The text is cut at its first NUL and then to 255 bytes. Line ends are replaced only after
    // the cut, and one byte for one byte, so the length stays within the limit.
    comment = Ui_Text_Cut(comment.substr(0, comment.find('\0')), MARK_COMMENT_MAX);
    for (char& c : comment)
        if (c == '\n' || c == '\r') c = ' ';
    return comment;
}

// Each line goes to the file as it is written, whole or not at all, so a crash (or a power
// loss in the car) keeps every mark taken so far, and a full disk leaves no half line. 0, or
// -1 when the line could not be written.
int Write_Mark_Line(FILE* f, int frame, const std::string* comment) {
    if (!f) return 0;
    char head[64];
    // The label is the 22 characters the reader matches, and %6i right-pads the frame: frame 42
    // gives "         Mark Frame :     42". The reader skips those blanks.
    std::snprintf(head, sizeof head, "         Mark Frame : %6i", frame);
    std::string line = head;
    // Without a comment nothing follows the number, and the reader then gives the mark "<No
    // Comment>".
    if (comment) line += " " + *comment;
    line += "\n";
    return Append_Whole(f, line) == UTIL_SUCCESS ? 0 : -1;
}

// Stores a mark and plots it on the mark strip. False when it cannot be stored.
bool Add_Mark(int frame, const std::string& comment) {
    // The frame goes in first. If the comment then fails, the frame is popped so both vectors keep
    // matching lengths.
    try {
        Mark_Frames.push_back(frame);
    } catch (const std::exception&) {
        std::fprintf(stderr, "ERROR: %s %s() Line %i: Failed to allocate memory for Mark File Frame entry: %s\n",
                     __FILE__, "Get_Saved_Settings_And_Marks_From_File", __LINE__, Mark_File_Name.c_str());
        return false;
    }
    try {
        Mark_Comments.push_back(comment);
    } catch (const std::exception&) {
        Mark_Frames.pop_back();
        std::fprintf(stderr, "ERROR: %s %s() Line %i: Failed to allocate memory for Mark File Comment entry: %s\n",
                     __FILE__, "Get_Saved_Settings_And_Marks_From_File", __LINE__, Mark_File_Name.c_str());
        return false;
    }
    // The count is updated only after both pushes succeed.
    Mark_Count = static_cast<int>(Mark_Frames.size());
    // x is the frame's place in the log as a percentage. Example: frame 50 with last index 199
    // gives 50 / 200 * 100 = 25.
    double x = frame / (Log_File_Last_Frame_Index + 1.0) * 100.0;
    unsigned char y = 1;
    PlotXY(Main_Panel_Handle, MAIN_MARK_STRIP, &x, &y, 1, PLOT_DOUBLE, PLOT_UNSIGNED_CHAR, PLOT_STYLE_SCATTER,
           POINT_SMALL_SOLID_SQUARE, LINE_SOLID, 0xFFFFFF);
    return true;
}

} // namespace

// Works over successive calls. With no comment wanted, the line is written at once. With a comment
// wanted, one call opens the panel and remembers the frame, writing nothing. A later call, once OK
// has set Mark_Comment_Entered, writes the line.
int Write_Pending_Mark(FILE* mark_file, int frame) {
    if (!Mark_Requested) return 0;
    int status = 0;
    if (!Mark_Comment_Wanted) {
        status = Write_Mark_Line(mark_file, frame, nullptr);
        Mark_Requested = 0;
    } else if (Comment_Panel_Idle) {
        int panel = Comment_Panel_Handle;
        char title[64];
        std::snprintf(title, sizeof title, "Add Comment to Frame %i Mark", frame);
        SetControlValue(panel, COMMENT_TITLE, title);
        SetControlValue(panel, COMMENT_TEXT, "");
        SetControlAttribute(panel, COMMENT_TEXT, ATTR_TEXT_BOLD, 1);
        SetControlAttribute(panel, COMMENT_TEXT, ATTR_TEXT_BGCOLOR, 0xFFFFFF);
        SetActiveControl(panel, COMMENT_TEXT);
        DisplayPanel(panel);
        Comment_Frame = frame;
        Comment_Panel_Idle = 0;
        // Only an OK pressed for this entry confirms it.
        Mark_Comment_Entered = 0;
    } else if (Mark_Comment_Entered) {
        std::string comment = Comment_Text();
        // Comment_Frame is used, not `frame`, so the mark names the record at which the panel
        // opened, even though its line is written later.
        status = Write_Mark_Line(mark_file, Comment_Frame, &comment);
        Mark_Comment_Wanted = Mark_Comment_Entered = Mark_Requested = 0;
        Comment_Panel_Idle = 1;
    }
    return status;
}

int Finish_Mark_Requests(FILE* mark_file) {
    int status = 0;
    // A line is written only for an open comment entry. A pending request without a comment wanted
    // is cleared here without a line.
    if (Mark_Requested && Mark_Comment_Wanted && !Comment_Panel_Idle) {
        std::string comment = Comment_Text();
        status = Write_Mark_Line(mark_file, Comment_Frame, &comment);
    }
    Mark_Requested = Mark_Comment_Wanted = Mark_Comment_Entered = 0;
    Comment_Panel_Idle = 1;
    HidePanel(Comment_Panel_Handle);
    return status;
}

int Get_Saved_Settings_And_Marks_From_File(FILE* mark_file) {
    // The marks and the axis are reset before the null check, so even without a file no marks of
    // an earlier log remain. The fixed -1 to 103 range keeps points at 0 and 100 inside the strip.
    Mark_Count = 0;
    Mark_Frames.clear();
    Mark_Comments.clear();
    Next_Mark_Index = 0;
    SetAxisScalingMode(Main_Panel_Handle, MAIN_MARK_STRIP, 0, SCALE_MANUAL, -1.0, 103.0);
    if (!mark_file) return -1;
    // The header's values come back in the units on show, whatever units they were written in.
    bool metric = Display_Units != UNITS_IMPERIAL;
    std::string text;
    // Memory a line cannot have ends the reading as a mark that cannot be stored does.
    try {
        for (;;) {
            int status = Read_Mark_File_Line(mark_file, &text);
            // Reaching the end of the file, even with nothing read, is success.
            if (status == MARK_READ_END) return 0;
            if (status == MARK_READ_TOO_LONG) {
                std::fprintf(stderr, "ERROR: %s %s() Line %i: Comment greater than %i chars in Mark File: %s\n",
                             __FILE__, "Get_Saved_Settings_And_Marks_From_File", __LINE__, MARK_COMMENT_MAX,
                             Mark_File_Name.c_str());
                return -1;
            }
            // Empty lines are skipped; a line holding only CR LF is empty here, because the reader
            // drops the CR.
            if (text.empty()) continue;
            Mark_File_Line line = Parse_Mark_File_Line(text);
            // A header value that cannot be converted or lies outside its range is dropped, and
            // the current setting stays.
            double v = 0;
            switch (line.kind) {
            case MARK_LINE_FUEL_LEVEL:
                if (Mark_Header_Value_In_Units(line, metric, &v)) Fuel_Level = v;
                break;
            case MARK_LINE_FUEL_EFFICIENCY:
                if (Mark_Header_Value_In_Units(line, metric, &v)) {
                    Fuel_Efficiency_Average = v;
                    // Of the header values, only the average efficiency is also shown on the main
                    // panel at once.
                    SetControlValue(Main_Panel_Handle, MAIN_FUEL_EFFICIENCY_AVERAGE, v);
                }
                break;
            case MARK_LINE_ODOMETER:
                if (Mark_Header_Value_In_Units(line, metric, &v)) Odometer = v;
                break;
            case MARK_LINE_TRIP_ODOMETER:
                if (Mark_Header_Value_In_Units(line, metric, &v)) Trip_Odometer = v;
                break;
            case MARK_LINE_MARK:
                // The check comes before storing, so at most 100000 marks are kept. A further mark
                // line ends the reading with -1.
                if (Mark_Frames.size() >= MARK_FILE_MOST_MARKS) {
                    std::fprintf(stderr, "ERROR: %s %s() Line %i: More than %zu Marks in Mark File, the rest are not read: %s\n",
                                 __FILE__, "Get_Saved_Settings_And_Marks_From_File", __LINE__, MARK_FILE_MOST_MARKS,
                                 Mark_File_Name.c_str());
                    return -1;
                }
                if (!Add_Mark(line.frame, line.comment)) return -1;
                break;
            default:
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "ERROR: %s %s() Line %i: Failed to allocate memory for Mark File Frame entry: %s\n",
                     __FILE__, "Get_Saved_Settings_And_Marks_From_File", __LINE__, Mark_File_Name.c_str());
        return -1;
    }
}

int Is_Marked_Frame(int frame, int* index) {
    *index = 0;
    // Bounded by both counts, so the index never passes either vector's end.
    int count = std::min<int>(Mark_Count, static_cast<int>(Mark_Frames.size()));
    // A linear scan; with duplicate frames, the first one in file order wins.
    for (int i = 0; i < count; ++i) {
        if (Mark_Frames[static_cast<size_t>(i)] == frame) {
            *index = i;
            return 1;
        }
    }
    return 0;
}

int Show_Frame_Comment(int frame, int index) {
    int panel = Comment_Panel_Handle;
    char title[64];
    std::snprintf(title, sizeof title, "Comment for Frame %i", frame);
    SetControlValue(panel, COMMENT_TITLE, title);
    // An index outside the comments shows an empty text.
    bool known = index >= 0 && index < static_cast<int>(Mark_Comments.size());
    SetControlValue(panel, COMMENT_TEXT, known ? Mark_Comments[static_cast<size_t>(index)] : std::string());
    SetControlAttribute(panel, COMMENT_TEXT, ATTR_TEXT_BOLD, 0);
    SetControlAttribute(panel, COMMENT_TEXT, ATTR_TEXT_BGCOLOR, 0xFFFF00);
    // Unlike entry, the text is not bold and the focus goes to OK, since this only shows a stored
    // comment.
    SetActiveControl(panel, COMMENT_OK);
    DisplayPanel(panel);
    return 0;
}

int Hide_Frame_Comment() {
    SetControlAttribute(Main_Panel_Handle, MAIN_MARKED_FRAME, ATTR_VISIBLE, 0);
    HidePanel(Comment_Panel_Handle);
    return 0;
}

int Mark_Control(int panel, int control, int event, void*, int, int) {
    if (control != MARK_BUTTON || event != EVENT_COMMIT) return 0;
    int mode = Current_Run_Mode;
    int frame = Frame_Counter;
    // Presses are taken only while recording or capturing, and once per frame.
    if ((mode != RUN_MODE_RECORDING && mode != RUN_MODE_CAPTURING) || frame == Last_Marked_Frame) return 0;
    // Without an open mark file nothing is requested, but the frame is still remembered below.
    if (Mark_File_Stream.load()) {
        Mark_Requested = 1;
        int with_comment = 0;
        GetControlValue(panel, MARK_COMMENT_SWITCH, &with_comment);
        if (with_comment == 1) Mark_Comment_Wanted = 1;
        ProcessSystemEvents();
    }
    Last_Marked_Frame = frame;
    return 0;
}

int Comment_Panel(int, int, void*, int, int) { return 0; }

int Comment_Control(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // A commit on the text box is handled as an OK press.
    if (control == COMMENT_TEXT) return Comment_Control(panel, COMMENT_OK, EVENT_COMMIT, nullptr, 0, 0);
    if (control != COMMENT_OK) return 0;
    int mode = Current_Run_Mode;
    // Only during a recording or capture does OK confirm an entry. The panel is hidden in every
    // mode, which also closes it when Show_Frame_Comment opened it.
    if (mode == RUN_MODE_RECORDING || mode == RUN_MODE_CAPTURING) {
        Mark_Comment_Entered = 1;
        ProcessSystemEvents();
    }
    HidePanel(panel);
    return 0;
}
