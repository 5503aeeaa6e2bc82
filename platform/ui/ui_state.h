// The panel model's state: panels, controls, graphs, the event queue and change tracking.
// Internal to platform/ui and its view (platform/ui_qt); the program uses ui.h only.
#pragma once

#include "platform/ui/ui.h"
#include "platform/ui/ui_graph_summary.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui_state {

// What changed on a control or panel since the view last looked.
enum Dirty : uint32_t {
    DIRTY_VALUE = 1u << 0,
    DIRTY_LOOK = 1u << 1,     // attributes, geometry, label, colours
    DIRTY_ITEMS = 1u << 2,    // ring/list items
    DIRTY_LINES = 1u << 3,    // text box lines
    DIRTY_CELLS = 1u << 4,    // table cells and labels
    DIRTY_PLOTS = 1u << 5,    // graph plots
    DIRTY_AXES = 1u << 6,     // graph axes, cursors, graph attributes
    DIRTY_PANEL = 1u << 7,    // panel title, position, size, visibility
    DIRTY_CREATED = 1u << 8,  // panel loaded
    DIRTY_DISCARDED = 1u << 9, // panel discarded
};

// A stored attribute value of a numbered attribute the model keeps without interpreting.
struct Attr_Value {
    int type = DATA_TYPE_INT;
    int i = 0;
    double d = 0.0;
    std::string s;
};

struct List_Item {
    std::string label;
    int int_value = 0;
    std::string string_value;
};

struct Table_Cell {
    int type = DATA_TYPE_STRING;
    std::string s;
    int i = 0;
    double d = 0.0;
    int bg_color = 0xFFFFFF;
    int text_color = 0x000000;
    int bold = 0;
};

// One plot of a graph. Two points are kept inline; longer plots keep theirs in the graph's
// side store. Kept small: a long log makes hundreds of thousands of these.
struct Plot_Record {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t point_count = 0;
    uint32_t color : 24 = 0; // 0xRRGGBB
    uint32_t flags : 8 = 0;  // Plot_Flag bits
    uint32_t trace = NO_TRACE; // the summary's trace holding it
    uint8_t plot_style = 0;
    uint8_t point_style = 0;
    uint8_t line_style = 0;
    uint8_t thickness = 1;
};
static_assert(sizeof(Plot_Record) == 48, "a plot record stays six words");
enum Plot_Flag : uint8_t {
    PLOT_FLAG_VISIBLE = 1,
    PLOT_FLAG_VISIBLE_2 = 2,
    PLOT_FLAG_DELETED = 4,
    PLOT_FLAG_RIGHT_AXIS = 8,
    PLOT_FLAG_LEGEND = 16,
};

// Plot records in fixed blocks: growing never copies records, and each page of a long chart
// is touched once (a doubling vector copies everything at every growth; a block filled with
// default records first would be written twice).
class Plot_Store {
public:
    static constexpr size_t BLOCK = 16384;
    size_t size() const { return size_; }
    size_t capacity() const { return blocks_.size() * BLOCK; }
    Plot_Record& operator[](size_t k) { return blocks_[k / BLOCK].get()[k % BLOCK]; }
    const Plot_Record& operator[](size_t k) const { return blocks_[k / BLOCK].get()[k % BLOCK]; }
    void push_back(const Plot_Record& r) {
        static_assert(std::is_trivially_copyable_v<Plot_Record> && std::is_trivially_destructible_v<Plot_Record>);
        // Room is made before anything changes: a failed allocation leaves the store as it was.
        if (size_ == blocks_.size() * BLOCK) {
            std::unique_ptr<Plot_Record, Free> block(static_cast<Plot_Record*>(::operator new(BLOCK * sizeof(Plot_Record))));
            blocks_.push_back(std::move(block));
        }
        new (&(*this)[size_]) Plot_Record(r);
        ++size_;
    }
    // The newest record goes; a block two behind the newest record is given back.
    void pop_back() {
        --size_;
        if (blocks_.size() > size_ / BLOCK + 2) blocks_.pop_back();
    }
    void clear() {
        blocks_ = decltype(blocks_)();
        size_ = 0;
    }

private:
    struct Free {
        void operator()(Plot_Record* p) const { ::operator delete(p); }
    };
    std::vector<std::unique_ptr<Plot_Record, Free>> blocks_;
    size_t size_ = 0;
};

struct Axis_State {
    int mode = SCALE_MANUAL;
    double min = 0.0, max = 10.0;
    std::string name;
    int divisions = 10;
    int precision = -1; // digits of the tick labels; -1: chosen by the view
};

struct Cursor_State {
    double x = 0.0, y = 0.0;
    int plot = -1;  // snapped plot handle, -1 when free
    int index = -1; // point index on that plot
    int color = 0xFFFF00;
    int mode = CURSOR_FREE;
    int attr_1205 = 0;
};

// Handles from `handle` on are held from store position `position` on, up to the next span's
// first position (the newest plots' positions are given back when they are deleted, and the
// plots added after them keep handles that were never used).
struct Handle_Span {
    int handle;
    size_t position;
};

