// Panels and controls by handle and id: the user-interface layer the program drives.
//
// The model here is the single source of truth. It is thread-safe (one lock, never held
// while a callback runs) and works headless; a view (the Qt widgets in platform/ui_qt)
// mirrors it and feeds user actions back as events. Callbacks run only on the
// user-interface thread, inside ProcessSystemEvents.
//
// Every function returns an int status: 0 (UI_OK) or more for success, a negative
// UI_ERR_* for failure. Ui_Error_Text() turns a status into a sentence and
// Ui_Last_Error_Detail() gives the detail of the calling thread's last failure
// (for panel files: the file and the field at fault).
//
// Texts are single-byte Windows-1252 strings (the degree sign is 0xB0). Panel files are
// UTF-8 and are converted when they load; the view converts back for display. File names in
// texts stay the file system's bytes (UTF-8): see Ui_File_Name_Text_To_Utf8; so do the user's
// own words where a control takes them in any script: see Ui_Utf8_Text_To_Utf8.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Status codes

constexpr int UI_OK = 0;
constexpr int UI_ERR_BAD_PANEL = -2;     // zero, negative, stale or unknown panel handle
constexpr int UI_ERR_BAD_CONTROL = -3;   // no control with that id on the panel
constexpr int UI_ERR_BAD_ATTRIBUTE = -4; // attribute unknown or not valid for that control kind
constexpr int UI_ERR_BAD_VALUE = -5;     // value of the wrong type, outside the range, or not in the list
constexpr int UI_ERR_BAD_INDEX = -6;     // list item, text line, table cell or point index outside the range
constexpr int UI_ERR_FILE = -7;          // panel file missing or unreadable
constexpr int UI_ERR_FILE_FORMAT = -8;   // panel file malformed (Ui_Last_Error_Detail names the field)
constexpr int UI_ERR_NO_RESOURCE = -9;   // the panel file has no panel with that resource id
constexpr int UI_ERR_WRONG_THREAD = -10; // allowed on the user-interface thread only
constexpr int UI_ERR_BAD_PLOT = -11;     // no plot with that handle on the graph
constexpr int UI_ERR_BAD_KIND = -12;     // operation not valid for that control kind
constexpr int UI_ERR_GRAPH_FULL = -13;   // the graph holds its limit of plots (UI_GRAPH_PLOT_LIMIT)
constexpr int UI_ERR_NO_MEMORY = -14;    // memory ran out; the operation was not done

const char* Ui_Error_Text(int status);
std::string Ui_Last_Error_Detail();

// ---------------------------------------------------------------------------------------------
// Events, as delivered to callbacks

enum Ui_Event {
    EVENT_NONE = 0,
    EVENT_COMMIT = 1,
    EVENT_VAL_CHANGED = 2,
    EVENT_LEFT_CLICK = 3,
    EVENT_LEFT_DOUBLE_CLICK = 4,
    EVENT_RIGHT_CLICK = 5,
    EVENT_RIGHT_DOUBLE_CLICK = 6,
    EVENT_TIMER_TICK = 15,
    EVENT_LEFT_CLICK_UP = 34,
    EVENT_RIGHT_CLICK_UP = 35,
    EVENT_AXIS_VAL_CHANGE = 40,
    EVENT_CLOSE = 100, // panel event: the window's close box was pressed
};

// Control callback: (panel, control, event, callback data, event data 1, event data 2).
using Ui_Control_Callback = int (*)(int, int, int, void*, int, int);
// Panel callback: (panel, event, callback data, event data 1, event data 2).
using Ui_Panel_Callback = int (*)(int, int, void*, int, int);

// Callbacks are named in panel files and looked up by name when an event is dispatched, so a
// callback registered after a panel loaded still receives its events.
void Ui_Register_Control_Callback(const char* name, Ui_Control_Callback fn);
void Ui_Register_Panel_Callback(const char* name, Ui_Panel_Callback fn);
// Callback names of loaded panels that have no registered function, "name (file, resource id)".
std::vector<std::string> Ui_Unbound_Callbacks();

// ---------------------------------------------------------------------------------------------
// Set-up

