// Graph-only playback: the log is read a chunk at a time, its frames found with a parser of its
// own and plotted as fast as the plotting goes. The progress label moves by tenths of the file;
// the user interface is served at every tenth and at least every SERVICE_INTERVAL_S between.
// The chart takes frames until its graph is full (graph_plot.cpp says so on the message line);
// the frames after that still feed the air/fuel blocks, the knock counts and the O2 panel.
#include "app/graph_only_playback.h"

#include "app/air_fuel_blocks.h"
#include "app/frame_display.h"
#include "app/graph_panel.h"
#include "app/graph_plot.h"
#include "app/marks.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/program.h"
#include "link/comms_thread.h"
#include "link/ecm_loader.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "tools/o2_sensor_panel.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

using namespace graph_controls;

std::string Graph_Progress_Text;

namespace {

constexpr size_t READ_CHUNK = size_t{1} << 20; // characters read at a time
constexpr double SERVICE_INTERVAL_S = 0.05;      // the longest wait of a user's click
constexpr size_t SERVICE_CHECK = 1024;           // characters between looks at the clock
constexpr int SYNC_ONES = 9;
constexpr uint16_t SYNC_WORD = 0x1FF; // nine ones: the next frame's sync
constexpr int TRACES_SHOWN_AFTER[] = {12, 13, 21}; // integrator, O2 and block learn checkboxes

void Mode_Indicator(int colour, const char* label) {
    const int main = Main_Panel_Handle;
    if (colour >= 0) SetControlAttribute(main, MAIN_RUN_MODE_LED, ATTR_ON_COLOR, colour);
    SetControlAttribute(main, MAIN_RUN_MODE_LED, ATTR_LABEL_TEXT, label);
}

void Press(int control, int data1 = 0) {
    Graph_Control(Graph_Panel_Handle, control, EVENT_COMMIT, nullptr, data1, 0);
}

unsigned char Low_Byte(uint16_t w) { return static_cast<unsigned char>(w & 0xFF); }

// Words of a frame per stream kind: Rally when the log was measured as Rally, else Test.
int Frame_Words() {
    const ECM_Data_Table* t = Stream_Frame_Kind == FRAME_KIND_RALLY ? Rally_Data_Table.load() : Test_Data_Table.load();
    const int n = t ? t->word_count : ECM_TEST_WORDS;
    return std::clamp(n, 1, ALDL_FRAME_WORDS);
}

// The marks of the played log are met in list order, one frame number after the other.
struct Mark_Walk {
    int next = 0;
    bool At(int frame) {
        const int count = std::min<int>(Mark_Count, static_cast<int>(Mark_Frames.size()));
        if (count <= 0) return false;
        if (next >= count) {
            next = 0;
            return false;
        }
        if (Mark_Frames[static_cast<size_t>(next)] != frame) return false;
        ++next;
        return true;
    }
};

// The per-frame work of a playback, on a frame found in the file. True when the chart took it.
// The blocks and the knock counts learn, as in the frame-by-frame display, only from a whole
// Test frame (a frame ended early by a sync is plotted with its own words).
bool Frame_Found(const uint16_t* w, int count, int frame, bool marked) {
    const bool plotted = Graph_Plot_Frame(w, count, frame, marked) == 0;
    const ECM_Data_Table* test = Test_Data_Table.load();
    if (!test || !Frame_Teaches_Blocks(w, count, std::min<int>(test->word_count, ALDL_FRAME_WORDS))) return plotted;
    if (Blocks_Update_Enabled == 1 && (Blocks_Closed_Loop_Only == 0 || (w[WORD_MWAF1] & 0x80) != 0) &&
        (Blocks_Word0_Bit7_Clear_Only == 0 || (w[WORD_MW2] & 0x80) == 0))
        Update_Air_Fuel_Mixture_Block(0, Low_Byte(w[WORD_RPM]), Low_Byte(w[WORD_MAP]), Low_Byte(w[WORD_BLM]),
                                      Low_Byte(w[WORD_INT]), Low_Byte(w[WORD_O2_DELTA]));
    // The spark advance word: position 19 in a 20-word stream, which has no word 20.
    const int advance = test->word_count == ECM_TEST_WORDS_SHORT ? WORD_O2_DELTA : WORD_ADVANCE;
    Update_Knock_Counts(Low_Byte(w[WORD_RPM]), Low_Byte(w[advance]));
    return plotted;
}

// Hides the graph panel and its marked-frame notice; the result is handed back.
int Finish(int result) {
    SetControlAttribute(Graph_Panel_Handle, MARKED_FRAME_PLAYING, ATTR_VISIBLE, 0);
    return result;
}

} // namespace