// A graph's plots and axes. It has its own lock so the view can draw from it without holding
// the model's lock (the link thread must never wait on drawing for anything but a graph).
struct Graph_State {
    mutable std::mutex mutex;
    Plot_Store plots; // plots[k] has handle Handle_At(k)
    std::vector<Handle_Span> spans; // rising in both; the first at position 0 when there are plots
    int next_handle = 1;
    int live_count = 0;
    size_t room_used = 0;          // plots held against the limit (ui.h: UI_GRAPH_PLOT_LIMIT)
    uint64_t store_generation = 0; // bumped when store positions are given back
    std::unordered_map<int, std::vector<std::pair<double, double>>> long_points; // by handle
    std::unordered_map<int, std::string> legend_texts;                         // by handle
    Axis_State x_axis, y_left, y_right;
    int active_y_axis = YAXIS_LEFT;
    int zoom_enabled = 0;
    int zoom_style = 1;
    int num_cursors = 0;
    Cursor_State cursors[2];
    int legend_visible = 0;
    int plot_bg_color = 0x000000;
    int grid_color = 0x404040;
    int right_axis_visible = 0;
    uint64_t revision = 0; // bumped by every change the view must draw
    Graph_Summary summary; // in step with `plots`

    // The plot of a handle (and its store position), null when unknown or deleted.
    Plot_Record* Find(int handle, size_t* position = nullptr);
    const Plot_Record* Find(int handle, size_t* position = nullptr) const;
    // The handle of the plot at store position k (< plots.size()).
    int Handle_At(size_t k) const;
    // The store position of a handle held (deleted or not); false for one unknown or given back.
    bool Position_Of(int handle, size_t* k) const;
    int Point_Count(const Plot_Record& p) const { return static_cast<int>(p.point_count); }
    bool Point(int handle, const Plot_Record& p, int index, double* x, double* y) const;
};

struct Control_State {
    int id = 0;
    int kind = KIND_DECORATION;
    std::string constant_name; // the name the panel file gives, for messages
    std::string callback;
    // geometry and look
    int top = 0, left = 0, width = 80, height = 24;
    int visible = 1;
    int dimmed = 0;
    int indicator = 0;
    std::string label;
    int label_from_file = 0;
    int text_bold = 0;
    int text_color = 0x000000;
    int text_bg_color = 0xFFFFFF;
    int back_color = -1; // -1: the view's default
    int on_color = 0x00FF00;
    int off_color = 0x303030;
    int monospace = 0;
    int font_pixels = 0; // 0: the panel's font size
    int file_names = 0;  // the text holds file names (ATTR_FILE_NAME_TEXT)
    int utf8_text = 0;   // the text is the user's words in any script (ATTR_UTF8_TEXT)
    // value
    int data_type = DATA_TYPE_INT;
    int int_value = 0;
    double double_value = 0.0;
    std::string string_value;
    int has_range = 0;
    double min_value = 0.0, max_value = 100.0, default_value = 0.0;
    int divisions = 10;
    int precision = 2;
    int max_length = 0; // 0: no limit
    // rings and list boxes
    std::vector<List_Item> items;
    int index = -1;
    // text boxes
    std::vector<std::string> lines;
    int first_visible_line = 0;
    // tables
    int rows = 0, columns = 0;
    std::vector<Table_Cell> cells; // row-major
    std::vector<std::string> row_labels, column_labels;
    int active_row = -1, active_column = -1;
    // gauges
    Ui_Color_Ramp ramp;
    // pictures
    std::string image_file;
    // timers
    int enabled = 0;
    double interval = 1.0;
    double next_tick = 0.0;
    // slides as progress bars
    int progress_bar = 0;
    std::string progress_text;
    // graphs
    std::shared_ptr<Graph_State> graph;
    // numbered attributes kept without meaning (686, 1146, 1152-1155, ...)
    std::map<int, Attr_Value> stored;
    // change tracking
    uint32_t dirty = 0;
};

struct Panel_State {
    int handle = 0;
    std::string file;
    int resource_id = 0;
    std::string constant_name;
    std::string title;
    int top = 40, left = 40, width = 400, height = 300;
    int visible = 0;
    int back_color = -1;
    int close_box = 1;
    int close_control = 0;
    // The controls a key presses (from the panel file; 0: none): Enter the default button,
    // Escape the Close or Cancel button.
    int default_control = 0;
    int cancel_control = 0;
    // How the view shows the window (from the panel file): a floating panel stays above the
    // program's other windows; without a title bar the window manager adds no frame.
    bool floats = false;
    bool title_bar = true;
    int active_control = 0;
    unsigned display_requests = 0; // DisplayPanel calls; each brings the panel to the front
    std::string callback;
    std::vector<Control_State> controls;
    std::unordered_map<int, int> index_of; // control id -> position in controls
    uint32_t dirty = 0;
    std::vector<int> dirty_controls; // positions whose dirty went from 0 to non-zero