// Makes the calling thread the user-interface thread (the first LoadPanel does so otherwise).
void Ui_Init();
bool Ui_On_User_Interface_Thread();
// Folder in which panel files given without a folder are found (default: the resources folder
// beside the program). A name "X.uir" is read from "X.json" there.
void Ui_Set_Panel_Folder(const std::string& folder);
// The clock that drives timer controls, in seconds (default: a monotonic clock). Tests inject one.
void Ui_Set_Clock(std::function<double()> clock);
// That clock's reading now, in seconds: deadlines kept on the user-interface thread go by it.
double Ui_Now();
// Discards every panel and forgets registered callbacks, the view, the popup provider and a
// request to end (tests).
void Ui_Reset_For_Tests();

// ---------------------------------------------------------------------------------------------
// The end of the program, asked for from outside (a signal) or by the view (its display is gone)

// SIGINT, SIGTERM and SIGHUP ask the program to end (Ui_Request_End). Returns 0, or -1 when a
// handler could not be installed.
int Ui_Catch_End_Signals();
// Asks the program to end. Safe from any thread and from a signal handler: it only records the
// request and wakes the user-interface thread.
void Ui_Request_End();
bool Ui_End_Requested();
// The function the user-interface thread calls once, when it sees the request: in
// ProcessSystemEvents, or with the view inside any modal dialog too. Before it runs, open
// popups are closed as cancelled; popups asked for afterwards answer at once as cancelled.
void Ui_Set_End_Handler(void (*handler)());
// Leaves the view behind without calling it again, and drops the popup provider: the process
// is ending without its view (whose display may be gone). The model goes on alone.
void Ui_Forget_View();

// ---------------------------------------------------------------------------------------------
// Panels

// Loads panel `resource_id` from a panel file; returns a new handle (> 0, never reused) or a
// negative status. `parent` 0 makes a top-level panel (the only kind this program uses).
int LoadPanel(int parent, const char* file, int resource_id);
int LoadPanelEx(int parent, const char* file, int resource_id, void* module_handle);
int DisplayPanel(int panel); // shows and raises
int HidePanel(int panel);
// Safe inside the panel's own callbacks: the handle goes stale at once, widgets go later.
int DiscardPanel(int panel);
bool Ui_Panel_Exists(int panel);

enum Ui_Panel_Attribute {
    ATTR_PANEL_CLOSE_BOX = 601, // 0: the window's close box does nothing; 1: it acts (default)
    ATTR_TITLE = 10001,         // string
    ATTR_VISIBLE = 10002,       // int 0/1 (panels and controls)
    ATTR_TOP = 10003,           // int pixels (panels and controls)
    ATTR_LEFT = 10004,
    ATTR_WIDTH = 10005,
    ATTR_HEIGHT = 10006,
    ATTR_BACKCOLOR = 10007, // int 0xRRGGBB (panels and controls)
    ATTR_RESOURCE_ID = 10008, // int, read only
};

int SetPanelAttribute(int panel, int attribute, int value);
int SetPanelAttribute(int panel, int attribute, double value);
int SetPanelAttribute(int panel, int attribute, const char* value);
int GetPanelAttribute(int panel, int attribute, int* value);
int GetPanelAttribute(int panel, int attribute, double* value);
int GetPanelAttribute(int panel, int attribute, std::string* value);
int SetPanelPosition(int panel, int top, int left);

int SetActiveControl(int panel, int control);
int GetActiveControl(int panel, int* control);

// ---------------------------------------------------------------------------------------------
// Controls

