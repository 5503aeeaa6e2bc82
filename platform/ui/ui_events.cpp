// Events: callback registry, the event queue, timers, ProcessSystemEvents/ProcessDrawEvents,
// and the user's actions that the view (or a test) reports.
#include "platform/ui/ui_state.h"

#include <chrono>
#include <cmath>
#include <thread>

using namespace ui_state;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// A default-constructed id means no user-interface thread has been recorded yet. Ensure_Ui_Thread
// relies on that to claim it once.
std::atomic<std::thread::id> ui_thread{};
// When set, replaces the steady clock for timers and Ui_Now; it is read and set under the model
// lock.
std::function<double()> clock_fn;

double Now() {
    // Seconds as a double since the steady clock's epoch, which only matters as a difference
    // between calls.
    if (clock_fn) return clock_fn();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Queues due timer ticks (model lock held).
void Fire_Timers(Model& m) {
    // timers holds (panel, control) pairs. Pairs whose panel or control is gone are skipped, and a
    // disabled timer keeps its schedule without firing.
    if (m.timers.empty()) return;
    double now = Now();
    for (auto [panel, control] : m.timers) {
        auto it = m.panels.find(panel);
        if (it == m.panels.end()) continue;
        Control_State* c = it->second->Control(control);
        if (!c || !c->enabled) continue;
        // A negative next_tick marks a timer that has not started. Its first pass schedules it one
        // interval ahead instead of firing at once.
        if (c->next_tick < 0) {
            c->next_tick = now + c->interval;
        } else if (now >= c->next_tick) {
            m.events.push_back({panel, control, EVENT_TIMER_TICK, 0, 0});
            c->next_tick += c->interval;
            // Example: interval 1, next_tick 10, now 13.5. One tick is queued, next_tick becomes
            // 11, which is not past now, so it is reset to 14.5 and one tick is queued instead of
            // four.
            if (c->next_tick <= now) c->next_tick = now + c->interval; // fell behind: no burst
        }
    }
}

// Whether a control takes events a user causes.
bool Takes_User_Events(const Panel_State& p, const Control_State& c) {
    // Panel visibility counts too: a visible control on a hidden panel takes no clicks or entries.
    return p.visible && c.visible && !c.dimmed;
}

// Takes the next event and finds its callback; false when the queue is empty.
struct Dispatch {
    // When Next_Dispatch returns true, exactly one of the two function pointers is set: the panel
    // one for control 0, otherwise the control one.
    Ui_Control_Callback control_fn = nullptr;
    Ui_Panel_Callback panel_fn = nullptr;
    Queued_Event e;
};

bool Next_Dispatch(Model& m, Dispatch* d) {
    // The lock is held only while one event is picked, so the callback runs later without it. An
    // event is popped before it is checked and is dropped silently when its panel or control is
    // gone, its callback name is not registered, or a user event meets a hidden or dimmed control.
    // Panel events skip the visibility test.
    Lock lock(m.mutex);
    while (!m.events.empty()) {
        Queued_Event e = m.events.front();
        m.events.pop_front();
        auto it = m.panels.find(e.panel);
        if (it == m.panels.end()) continue; // discarded meanwhile
        Panel_State& p = *it->second;
        d->e = e;
        d->control_fn = nullptr;
        d->panel_fn = nullptr;
        if (e.control == 0) {
            auto cb = m.panel_callbacks.find(p.callback);
            if (cb == m.panel_callbacks.end()) continue;
            d->panel_fn = cb->second;
            return true;
        }
        Control_State* c = p.Control(e.control);
        if (!c) continue;
        // Timer ticks reach a timer control even though it is hidden or dimmed.
        if (e.event != EVENT_TIMER_TICK && !Takes_User_Events(p, *c)) continue;
        auto cb = m.control_callbacks.find(c->callback);
        if (cb == m.control_callbacks.end()) continue;
        d->control_fn = cb->second;
        return true;
    }
    return false;
}

// The control of a user action, if it takes user input now.
int Accepting(int panel, int control, Panel_State** p_out, Control_State** c_out, bool typed_input) {
    // typed_input also refuses indicator controls, which show values but take no entry. Button
    // presses pass false, so they only need the control visible and not dimmed.
    int status;
    Panel_State* p = nullptr;
    Control_State* c = Find_Control(panel, control, &p, &status);
    if (!c) return status;
    if (!Takes_User_Events(*p, *c) || (typed_input && c->indicator))
        return Fail(UI_ERR_BAD_VALUE, "control " + std::to_string(control) + " takes no user input now");
    *p_out = p;
    *c_out = c;
    return UI_OK;
}

void Post_Value_Events(Model& m, int panel, int control) {
    // VAL_CHANGED is queued before COMMIT, so callbacks see the value change first.
    m.events.push_back({panel, control, EVENT_VAL_CHANGED, 0, 0});
    m.events.push_back({panel, control, EVENT_COMMIT, 0, 0});
}

template <class Setter> int User_Set(int panel, int control, Setter set) {
    // The setter runs under the lock only after the control accepts input. Both value events are
    // posted only when the setter succeeds, so a refused value leaves the queue unchanged.
    Model& m = The_Model();
    Lock lock(m.mutex);
    Panel_State* p;
    Control_State* c;
    int status = Accepting(panel, control, &p, &c, true);
    if (status < 0) return status;
    status = set(*p, *c);
    if (status < 0) return status;
    Post_Value_Events(m, panel, control);
    return UI_OK;
}

} // namespace

