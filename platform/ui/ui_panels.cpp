// Panels: load by file and resource id into handles, show, hide, discard, panel attributes.
#include "platform/ui/ui_state.h"

using namespace ui_state;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Only top-level panels (parent 0) with a non-empty file name are loaded. The template found for
// file and resource_id is copied under the model lock. The copy gets the next handle from the
// model's counter and the handle is returned.
int Load(int parent, const char* file, int resource_id) {
    Ensure_Ui_Thread();
    if (parent != 0) return Fail(UI_ERR_BAD_PANEL, "child panels are not supported (parent must be 0)");
    if (!file || !*file) return Fail(UI_ERR_FILE, "no panel file name given");
    Model& m = The_Model();
    Lock lock(m.mutex);
    const Panel_State* tmpl = nullptr;
    std::string detail;
    int status = Panel_Template(file, resource_id, &tmpl, &detail);
    if (status < 0) return Fail(status, detail);
    auto p = std::make_unique<Panel_State>(*tmpl);
    p->handle = m.next_handle++;
    // A loaded panel starts hidden, and its controls start with no pending changes.
    p->visible = 0;
    for (auto& c : p->controls) {
        c.dirty = 0;
        // Each graph is replaced by a fresh Graph_State that copies only the axes, legend, colours
        // and right-axis setting. The new panel starts with no plots and draws none of the
        // template's.
        if (c.graph) {
            // Each loaded panel gets its own graph store, copied from the template's set-up.
            auto g = std::make_shared<Graph_State>();
            g->x_axis = c.graph->x_axis;
            g->y_left = c.graph->y_left;
            g->y_right = c.graph->y_right;
            g->legend_visible = c.graph->legend_visible;
            g->plot_bg_color = c.graph->plot_bg_color;
            g->grid_color = c.graph->grid_color;
            g->right_axis_visible = c.graph->right_axis_visible;
            c.graph = g;
        }
    }
    // The handle and the reference are taken before the move, because p is empty afterwards. The
    // panel object itself does not move, so `ref` stays valid.
    int handle = p->handle;
    Panel_State& ref = *p;
    m.panels.emplace(handle, std::move(p));
    // Timers are added, and creation is marked, only once the panel can be found in the map.
    Add_Timers(ref);
    Mark_Panel_Dirty(ref, DIRTY_CREATED);
    return handle;
}

int Set_Visible(int panel, int visible) {
    Model& m = The_Model();
    Lock lock(m.mutex);
    int status;
    Panel_State* p = Find_Panel(panel, &status);
    if (!p) return status;
    p->visible = visible;
    // Every show counts a display request, even when the panel is already visible. Hiding leaves
    // the count as it was.
    if (visible) ++p->display_requests;
    Mark_Panel_Dirty(*p, DIRTY_PANEL);
    return UI_OK;
}

} // namespace

int LoadPanel(int parent, const char* file, int resource_id) { return Load(parent, file, resource_id); }

// The last argument is ignored.
int LoadPanelEx(int parent, const char* file, int resource_id, void*) { return Load(parent, file, resource_id); }

int DisplayPanel(int panel) { return Set_Visible(panel, 1); }

int HidePanel(int panel) { return Set_Visible(panel, 0); }

// Removes the panel and its timers. The handle is recorded in discarded_panels, and either
// pressed-control slot that points at this panel is reset to 0. Pending changes are flagged and
// the current view, if there is one, is told.
int DiscardPanel(int panel) {
    Model& m = The_Model();
    Lock lock(m.mutex);
    int status;
    if (!Find_Panel(panel, &status)) return status;
    m.panels.erase(panel);
    Remove_Timers(panel);
    m.discarded_panels.push_back(panel);
    for (int b = 0; b < 2; ++b)
        if (m.pressed_panel[b] == panel) m.pressed_panel[b] = m.pressed_control[b] = 0;
    m.changes_pending = true;
    if (View* v = Current_View()) v->Changes_Waiting();
    return UI_OK;
}

// Handles of 0 or below are never found.
bool Ui_Panel_Exists(int panel) {
    Lock lock(The_Model().mutex);
    return panel > 0 && The_Model().panels.count(panel) != 0;
}

