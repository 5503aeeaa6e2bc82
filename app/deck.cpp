// The playback deck panel: its button table, the image switching, the callbacks and the graph
// switch-off.
#include "app/deck.h"

#include "app/features.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/zanth_aldl_monitor.h"
#include "link/playback.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <cstdint>
#include <mutex>
#include <string>

std::atomic<int> Deck_Paused{0};

namespace {

constexpr int DECK_STOP_BUTTON = 7;
constexpr int DECK_FORWARD_BUTTON = 11;
constexpr int DECK_PAUSE_BUTTON = 13;
constexpr int GRAPH_FAST_STEP_NOTICE = 62;
constexpr int GRAPH_OFF_NOTICE = 63;
constexpr int O2_GRAPH_OFF_NOTICE = 27;
constexpr int FRAME_NUMBER_NORMAL_BG = 0xD4D0C8;
constexpr int FRAME_NUMBER_PAUSED_BG = 0xFFFFFF;
// After the Stop image is shown, before the main Stop runs.
constexpr double STOP_IMAGE_WAIT_S = 0.065;

// A press (user-interface thread) and the link thread's pause each set the state, the pacing,
// the latch and the images together: one must not interleave with the other, or a pause that
// comes while a press still switches images is left showing the pressed button's image.
std::recursive_mutex deck_change_mutex;

// What a button does to the live graph.
enum Graph_Step {
    GRAPH_UNCHANGED,
    GRAPH_OFF,            // jumps and backward runs: the graph would be wrong, so it goes off
    GRAPH_KEPT,           // forward play: the graph goes on; the fast-step notice hidden
    GRAPH_KEPT_FAST_SHOWN // Cue: the graph goes on with the fast-step notice shown
};

struct Deck_Button {
    int32_t control;
    uint8_t dimmed_default;
    uint8_t saved_dimmed;
    const char* name; // also the button's name in its image files
    int state;        // the Deck_State a press sets
    int fast_step;    // the pacing a press sets
    Graph_Step graph;
};

constexpr int DECK_BUTTONS = 12;

Deck_Button Deck_Button_Table[DECK_BUTTONS] = {
    {2, 0, 0, "Slew_To_Begin", DECK_SLEW_TO_BEGIN, 1, GRAPH_OFF},
    {3, 0, 0, "Rewind", DECK_REWIND, 1, GRAPH_OFF},
    {4, 0, 0, "Review", DECK_REVIEW, 1, GRAPH_OFF},
    {5, 0, 0, "Reverse", DECK_REVERSE, 0, GRAPH_OFF},
    {6, 0, 0, "Decrement_1_Frame", DECK_DECREMENT_1_FRAME, 1, GRAPH_OFF},
    {13, 0, 0, "Pause", DECK_PAUSE, 0, GRAPH_UNCHANGED},
    {12, 0, 0, "Increment_1_Frame", DECK_INCREMENT_1_FRAME, 1, GRAPH_KEPT},
    {11, 0, 0, "Forward", DECK_FORWARD, 0, GRAPH_KEPT},
    {10, 0, 0, "Cue", DECK_CUE, 1, GRAPH_KEPT_FAST_SHOWN},
    {9, 0, 0, "Fast_Forward", DECK_FAST_FORWARD, 1, GRAPH_OFF},
    {8, 0, 0, "Slew_To_End", DECK_SLEW_TO_END, 0, GRAPH_OFF},
    {7, 0, 0, "Stop", DECK_STOP, 0, GRAPH_UNCHANGED},
};

const Deck_Button* Find_Button(int control) {
    for (const Deck_Button& b : Deck_Button_Table)
        if (b.control == control) return &b;
    return nullptr;
}

std::string Image_Path(const char* name, bool active) {
    return Resource_Path(std::string(".\\Images\\Deck_") + name + (active ? "_Active.bmp" : "_Inactive.bmp"));
}

void Graph_Step_Of(const Deck_Button& b) {
    switch (b.graph) {
    case GRAPH_OFF: Deck_Switch_Graph_Off(); break;
    case GRAPH_KEPT:
    case GRAPH_KEPT_FAST_SHOWN:
        if (Feature_Graph == 1)
            SetControlAttribute(Graph_Panel_Handle, GRAPH_FAST_STEP_NOTICE, ATTR_VISIBLE,
                                b.graph == GRAPH_KEPT_FAST_SHOWN ? 1 : 0);
        break;
    case GRAPH_UNCHANGED: break;
    }
}

// Every button but Pause (Stop included): pacing, latch off, normal frame number, the state,
// the images.
void Press_Plain(const Deck_Button& b) {
    std::lock_guard<std::recursive_mutex> lock(deck_change_mutex);
    Deck_Fast_Step = b.fast_step;
    Deck_Paused = 0;
    Deck_Show_Frame_Number_Paused(false);
    Current_Deck_State = b.state;
    Zanth_ALDL_Monitor_Deck_All_Black(b.control, b.name);
}

// The user's Pause toggles: paused, or back to Forward when already paused.
void Press_Pause() {
    std::lock_guard<std::recursive_mutex> lock(deck_change_mutex);
    Deck_Fast_Step = 0;
    if (Deck_Paused == 0) {
        Current_Deck_State = DECK_PAUSE;
        Zanth_ALDL_Monitor_Deck_All_Black(DECK_PAUSE_BUTTON, "Pause");
        Deck_Show_Frame_Number_Paused(true);
        Deck_Paused = 1;
    } else {
        Current_Deck_State = DECK_FORWARD;
        Zanth_ALDL_Monitor_Deck_All_Black(DECK_FORWARD_BUTTON, "Forward");
        Deck_Show_Frame_Number_Paused(false);
        Deck_Paused = 0;
    }
}

} // namespace