namespace ui_state {

void Ensure_Ui_Thread() {
    // Claims the user-interface thread only when none is recorded; an earlier owner stays. Ui_Init
    // and Ui_Reset_For_Tests overwrite it instead.
    std::thread::id none{};
    ui_thread.compare_exchange_strong(none, std::this_thread::get_id());
}

void Add_Timers(const Panel_State& panel) {
    // Every KIND_TIMER control of the panel is added to the shared timers list, which Fire_Timers
    // walks on each ProcessSystemEvents.
    for (const auto& c : panel.controls)
        if (c.kind == KIND_TIMER) The_Model().timers.push_back({panel.handle, c.id});
}

void Remove_Timers(int panel) {
    // Drops every timer entry of the panel in one erase-remove pass.
    auto& t = The_Model().timers;
    t.erase(std::remove_if(t.begin(), t.end(), [&](const auto& e) { return e.first == panel; }), t.end());
}

} // namespace ui_state

void Ui_Init() { ui_thread = std::this_thread::get_id(); }

bool Ui_On_User_Interface_Thread() { return ui_thread.load() == std::this_thread::get_id(); }

void Ui_Set_Clock(std::function<double()> clock) {
    Lock lock(The_Model().mutex);
    clock_fn = std::move(clock);
}

double Ui_Now() {
    Lock lock(The_Model().mutex);
    return Now();
}

void Ui_Register_Control_Callback(const char* name, Ui_Control_Callback fn) {
    Lock lock(The_Model().mutex);
    // Registering a name again replaces the earlier function for that name.
    The_Model().control_callbacks[name] = fn;
}

void Ui_Register_Panel_Callback(const char* name, Ui_Panel_Callback fn) {
    Lock lock(The_Model().mutex);
    The_Model().panel_callbacks[name] = fn;
}

std::vector<std::string> Ui_Unbound_Callbacks() {
    // Lists callback names that loaded panels or controls use but nobody registered, each as "name
    // (file, resource)" and each distinct entry once, in the panels map's order.
    Model& m = The_Model();
    Lock lock(m.mutex);
    std::vector<std::string> out;
    auto note = [&](const std::string& name, const Panel_State& p) {
        std::string entry = name + " (" + p.file + ", " + std::to_string(p.resource_id) + ")";
        if (std::find(out.begin(), out.end(), entry) == out.end()) out.push_back(entry);
    };
    for (const auto& [handle, p] : m.panels) {
        if (!p->callback.empty() && !m.panel_callbacks.count(p->callback)) note(p->callback, *p);
        for (const auto& c : p->controls)
            if (!c.callback.empty() && !m.control_callbacks.count(c.callback)) note(c.callback, *p);
    }
    return out;
}

void Ui_Reset_For_Tests() {
    // Returns the model to an empty state and makes the calling thread the user-interface thread.
    Model& m = The_Model();
    Lock lock(m.mutex);
    for (const auto& [handle, p] : m.panels) m.discarded_panels.push_back(handle);
    m.panels.clear();
    m.events.clear();
    m.timers.clear();
    m.control_callbacks.clear();
    m.panel_callbacks.clear();
    m.dirty_panels.clear();
    m.discarded_panels.clear();
    // The press records for both buttons are cleared, so no release after the reset is redirected
    // to an old control.
    m.pressed_panel[0] = m.pressed_panel[1] = m.pressed_control[0] = m.pressed_control[1] = 0;
    clock_fn = nullptr;
    Set_View(nullptr);
    Ui_Set_Popup_Provider(nullptr);
    Forget_Panel_Templates();
    Reset_End_Request();
    ui_thread = std::this_thread::get_id();
}

