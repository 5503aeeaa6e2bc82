// Panel windows.
#include "platform/ui_qt/qt_panel.h"

#include "platform/ui_qt/panel_scale.h"
#include "platform/ui_qt/qt_text.h"
#include "platform/ui_qt/window_stacking.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>

namespace {

// Panels are laid out in pixels and coloured by their files, so they use one light palette
// and one font size whatever the desktop's theme.
const QPalette& Panel_Palette() {
    static const QPalette palette = [] {
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        return fusion ? fusion->standardPalette() : QPalette();
    }();
    return palette;
}

// The offscreen platform has no stacking order and complains at each raise().
bool Can_Raise() {
    static const bool can = QGuiApplication::platformName() != QLatin1String("offscreen");
    return can;
}

// A floating panel with a title bar is a dialog, which window managers give the focus when it
// is shown (the comment entry takes typing at once); one without is a tool window, a palette
// that never takes the keyboard focus (a press on the Mark panel leaves the typing in the
// comment entry), and gets no frame, so it covers exactly its rectangle.
Qt::WindowFlags Window_Flags(const ui_state::Panel_State& state) {
    if (!state.floats) return state.title_bar ? Qt::Window : Qt::Window | Qt::FramelessWindowHint;
    return state.title_bar ? Qt::Dialog : Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
}

} // namespace

Panel_Window::Panel_Window(const ui_state::Panel_State& state)
    : QWidget(nullptr, Window_Flags(state)), handle_(state.handle), floats_(state.floats), edge_(!state.title_bar) {
    if (state.floats) Float_Above_The_Program(this);
    setPalette(Panel_Palette());
    setAutoFillBackground(true);
    Scale_Font();
    for (const auto& c : state.controls) {
        auto v = std::make_unique<Control_View>();
        v->panel = handle_;
        v->id = c.id;
        v->kind = c.kind;
        Make_Control(*v, c, this);
        if (v->body) by_widget_[v->body] = v.get();
        if (v->caption) by_widget_[v->caption] = v.get();
        if (c.id != 0) by_id_[c.id] = v.get();
        controls_.push_back(std::move(v));
    }
    // Frames sit behind the controls they group, in file order among themselves.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
        if ((*it)->kind == KIND_DECORATION && (*it)->body) (*it)->body->lower();
    Apply_Panel(state);
}

Panel_Window::~Panel_Window() {
    // The widgets go before the views their signal handlers point at.
    for (auto& v : controls_) {
        delete v->body;
        delete v->caption;
        v->body = nullptr;
        v->caption = nullptr;
    }
}

void Panel_Window::Apply_Panel(const ui_state::Panel_State& s) {
    QString title = From_Model(s.title);
    if (windowTitle() != title) setWindowTitle(title);
    cancel_control_ = s.cancel_control;
    close_control_ = s.close_box ? s.close_control : 0;
    QPalette pal = Panel_Palette();
    if (s.back_color >= 0) pal.setColor(QPalette::Window, Rgb(s.back_color));
    setPalette(pal);
    // Geometry only when the model's changed, so a window the user dragged stays put.
    QRect geometry(s.left, s.top, s.width, s.height);
    if (geometry != model_geometry_) {
        model_geometry_ = geometry;
        Place();
    }
    bool displayed = false;
    if (s.visible) {
        const bool display_request = s.display_requests != display_requests_;
        // A floating panel stands above the window it is displayed from, chosen anew each time.
        if (floats_ && (display_request || !isVisible())) Float_Above_The_Opening_Window(this);
        if (!isVisible()) show();
        // Only a display request brings the window to the front: another change of the panel
        // (its close box, say) leaves it where it is in the stack.
        if (display_request) {
            display_requests_ = s.display_requests;
            displayed = true;
            if (Can_Raise()) raise();
        }
    } else if (isVisible()) {
        Hand_On_The_Windows_Above(this);
        hide();
    }
    // The active control has the focus whenever the panel is displayed, also when it is the same
    // as last time and the user has clicked another control of the window since.
    if (s.active_control != active_control_ || displayed) {
        active_control_ = s.active_control;
        Control_View* v = Control(active_control_);
        if (v && v->body) v->body->setFocus(Qt::OtherFocusReason);
    }
}

void Panel_Window::Place() {
    const QRect& g = model_geometry_;
    const QRect on_screen = Panel_Screen_Rect(g.left(), g.top(), g.width(), g.height());
    setFixedSize(on_screen.size());
    setGeometry(on_screen);
}

void Panel_Window::Scale_Font() {
    QFont f = font();
    f.setPixelSize(Scaled_Font_Pixels(PANEL_FONT_PIXELS));
    setFont(f);
}

void Panel_Window::Fit_To_Scale() {
    Scale_Font();
    Place();
    for (auto& v : controls_)
        Restore_Control(*v); // the last state shown, laid out again
}

void Panel_Window::Apply_Control_Change(ui_state::Control_State&& state, uint32_t what, std::vector<QWidget*>* touched) {
    Control_View* found = Control(state.id);
    if (!found) return;
    Control_View& v = *found;
    Apply_Control(v, std::move(state), what);
    if (touched && v.body) touched->push_back(v.body);
    if (touched && v.caption && (what & ui_state::DIRTY_LOOK)) touched->push_back(v.caption);
}

Control_View* Panel_Window::Control_Of(const QWidget* widget) {
    for (const QWidget* w = widget; w && w != this; w = w->parentWidget()) {
        auto it = by_widget_.find(w);
        if (it != by_widget_.end()) return it->second;
        if (w->isWindow()) return nullptr; // a popup of a control, not the control
    }
    return nullptr;
}

Control_View* Panel_Window::Control(int id) {
    auto it = by_id_.find(id);
    return it == by_id_.end() ? nullptr : it->second;
}

void Panel_Window::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!edge_) return;
    // Without a frame, a line marks where the window ends over the panel beneath.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// A window without a title bar has nothing the window manager lets the user drag it by: it moves
// by any spot that is not a control (its background, a label or a frame: nothing with an id),
// and stays where it was dropped, hidden and shown again, until the program places it anew.
void Panel_Window::mousePressEvent(QMouseEvent* event) {
    // A press a control let through (its caption, say) is the control's, not the window's.
    QWidget* under = childAt(event->position().toPoint());
    Control_View* control = under ? Control_Of(under) : nullptr;
    if (edge_ && event->button() == Qt::LeftButton && !(control && control->id != 0)) {
        dragging_ = true;
        drag_offset_ = event->globalPosition().toPoint() - pos();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void Panel_Window::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - drag_offset_);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void Panel_Window::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

bool Panel_Window::Takes_Press(int id) {
    const Control_View* v = id != 0 ? Control(id) : nullptr;
    return v && isVisible() && v->last.visible && !v->last.dimmed;
}

void Panel_Window::Commit_Typing() {
    if (Control_View* v = focusWidget() ? Control_Of(focusWidget()) : nullptr) ::Commit_Typing(*v);
}

bool Panel_Window::Escape() {
    if (Takes_Press(cancel_control_)) Commit_Typing();
    return Ui_User_Key(handle_, KEY_ESCAPE) == UI_OK;
}

void Panel_Window::closeEvent(QCloseEvent* event) {
    event->ignore();
    // The close box keeps what was typed, as a click on the control it presses would.
    if (Takes_Press(close_control_)) Commit_Typing();
    Ui_User_Close_Panel(handle_);
}
