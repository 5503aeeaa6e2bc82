// Panel windows.
#include "platform/ui_qt/qt_panel.h"

#include "platform/ui_qt/qt_text.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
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

constexpr int PANEL_FONT_PIXELS = 12;

// The offscreen platform has no stacking order and complains at each raise().
bool Can_Raise() {
    static const bool can = QGuiApplication::platformName() != QLatin1String("offscreen");
    return can;
}

} // namespace

Panel_Window::Panel_Window(const ui_state::Panel_State& state) : QWidget(nullptr, Qt::Window), handle_(state.handle) {
    setPalette(Panel_Palette());
    setAutoFillBackground(true);
    QFont f = font();
    f.setPixelSize(PANEL_FONT_PIXELS);
    setFont(f);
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
    QPalette pal = Panel_Palette();
    if (s.back_color >= 0) pal.setColor(QPalette::Window, Rgb(s.back_color));
    setPalette(pal);
    // Geometry only when the model's changed, so a window the user dragged stays put.
    QRect geometry(s.left, s.top, s.width, s.height);
    if (geometry != model_geometry_) {
        model_geometry_ = geometry;
        setFixedSize(s.width, s.height);
        setGeometry(geometry);
    }
    if (s.visible) {
        if (!isVisible()) show();
        // Only a display request brings the window to the front: another change of the panel
        // (its close box, say) leaves it where it is in the stack.
        if (s.display_requests != display_requests_) {
            display_requests_ = s.display_requests;
            if (Can_Raise()) raise();
        }
    } else if (isVisible()) {
        hide();
    }
    if (s.active_control != active_control_) {
        active_control_ = s.active_control;
        Control_View* v = Control(active_control_);
        if (v && v->body) v->body->setFocus(Qt::OtherFocusReason);
    }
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

void Panel_Window::closeEvent(QCloseEvent* event) {
    event->ignore();
    Ui_User_Close_Panel(handle_);
}
