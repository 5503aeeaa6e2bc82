// Graph figures: the cost of adding strip-chart plots to the model's store, and of redrawing a
// graph widget full of plots on Qt's offscreen platform. Prints figures; asserts nothing.
//
//   bench_graph [plots to add, default 1000000] [plots to draw, default 100000]
#include "platform/ui/ui.h"
#include "platform/ui/ui_state.h"
#include "platform/ui_qt/graph_view.h"
#include "platform/ui_qt/graph_widget.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

constexpr int TRACES = 23; // plots per frame, as a V6 Test frame gives

using Clock = std::chrono::steady_clock;

double Seconds_Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

long Resident_Bytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

int Load_Graph_Panel() {
    const auto path = std::filesystem::temp_directory_path() / ("bench_graph_" + std::to_string(getpid()) + ".json");
    std::ofstream(path) << R"({"panels": [{"resource_id": 1, "width": 820, "height": 520, "controls": [
        {"id": 2, "kind": "graph", "width": 800, "height": 500,
         "x_axis": {"min": 0, "max": 100, "name": "Frames"},
         "y_axis": {"min": -5, "max": 260, "name": "Counts"}}]}]})";
    const int panel = LoadPanel(0, path.c_str(), 1);
    std::filesystem::remove(path);
    if (panel <= 0) {
        std::fprintf(stderr, "bench_graph: cannot load the panel: %s\n", Ui_Last_Error_Detail().c_str());
        std::exit(1);
    }
    return panel;
}

// The strip chart's frame plot: one two-point segment per trace, x int[2], y uint8[2].
void Add_Frames(int panel, int frames, int first_frame = 0) {
    for (int f = first_frame; f < first_frame + frames; ++f) {
        for (int t = 0; t < TRACES; ++t) {
            const int x[2] = {f, f + 1};
            const unsigned char y[2] = {static_cast<unsigned char>(t * 10 + f % 7),
                                        static_cast<unsigned char>(t * 10 + (f + 1) % 7)};
            if (PlotXY(panel, 2, x, y, 2, PLOT_INT, PLOT_UNSIGNED_CHAR, PLOT_STYLE_THIN_LINE, POINT_EMPTY_SQUARE, t % 5,
                       0x101010 * (t % 15) + 0x303030) <= 0) {
                std::fprintf(stderr, "bench_graph: PlotXY failed\n");
                std::exit(1);
            }
        }
    }
}

ui_state::Graph_State& Graph_Of(int panel) {
    std::lock_guard<std::recursive_mutex> lock(ui_state::The_Model().mutex);
    int status = 0;
    return *ui_state::Find_Control(panel, 2, nullptr, &status)->graph;
}

size_t Store_Capacity_Bytes(int panel) {
    ui_state::Graph_State& g = Graph_Of(panel);
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.plots.capacity() * sizeof(ui_state::Plot_Record);
}

void Bench_Adding(int plots) {
    Ui_Reset_For_Tests();
    const int panel = Load_Graph_Panel();
    const int frames = (plots + TRACES - 1) / TRACES;
    const long before = Resident_Bytes();
    const auto start = Clock::now();
    Add_Frames(panel, frames);
    const double seconds = Seconds_Since(start);
    const long grown = Resident_Bytes() - before;
    const int n = frames * TRACES;
    std::printf("(a) adding %d two-point plots (%d per frame) to one graph\n", n, TRACES);
    std::printf("    total            %8.3f s   (target <= 0.5 s)\n", seconds);
    std::printf("    per plot         %8.0f ns\n", seconds / n * 1e9);
    std::printf("    resident growth  %8.1f bytes per plot   (target <= 120)\n", static_cast<double>(grown) / n);
    std::printf("    store capacity   %8.1f bytes per plot   (record %zu bytes)\n",
                static_cast<double>(Store_Capacity_Bytes(panel)) / n, sizeof(ui_state::Plot_Record));
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median milliseconds of a full redraw (every layer) of the widget.
double Time_Redraws(graph_view::Graph_Widget* w, int runs) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        w->Redraw_All();
        ms.push_back(Seconds_Since(start) * 1e3);
    }
    return Median(ms);
}

void Bench_Drawing(int plots) {
    Ui_Reset_For_Tests();
    const int panel = Load_Graph_Panel();
    DisplayPanel(panel);
    const int frames = (plots + TRACES - 1) / TRACES;
    Add_Frames(panel, frames);
    SetAxisRange(panel, 2, SCALE_MANUAL, 0, frames, SCALE_MANUAL, -5, 260);
    ui_state::Control_State state;
    {
        std::lock_guard<std::recursive_mutex> lock(ui_state::The_Model().mutex);
        int status = 0;
        state = *ui_state::Find_Control(panel, 2, nullptr, &status);
    }
    auto* w = dynamic_cast<graph_view::Graph_Widget*>(Make_Graph_Widget(panel, state, nullptr));
    w->resize(800, 500);
    w->show();
    QApplication::processEvents();
    constexpr int RUNS = 15;
    const double all = Time_Redraws(w, RUNS);
    const graph_view::Draw_Stats stats = w->Last_Draw_Stats();
    std::printf("(b) redrawing an 800 x 500 graph widget holding %d visible plots (offscreen)\n", frames * TRACES);
    std::printf("    full redraw      %8.2f ms median of %d   (target <= 50 ms)\n", all, RUNS);
    std::printf("    drawn            %d plots in %d batches as %d lines\n", stats.plots, stats.line_groups, stats.lines);

    // The same store zoomed in to a tenth: culling.
    SetAxisRange(panel, 2, SCALE_MANUAL, frames * 0.45, frames * 0.55, SCALE_MANUAL, -5, 260);
    const double zoomed = Time_Redraws(w, RUNS);
    std::printf("    zoomed to 1/10   %8.2f ms median (%d plots drawn)\n", zoomed, w->Last_Draw_Stats().plots);

    // Half the traces hidden, as the trace checkboxes leave them.
    SetAxisRange(panel, 2, SCALE_MANUAL, 0, frames, SCALE_MANUAL, -5, 260);
    for (int h = 1; h <= frames * TRACES; ++h)
        if ((h - 1) % TRACES % 2 == 0) SetPlotAttribute(panel, 2, h, ATTR_PLOT_VISIBLE, 0);
    const double half = Time_Redraws(w, RUNS);
    std::printf("    half hidden      %8.2f ms median (%d plots drawn)\n", half, w->Last_Draw_Stats().plots);

    // Autoscaled axes: the bounds of the visible data are found before drawing.
    SetAxisRange(panel, 2, SCALE_AUTO, 0, 0, SCALE_AUTO, 0, 0);
    const double autoscaled = Time_Redraws(w, RUNS);
    std::printf("    autoscaled, half hidden %5.2f ms median\n", autoscaled);
    delete w;
}

} // namespace

int main(int argc, char** argv) {
    const int add = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int draw = argc > 2 ? std::atoi(argv[2]) : 100000;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Ui_Init();
    Bench_Adding(add);
    Bench_Drawing(draw);
    Bench_Drawing(draw * 10);
    Ui_Reset_For_Tests();
    return 0;
}