enum Ui_Control_Kind {
    KIND_COMMAND_BUTTON,
    KIND_PICTURE_BUTTON, // image from ATTR_IMAGE_FILE
    KIND_TOGGLE_BUTTON,  // int 0/1
    KIND_SWITCH,         // int 0/1
    KIND_CHECKBOX,       // int 0/1
    KIND_NUMERIC,        // int or double (ATTR_DATA_TYPE), optional range
    KIND_STRING,         // one line of text
    KIND_TEXT_MESSAGE,   // static text
    KIND_TEXT_BOX,       // lines of text
    KIND_RING,           // items (label, int or string value), one selected
    KIND_LIST_BOX,       // items, one selected
    KIND_TABLE,          // rows x columns of cells
    KIND_LED,            // lit 0/1, on and off colours, label
    KIND_LAMP,           // value is its colour 0xRRGGBB
    KIND_GAUGE,          // double value, range, divisions, colour ramp
    KIND_SLIDE,          // double value, range; may become a progress bar
    KIND_GRAPH,          // plots, axes, cursors
    KIND_PICTURE,        // image from ATTR_IMAGE_FILE
    KIND_TIMER,          // ticks EVENT_TIMER_TICK while enabled
    KIND_LINE,           // a line decoration
    KIND_DECORATION,     // a frame or box that groups controls
};
const char* Ui_Control_Kind_Name(int kind);
int GetControlKind(int panel, int control, int* kind);
bool Ui_Control_Exists(int panel, int control);

enum Ui_Data_Type { DATA_TYPE_INT = 0, DATA_TYPE_DOUBLE = 1, DATA_TYPE_STRING = 2 };

enum Ui_Control_Attribute {
    // Attribute numbers the program's code uses literally keep their numbers.
    ATTR_LAMP_COLOR_640 = 640, // lamp colour (same as the lamp's value)
    ATTR_GAUGE_686 = 686,      // gauge setting, stored only
    ATTR_FIRST_VISIBLE_LINE = 790, // text box: first line shown (scroll position)
    ATTR_LAMP_COLOR_880 = 880, // lamp colour (same as the lamp's value)
    ATTR_GRAPH_1146 = 1146,    // graph setting, stored only
    ATTR_GRAPH_1152 = 1152,    // graph settings around autoscaling, stored only
    ATTR_GRAPH_1153 = 1153,
    ATTR_GRAPH_1154 = 1154,
    ATTR_GRAPH_1155 = 1155,
    // Our own; ATTR_VISIBLE, ATTR_TOP, ATTR_LEFT, ATTR_WIDTH, ATTR_HEIGHT, ATTR_BACKCOLOR above
    // apply to controls as well.
    ATTR_DIMMED = 11001,        // int 0/1: no user input, greyed
    ATTR_LABEL_TEXT = 11002,    // string
    ATTR_TEXT_BOLD = 11003,     // int 0/1
    ATTR_TEXT_COLOR = 11004,    // int 0xRRGGBB
    ATTR_TEXT_BGCOLOR = 11005,  // int 0xRRGGBB
    ATTR_ON_COLOR = 11006,      // LED lit colour
    ATTR_OFF_COLOR = 11007,     // LED dark colour
    ATTR_MIN_VALUE = 11008,     // numeric, gauge, slide: double
    ATTR_MAX_VALUE = 11009,
    ATTR_DEFAULT_VALUE = 11010, // numeric, gauge: the value "default" restores
    ATTR_DIVISIONS = 11011,     // gauge, slide: int
    ATTR_DATA_TYPE = 11012,     // numeric: Ui_Data_Type, read only
    ATTR_MAX_LENGTH = 11013,    // string: int, longer values are cut
    ATTR_IMAGE_FILE = 11014,    // picture, picture button: string path ("" for none)
    ATTR_ENABLED = 11015,       // timer: int 0/1
    ATTR_INTERVAL = 11016,      // timer: double seconds
    ATTR_PRECISION = 11017,     // numeric (double): digits after the point
    ATTR_CALLBACK_NAME = 11018, // string, read only
    ATTR_INDICATOR = 11019,     // int 0/1: shows a value, takes no typed input (still clickable)
    ATTR_NUM_ROWS = 11020,      // table, read only
    ATTR_NUM_COLUMNS = 11021,   // table, read only
    ATTR_PROGRESS_BAR = 11022,  // slide: int 1 once it is a progress bar, read only
    ATTR_PROGRESS_TEXT = 11023, // slide made a progress bar: its text
    ATTR_FONT_MONOSPACE = 11024, // text box, string: int 0/1, fixed-pitch font
    ATTR_FONT_PIXELS = 11025,    // int: font size in pixels of the control's text and label; 0: the
                                 // panel's. Kinds that draw their own text (gauges, graphs) refuse it.
    ATTR_FILE_NAME_TEXT = 11026, // string, text box, text message: int 0/1, its text holds file names
                                 // (UTF-8 on the screen and as typed; see Ui_File_Name_Text_To_Utf8)
    ATTR_UTF8_TEXT = 11027,      // string, text box, text message: int 0/1, its text is the user's own
                                 // words in any script, UTF-8 (see Ui_Utf8_Text_To_Utf8); a string's
                                 // maximum length counts bytes and never cuts a character in two
    // Graph control
    ATTR_XNAME = 12001,          // string: x axis name
    ATTR_YNAME = 12002,          // string: name of the active y axis
    ATTR_XDIVISIONS = 12003,     // int
    ATTR_YDIVISIONS = 12004,     // int, active y axis
    ATTR_ACTIVE_YAXIS = 12005,   // int: YAXIS_LEFT or YAXIS_RIGHT; new plots use it
    ATTR_ENABLE_ZOOM_AND_PAN = 12006, // int 0/1
    ATTR_ZOOM_STYLE = 12007,     // int 0..3 (other values act as 1)
    ATTR_NUM_CURSORS = 12008,    // int 0..2
    ATTR_LEGEND_VISIBLE = 12009, // int 0/1
    ATTR_PLOT_BGCOLOR = 12010,   // int: plot area colour (ATTR_BACKCOLOR is the frame's)
    ATTR_GRID_COLOR = 12011,     // int
    ATTR_RIGHT_YAXIS_VISIBLE = 12012, // int 0/1
    ATTR_XPRECISION = 12013,     // int: digits after the point of the x axis' labels; -1 (the
                                 // default) chooses; 0 puts ticks on whole numbers only
    ATTR_YPRECISION = 12014,     // int, active y axis, as ATTR_XPRECISION
};

