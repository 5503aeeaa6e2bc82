// Cost of one ProcessSystemEvents call with the Qt view attached and a dozen panels shown:
// the polling loop calls it every millisecond, so its idle cost is what the program pays all
// the time. A second run has another thread rewriting a text box line every 5 ms, as the link
// thread does, so the throttled syncs are in the figures too. The budget is a median of at most
// 20 us for the idle call.
//
// Usage: bench_ui_events [calls]   (default 100000; runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise)
#include "bench/bench_line.h"
#include "platform/ui/ui.h"
#include "platform/ui_qt/ui_qt.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int PANELS = 12;
constexpr int DATA_BOX = 50; // the gallery's monospace text box
constexpr double IDLE_BUDGET_US = 20.0;

struct Figures {
    double median, p99, max;
};

Figures Time_Calls(int calls) {
    std::vector<double> us(static_cast<size_t>(calls));
    for (int i = 0; i < calls; ++i) {
        auto t0 = Clock::now();
        ProcessSystemEvents();
        auto t1 = Clock::now();
        us[static_cast<size_t>(i)] = std::chrono::duration<double, std::micro>(t1 - t0).count();
    }
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<size_t>(q * static_cast<double>(us.size())))]; };
    return {at(0.5), at(0.99), us.back()};
}

void Print(const char* what, int calls, const Figures& f) {
    std::printf("%-44s %7d calls  median %7.2f us  p99 %8.2f us  max %9.2f us\n", what, calls, f.median, f.p99, f.max);
}

} // namespace

int main(int argc, char** argv) {
    int calls = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (calls < 100) calls = 100;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qt_argc = 1;
    if (Ui_Qt_Start(qt_argc, argv) != 1) {
        // Without the view the calls would time the headless model, which is not the figure.
        std::fprintf(stderr, "the Qt view did not start: %s\n", Ui_Last_Error_Detail().c_str());
        Bench_Error("bench_ui_events", "idle ProcessSystemEvents", "the Qt view did not start: " + Ui_Last_Error_Detail());
        return 1;
    }

    std::vector<int> panels;
    for (int i = 0; i < PANELS; ++i) {
        int p = LoadPanel(0, ZAM_GALLERY_PANEL_FILE, 1);
        if (p <= 0) {
            std::fprintf(stderr, "cannot load %s: %s\n", ZAM_GALLERY_PANEL_FILE, Ui_Last_Error_Detail().c_str());
            Bench_Error("bench_ui_events", "idle ProcessSystemEvents", "the panels did not load");
            return 1;
        }
        SetPanelPosition(p, 20 + 10 * i, 20 + 10 * i);
        for (int line = 0; line < 26; ++line) InsertTextBoxLine(p, DATA_BOX, -1, "");
        DisplayPanel(p);
        panels.push_back(p);
    }
    ProcessDrawEvents();
    for (int i = 0; i < 2000; ++i) ProcessSystemEvents(); // settle: first paints, layouts

    const Figures idle = Time_Calls(calls);
    Print("idle ProcessSystemEvents", calls, idle);
    const bool met = idle.median <= IDLE_BUDGET_US;
    std::printf("budget: idle median at most %.0f us: %s\n", IDLE_BUDGET_US, met ? "met" : "NOT met");
    Bench_Line("bench_ui_events", "idle ProcessSystemEvents median, 12 panels", Bench_Value(idle.median, 2, "us"),
               "<= 20 us", met);

    std::atomic<bool> stop{false};
    std::thread link([&] {
        char line[96];
        for (long frame = 0; !stop; ++frame) {
            std::snprintf(line, sizeof line, "%-26s 0x%03lX %03li %8.2f", "Engine Speed", 0x00AL, frame % 256, frame * 0.5);
            ReplaceTextBoxLine(panels[static_cast<size_t>(frame % PANELS)], DATA_BOX, 25, line);
            ProcessDrawEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    Print("with a text box line changing every 5 ms", calls, Time_Calls(calls));
    stop = true;
    link.join();

    Ui_Qt_Stop();
    return 0;
}
