// The model singleton, lookups, error texts and change tracking.
#include "platform/ui/ui_state.h"

#include <algorithm>
#include <thread>

namespace ui_state {

namespace {
// Each thread keeps its own detail text, so Ui_Last_Error_Detail reports the calling thread's last
// Fail and a failure on another thread never overwrites it.
thread_local std::string last_error_detail;
// Read from any thread (ProcessDrawEvents on the link thread); the view object outlives its use.
std::atomic<View*> current_view{nullptr};
} // namespace

// A function-local static is built on first use, and C++ guarantees that build happens once even
// when threads race. Every file reaches the same panels, events, timers and dirty lists through
// this one object.
Model& The_Model() {
    static Model model;
    return model;
}

// Records the detail for this thread and hands the status back unchanged, so callers can write
// `return Fail(...)` or `*status = Fail(...)` in one step.
int Fail(int status, const std::string& detail) {
    last_error_detail = detail;
    return status;
}

// index_of maps a control id to its position in controls, and the result points into that vector.
// Null means the panel has no such id; the pointer stops being valid if controls is ever
// reallocated.
Control_State* Panel_State::Control(int id) {
    auto it = index_of.find(id);
    return it == index_of.end() ? nullptr : &controls[static_cast<size_t>(it->second)];
}

// Handles of zero or below are refused even if the map held one. status is always written: UI_OK
// with the panel, or UI_ERR_BAD_PANEL with a detail text and null.
Panel_State* Find_Panel(int handle, int* status) {
    Model& m = The_Model();
    auto it = m.panels.find(handle);
    if (handle <= 0 || it == m.panels.end()) {
        *status = Fail(UI_ERR_BAD_PANEL, "panel handle " + std::to_string(handle) + " is not a loaded panel");
        return nullptr;
    }
    *status = UI_OK;
    return it->second.get();
}

// On failure status comes from Find_Panel or from the control lookup here, and panel_out is left
// untouched. panel_out is written only on success and may be null when the caller needs only the
// control.
Control_State* Find_Control(int panel, int control, Panel_State** panel_out, int* status) {
    Panel_State* p = Find_Panel(panel, status);
    if (!p) return nullptr;
    Control_State* c = p->Control(control);
    if (!c) {
        *status = Fail(UI_ERR_BAD_CONTROL, "panel " + std::to_string(panel) + " (resource " +
                                               std::to_string(p->resource_id) + " of " + p->file +
                                               ") has no control " + std::to_string(control));
        return nullptr;
    }
    if (panel_out) *panel_out = p;
    return c;
}

// Only the first change after Take_Changes clears changes_pending calls Changes_Waiting; later
// marks in the same round see the flag already set and do nothing. The flag stays set until
// Take_Changes runs, even when no view was there to tell.
static void Tell_View() {
    Model& m = The_Model();
    if (!m.changes_pending.exchange(true))
        if (View* v = current_view.load()) v->Changes_Waiting();
}

void Mark_Dirty(Panel_State& panel, Control_State& control, uint32_t what) {
    // A control joins its panel's dirty_controls only on its first mark of a round, while dirty is
    // still 0. Its position comes from pointer difference, so control must be an element of
    // panel.controls. Mark_Panel_Dirty with 0 lists the panel without adding panel-level bits.
    if (control.dirty == 0) {
        panel.dirty_controls.push_back(static_cast<int>(&control - panel.controls.data()));
        Mark_Panel_Dirty(panel, 0);
    }
    control.dirty |= what;
    Tell_View();
}

void Mark_Panel_Dirty(Panel_State& panel, uint32_t what) {
    // A panel is listed once per round; its control list rides along with it.
    static const uint32_t LISTED = 1u << 31;
    // The LISTED bit sits above every change bit. Two marks of one panel in a round give one entry
    // in dirty_panels, and Take_Changes strips the bit and zeroes dirty.
    if (!(panel.dirty & LISTED)) {
        panel.dirty |= LISTED;
        The_Model().dirty_panels.push_back(panel.handle);
    }
    panel.dirty |= what;
    Tell_View();
}

void Set_View(View* view) {
    // Taken under the model lock so the switch is ordered with other locked model work. Readers
    // such as Tell_View and Current_View load the atomic without the lock.
    std::lock_guard<std::recursive_mutex> lock(The_Model().mutex);
    current_view = view;
}

View* Current_View() { return current_view.load(); }

void Take_Changes(Changes* out) {
    // Turns the round's dirty lists into a Changes record, then clears every dirty bit and list,
    // so each change is reported once. Discarded panels are appended last as bare DIRTY_DISCARDED
    // entries with no state.
    Model& m = The_Model();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    // Cleared before the lists are read, so a mark made after this round sets the flag again and
    // tells the view again.
    m.changes_pending = false;
    out->panels.clear();
    out->controls.clear();
    static const uint32_t LISTED = 1u << 31;
    for (int handle : m.dirty_panels) {
        auto it = m.panels.find(handle);
        if (it == m.panels.end()) continue; // discarded since; reported below
        Panel_State& p = *it->second;
        Panel_Change pc;
        pc.handle = handle;
        pc.what = p.dirty & ~LISTED;
        pc.state.handle = p.handle;
        pc.state.file = p.file;
        pc.state.resource_id = p.resource_id;
        pc.state.constant_name = p.constant_name;
        pc.state.title = p.title;
        pc.state.top = p.top;
        pc.state.left = p.left;
        pc.state.width = p.width;
        pc.state.height = p.height;
        pc.state.visible = p.visible;
        pc.state.back_color = p.back_color;
        pc.state.close_box = p.close_box;
        pc.state.close_control = p.close_control;
        pc.state.default_control = p.default_control;
        pc.state.cancel_control = p.cancel_control;
        pc.state.floats = p.floats;
        pc.state.title_bar = p.title_bar;
        pc.state.active_control = p.active_control;
        pc.state.display_requests = p.display_requests;
        // A newly created panel ships a full copy of its controls and id index, with each copy's
        // dirty bits zeroed. Its controls are not also sent one by one as Control_Change entries.
        if (pc.what & DIRTY_CREATED) {
            pc.state.controls = p.controls;
            for (auto& c : pc.state.controls) c.dirty = 0;
            pc.state.index_of = p.index_of;
        } else {
            for (int pos : p.dirty_controls) {
                Control_State& c = p.controls[static_cast<size_t>(pos)];
                Control_Change cc;
                cc.panel = handle;
                cc.what = c.dirty;
                cc.state = c;
                out->controls.push_back(std::move(cc));
            }
        }
        // The model's own control bits are reset on both paths, including the created case where
        // nothing was read from dirty_controls one by one.
        for (int pos : p.dirty_controls) p.controls[static_cast<size_t>(pos)].dirty = 0;
        p.dirty_controls.clear();
        p.dirty = 0;
        // A panel listed only because a control changed has what == 0. Its Control_Change entries
        // were pushed above, but no Panel_Change is sent for it.
        if (pc.what) out->panels.push_back(std::move(pc));
    }
    m.dirty_panels.clear();
    for (int handle : m.discarded_panels) {
        Panel_Change pc;
        pc.handle = handle;
        pc.what = DIRTY_DISCARDED;
        out->panels.push_back(std::move(pc));
    }
    m.discarded_panels.clear();
}

bool Graph_State::Point(int handle, const Plot_Record& p, int index, double* x, double* y) const {
    // Plots of one or two points keep them inline in the record; PlotXY copies a single point into
    // both ends. Longer plots look up long_points by handle. False means the index is out of range
    // or the points are missing.
    if (index < 0 || index >= static_cast<int>(p.point_count)) return false;
    if (p.point_count <= 2) {
        *x = index == 0 ? p.x0 : p.x1;
        *y = index == 0 ? p.y0 : p.y1;
        return true;
    }
    auto it = long_points.find(handle);
    if (it == long_points.end()) return false;
    *x = it->second[static_cast<size_t>(index)].first;
    *y = it->second[static_cast<size_t>(index)].second;
    return true;
}

int Graph_State::Handle_At(size_t k) const {
    // The last span starting at or before k: usually the only one, or the newest.
    auto it = spans.end();
    // spans is sorted by position, and each span is a run of consecutive handles, so handle =
    // span.handle + (k - span.position). When k is at or past the last span's start, the search is
    // skipped. Example: spans {(1,0),(10,3)}, k=4 gives span (10,3) and handle 11, while k=1 gives
    // handle 2. spans must not be empty.
    if (spans.back().position > k)
        it = std::upper_bound(spans.begin(), spans.end(), k,
                              [](size_t v, const Handle_Span& s) { return v < s.position; });
    const Handle_Span& s = *(it - 1);
    return s.handle + static_cast<int>(k - s.position);
}

bool Graph_State::Position_Of(int handle, size_t* k) const {
    // The reverse of Handle_At. Example: spans {(1,0),(10,3)} with 5 plots. Handle 11 maps to
    // 3+1=4, which is below the end of 5, so it is found. Handle 5 maps to 4, which is past the
    // next span's start at 3, so false. Handles at or above next_handle were never issued.
    if (spans.empty() || handle < spans.front().handle || handle >= next_handle) return false;
    auto it = spans.end();
    if (spans.back().handle > handle)
        it = std::upper_bound(spans.begin(), spans.end(), handle,
                              [](int v, const Handle_Span& s) { return v < s.handle; });
    const Handle_Span& s = *(it - 1);
    const size_t at = s.position + static_cast<size_t>(handle - s.handle);
    // Handles of a span past the next span's first position were given back.
    const size_t end = it == spans.end() ? plots.size() : it->position;
    if (at >= end) return false;
    *k = at;
    return true;
}

Plot_Record* Graph_State::Find(int handle, size_t* position) {
    size_t k;
    if (!Position_Of(handle, &k)) return nullptr;
    Plot_Record& p = plots[k];
    // A deleted plot keeps its slot, which holds every other handle's position still. It is hidden
    // here, so every lookup by handle treats it as gone.
    if (p.flags & PLOT_FLAG_DELETED) return nullptr;
    if (position) *position = k;
    return &p;
}

const Plot_Record* Graph_State::Find(int handle, size_t* position) const {
    // The non-const Find only reads the graph, so casting away const to reuse it changes nothing.
    return const_cast<Graph_State*>(this)->Find(handle, position);
}

} // namespace ui_state