// Values. A value set with another numeric type than the control's is converted; a double
// read as an int is rounded to the nearest integer. Rings and lists set by value select the
// first item with that value (UI_ERR_BAD_VALUE and no change when none has it). A numeric
// with a range refuses a value outside it (UI_ERR_BAD_VALUE, no change).
int SetControlValue(int panel, int control, int value);
int SetControlValue(int panel, int control, long value);
int SetControlValue(int panel, int control, unsigned value);
int SetControlValue(int panel, int control, double value);
int SetControlValue(int panel, int control, const char* value);
int SetControlValue(int panel, int control, const std::string& value);
int GetControlValue(int panel, int control, int* value);
int GetControlValue(int panel, int control, unsigned* value);
int GetControlValue(int panel, int control, double* value);
int GetControlValue(int panel, int control, std::string* value);
// Copies at most size - 1 bytes and a terminating NUL.
int GetControlValue(int panel, int control, char* buffer, std::size_t size);
// Puts the control back to its default value (numerics, gauges: ATTR_DEFAULT_VALUE).
int DefaultControl(int panel, int control);

int SetControlAttribute(int panel, int control, int attribute, int value);
int SetControlAttribute(int panel, int control, int attribute, double value);
int SetControlAttribute(int panel, int control, int attribute, const char* value);
int SetControlAttribute(int panel, int control, int attribute, const std::string& value);
int GetControlAttribute(int panel, int control, int attribute, int* value);
int GetControlAttribute(int panel, int control, int attribute, double* value);
int GetControlAttribute(int panel, int control, int attribute, std::string* value);

// Rings and list boxes. `index` -1 appends. Values are int or string by the control's
// ATTR_DATA_TYPE; duplicate values are allowed.
int InsertListItem(int panel, int control, int index, const char* label, int value);
int InsertListItem(int panel, int control, int index, const char* label, const char* value);
int ReplaceListItem(int panel, int control, int index, const char* label, int value);
int ReplaceListItem(int panel, int control, int index, const char* label, const char* value);
int DeleteListItems(int panel, int control, int index, int count); // count -1: to the end
int ClearListControl(int panel, int control);
int GetListItemCount(int panel, int control, int* count);
int GetControlIndex(int panel, int control, int* index); // -1 when the list is empty
int SetControlIndex(int panel, int control, int index);
int GetListItemLabel(int panel, int control, int index, std::string* label);
int GetListItemValue(int panel, int control, int index, int* value);
int GetListItemValue(int panel, int control, int index, std::string* value);
int GetListIndexFromValue(int panel, int control, int value, int* index);
int GetListIndexFromValue(int panel, int control, const char* value, int* index);

