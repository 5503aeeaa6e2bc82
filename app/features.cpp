// Feature switches and the Features panel.
#include "app/features.h"

#include "app/graph_panel.h"
#include "app/panel_set.h"
#include "platform/ui/ui.h"

std::atomic<int> Feature_Data_Box{1};
std::atomic<int> Feature_Graph{1};
std::atomic<int> Feature_Performance_Curves{1};
std::atomic<int> Feature_Gauges{1};
std::atomic<int> Feature_Air_Fuel_Blocks{1};
std::atomic<int> Feature_O2_Sensor{1};
std::atomic<int> Feature_Flags_A{1};
std::atomic<int> Feature_Flags_B{1};
std::atomic<int> Feature_Knocks{1};
std::atomic<int> Feature_Graph_Saved{1};

const Features_Table_Row Features_Table[] = {
    {15, &Feature_Data_Box},        {8, &Feature_Graph},    {7, &Feature_Performance_Curves},
    {14, &Feature_Gauges},          {13, &Feature_Air_Fuel_Blocks}, {12, &Feature_O2_Sensor},
    {11, &Feature_Flags_A},         {10, &Feature_Flags_B}, {9, &Feature_Knocks},
    {-1, nullptr},
};

namespace {

constexpr int FEATURES_SHOW = 2;
constexpr int FEATURES_NONE = 3;
constexpr int FEATURES_DEFAULTS = 4;
constexpr int FEATURES_ALL = 5;
constexpr int FEATURES_CLOSE = 6;

// Sets every undimmed checkbox and its flag: value_of(control) gives the new value.
template <class F> void Set_Undimmed(int panel, F value_of) {
    for (const Features_Table_Row* row = Features_Table; row->control != -1; ++row) {
        int dimmed = 0;
        // A dimmed checkbox keeps both its shown value and its flag, so None, Defaults and All
        // change only the switches the user can currently edit.
        GetControlAttribute(panel, row->control, ATTR_DIMMED, &dimmed);
        if (dimmed) continue;
        int v = value_of(row->control);
        *row->flag = v;
        SetControlValue(panel, row->control, v);
    }
}

} // namespace

int Features_Panel(int, int, void*, int, int) { return 0; }

int Features_Control(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    switch (control) {
    case FEATURES_SHOW:
        // Show copies every flag into its checkbox, dimmed ones included, and changes no flag.
        for (const Features_Table_Row* row = Features_Table; row->control != -1; ++row)
            SetControlValue(panel, row->control, row->flag->load());
        break;
    case FEATURES_NONE: Set_Undimmed(panel, [](int) { return 0; }); break;
    case FEATURES_DEFAULTS:
        // Defaults turns on only the data box (15) and graph (8) checkboxes; every other undimmed
        // switch goes off.
        Set_Undimmed(panel, [](int c) { return c == 15 || c == FEATURES_GRAPH_CHECKBOX ? 1 : 0; });
        break;
    case FEATURES_ALL: Set_Undimmed(panel, [](int) { return 1; }); break;
    case FEATURES_CLOSE:
        DiscardPanel(panel);
        // Zeroed so the handle no longer names the discarded panel.
        Features_Panel_Handle = 0;
        break;
    default:
        // Any other control is looked up by its id in the table; a control with no row changes
        // nothing.
        for (const Features_Table_Row* row = Features_Table; row->control != -1; ++row) {
            if (row->control != control) continue;
            int v = 0;
            GetControlValue(panel, control, &v);
            *row->flag = v;
            // Only a click on the graph checkbox records its value in Feature_Graph_Saved; None,
            // Defaults and All change Feature_Graph without updating the saved choice.
            if (control == FEATURES_GRAPH_CHECKBOX) {
                Show_Graph_Off_Notices();
                Feature_Graph_Saved = Feature_Graph.load();
            }
        }
    }
    // Every event is answered with 0, whether or not it was acted on.
    return 0;
}
