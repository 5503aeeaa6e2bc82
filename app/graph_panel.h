// Callbacks of the graph panel, its controls and its state.
#pragma once

// Graph panel (resource 14) controls by role.
namespace graph_controls {
inline constexpr int NORMAL_ALL = 2;
inline constexpr int SHOW_ALL = 29;
inline constexpr int HELP = 30;
inline constexpr int FIT = 31;
inline constexpr int BUSY_NOTICE = 32;
inline constexpr int FLAG_TRACES = 33;
inline constexpr int DEFAULT_RANGE = 34;
inline constexpr int HIDE_ALL = 35;
inline constexpr int CLEAR = 36;
inline constexpr int X_SPAN = 37;
inline constexpr int CURSOR_COUNT = 38;
inline constexpr int CURSOR_MODE = 39;
inline constexpr int ZOOM_STYLE = 40;
inline constexpr int MIDSCALE_SWITCH = 41;
inline constexpr int GRAPH_OPTION = 42;
inline constexpr int CURSOR_TO_MOVE = 43;
inline constexpr int MOVE_UP = 44;
inline constexpr int MOVE_DOWN = 45;
inline constexpr int MOVE_LEFT = 46;
inline constexpr int MOVE_RIGHT = 47;
inline constexpr int CURSOR_RAW_TEXT = 49;
inline constexpr int CURSOR_TIME_TEXT = 50;
inline constexpr int CURSOR_1_MARKED = 51;
inline constexpr int CURSOR_1_TEXT = 52;
inline constexpr int CURSOR_2_MARKED = 53;
inline constexpr int CURSOR_2_TEXT = 54;
inline constexpr int CLICK_HINT = 55;
inline constexpr int MARKED_FRAME_PLAYING = 56;
inline constexpr int ZOOM_HINT = 57;
inline constexpr int CHART = 58;
inline constexpr int MARK_STRIP = 60;
inline constexpr int DEFAULT_X_BADGE = 61;
inline constexpr int FAST_STEP_NOTICE = 62;
inline constexpr int GRAPH_OFF_NOTICE = 63;
inline constexpr int DEFAULT_Y_BADGE = 64;
inline constexpr int PERFORMANCE_CURVES = 65;
inline constexpr int CLOSE = 66;
inline constexpr int SCALING = 67;
inline constexpr int MOVE_TITLE = 68;
inline constexpr int MIDSCALE_LINE = 72;

// Graph help panel (resource 15): its text box.
inline constexpr int HELP_TEXT = 2;
inline constexpr int HELP_PANEL_RESOURCE = 15;
inline constexpr int PERFORMANCE_CURVES_PANEL_RESOURCE = 22;
// O2 sensor panel (resource 21): its graph-off notice.
inline constexpr int O2_GRAPH_OFF_NOTICE = 27;
// Air/fuel blocks panel (resource 2): the control made active after a graph-only playback.
inline constexpr int BLOCKS_ACTIVE_CONTROL = 6;
} // namespace graph_controls

inline constexpr const char* GRAPH_HELP_FILE = "Zanth_ALDL_Monitor_Graph_Help.txt";

extern int Graph_Cursor_Count;          // cursors chosen with control 38: 0, 1 or 2
extern int Graph_Midscale_Line_Enabled; // switch 41
extern int Graph_Trace_Highlight_Active;
extern int Graph_Highlighted_Row;

int Graph_Panel(int panel, int event, void* callback_data, int data1, int data2);

// The midscale line as switch 41 shows: `Graph_Midscale_Line_Enabled` takes the switch's
// value, and the line (control 72) is placed and shown, or hidden. The switch's commit does
// this, and the start-up, so the line shows from the start when the switch is on.
void Graph_Midscale_Line_Follow_Switch();

// The graph-off notices (the graph panel's and, when loaded, the O2 sensor panel's) shown
// while the live graph is off (Feature_Graph 0) and hidden while it is on.
void Show_Graph_Off_Notices();
int Graph_Control(int panel, int control, int event, void* callback_data, int data1, int data2);
