// The program's callbacks, registered under the names the panel files bind them by.
#include "app/about.h"
#include "app/deck.h"
#include "app/features.h"
#include "app/graph_panel.h"
#include "app/marks.h"
#include "app/performance_curves.h"
#include "app/program.h"
#include "app/zanth_aldl_monitor.h"
#include "platform/ui/ui.h"
#include "tools/o2_sensor_panel.h"
#include "tools/tps_setup.h"
#include "tools/validate.h"
#include "tools/vin_lookup.h"

namespace {
// The help panels' panel callback: it acts on no event.
int Chart_Panel(int, int, void*, int, int) { return 0; }
} // namespace

// Each macro passes the function together with its own name, which the preprocessor's # operator
// turns into a string, so a callback is registered under exactly the identifier written here;
// renaming a function also changes the name it is registered under.
void Register_Callbacks() {
#define CONTROL(fn) Ui_Register_Control_Callback(#fn, fn)
#define PANEL(fn) Ui_Register_Panel_Callback(#fn, fn)
    PANEL(Zanth_ALDL_Monitor_Panel);
    CONTROL(Zanth_ALDL_Monitor_Control);
    PANEL(Zanth_ALDL_Monitor_Deck_Panel);
    CONTROL(Zanth_ALDL_Monitor_Deck_Control);
    PANEL(About_Panel);
    CONTROL(About_Control);
    PANEL(Features_Panel);
    CONTROL(Features_Control);
    PANEL(Graph_Panel);
    CONTROL(Graph_Control);
    // Chart_Panel is this file's own callback, which returns 0 for every event; it has no control
    // callback.
    PANEL(Chart_Panel);
    PANEL(Performance_Curves_Panel);
    CONTROL(Performance_Curves_Control);
    PANEL(Comment_Panel);
    CONTROL(Comment_Control);
    // Mark_Control is registered on its own, with no panel callback beside it.
    CONTROL(Mark_Control);
    PANEL(O2Sensor_Panel);
    CONTROL(O2Sensor_Control);
    PANEL(TPS_Setup_Panel);
    CONTROL(TPS_Setup_Control);
    PANEL(Validate_Panel);
    CONTROL(Validate_Control);
    PANEL(VIN_Lookup_Panel);
    CONTROL(VIN_Lookup_Control);
#undef CONTROL
#undef PANEL
}