int Fast_Playback_Graph(const char* path, FILE* stream) {
    const int n = Frame_Words();
    HidePanel(Graph_Panel_Handle);
    if (O2Sensor_Panel_Handle) HidePanel(O2Sensor_Panel_Handle);

    long size = 0;
    if (!path || CVI_GetFileSize(path, &size) < 0 || size <= 0 || !stream) {
        Mode_Indicator(0x808080, "Stopped");
        Stream_Abort = 1;
        ProcessSystemEvents();
        Delay(0.125);
        return Finish(-1);
    }
    // The file is read a chunk at a time: memory does not grow with the log.
    const size_t total = static_cast<size_t>(size);
    std::vector<char> buffer;
    try {
        buffer.resize(std::min(total, READ_CHUNK));
    } catch (const std::exception&) {
        std::fprintf(stderr, "ERROR: %s %s() Line %i: Failed to allocate memory for Graph Only Playback: %s\n", __FILE__,
                     "Fast_Playback_Graph", __LINE__, path);
        return Finish(-1);
    }

    Press(CLEAR, 1);
    if (O2Sensor_Panel_Handle) O2Sensor_Reset();
    Press(HIDE_ALL);

    uint16_t frame[ALDL_FRAME_WORDS] = {};
    int ones = 0;
    bool in_frame = false;
    uint16_t word = 0, mask = 0x100;
    int bits = 0, word_index = 0, frames = 0, plotted = 0;
    int progress = -10;
    bool aborted = false, out_of_memory = false;
    Mark_Walk marks;
    const size_t step = std::max<size_t>(1, total / 10);
    char label[32];
    double next_service = Ui_Now() + SERVICE_INTERVAL_S;
    size_t got = 0, base = 0; // characters in the buffer; the file position of its first
    for (size_t i = 0; i < total; ++i) {
        if (i == base + got) {
            // Only what was read is parsed: a file that shrank since its size was taken ends early.
            base = i;
            got = std::fread(buffer.data(), 1, std::min(buffer.size(), total - i), stream);
            if (got == 0) break;
        }
        if (i % step == 0) {
            progress += 10;
            std::snprintf(label, sizeof label, "Graphing...%i%%", progress);
            Graph_Progress_Text = label;
            Mode_Indicator(-1, label);
            ProcessDrawEvents();
            ProcessSystemEvents(); // a Stop press arrives here
            Delay(0.01);
            next_service = Ui_Now() + SERVICE_INTERVAL_S;
        } else if (i % SERVICE_CHECK == 0 && Ui_Now() >= next_service) {
            ProcessSystemEvents();
            next_service = Ui_Now() + SERVICE_INTERVAL_S;
        }
        // Stop, or the program ending (Exit, a signal), ends the plotting of a long log.
        if (Stream_Abort == 1 || Quit_Flag) {
            aborted = true;
            break;
        }
        const int c = buffer[i - base] == '1' ? 1 : 0;
        if (!in_frame) {
            if (c == 1) {
                ++ones;
            } else if (ones < SYNC_ONES) {
                ones = 0;
            } else {
                // The "0" that ends the sync is the first word's start bit.
                std::fill(std::begin(frame), std::end(frame), 0);
                word = 0;
                mask = 0x100;
                bits = 0;
                word_index = 0;
                in_frame = true;
            }
        }
        if (!in_frame) continue;
        if (c == 1) word |= mask;
        if (++bits < 9) {
            mask >>= 1;
            continue;
        }
        bool frame_ended = word == SYNC_WORD;
        if (!frame_ended) {
            frame[word_index] = word;
            if (word_index == WORD_PROMID_MSB) Latest_PROMID_MSB = Low_Byte(word);
            if (word_index == WORD_PROMID_LSB) Latest_PROMID_LSB = Low_Byte(word);
            ++word_index;
            ones = 0;
            bits = 0;
            word = 0;
            mask = 0x100;
            frame_ended = word_index >= n;
        }
        if (!frame_ended) continue;
        ++frames;
        // Memory that runs out in the plotting stops the chart (graph_plot.cpp); anywhere else
        // in a frame's work it ends the playback here, with what was plotted shown.
        try {
            if (Frame_Found(frame, word_index, frames, marks.At(frames))) plotted = frames;
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
            break;
        }
        in_frame = false;
        word_index = 0;
    }
    if (out_of_memory) {
        char text[96];
        std::snprintf(text, sizeof text, "Out of memory: graph-only playback ended at frame %d", frames);
        SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, text);
    }

    if (!aborted) {
        // The x axis spans the frames on the chart.
        SetControlValue(Graph_Panel_Handle, X_SPAN, std::max(1, plotted));
        Press(X_SPAN);
        SetControlAttribute(Graph_Panel_Handle, GRAPH_OFF_NOTICE, ATTR_VISIBLE, 0);
        SetControlAttribute(Graph_Panel_Handle, FAST_STEP_NOTICE, ATTR_VISIBLE, 0);
        if (O2Sensor_Panel_Handle) SetControlAttribute(O2Sensor_Panel_Handle, O2_GRAPH_OFF_NOTICE, ATTR_VISIBLE, 0);
        DisplayPanel(Graph_Panel_Handle);
        if (O2Sensor_Panel_Handle) DisplayPanel(O2Sensor_Panel_Handle);
        // A trace of a long chart takes a while to show: events are served before each.
        for (int checkbox : TRACES_SHOWN_AFTER) {
            int value = 1;
            GetControlValue(Graph_Panel_Handle, checkbox, &value);
            if (value != 0) continue;
            ProcessSystemEvents();
            SetControlValue(Graph_Panel_Handle, checkbox, 1);
            Press(checkbox);
        }
    }
    SetControlValue(Main_Panel_Handle, MAIN_RUN_MODE_LED, 1);
    if (aborted) Mode_Indicator(0xB000FF, "Graph Aborted");
    else Mode_Indicator(0x808080, "Done");
    SetActiveControl(Air_Fuel_Blocks_Panel_Handle, BLOCKS_ACTIVE_CONTROL);
    ProcessDrawEvents();
    return Finish(0);
}
