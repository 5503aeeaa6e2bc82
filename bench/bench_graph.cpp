// Graph figures: the cost of adding strip-chart plots to the model's store (its summary
// included), and of redrawing a graph widget full of plots on Qt's offscreen platform, for a
// small and a large store in one run, so their ratio shows whether a redraw grows with the
// plots held. Prints figures and one BENCH line per budgeted figure; asserts nothing.
//
//   bench_graph [plots to add, default 1000000] [small store, default 100000]
//               [large store, default 1000000] [redraws per store, default 31]
#include "bench/bench_line.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_state.h"
#include "platform/ui_qt/graph_view.h"
#include "platform/ui_qt/graph_widget.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int TRACES = 23; // plots per frame, as a V6 Test frame gives

// Budgets.
constexpr double ADD_SECONDS = 0.5;
constexpr double ADD_BYTES_PER_PLOT = 120;
constexpr double REDRAW_LARGE_MS = 20;
constexpr double REDRAW_RATIO = 1.5;

using Clock = std::chrono::steady_clock;

double Seconds_Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

long Resident_Bytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// "10^6" for powers of ten, else the number.
std::string Count_Name(int n) {
    int e = 0;
    for (int v = n; v >= 10 && v % 10 == 0; v /= 10) ++e;
    return n > 1 && std::lround(std::pow(10.0, e)) == n ? "10^" + std::to_string(e) : std::to_string(n);
}

// This benchmark's BENCH line of one budgeted figure.
void Budget_Line(const std::string& figure, const std::string& value, const std::string& budget, bool met) {
    Bench_Line("bench_graph", figure.c_str(), value, budget.c_str(), met);
}

// Work that cannot be done: an error row, and the benchmark ends with a failure status (the
// figures not yet printed have no value).
[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "bench_graph: %s\n", why.c_str());
    Bench_Error("bench_graph", "graph", why);
    std::exit(1);
}

int Load_Graph_Panel() {
    const auto path = std::filesystem::temp_directory_path() / ("bench_graph_" + std::to_string(getpid()) + ".json");
    std::ofstream(path) << R"({"panels": [{"resource_id": 1, "width": 820, "height": 520, "controls": [
        {"id": 2, "kind": "graph", "width": 800, "height": 500,
         "x_axis": {"min": 0, "max": 100, "name": "Frames"},
         "y_axis": {"min": -5, "max": 260, "name": "Counts"}}]}]})";
    const int panel = LoadPanel(0, path.c_str(), 1);
    std::filesystem::remove(path);
    if (panel <= 0) Fail("the graph panel cannot be loaded: " + Ui_Last_Error_Detail());
    return panel;
}

// The strip chart's frame plot: one two-point segment per trace, x int[2], y uint8[2], each
// trace running through its own band of counts.
void Add_Frames(int panel, int frames) {
    for (int f = 0; f < frames; ++f) {
        for (int t = 0; t < TRACES; ++t) {
            const int x[2] = {f, f + 1};
            const unsigned char y[2] = {static_cast<unsigned char>(t * 10 + f % 7),
                                        static_cast<unsigned char>(t * 10 + (f + 1) % 7)};
            if (PlotXY(panel, 2, x, y, 2, PLOT_INT, PLOT_UNSIGNED_CHAR, PLOT_STYLE_THIN_LINE, POINT_EMPTY_SQUARE, t % 5,
                       0x101010 * (t % 15) + 0x303030) <= 0) {
                Fail("PlotXY failed at frame " + std::to_string(f));
            }
        }
    }
}

void Bench_Adding(int plots) {
    Ui_Reset_For_Tests();
    const int panel = Load_Graph_Panel();
    const int frames = (plots + TRACES - 1) / TRACES;
    const long before = Resident_Bytes();
    const auto start = Clock::now();
    Add_Frames(panel, frames);
    const double seconds = Seconds_Since(start);
    const double bytes = static_cast<double>(Resident_Bytes() - before) / (frames * TRACES);
    const int n = frames * TRACES;
    std::printf("(a) adding %d two-point plots (%d per frame) to one graph, its summary included\n", n, TRACES);
    std::printf("    total            %8.3f s   (target <= %.1f s)\n", seconds, ADD_SECONDS);
    std::printf("    per plot         %8.0f ns\n", seconds / n * 1e9);
    std::printf("    resident growth  %8.1f bytes per plot   (target <= %.0f)\n", bytes, ADD_BYTES_PER_PLOT);
    Budget_Line("add " + Count_Name(plots) + " plots", Bench_Value(seconds, 3, "s"),
                "<= " + Bench_Value(ADD_SECONDS, 1, "s"), seconds <= ADD_SECONDS);
    Budget_Line("add " + Count_Name(plots) + " plots, memory", Bench_Value(bytes, 1, "bytes/plot"),
                "<= " + Bench_Value(ADD_BYTES_PER_PLOT, 0, "bytes/plot"), bytes <= ADD_BYTES_PER_PLOT);
    Ui_Reset_For_Tests();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A shown graph widget holding `plots` strip-chart plots over the whole x range.
struct Chart {
    int panel = 0;
    int frames = 0;
    graph_view::Graph_Widget* widget = nullptr;

    explicit Chart(int plots) {
        panel = Load_Graph_Panel();
        DisplayPanel(panel);
        frames = (plots + TRACES - 1) / TRACES;
        Add_Frames(panel, frames);
        Show_All();
        ui_state::Control_State state;
        {
            std::lock_guard<std::recursive_mutex> lock(ui_state::The_Model().mutex);
            int status = 0;
            const ui_state::Control_State* found = ui_state::Find_Control(panel, 2, nullptr, &status);
            if (!found) Fail("the graph panel has no graph");
            state = *found;
        }
        widget = dynamic_cast<graph_view::Graph_Widget*>(Make_Graph_Widget(panel, state, nullptr));
        if (!widget) Fail("the view made no graph widget");
        widget->resize(800, 500);
        widget->show();
        QApplication::processEvents();
        widget->Redraw_All();
    }
    ~Chart() { delete widget; }
    Chart(const Chart&) = delete;
    Chart& operator=(const Chart&) = delete;

    int Plots() const { return frames * TRACES; }
    void Show_All() { SetAxisRange(panel, 2, SCALE_MANUAL, 0, frames, SCALE_MANUAL, -5, 260); }
    // Milliseconds of one full redraw (every layer).
    double Redraw() {
        const auto start = Clock::now();
        widget->Redraw_All();
        return Seconds_Since(start) * 1e3;
    }
};

// Medians of redraws of both charts, taken in turns so a busy spell of the machine weighs on
// both alike.
void Time_Both(Chart& small, Chart& large, int runs, double* small_ms, double* large_ms) {
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(small.Redraw());
        b.push_back(large.Redraw());
    }
    *small_ms = Median(a);
    *large_ms = Median(b);
}