// Text boxes. Lines hold no line breaks; text with "\n" inserted or appended is split. A text
// box holds at most UI_TEXT_BOX_MOST_LINES lines (a view lays out every line it holds, and a
// text read from a file may have any number): text that would make more keeps the lines that
// fit, and the call returns UI_ERR_NO_MEMORY.
constexpr int UI_TEXT_BOX_MOST_LINES = 20000;
int InsertTextBoxLine(int panel, int control, int index, const char* text); // index -1 appends
int ReplaceTextBoxLine(int panel, int control, int index, const char* text);
int DeleteTextBoxLines(int panel, int control, int first, int count); // count -1: to the end
int GetTextBoxLine(int panel, int control, int index, std::string* text);
int GetTextBoxLineCount(int panel, int control, int* count);
// Appends text: the first piece continues the last line, each "\n" starts a new line.
int AppendTextBoxText(int panel, int control, const char* text);
int ResetTextBox(int panel, int control, const char* text); // replaces all text

// Tables: cells hold a string, an int or a double; rows and columns count from 0.
int SetTableCellValue(int panel, int control, int row, int column, const char* value);
int SetTableCellValue(int panel, int control, int row, int column, int value);
int SetTableCellValue(int panel, int control, int row, int column, double value);
int GetTableCellValue(int panel, int control, int row, int column, std::string* value);
int GetTableCellValue(int panel, int control, int row, int column, int* value);
int GetTableCellValue(int panel, int control, int row, int column, double* value);
// ATTR_TEXT_BGCOLOR, ATTR_TEXT_COLOR, ATTR_TEXT_BOLD per cell.
int SetTableCellAttribute(int panel, int control, int row, int column, int attribute, int value);
int GetTableCellAttribute(int panel, int control, int row, int column, int attribute, int* value);
int SetTableRowLabel(int panel, int control, int row, const char* label);
int GetTableRowLabel(int panel, int control, int row, std::string* label);
int SetTableColumnLabel(int panel, int control, int column, const char* label);
int SetActiveTableCell(int panel, int control, int row, int column);
int GetActiveTableCell(int panel, int control, int* row, int* column); // -1, -1 when none

// Gauges: colour ramp of (value, colour) pairs in rising order of value.
struct Ui_Color_Ramp_Point {
    double value;
    int color;
    bool operator==(const Ui_Color_Ramp_Point&) const = default;
};
struct Ui_Color_Ramp {
    std::vector<Ui_Color_Ramp_Point> points;
    bool interpolate = false;
    int above_last_color = 0x000000;
    bool operator==(const Ui_Color_Ramp&) const = default;
};
int SetGaugeColorRamp(int panel, int control, const Ui_Color_Ramp& ramp);
int GetGaugeColorRamp(int panel, int control, Ui_Color_Ramp* ramp);
// The colour the ramp gives a value (the view paints bands with it).
int Ui_Color_Ramp_Color_At(const Ui_Color_Ramp& ramp, double value);

// Pictures and picture buttons show an image file; "" clears it.
int DisplayImageFile(int panel, int control, const char* path);

// Slides made into progress bars (the percentage is the slide's value, 0..100).
int ProgressBar_ConvertFromSlide(int panel, int control);
int ProgressBar_SetPercentage(int panel, int control, double percent, const char* text);

// ---------------------------------------------------------------------------------------------
// Graphs: a compact store of plots. Adding a plot or changing an attribute is O(1) and does
// not redraw. Plot handles are per graph, consecutive in creation order, never reused.