using namespace ui_state;

const char* Ui_Error_Text(int status) {
    // Success values can be positive (PlotXY returns a handle), so any unlisted non-negative
    // status reads as no error.
    switch (status) {
    case UI_OK: return "No error.";
    case UI_ERR_BAD_PANEL: return "The panel handle is not that of a loaded panel.";
    case UI_ERR_BAD_CONTROL: return "The panel has no control with that id.";
    case UI_ERR_BAD_ATTRIBUTE: return "The attribute is not valid for that control.";
    case UI_ERR_BAD_VALUE: return "The value is not valid for that control.";
    case UI_ERR_BAD_INDEX: return "The index is out of range.";
    case UI_ERR_FILE: return "The panel file could not be read.";
    case UI_ERR_FILE_FORMAT: return "The panel file is malformed.";
    case UI_ERR_NO_RESOURCE: return "The panel file has no panel with that resource id.";
    case UI_ERR_WRONG_THREAD: return "Allowed on the user-interface thread only.";
    case UI_ERR_BAD_PLOT: return "The graph has no plot with that handle.";
    case UI_ERR_BAD_KIND: return "The operation is not valid for that kind of control.";
    case UI_ERR_GRAPH_FULL: return "The graph holds as many plots as it can.";
    case UI_ERR_NO_MEMORY: return "Memory ran out.";
    default: return status >= 0 ? "No error." : "Unknown user-interface error.";
    }
}

// Returns a copy of this thread's last detail. Success does not clear it, so it still describes
// the last failure on this thread.
std::string Ui_Last_Error_Detail() { return last_error_detail; }
