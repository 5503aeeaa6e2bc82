// The graph panel on the real panel files with a shipped ECM module loaded, the chart cleared,
// and helpers that feed frames and read the chart's plots back.
#pragma once

#include "app/frame_display.h"
#include "app/graph_panel.h"
#include "app/graph_plot.h"
#include "app/marks.h"
#include "app/panel_ids.h"
#include "link/comms_thread.h"
#include "tests/link/test_readout_texts_fixture.h"
#include "tests/platform/ui_test_support.h"

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

using namespace graph_controls;

using Graph_Frame = std::array<uint16_t, ALDL_FRAME_WORDS>;

// A Test frame whose word i is base + i (a distinct value per trace), with some words set.
inline Graph_Frame Test_Frame(int base, std::initializer_list<std::pair<int, uint16_t>> set = {}) {
    // Words past ECM_TEST_WORDS stay zero, and the & 0xFF keeps each word to a byte: base 250
    // gives word 10 the value 4.
    Graph_Frame f{};
    for (int i = 0; i < ECM_TEST_WORDS; ++i) f[static_cast<size_t>(i)] = static_cast<uint16_t>((base + i) & 0xFF);
    // The pairs are applied after the fill, so they override base + i, and a repeated index keeps
    // its last value.
    for (auto [i, v] : set) f[static_cast<size_t>(i)] = v;
    return f;
}

// Every test starts with two cursors, the midscale line on, no trace highlighted and no marks;
// TearDown clears the chart's plots and the marks and zeroes the comment and help panel handles,
// so each test sees the same state.
class Graph_Fixture : public ECM_Module_Fixture {
protected:
    Scripted_Popups popups;

    void SetUp() override {
        ECM_Module_Fixture::SetUp();
        // TearDown sets the provider back to null, so the provider never points at this fixture's
        // popups after the test.
        Ui_Set_Popup_Provider(&popups);
        Ui_Register_Control_Callback("Graph_Control", Graph_Control);
        Graph_Cursor_Count = 2;
        Graph_Midscale_Line_Enabled = 1;
        Graph_Trace_Highlight_Active = 0;
        Graph_Highlighted_Row = -1;
        Mark_Count = 0;
        Mark_Frames.clear();
        Mark_Comments.clear();
    }

    void TearDown() override {
        Ui_Set_Popup_Provider(nullptr);
        // The chart and panel state is cleared before the base fixture's TearDown, which runs
        // last.
        Graph_Plot(GRAPH_PLOT_CLEAR, 0, 0, nullptr, nullptr);
        Mark_Count = 0;
        Mark_Frames.clear();
        Mark_Comments.clear();
        Comment_Panel_Handle = 0;
        Graph_Help_Panel_Handle = 0;
        ECM_Module_Fixture::TearDown();
    }

    // Loads a module and clears the chart, as a stream start does.
    void Start(int model) {
        Load_Model(model);
        // A data1 of 1 goes to Graph_Control with the commit.
        Press(CLEAR, 1);
    }

    int Graph() const { return Graph_Panel_Handle; }

    // Calls the callback directly with EVENT_COMMIT, as a press would, so no event loop is needed;
    // data1 is passed through.
    void Press(int control, int data1 = 0) { Graph_Control(Graph(), control, EVENT_COMMIT, nullptr, data1, 0); }
    void Set_And_Press(int control, int value) {
        // The value is set first because the callback reads it from the control on commit.
        SetControlValue(Graph(), control, value);
        Press(control);
    }

    void Plot(const Graph_Frame& f, int count = ECM_TEST_WORDS, bool marked = false) {
        // Only the first `count` words of the frame are passed, so a 20-word module is fed 20 of
        // them.
        Graph_Plot_Frame(f.data(), count, 0, marked);
    }

    std::vector<int> Plots(int control = CHART) const {
        std::vector<int> handles;
        GetGraphPlotHandles(Graph(), control, &handles);
        return handles;
    }

    struct Segment {
        double x0, y0, x1, y1;
        bool operator==(const Segment&) const = default;
    };
    // A plot from one frame to the next reads as its two points, index 0 and 1, for example {7,
    // 60, 8, 70}.
    Segment Points(int plot) const {
        Segment s{};
        GetPlotPoint(Graph(), CHART, plot, 0, &s.x0, &s.y0);
        GetPlotPoint(Graph(), CHART, plot, 1, &s.x1, &s.y1);
        return s;
    }
    int Plot_Attribute(int plot, int attribute) const {
        int v = -1;
        GetPlotAttribute(Graph(), CHART, plot, attribute, &v);
        return v;
    }

    // Graph_Table is loaded once and indexed, and the reference points into the table loaded at
    // that moment.
    ECM_Graph_Entry& Row(int row) const { return Graph_Table.load()[row]; }

    // The plots of one trace, in frame order.
    std::vector<int> Trace_Plots(int row) const {
        std::vector<int> out;
        for (int h : Plots()) {
            int r = -1, f = -1;
            // Handles that Graph_Plot_Trace cannot place are skipped; the order is that of
            // Plots().
            if (Graph_Plot_Trace(h, &r, &f) && r == row) out.push_back(h);
        }
        return out;
    }

    std::string Text(int control) const {
        std::string t;
        GetControlValue(Graph(), control, &t);
        return t;
    }
    int Visible(int control) const {
        int v = -1;
        GetControlAttribute(Graph(), control, ATTR_VISIBLE, &v);
        return v;
    }
    int Value(int control) const {
        int v = -1;
        GetControlValue(Graph(), control, &v);
        return v;
    }

    struct Ranges {
        double x_min, x_max, y_min, y_max;
    };
    Ranges Axes(int control = CHART) const {
        // The axis modes go into xm and ym and are not returned.
        int xm = 0, ym = 0;
        Ranges r{};
        GetAxisRange(Graph(), control, &xm, &r.x_min, &r.x_max, &ym, &r.y_min, &r.y_max);
        return r;
    }
};