enum Ui_Plot_Data_Type { PLOT_INT, PLOT_UNSIGNED_CHAR, PLOT_FLOAT, PLOT_DOUBLE };
enum Ui_Plot_Style { PLOT_STYLE_THIN_LINE = 0, PLOT_STYLE_SCATTER = 1, PLOT_STYLE_CONNECTED_POINTS = 2 };
enum Ui_Line_Style { LINE_SOLID = 0, LINE_DASH = 1, LINE_DOT = 2, LINE_DASH_DOT = 3, LINE_DASH_DOT_DOT = 4 };
enum Ui_Point_Style {
    POINT_EMPTY_SQUARE = 0,
    POINT_SOLID_CIRCLE = 12,
    POINT_X = 18,
    POINT_SMALL_SOLID_SQUARE = 21,
};
enum Ui_Y_Axis { YAXIS_LEFT = 0, YAXIS_RIGHT = 1 };
enum Ui_Axis_Scaling { SCALE_NO_CHANGE = -1, SCALE_MANUAL = 0, SCALE_AUTO = 1 };
enum Ui_Redraw { REDRAW_DELAYED = 0, REDRAW_IMMEDIATE = 1 };

// A graph holds at most UI_GRAPH_PLOT_LIMIT plots (about 0.5 GB with the strip chart's
// bookkeeping), a plot of more than two points counting as one per two points. A deleted
// plot keeps its room until the graph is cleared, except that the newest plots' room is given
// back as they are deleted. Clearing a graph (DeleteGraphPlot with -1) gives its memory back.
inline constexpr int UI_GRAPH_PLOT_LIMIT = 4194304;
// Returns the new plot's handle (> 0) or a negative status: UI_ERR_GRAPH_FULL past the limit,
// UI_ERR_NO_MEMORY when memory ran out (the graph is left as it was). The data is copied.
int PlotXY(int panel, int control, const void* x, const void* y, int count, int x_type, int y_type,
           int plot_style, int point_style, int line_style, int color);
int PlotPoint(int panel, int control, double x, double y, int point_style, int color);
// plot -1 deletes every plot of the graph.
int DeleteGraphPlot(int panel, int control, int plot, int redraw);

enum Ui_Plot_Attribute {
    ATTR_PLOT_VISIBLE_2 = 1256,  // a second visibility flag, stored only
    ATTR_PLOT_VISIBLE = 13001,   // int 0/1
    ATTR_PLOT_THICKNESS = 13002, // int pixels
    ATTR_PLOT_COLOR = 13003,     // int 0xRRGGBB
    ATTR_PLOT_LINE_STYLE = 13004,
    ATTR_PLOT_POINT_STYLE = 13005,
    ATTR_PLOT_STYLE = 13006,
    ATTR_PLOT_LEGEND_TEXT = 13007,    // string; "" keeps the plot out of the legend
    ATTR_PLOT_LEGEND_VISIBLE = 13008, // int 0/1
    ATTR_PLOT_NUM_POINTS = 13009,     // int, read only
    ATTR_PLOT_YAXIS = 13010,          // int, read only: the y axis the plot belongs to
};
int SetPlotAttribute(int panel, int control, int plot, int attribute, int value);
int SetPlotAttribute(int panel, int control, int plot, int attribute, const char* value);
int GetPlotAttribute(int panel, int control, int plot, int attribute, int* value);
int GetPlotAttribute(int panel, int control, int plot, int attribute, std::string* value);
int GetPlotPoint(int panel, int control, int plot, int index, double* x, double* y);
int GetGraphPlotCount(int panel, int control, int* count); // live plots
// How many more two-point plots the graph takes before it is full.
int GetGraphPlotRoom(int panel, int control, int* plots);
// Tests: the limit of plots per graph (0 restores UI_GRAPH_PLOT_LIMIT).
void Ui_Set_Graph_Plot_Limit(int plots);
// Handles of the live plots in creation order (view and tests).
int GetGraphPlotHandles(int panel, int control, std::vector<int>* handles);

// Axis ranges. The y range is that of the active y axis. Zero-width ranges are refused.
int SetAxisScalingMode(int panel, int control, int axis /* 0 x, 1 y (active) */, int mode, double min,
                       double max);
int GetAxisScalingMode(int panel, int control, int axis, int* mode, double* min, double* max);
int SetAxisRange(int panel, int control, int x_mode, double x_min, double x_max, int y_mode, double y_min,
                 double y_max);
int GetAxisRange(int panel, int control, int* x_mode, double* x_min, double* x_max, int* y_mode,
                 double* y_min, double* y_max);