int Ui_Post_Event(int panel, int control, int event, int data1, int data2) {
    // Only checks that the panel and control exist. Visibility and a registered callback are
    // checked at dispatch, where a failing event is dropped.
    Model& m = The_Model();
    Lock lock(m.mutex);
    int status;
    if (control == 0) {
        if (!Find_Panel(panel, &status)) return status;
    } else if (!Find_Control(panel, control, nullptr, &status)) {
        return status;
    }
    m.events.push_back({panel, control, event, data1, data2});
    return UI_OK;
}

int Ui_Pending_Event_Count() {
    // Counts queued events, including ones that dispatch will later drop.
    Lock lock(The_Model().mutex);
    return static_cast<int>(The_Model().events.size());
}

int ProcessSystemEvents() {
    // Off the user-interface thread it does nothing. On it, the order is: serve an end request,
    // let the view pump, which may queue user actions, fire due timers, dispatch, then sync.
    if (!Ui_On_User_Interface_Thread()) return 0;
    Serve_End_Request();
    Model& m = The_Model();
    if (View* v = Current_View()) v->Pump();
    size_t budget;
    {
        Lock lock(m.mutex);
        Fire_Timers(m);
        budget = m.events.size();
    }
    // Only the events queued so far: a callback that keeps posting cannot keep us here.
    Dispatch d;
    // Example: 3 events are queued and a callback posts 2 more. Three are dispatched and the two
    // new ones wait for the next call. Events dropped inside Next_Dispatch do not use up the
    // budget. Callbacks get null callback data.
    while (budget-- > 0 && Next_Dispatch(m, &d)) {
        if (d.control_fn)
            d.control_fn(d.e.panel, d.e.control, d.e.event, nullptr, d.e.data1, d.e.data2);
        else if (d.panel_fn)
            d.panel_fn(d.e.panel, d.e.event, nullptr, d.e.data1, d.e.data2);
    }
    // Runs after dispatch, so changes made by callbacks reach the view in this pass.
    if (View* v = Current_View()) v->Sync_If_Due();
    return 0;
}

