// Marks and comments.
#include "app/marks.h"

#include "app/log_files.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/run_control.h"
#include "app/setup_configuration.h"
#include "app/trip_computer.h"
#include "link/comms_thread.h"
#include "platform/ui/ui.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

std::vector<int> Mark_Frames;
std::vector<std::string> Mark_Comments;
std::atomic<int> Mark_Count{0};
std::atomic<int> Next_Mark_Index{0};
int Mark_Requested = 0;
int Mark_Comment_Wanted = 0;
int Mark_Comment_Entered = 0;
int Comment_Panel_Idle = 1;
int Comment_Frame = 0;
std::atomic<int> Last_Marked_Frame{0};

namespace {

// Comment panel (resource 6) and Mark panel (resource 20).
constexpr int COMMENT_TEXT = 2;
constexpr int COMMENT_OK = 3;
constexpr int COMMENT_TITLE = 4;
constexpr int MARK_BUTTON = 2;
constexpr int MARK_COMMENT_SWITCH = 3;

constexpr int COMMENT_MAX = 255;
constexpr size_t MARK_LINE_MAX = 285;
constexpr double TANK_US_GALLONS = 10.5;
constexpr double LITRES_PER_US_GALLON = 3.785411784;

std::string Comment_Text() {
    char text[COMMENT_MAX + 1] = "";
    GetControlValue(Comment_Panel_Handle, COMMENT_TEXT, text, sizeof text);
    return text;
}

void Write_Mark_Line(FILE* f, int frame, const std::string* comment) {
    if (!f) return;
    if (comment) std::fprintf(f, "         Mark Frame : %6i %s\n", frame, comment->c_str());
    else std::fprintf(f, "         Mark Frame : %6i\n", frame);
}

// A whole decimal number at p (leading blanks allowed): false when there is none or it does
// not fit an int.
bool Parse_Int(const char* p, int* value, const char** end) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)) && !((*p == '-' || *p == '+') && std::isdigit(static_cast<unsigned char>(p[1]))))
        return false;
    errno = 0;
    char* e = nullptr;
    long v = std::strtol(p, &e, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    *value = static_cast<int>(v);
    if (end) *end = e;
    return true;
}