// The plot area (inside the axes and their labels), in pixels from the graph control's top left,
// for its axes as they are now: on the user-interface thread with a view attached, as the view
// lays it out (tick labels take the room they need); otherwise the control less fixed margins
// (59 left, 15 right, 15 top, 40 bottom).
int GetGraphPlotArea(int panel, int control, int* left, int* top, int* width, int* height);

// Cursors 1 and 2 (ATTR_NUM_CURSORS of them are in use).
enum Ui_Cursor_Mode { CURSOR_FREE = 0, CURSOR_SNAP = 1 };
enum Ui_Cursor_Attribute {
    ATTR_CURSOR_1205 = 1205,   // cursor setting, stored only
    ATTR_CURSOR_COLOR = 14001, // int
    ATTR_CURSOR_MODE = 14002,  // Ui_Cursor_Mode
};
int SetCursorAttribute(int panel, int control, int cursor, int attribute, int value);
int GetCursorAttribute(int panel, int control, int cursor, int attribute, int* value);
int SetGraphCursor(int panel, int control, int cursor, double x, double y); // frees it from a plot
int GetGraphCursor(int panel, int control, int cursor, double* x, double* y);
// Puts the cursor on point `index` of `plot` (a missing plot or point is an error).
int SetCursorToPoint(int panel, int control, int cursor, int plot, int index);
// The plot and point a cursor sits on; -1, -1 when it is free or its plot was deleted.
int GetCursorPoint(int panel, int control, int cursor, int* plot, int* index);

// ---------------------------------------------------------------------------------------------
// Event processing

// On the user-interface thread: lets the view take pending input, fires due timers, and runs
// the callbacks of every queued event (re-entrant: a callback may call it again). On any
// other thread it dispatches nothing and returns at once.
int ProcessSystemEvents();
// On the user-interface thread: brings the view up to date and paints now. On any other
// thread: asks for a repaint and returns.
int ProcessDrawEvents();

// Queues an event for a control (control 0: the panel callback) as if the user caused it.
// Dropped at dispatch when the panel is gone or the control is dimmed or hidden.
int Ui_Post_Event(int panel, int control, int event, int data1 = 0, int data2 = 0);
int Ui_Pending_Event_Count();

// ---------------------------------------------------------------------------------------------
// User actions (called by the view, and by tests standing in for the user). Each checks that
// the control takes user input (exists, not dimmed, visible, panel shown), changes the model
// and queues the events a user's action gives. They return UI_ERR_BAD_VALUE when refused.

enum Ui_Mouse_Button { MOUSE_LEFT = 0, MOUSE_RIGHT = 1 };
// A press queues a click (or double click); a release goes to the control the press began
// on, whatever control is under the pointer now. control 0 means the panel's background.
int Ui_User_Mouse_Press(int panel, int control, int button, bool double_click);
int Ui_User_Mouse_Release(int panel, int control, int button);
// A button pressed (command, picture, toggle): toggles flip their value; then a commit.
int Ui_User_Press_Button(int panel, int control);
// A value typed or chosen: sets it, then EVENT_VAL_CHANGED and EVENT_COMMIT.
int Ui_User_Set_Value(int panel, int control, int value);
int Ui_User_Set_Value(int panel, int control, double value);
int Ui_User_Set_Value(int panel, int control, const char* value);
int Ui_User_Set_Index(int panel, int control, int index); // rings, list boxes
int Ui_User_Set_Active_Cell(int panel, int control, int row, int column);
// A key the panel answers: Enter presses its default control, Escape its cancel control (the
// panel file's default_control and cancel_control), as a press of that button does. Refused
// (UI_ERR_BAD_VALUE) when the panel has none, or the control takes no press now.
enum Ui_Key { KEY_ENTER = 0, KEY_ESCAPE = 1 };
int Ui_User_Key(int panel, int key);
// The window's close box: EVENT_CLOSE to the panel callback, then a commit of the panel's
// close control when it has one, it is not dimmed and ATTR_PANEL_CLOSE_BOX is 1.
int Ui_User_Close_Panel(int panel);
// A cursor dragged to (x, y): snaps when in snap mode, then a commit with data1 = cursor.
int Ui_User_Move_Cursor(int panel, int control, int cursor, double x, double y);
// A zoom or pan that changed the axes: stores the ranges (manual), then EVENT_AXIS_VAL_CHANGE.
int Ui_User_Set_Axis_Range(int panel, int control, double x_min, double x_max, double y_min, double y_max);

