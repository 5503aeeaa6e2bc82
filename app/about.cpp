// The About panel: the start-up splash that closes itself, and the About box.
#include "app/about.h"

#include "app/panel_set.h"
#include "platform/ui/ui.h"

namespace {

constexpr int ABOUT_TIMER = 51;
constexpr int ABOUT_OK = 53;

// Hides and discards the panel, then zeroes About_Panel_Handle so that code testing the handle
// sees no About panel open.
void Close_About(int panel) {
    HidePanel(panel);
    DiscardPanel(panel);
    About_Panel_Handle = 0;
}

} // namespace

int About_Panel(int panel, int event, void*, int, int) {
    if (event == EVENT_LEFT_DOUBLE_CLICK) Close_About(panel);
    ProcessDrawEvents();
    return 0;
}

int About_Control(int panel, int control, int event, void*, int, int) {
    if (control == ABOUT_TIMER && event == EVENT_TIMER_TICK) {
        // The timer is switched off first so that it raises no further tick for a panel that is
        // being discarded.
        SetControlAttribute(panel, ABOUT_TIMER, ATTR_ENABLED, 0);
        Close_About(panel);
    } else if (control == ABOUT_OK && event == EVENT_COMMIT) {
        Close_About(panel);
    }
    ProcessDrawEvents();
    return 0;
}
