// The window of one loaded panel: fixed size, controls placed where the panel file puts them
// (scaled down with the panel scale on a screen too small for the panels).
// Its position is that of its client area (the window manager's frame lies around it). A
// floating panel's window (a tool window, or a dialog when it has a title bar) stays above the
// program's other windows; a panel without a title bar has no frame.
#pragma once

#include "platform/ui_qt/qt_controls.h"

#include <QWidget>

#include <memory>
#include <unordered_map>
#include <vector>

class Panel_Window : public QWidget {
    Q_OBJECT
public:
    // Builds the window and its controls from a panel's state (controls included).
    explicit Panel_Window(const ui_state::Panel_State& state);
    ~Panel_Window() override;

    int Handle() const { return handle_; }

    // Title, colour, geometry, visibility and the active control.
    void Apply_Panel(const ui_state::Panel_State& state);
    // Lays the window and its controls out again for a new panel scale.
    void Fit_To_Scale();
    // One control's change; its body joins `touched` when there is one.
    void Apply_Control_Change(ui_state::Control_State&& state, uint32_t what, std::vector<QWidget*>* touched);

    // The control a widget of this window belongs to (its body, a part of it, or its
    // label); null for the window's background.
    Control_View* Control_Of(const QWidget* widget);
    // The control with that id, or null.
    Control_View* Control(int id);
    // Escape: when it presses the panel's cancel control, what the user typed into the field with
    // the focus is committed first, as a click on that control would leave the field. False when
    // Escape presses nothing here.
    bool Escape();

protected:
    // The close box never closes: it tells the model, which commits the close control.
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A window without a title bar is dragged by any spot that is not a control.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Puts the window where the model's geometry is on the screen.
    void Place();
    // Whether a press of the control would be taken now (shown, not dimmed).
    bool Takes_Press(int id);
    // Commits what the user typed into the window's field with the focus and has not committed.
    void Commit_Typing();
    // The panel's own text size, at the panel scale.
    void Scale_Font();

    int handle_ = 0;
    bool floats_ = false; // stays above the program's other windows
    bool edge_ = false; // draws its own edge, having no frame
    bool dragging_ = false;
    QPoint drag_offset_; // from the pointer to the window's position, while dragged
    int active_control_ = 0;
    int cancel_control_ = 0;
    int close_control_ = 0; // what the close box presses; 0: nothing
    QRect model_geometry_;
    unsigned display_requests_ = 0; // the model's count of them last acted on
    std::vector<std::unique_ptr<Control_View>> controls_; // in the panel file's order
    std::unordered_map<int, Control_View*> by_id_;
    std::unordered_map<const QWidget*, Control_View*> by_widget_;
};