// ---------------------------------------------------------------------------------------------
// Popups, through a provider: Qt dialogs in the program, scripted answers in tests.
// Without a provider, popups answer as a user pressing Cancel / No would, and print their
// text on the standard error stream.

enum Ui_File_Select_Result { VAL_NO_FILE_SELECTED = 0, VAL_EXISTING_FILE_SELECTED = 1, VAL_NEW_FILE_SELECTED = 2 };

struct Ui_File_Select_Request {
    std::string default_directory;
    std::string default_file_spec; // "*.txt"
    std::string file_type_list;    // ".txt"
    std::string default_extension; // "txt", from the type list: added to a new file's name without one
    std::string title;
    std::string button_label; // "OK", "Load", "Save"
    bool restrict_directory = false;
    bool restrict_extension = false;
    bool allow_cancel = true;
    bool allow_make_directory = false;
};

class Ui_Popup_Provider {
public:
    virtual ~Ui_Popup_Provider() = default;
    virtual void Message(const std::string& title, const std::string& text) = 0;
    virtual int Confirm(const std::string& title, const std::string& text) = 0; // 1 yes, 0 no
    virtual int File_Select(const Ui_File_Select_Request& request, std::string* path) = 0;
    virtual int Prompt(const std::string& title, const std::string& message, std::string* reply,
                       int max_length) = 0; // 1 entered, 0 cancelled
};
void Ui_Set_Popup_Provider(Ui_Popup_Provider* provider); // not owned; nullptr for none

int MessagePopup(const char* title, const char* text);
int ConfirmPopup(const char* title, const char* text);
// The chosen file's path, and whether it exists (VAL_EXISTING_FILE_SELECTED) or is a new one. A
// new file named without an extension gets the type list's first extension (".txt": "drive1"
// becomes "drive1.txt", then an existing file when that one exists); a name with an extension,
// and an existing file without one, are kept.
int FileSelectPopup(const char* default_directory, const char* default_file_spec, const char* file_type_list,
                    const char* title, const char* button_label, int restrict_directory,
                    int restrict_extension, int allow_cancel, int allow_make_directory, std::string* path);
int PromptPopup(const char* title, const char* message, std::string* reply, int max_length);

// ---------------------------------------------------------------------------------------------
// Windows-1252 texts

std::string Ui_Cp1252_From_Utf8(const std::string& utf8); // unmappable characters become '?'
std::string Ui_Cp1252_To_Utf8(const std::string& cp1252);

// File names are the file system's bytes, which are UTF-8 whatever the program's own texts use.
// A text that holds file names (a control with ATTR_FILE_NAME_TEXT, a message or question popup)
// keeps a name's bytes as they are; for the screen, each well-formed UTF-8 sequence of it is
// taken as UTF-8 and every other byte as Windows-1252 (the program's own words around the name,
// and a name that is not UTF-8, still show). Text typed into such a control reaches the model
// as UTF-8, so a name typed by hand opens the same file as one chosen in a file dialog.
std::string Ui_File_Name_Text_To_Utf8(const std::string& text);

// The user's own words in any script (a control with ATTR_UTF8_TEXT) are kept as the UTF-8 bytes
// typed. Such a text written before, in Windows-1252, still shows as it did: for the screen, a
// text that is well-formed UTF-8 throughout is taken as UTF-8, any other as Windows-1252.
std::string Ui_Utf8_Text_To_Utf8(const std::string& text);
// Whether the text is well-formed UTF-8 throughout (ASCII is).
bool Ui_Is_Utf8(const std::string& text);
// The text cut to at most `most` bytes without cutting a character in two: a well-formed UTF-8
// text loses the whole character that does not fit; any other (Windows-1252, a byte a character)
// is cut at `most`.
std::string Ui_Text_Cut(const std::string& text, size_t most);
