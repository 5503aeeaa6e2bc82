// Zanth GT ALDL Monitor.
#include "app/program.h"
#include "platform/ui_qt/ui_qt.h"

// Hands Program_Main the Qt view's start and stop calls; its result becomes the exit status.
int main(int argc, char** argv) {
    Program_Options options;
    options.start_view = Ui_Qt_Start;
    options.stop_view = Ui_Qt_Stop;
    return Program_Main(argc, argv, options);
}