void Bench_Drawing(int small_plots, int large_plots, int runs) {
    Ui_Reset_For_Tests();
    Chart small(small_plots), large(large_plots);
    double small_ms = 0, large_ms = 0;
    Time_Both(small, large, runs, &small_ms, &large_ms);
    // A redraw that drew no line timed nothing.
    for (Chart* c : {&small, &large})
        if (c->widget->Last_Draw_Stats().lines <= 0)
            Fail("a redraw of " + std::to_string(c->Plots()) + " plots drew no line");
    const double ratio = large_ms / small_ms;
    std::printf("(b) redrawing an 800 x 500 graph widget showing all its plots (offscreen), median of %d\n", runs);
    for (Chart* c : {&small, &large}) {
        const graph_view::Draw_Stats& stats = c->widget->Last_Draw_Stats();
        std::printf("    %8d plots   %7.2f ms   drawn as %d lines in %d batches (last: store %.2f ms, painting %.2f ms)\n",
                    c->Plots(), c == &small ? small_ms : large_ms, stats.lines, stats.line_groups, stats.gather_ms,
                    stats.paint_ms);
    }
    std::printf("    ratio            %8.2f   (target <= %.1f; large store <= %.0f ms)\n", ratio, REDRAW_RATIO,
                REDRAW_LARGE_MS);
    Budget_Line("redraw " + Count_Name(large_plots) + " plots", Bench_Value(large_ms, 2, "ms"),
                "<= " + Bench_Value(REDRAW_LARGE_MS, 0, "ms"), large_ms <= REDRAW_LARGE_MS);
    Budget_Line("redraw " + Count_Name(large_plots) + " vs " + Count_Name(small_plots) + " plots",
                Bench_Value(ratio, 2, "x"), "<= " + Bench_Value(REDRAW_RATIO, 1, "x"), ratio <= REDRAW_RATIO);

    // Other views of the large store, for information.
    auto line = [&](const char* what) {
        std::vector<double> ms;
        for (int i = 0; i < runs; ++i) ms.push_back(large.Redraw());
        std::printf("    %-26s %7.2f ms   (%d plots drawn)\n", what, Median(ms), large.widget->Last_Draw_Stats().plots);
    };
    const int frames = large.frames;
    SetAxisRange(large.panel, 2, SCALE_MANUAL, frames * 0.45, frames * 0.55, SCALE_MANUAL, -5, 260);
    line("zoomed to 1/10");
    SetAxisRange(large.panel, 2, SCALE_MANUAL, frames * 0.45, frames * 0.45 + 400, SCALE_MANUAL, 100, 140);
    line("zoomed to 400 frames, y");
    large.Show_All();
    for (int h = 1; h <= large.Plots(); ++h)
        if ((h - 1) % TRACES % 2 == 0) SetPlotAttribute(large.panel, 2, h, ATTR_PLOT_VISIBLE, 0);
    line("half the traces hidden");
    SetAxisRange(large.panel, 2, SCALE_AUTO, 0, 0, SCALE_AUTO, 0, 0);
    line("autoscaled, half hidden");
}

} // namespace

int main(int argc, char** argv) {
    const int add = argc > 1 ? std::max(TRACES, std::atoi(argv[1])) : 1000000;
    const int small = argc > 2 ? std::max(TRACES, std::atoi(argv[2])) : 100000;
    const int large = argc > 3 ? std::max(TRACES, std::atoi(argv[3])) : 1000000;
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 31;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Ui_Init();
    Bench_Adding(add);
    Bench_Drawing(small, large, runs);
    Ui_Reset_For_Tests();
    return 0;
}