bool Parse_Double(const char* p, double* value) {
    char* e = nullptr;
    double v = std::strtod(p, &e);
    if (e == p || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

void Add_Mark(int frame, const std::string& comment) {
    Mark_Frames.push_back(frame);
    Mark_Comments.push_back(comment);
    Mark_Count = static_cast<int>(Mark_Frames.size());
    double x = frame / (Log_File_Last_Frame_Index + 1.0) * 100.0;
    unsigned char y = 1;
    PlotXY(Main_Panel_Handle, MAIN_MARK_STRIP, &x, &y, 1, PLOT_DOUBLE, PLOT_UNSIGNED_CHAR, PLOT_STYLE_SCATTER,
           POINT_SMALL_SOLID_SQUARE, LINE_SOLID, 0xFFFFFF);
}

} // namespace

void Write_Pending_Mark(FILE* mark_file, int frame) {
    if (!Mark_Requested) return;
    if (!Mark_Comment_Wanted) {
        Write_Mark_Line(mark_file, frame, nullptr);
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
    } else if (Mark_Comment_Entered) {
        std::string comment = Comment_Text();
        Write_Mark_Line(mark_file, Comment_Frame, &comment);
        Mark_Comment_Wanted = Mark_Comment_Entered = Mark_Requested = 0;
        Comment_Panel_Idle = 1;
    }
}

void Finish_Mark_Requests(FILE* mark_file) {
    if (Mark_Requested && Mark_Comment_Wanted && !Comment_Panel_Idle) {
        std::string comment = Comment_Text();
        Write_Mark_Line(mark_file, Comment_Frame, &comment);
    }
    Mark_Requested = Mark_Comment_Wanted = Mark_Comment_Entered = 0;
    Comment_Panel_Idle = 1;
    HidePanel(Comment_Panel_Handle);
}

int Get_Saved_Settings_And_Marks_From_File(FILE* mark_file) {
    Mark_Count = 0;
    Mark_Frames.clear();
    Mark_Comments.clear();
    Next_Mark_Index = 0;
    SetAxisScalingMode(Main_Panel_Handle, MAIN_MARK_STRIP, 0, SCALE_MANUAL, -1.0, 103.0);
    if (!mark_file) return -1;
    char line[MARK_LINE_MAX + 2];
    while (std::fgets(line, sizeof line, mark_file)) {
        size_t n = std::strlen(line);
        if (n == 0) continue;
        if (line[n - 1] != '\n' && n > MARK_LINE_MAX) {
            std::fprintf(stderr, "ERROR: %s %s() Line %i: Comment greater than %i chars in Mark File: %s\n", __FILE__,
                         "Get_Saved_Settings_And_Marks_From_File", __LINE__, COMMENT_MAX, Mark_File_Name.c_str());
            return -1;
        }
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
        const char* value = n >= 22 ? line + 22 : "";
        double v = 0;
        int frame = 0;
        const char* rest = nullptr;
        if (std::strncmp(line, "         Fuel Level : ", 22) == 0) {
            // The header holds the fuel level as a share of a 10.5 US gallon tank.
            if (Parse_Double(value, &v)) {
                double tank = Display_Units == UNITS_IMPERIAL ? TANK_US_GALLONS : TANK_US_GALLONS * LITRES_PER_US_GALLON;
                Fuel_Level = v / 100.0 * tank;
            }
        } else if (std::strncmp(line, "Fuel Efficiency Avg : ", 22) == 0) {
            if (Parse_Double(value, &v)) {
                Fuel_Efficiency_Average = v;
                SetControlValue(Main_Panel_Handle, 104, v);
            }
        } else if (std::strncmp(line, "           Odometer : ", 22) == 0) {
            if (Parse_Double(value, &v)) Odometer = v;
        } else if (std::strncmp(line, "      Trip Odometer : ", 22) == 0) {
            if (Parse_Double(value, &v)) Trip_Odometer = v;
        } else if (std::strncmp(line, "         Mark Frame : ", 22) == 0) {
            if (!Parse_Int(value, &frame, &rest)) frame = 0, rest = value;
            while (rest && (*rest == ' ' || *rest == '\t')) ++rest;
            std::string comment = rest && *rest ? std::string(rest).substr(0, COMMENT_MAX) : "<No Comment>";
            Add_Mark(frame, comment);
        } else if (Parse_Int(line, &frame, nullptr)) {
            Add_Mark(frame, "");
        }
    }
    return 0;
}

int Is_Marked_Frame(int frame, int* index) {
    *index = 0;
    int count = std::min<int>(Mark_Count, static_cast<int>(Mark_Frames.size()));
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
    bool known = index >= 0 && index < static_cast<int>(Mark_Comments.size());
    SetControlValue(panel, COMMENT_TEXT, known ? Mark_Comments[static_cast<size_t>(index)] : std::string());
    SetControlAttribute(panel, COMMENT_TEXT, ATTR_TEXT_BOLD, 0);
    SetControlAttribute(panel, COMMENT_TEXT, ATTR_TEXT_BGCOLOR, 0xFFFF00);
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
    if ((mode != RUN_MODE_RECORDING && mode != RUN_MODE_CAPTURING) || frame == Last_Marked_Frame) return 0;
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
    if (control == COMMENT_TEXT) return Comment_Control(panel, COMMENT_OK, EVENT_COMMIT, nullptr, 0, 0);
    if (control != COMMENT_OK) return 0;
    int mode = Current_Run_Mode;
    if (mode == RUN_MODE_RECORDING || mode == RUN_MODE_CAPTURING) {
        Mark_Comment_Entered = 1;
        ProcessSystemEvents();
    }
    HidePanel(panel);
    return 0;
}
