// One control of a panel window: its widget, the label drawn beside it, and the model state
// last applied to it.
#pragma once

#include "platform/ui/ui_state.h"

#include <QPoint>

class QLabel;
class QWidget;

// The size of a panel's texts where its file gives none, in panel units.
constexpr int PANEL_FONT_PIXELS = 12;

struct Control_View {
    int panel = 0;
    int id = 0; // 0: a label or frame the program cannot address
    int kind = KIND_DECORATION;
    QWidget* body = nullptr;    // the control itself, a child of the panel window (none for timers)
    QLabel* caption = nullptr;  // the label outside the body, for kinds that have one
    ui_state::Control_State last; // what the last sync showed; user input the model refuses returns to it
    bool applied = false;
    double scale = 0; // the panel scale the widgets were last laid out at
    bool press_pending = false; // rings: a press opened the list, its release is still owed
};

// Creates the widgets of `v` (v.panel, v.id and v.kind set) under `window` and shows `s`.
void Make_Control(Control_View& v, const ui_state::Control_State& s, QWidget* window);

// Shows what changed (`what` holds ui_state::Dirty bits) and keeps `s` as the state shown.
void Apply_Control(Control_View& v, ui_state::Control_State&& s, uint32_t what);

// Shows the last applied state again (after the model refused what the user did).
void Restore_Control(Control_View& v);

// Commits what the user typed into the field and has not committed yet, as leaving the field
// does; nothing for any other control, or a field whose text is unchanged.
void Commit_Typing(Control_View& v);

// Called before a press on the control is reported: a table makes the cell under the pointer
// active first, so the press's callback sees it. `receiver` got the press at `pos`.
void Before_Press(Control_View& v, QWidget* receiver, QPoint pos);