int SetPanelAttribute(int panel, int attribute, int value) {
    Lock lock(The_Model().mutex);
    int status;
    Panel_State* p = Find_Panel(panel, &status);
    if (!p) return status;
    switch (attribute) {
    case ATTR_PANEL_CLOSE_BOX: p->close_box = value; break;
    // Any non-zero value is stored as 1. Unlike DisplayPanel, this does not count a display
    // request.
    case ATTR_VISIBLE: p->visible = value ? 1 : 0; break;
    case ATTR_TOP: p->top = value; break;
    case ATTR_LEFT: p->left = value; break;
    // Width and height must be positive, while top and left take any value. ATTR_RESOURCE_ID can
    // be read but not set, so setting it falls to the failure below.
    case ATTR_WIDTH:
        if (value <= 0) return Fail(UI_ERR_BAD_VALUE, "panel width must be positive");
        p->width = value;
        break;
    case ATTR_HEIGHT:
        if (value <= 0) return Fail(UI_ERR_BAD_VALUE, "panel height must be positive");
        p->height = value;
        break;
    case ATTR_BACKCOLOR: p->back_color = value; break;
    default: return Fail(UI_ERR_BAD_ATTRIBUTE, "panel attribute " + std::to_string(attribute) + " is not an int");
    }
    Mark_Panel_Dirty(*p, DIRTY_PANEL);
    return UI_OK;
}

int SetPanelAttribute(int panel, int attribute, double value) {
    // The value is truncated toward zero, so a width of 0.9 becomes 0 and is refused.
    return SetPanelAttribute(panel, attribute, static_cast<int>(value));
}

int SetPanelAttribute(int panel, int attribute, const char* value) {
    Lock lock(The_Model().mutex);
    int status;
    Panel_State* p = Find_Panel(panel, &status);
    if (!p) return status;
    if (attribute != ATTR_TITLE) return Fail(UI_ERR_BAD_ATTRIBUTE, "panel attribute is not a text");
    // Only the title is text, and null is stored as empty.
    p->title = value ? value : "";
    Mark_Panel_Dirty(*p, DIRTY_PANEL);
    return UI_OK;
}

int GetPanelAttribute(int panel, int attribute, int* value) {
    Lock lock(The_Model().mutex);
    int status;
    Panel_State* p = Find_Panel(panel, &status);
    if (!p) return status;
    switch (attribute) {
    case ATTR_PANEL_CLOSE_BOX: *value = p->close_box; break;
    case ATTR_VISIBLE: *value = p->visible; break;
    case ATTR_TOP: *value = p->top; break;
    case ATTR_LEFT: *value = p->left; break;
    case ATTR_WIDTH: *value = p->width; break;
    case ATTR_HEIGHT: *value = p->height; break;
    case ATTR_BACKCOLOR: *value = p->back_color; break;
    case ATTR_RESOURCE_ID: *value = p->resource_id; break;
    default: return Fail(UI_ERR_BAD_ATTRIBUTE, "panel attribute " + std::to_string(attribute) + " is not an int");
    }
    return UI_OK;
}

// Only int attributes can be read this way. On failure *value is left untouched.
int GetPanelAttribute(int panel, int attribute, double* value) {
    int v = 0;
    int status = GetPanelAttribute(panel, attribute, &v);
    if (status >= 0) *value = v;
    return status;
}

int GetPanelAttribute(int panel, int attribute, std::string* value) {
    Lock lock(The_Model().mutex);
    int status;
    Panel_State* p = Find_Panel(panel, &status);
    if (!p) return status;
    if (attribute != ATTR_TITLE) return Fail(UI_ERR_BAD_ATTRIBUTE, "panel attribute is not a text");
    *value = p->title;
    return UI_OK;
}

// These are two locked calls, not one. If setting left fails, the new top stays, and the panel is
// marked dirty once per call that succeeds.
int SetPanelPosition(int panel, int top, int left) {
    int status = SetPanelAttribute(panel, ATTR_TOP, top);
    return status < 0 ? status : SetPanelAttribute(panel, ATTR_LEFT, left);
}

int SetActiveControl(int panel, int control) {
    Lock lock(The_Model().mutex);
    Panel_State* p = nullptr;
    int status;
    // Fails with Find_Control's status unless the panel exists and holds the control.
    if (!Find_Control(panel, control, &p, &status)) return status;
    p->active_control = control;
    Mark_Panel_Dirty(*p, DIRTY_PANEL);
    return UI_OK;
}

int GetActiveControl(int panel, int* control) {
    Lock lock(The_Model().mutex);
    int status;
    Panel_State* p = Find_Panel(panel, &status);
    if (!p) return status;
    *control = p->active_control;
    return UI_OK;
}