void Deck_Switch_Graph_Off() {
    if (Feature_Graph == 1) Zanth_ALDL_Monitor_Deck_Disable_Graph(Graph_Panel_Handle);
    Feature_Graph = 0;
    if (int features = Features_Panel_Handle) {
        SetControlValue(features, FEATURES_GRAPH_CHECKBOX, 0);
        SetControlAttribute(features, FEATURES_GRAPH_CHECKBOX, ATTR_DIMMED, 1);
    }
    SetControlAttribute(Graph_Panel_Handle, GRAPH_FAST_STEP_NOTICE, ATTR_VISIBLE, 0);
    SetControlAttribute(Graph_Panel_Handle, GRAPH_OFF_NOTICE, ATTR_VISIBLE, 1);
    if (int o2 = O2Sensor_Panel_Handle) SetControlAttribute(o2, O2_GRAPH_OFF_NOTICE, ATTR_VISIBLE, 1);
}

void Deck_Show_Frame_Number_Paused(bool paused) {
    int panel = Main_Panel_Handle;
    SetControlAttribute(panel, MAIN_FRAME_NUMBER, ATTR_TEXT_BOLD, paused ? 1 : 0);
    SetControlAttribute(panel, MAIN_FRAME_NUMBER, ATTR_TEXT_BGCOLOR,
                        paused ? FRAME_NUMBER_PAUSED_BG : FRAME_NUMBER_NORMAL_BG);
    ProcessDrawEvents();
}

int Zanth_ALDL_Monitor_Deck_Panel(int, int, void*, int, int) { return 0; }

int Zanth_ALDL_Monitor_Deck_Control(int, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    const Deck_Button* b = Find_Button(control);
    if (!b) return 0;
    if (b->control == DECK_PAUSE_BUTTON) {
        Press_Pause();
    } else if (b->control == DECK_STOP_BUTTON) {
        Press_Plain(*b);
        Zanth_ALDL_Monitor_Control(Main_Panel_Handle, MAIN_STOP, EVENT_COMMIT, nullptr, 0, 0);
    } else {
        Press_Plain(*b);
        Graph_Step_Of(*b);
    }
    return 0;
}

void Zanth_ALDL_Monitor_Deck_Force_Pause() {
    std::lock_guard<std::recursive_mutex> lock(deck_change_mutex);
    Deck_Fast_Step = 0;
    Current_Deck_State = DECK_PAUSE;
    Zanth_ALDL_Monitor_Deck_All_Black(DECK_PAUSE_BUTTON, "Pause");
    Deck_Show_Frame_Number_Paused(true);
    Deck_Paused = 1;
}

void Zanth_ALDL_Monitor_Deck_All_Black(int control, const char* name) {
    if (int deck = Deck_Panel_Handle) {
        for (const Deck_Button& b : Deck_Button_Table) {
            DisplayImageFile(deck, b.control, Image_Path(b.name, false).c_str());
            SetControlAttribute(deck, b.control, ATTR_DIMMED, b.dimmed_default);
        }
        if (control != -1 && name) DisplayImageFile(deck, control, Image_Path(name, true).c_str());
    }
    ProcessDrawEvents();
    if (control == DECK_STOP_BUTTON) Delay(STOP_IMAGE_WAIT_S);
}

void Zanth_ALDL_Monitor_Deck_Disable_Graph(int graph_panel) {
    SetControlAttribute(graph_panel, GRAPH_FAST_STEP_NOTICE, ATTR_VISIBLE, 0);
    SetControlAttribute(graph_panel, GRAPH_OFF_NOTICE, ATTR_VISIBLE, 1);
    if (int o2 = O2Sensor_Panel_Handle) SetControlAttribute(o2, O2_GRAPH_OFF_NOTICE, ATTR_VISIBLE, 1);
    DeleteGraphPlot(graph_panel, GRAPH_CHART, -1, REDRAW_DELAYED);
    DeleteGraphPlot(graph_panel, GRAPH_MARK_STRIP, -1, REDRAW_DELAYED);
    ProcessDrawEvents();
}

void Zanth_ALDL_Monitor_Deck_All_Grey() {
    int deck = Deck_Panel_Handle;
    for (Deck_Button& b : Deck_Button_Table) {
        int dimmed = 0;
        GetControlAttribute(deck, b.control, ATTR_DIMMED, &dimmed);
        b.saved_dimmed = static_cast<uint8_t>(dimmed ? 1 : 0);
        SetControlAttribute(deck, b.control, ATTR_DIMMED, 1);
    }
    ProcessDrawEvents();
}

void Zanth_ALDL_Monitor_Deck_All_Restore_From_Grey() {
    if (int deck = Deck_Panel_Handle)
        for (const Deck_Button& b : Deck_Button_Table) SetControlAttribute(deck, b.control, ATTR_DIMMED, b.saved_dimmed);
    ProcessDrawEvents();
}