    Control_State* Control(int id);
};

struct Queued_Event {
    int panel = 0;
    int control = 0; // 0: panel event
    int event = 0;
    int data1 = 0;
    int data2 = 0;
};

// The whole model. One lock guards everything but graph plot stores.
struct Model {
    std::recursive_mutex mutex;
    std::map<int, std::unique_ptr<Panel_State>> panels;
    int next_handle = 1;
    std::deque<Queued_Event> events;
    std::map<std::string, Ui_Control_Callback> control_callbacks;
    std::map<std::string, Ui_Panel_Callback> panel_callbacks;
    std::vector<int> dirty_panels;      // handles whose dirty went from 0 to non-zero
    std::vector<int> discarded_panels;  // handles discarded since the view last looked
    std::atomic<bool> changes_pending{false};
    std::vector<std::pair<int, int>> timers; // (panel, control) of every loaded timer control
    int pressed_panel[2] = {0, 0}; // per mouse button: where the press began
    int pressed_control[2] = {0, 0};
};

Model& The_Model();

// Marks a control or panel changed (model lock held) and tells the view, if any.
void Mark_Dirty(Panel_State& panel, Control_State& control, uint32_t what);
void Mark_Panel_Dirty(Panel_State& panel, uint32_t what);

// Lookups with the model lock held; they set the thread's error detail on failure.
Panel_State* Find_Panel(int handle, int* status);
Control_State* Find_Control(int panel, int control, Panel_State** panel_out, int* status);

// The thread's last error detail.
int Fail(int status, const std::string& detail);

// Runs f(panel, control) with the model lock held, or returns the lookup's failure.
template <class F> int With_Control(int panel, int control, F f) {
    std::lock_guard<std::recursive_mutex> lock(The_Model().mutex);
    Panel_State* p = nullptr;
    int status = UI_OK;
    Control_State* c = Find_Control(panel, control, &p, &status);
    if (!c) return status;
    return f(*p, *c);
}

// Fails unless the control is one of the given kinds.
int Require_Kind(const Control_State& c, std::initializer_list<int> kinds, const char* operation);

// A control's own font size (ATTR_FONT_PIXELS, "font_pixels" in panel files): the kinds whose
// text the view draws in the control's font take one, in this range of pixels.
constexpr int FONT_PIXELS_MIN = 6;
constexpr int FONT_PIXELS_MAX = 72;
bool Takes_Font_Size(int kind);
// The kinds whose text may hold file names (ATTR_FILE_NAME_TEXT) or the user's words in any
// script (ATTR_UTF8_TEXT).
bool Holds_Text(int kind);

// ---------------------------------------------------------------------------------------------
// The view's side

class View {
public:
    virtual ~View() = default;
    // UI thread: let the toolkit deliver pending input (it posts events into the model).
    virtual void Pump() = 0;
    // UI thread: mirror what changed, if the last mirroring was long enough ago.
    virtual void Sync_If_Due() = 0;
    // UI thread: mirror what changed and paint now.
    virtual void Paint_Now() = 0;
    // Any thread: something changed (cheap; called once per clean-to-dirty transition).
    virtual void Changes_Waiting() = 0;
    // UI thread: the end of the program was asked for; close open dialogs as cancelled.
    virtual void End_Requested() {}
    // UI thread, no lock held: the plot area of a graph as drawn for the model's state now
    // (left, top, width, height from the control's top left); false when the view cannot say.
    virtual bool Graph_Plot_Area(int panel, int control, int area[4]) {
        (void)panel, (void)control, (void)area;
        return false;
    }
};
void Set_View(View* view);
View* Current_View();

// The read end of the pipe that Ui_Request_End writes to (the view watches it), and what the
// view calls when it becomes readable: it empties the pipe and serves a new request.
int End_Request_Fd();
void Serve_End_Request();
// Forgets a request and the end handler (tests).
void Reset_End_Request();

// A copy of what changed, taken under the lock so the view can apply it without the lock.
struct Control_Change {
    int panel = 0;
    uint32_t what = 0;
    Control_State state; // graph shared, not copied
};
struct Panel_Change {
    int handle = 0;
    uint32_t what = 0;
    Panel_State state; // controls filled only when DIRTY_CREATED
};
struct Changes {
    std::vector<Panel_Change> panels; // created, changed or discarded panels, in order
    std::vector<Control_Change> controls;
};
// Takes and clears everything that changed. UI thread (the view).
void Take_Changes(Changes* out);

// Makes the calling thread the user-interface thread unless one is set already.
void Ensure_Ui_Thread();
// Timer controls of a loaded panel join the timer list; a discarded panel's leave it.
void Add_Timers(const Panel_State& panel);
void Remove_Timers(int panel);

// Loads and caches panel files: the template panel for (file, resource id).
int Panel_Template(const std::string& file, int resource_id, const Panel_State** out, std::string* detail);
void Forget_Panel_Templates();
std::string Panel_File_Path(const std::string& file);

} // namespace ui_state