int ProcessDrawEvents() {
    // Off the user-interface thread it only tells the view changes are waiting. On it, it paints
    // at once.
    View* v = Current_View();
    if (!v) return 0;
    if (Ui_On_User_Interface_Thread()) v->Paint_Now();
    else v->Changes_Waiting();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// User actions

int Ui_User_Mouse_Press(int panel, int control, int button, bool double_click) {
    // Only the left and right buttons have press records.
    if (button != MOUSE_LEFT && button != MOUSE_RIGHT) return Fail(UI_ERR_BAD_VALUE, "unknown mouse button");
    Model& m = The_Model();
    Lock lock(m.mutex);
    int status;
    Panel_State* p = Find_Panel(panel, &status);
    if (!p) return status;
    if (control != 0) {
        Control_State* c = p->Control(control);
        // A missing control is passed to Find_Control only for its status and detail text; the
        // comma returns that status.
        if (!c) return Find_Control(panel, control, nullptr, &status), status;
        if (!Takes_User_Events(*p, *c)) return Fail(UI_ERR_BAD_VALUE, "control takes no user events now");
    }
    // The press is remembered per button, so the matching release is sent to where the press
    // began.
    m.pressed_panel[button] = panel;
    m.pressed_control[button] = control;
    int event = button == MOUSE_LEFT ? (double_click ? EVENT_LEFT_DOUBLE_CLICK : EVENT_LEFT_CLICK)
                                     : (double_click ? EVENT_RIGHT_DOUBLE_CLICK : EVENT_RIGHT_CLICK);
    m.events.push_back({panel, control, event, 0, 0});
    return UI_OK;
}

int Ui_User_Mouse_Release(int panel, int control, int button) {
    if (button != MOUSE_LEFT && button != MOUSE_RIGHT) return Fail(UI_ERR_BAD_VALUE, "unknown mouse button");
    Model& m = The_Model();
    Lock lock(m.mutex);
    // The release belongs to the control where the press began.
    if (m.pressed_panel[button] != 0) {
        panel = m.pressed_panel[button];
        control = m.pressed_control[button];
    }
    // Cleared either way, so a release with no recorded press goes to the panel and control it
    // names. A release is not checked for visibility.
    m.pressed_panel[button] = m.pressed_control[button] = 0;
    int status;
    if (!Find_Panel(panel, &status)) return status;
    if (control != 0 && !Find_Control(panel, control, nullptr, &status)) return status;
    m.events.push_back({panel, control, button == MOUSE_LEFT ? EVENT_LEFT_CLICK_UP : EVENT_RIGHT_CLICK_UP, 0, 0});
    return UI_OK;
}

int Ui_User_Press_Button(int panel, int control) {
    // Toggle kinds flip between 0 and 1, copy that into double_value, mark the control dirty and
    // queue VAL_CHANGED and COMMIT. Command and picture buttons only queue COMMIT. Any other kind
    // fails through Require_Kind.
    Model& m = The_Model();
    Lock lock(m.mutex);
    Panel_State* p;
    Control_State* c;
    int status = Accepting(panel, control, &p, &c, false);
    if (status < 0) return status;
    switch (c->kind) {
    case KIND_TOGGLE_BUTTON:
    case KIND_SWITCH:
    case KIND_CHECKBOX:
        c->int_value = c->int_value ? 0 : 1;
        c->double_value = c->int_value;
        Mark_Dirty(*p, *c, DIRTY_VALUE);
        Post_Value_Events(m, panel, control);
        return UI_OK;
    case KIND_COMMAND_BUTTON:
    case KIND_PICTURE_BUTTON:
        m.events.push_back({panel, control, EVENT_COMMIT, 0, 0});
        return UI_OK;
    default:
        return Require_Kind(*c, {KIND_COMMAND_BUTTON}, "Pressing");
    }
}

int Ui_User_Key(int panel, int key) {
    Model& m = The_Model();
    Lock lock(m.mutex); // the model's lock is recursive: the press takes it again
    int status;
    Panel_State* p = Find_Panel(panel, &status);
    if (!p) return status;
    // Enter presses the panel's default control and Escape its cancel control. Any other key, or a
    // control id of 0, fails.
    int control = key == KEY_ENTER ? p->default_control : key == KEY_ESCAPE ? p->cancel_control : 0;
    if (control == 0) return Fail(UI_ERR_BAD_VALUE, "the panel has no control for that key");
    return Ui_User_Press_Button(panel, control);
}

int Ui_User_Set_Value(int panel, int control, int value) {
    // Widens to double, so a numeric control's range clamping applies to int entries too.
    return Ui_User_Set_Value(panel, control, static_cast<double>(value));
}

int Ui_User_Set_Value(int panel, int control, double value) {
    return User_Set(panel, control, [&](Panel_State&, Control_State& c) {
        // A user's entry outside the range is brought into it, as a numeric field does.
        if (c.kind == KIND_NUMERIC && c.has_range && std::isfinite(value))
            value = std::min(c.max_value, std::max(c.min_value, value));
        // Example: a numeric range of 0 to 10 and an entry of 12 sets 10. NaN or infinity passes
        // through unclamped to SetControlValue.
        return SetControlValue(panel, control, value);
    });
}

int Ui_User_Set_Value(int panel, int control, const char* value) {
    return User_Set(panel, control, [&](Panel_State&, Control_State&) { return SetControlValue(panel, control, value); });
}

int Ui_User_Set_Index(int panel, int control, int index) {
    return User_Set(panel, control, [&](Panel_State&, Control_State&) { return SetControlIndex(panel, control, index); });
}

int Ui_User_Set_Active_Cell(int panel, int control, int row, int column) {
    Lock lock(The_Model().mutex);
    Panel_State* p;
    Control_State* c;
    int status = Accepting(panel, control, &p, &c, false);
    // Unlike the User_Set entries, choosing a cell queues no events here.
    return status < 0 ? status : SetActiveTableCell(panel, control, row, column);
}

int Ui_User_Close_Panel(int panel) {
    Model& m = The_Model();
    Lock lock(m.mutex);
    int status;
    Panel_State* p = Find_Panel(panel, &status);
    if (!p) return status;
    // EVENT_CLOSE always goes to the panel. A COMMIT for the close control follows only when the
    // panel has a close box and that control takes user events, so the close comes first.
    m.events.push_back({panel, 0, EVENT_CLOSE, 0, 0});
    if (p->close_box && p->close_control != 0) {
        Control_State* c = p->Control(p->close_control);
        if (c && Takes_User_Events(*p, *c)) m.events.push_back({panel, p->close_control, EVENT_COMMIT, 0, 0});
    }
    return UI_OK;
}
