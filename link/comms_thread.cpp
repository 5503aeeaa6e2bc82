// The link thread: serves the command channel while stopped, and otherwise frames the bit
// characters of the adapter (or of a played log) and hands each finished frame over.
#include "link/comms_thread.h"

#include "app/features.h"
#include "app/graph_panel.h"
#include "app/graph_plot.h"
#include "app/marks.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/program.h"
#include "app/run_control.h"
#include "link/adapter_loss.h"
#include "link/adapter_port.h"
#include "link/command_channel.h"
#include "link/ecm_loader.h"
#include "link/frame_assembler.h"
#include "link/frame_log_queue.h"
#include "app/log_files.h"
#include "link/playback.h"
#include "platform/rs232/rs232.h"
#include "platform/threads/threads.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

ALDL_Frame Frame_Buffer_A{};
ALDL_Frame Frame_Buffer_B{};
std::atomic<ALDL_Frame*> Frame_Fill_Pointer{&Frame_Buffer_A};
std::atomic<ALDL_Frame*> Latest_Frame{nullptr};
std::atomic<int> Latest_Frame_Word_Count{0};
std::atomic<int> Frame_Counter{0};
std::atomic<uint8_t> Latest_TPS_Raw{0};
std::atomic<ALDL_Frame*> Last_Displayed_Frame{nullptr};
std::atomic<int> Stream_Abort{0};
std::atomic<int> Stream_Frame_Kind{FRAME_KIND_UNKNOWN};
std::atomic<int> Force_Start_Bit_Zero{0};
std::atomic<int> On_Marked_Frame{0};
std::atomic<int> Comms_Thread_Quit{0};
std::atomic<int> Comms_Thread_Running{0};
std::atomic<int> Comms_Thread_Function_ID{0};
std::atomic<int> Thread_Pool_Handle{0};
std::atomic<int> Runs_Begun{0};
std::atomic<int> Runs_Started{0};

namespace {

std::mutex frame_wait_mutex;
std::condition_variable frame_wait_cv;

// True from the moment a link thread is scheduled until its function has returned, so a
// stop can wait for the real end and a start never overlaps an old thread.
std::atomic<bool> thread_active{false};

// How long Comms_Thread_Stop waits for the thread to end before it gives up.
constexpr double STOP_WAIT_LIMIT_S = 10.0;

// The number of the run the link thread's passes belong to (Runs_Started when it took it up).
std::atomic<int> run_taken{0};

bool Live_Mode(int mode) {
    return mode == RUN_MODE_MONITORING || mode == RUN_MODE_RECORDING || mode == RUN_MODE_CAPTURING;
}

// The frame period a table gives, or that of its stream on the wire when there is none.
double Period_Of(const ECM_Data_Table* table, int words) {
    if (table && table->seconds_per_frame > 0.0) return table->seconds_per_frame;
    return (words + 1) * 9 / 160.0;
}

// The word count of the active table, bounded by the buffers; the stream's usual count
// without tables (runs refuse to start without them, so this is only a safe fallback).
int Words_Of(const ECM_Data_Table* table, bool rally) {
    int n = table ? table->word_count : (rally ? ECM_RALLY_WORDS : ECM_TEST_WORDS);
    return std::clamp(n, 1, ALDL_FRAME_WORDS);
}

// Characters read from the adapter and not yet taken. Reading what has arrived in one call,
// rather than one character per call, keeps the thread from waking for every bit; reading all
// of it keeps the thread up with any source, so no backlog waits in the terminal (where a
// hang-up would discard it).
struct Live_Buffer {
    char bytes[LIVE_READ_CHUNK];
    int count = 0;
    int next = 0;
    bool full = false; // the last read filled the buffer: more is waiting already
    void Clear() { count = next = 0; full = false; }
};
thread_local Live_Buffer live_buffer;

// One character from the adapter. No character is no bit: a time-out reads again, and an
// error reads again after a pause with the link LEDs red, until the run is aborted. A silence
// or an error makes the loss of the adapter plain (adapter_loss.h).
Got Read_Live(char* in_hand) {
    Live_Buffer& b = live_buffer;
    for (;;) {
        if (Comms_Thread_Run_Over()) return Got::Abort;
        if (Comms_Thread_Quit) return Got::Quit;
        if (!Comm_Port_Open) return Got::Port_Closed;
        if (b.next < b.count) {
            *in_hand = Normalise_Bit_Character(b.bytes[b.next++]);
            return Got::Character;
        }
        bool backlog = b.full;
        b.Clear();
        int port = Comm_Port_Number;
        int r = ComRdWithin(port, b.bytes, 1, LINK_READ_SLICE_S);
        if (r > 0) {
            Adapter_Loss_Character(Timer());
            // One character came: unless more is waiting already, let the next few arrive;
            // then take everything waiting in one read.
            if (!backlog) Delay(LIVE_GATHER_S);
            int got = ComRdWithin(port, b.bytes + 1, LIVE_READ_CHUNK - 1, 0.0);
            b.count = 1 + std::max(got, 0);
            b.full = b.count == LIVE_READ_CHUNK;
            continue;
        }
        if (r == 0) {
            Adapter_Loss_Silence(Timer());
            continue;
        }
        Set_Link_LEDs(0xFF0000);
        if (r == COM_ERR_NOT_OPEN || r == COM_ERR_CLOSED_DURING_CALL) return Got::Port_Closed;
        Adapter_Loss_Read_Failed(r);
        Delay(0.1); // an unplugged adapter fails at once: do not spin
    }
}

// The characters of the run: the adapter's, or the played log's.
class Link_Source : public Char_Source {
public:
    Got Read(char* c, bool reuse) override {
        if (Current_Run_Mode == RUN_MODE_PLAYBACK) {
            if (Comms_Thread_Run_Over()) return Got::Abort;
            if (Comms_Thread_Quit) return Got::Quit;
            switch (Playback_Read_Character(c, reuse)) {
            case PLAYBACK_READ_STOPPED: return Got::Stopped_At_End;
            case PLAYBACK_READ_DECK: return Got::Deck_Changed;
            case PLAYBACK_READ_STARTED_OVER: return Got::Started_Over;
            default: return Got::Character;
            }
        }
        return reuse ? Got::Character : Read_Live(c);
    }
    bool Aborted() override { return Comms_Thread_Run_Over(); }
    bool Quitting() override { return Comms_Thread_Quit != 0; }
    void Skip_To_First_Zero_Bit() override { ::Skip_To_First_Zero_Bit(); }
};

void Hide_Marked_Frame_Indicators() {
    SetControlAttribute(Main_Panel_Handle, MAIN_MARKED_FRAME, ATTR_VISIBLE, 0);
    for (int c : {GRAPH_MARKED_FRAME_PLAYING, GRAPH_MARKED_FRAME_1, GRAPH_MARKED_FRAME_2})
        SetControlAttribute(Graph_Panel_Handle, c, ATTR_VISIBLE, 0);
    Hide_Frame_Comment();
}

// Once per run, before its first sync search.
void First_Pass(Frame_Assembler& a, double* frame_period) {
    run_taken = Runs_Started.load();
    int mode = Current_Run_Mode;
    if (Live_Mode(mode)) {
        int ring = 0;
        GetControlValue(Main_Panel_Handle, MAIN_ALDL_MODE_RING, &ring);
        Stream_Frame_Kind = ring == NORM ? FRAME_KIND_RALLY : FRAME_KIND_TEST;
    }
    bool rally = Stream_Frame_Kind == FRAME_KIND_RALLY;
    const ECM_Data_Table* table = rally ? Rally_Data_Table.load() : Test_Data_Table.load();
    a.word_count = Words_Of(table, rally);
    a.rally = rally;
    a.live = mode != RUN_MODE_PLAYBACK;
    *frame_period = Period_Of(table, a.word_count);
    Graph_Control(Graph_Panel_Handle, GRAPH_CLEAR, EVENT_COMMIT, nullptr, 1, 0);
    Hide_Marked_Frame_Indicators();
    FlushInQ(Comm_Port_Number);
    live_buffer.Clear();
    if (a.live) Adapter_Loss_New_Run(Timer());
    Playback_Reset();
    ++Runs_Begun;
}

void Update_Elapsed_Line(int counter, double frame_period) {
    double elapsed = counter * frame_period;
    int h = 0, m = 0, sec = 0;
    Seconds_To_HMS(elapsed, &h, &m, &sec);
    if (Feature_Data_Box) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "                                             Elapsed Time: %17.6lf seconds H:M:S %02i:%02i:%02i  "
                      "Frame: %10i",
                      elapsed, h, m, sec, counter);
        ReplaceTextBoxLine(Main_Panel_Handle, MAIN_DATA_BOX, 25, line);
    }
}

// Hands a finished frame over: words into the fill buffer, then the swap with release
// ordering, so a reader that sees the new pointer sees the whole frame.
void Publish(const uint16_t* words, int count) {
    ALDL_Frame* fill = Frame_Fill_Pointer.load(std::memory_order_relaxed);
    uint32_t seq = fill->sequence.load(std::memory_order_relaxed);
    fill->sequence.store(seq | 1u, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (int i = 0; i < count; ++i) fill->word[i].store(words[i], std::memory_order_relaxed);
    fill->word_count.store(count, std::memory_order_relaxed);
    fill->sequence.store((seq | 1u) + 1, std::memory_order_release);
    Frame_Fill_Pointer.store(fill == &Frame_Buffer_A ? &Frame_Buffer_B : &Frame_Buffer_A, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(frame_wait_mutex);
        Latest_Frame.store(fill, std::memory_order_release);
    }
    frame_wait_cv.notify_all();
}

void After_Frame(const Frame_Assembler& a, const uint16_t* words, int count, double frame_period) {
    // The run mode is read before the run's number: a run begun since is seen by its number
    // whenever its mode is seen, and a frame finished for the run before it is none of its own
    // (neither logged, counted nor shown).
    const int mode = Current_Run_Mode;
    if (Comms_Thread_Run_Over()) return;
    // A frame seek counts the frames it passes over here, as they are counted when played,
    // but shows none of them.
    const bool passed_over = Playback_Passing_Over_Frame();
    ALDL_Frame* fill = Frame_Fill_Pointer.load(std::memory_order_relaxed);
    Latest_Frame_Word_Count = count;
    uint16_t tps = count > 8 ? words[8] : fill->word[8].load(std::memory_order_relaxed);
    Latest_TPS_Raw = static_cast<uint8_t>(tps & 0xFF);
    if (Deck_Fast_Step) Delay(0.001);
    if (!passed_over) {
        Publish(words, count);
        if (mode == RUN_MODE_RECORDING || mode == RUN_MODE_CAPTURING) Frame_Log_Queue_Push(words, count);
        if (a.live) Adapter_Loss_Frame();
    }
    int counter = ++Frame_Counter;
    if (passed_over) return;
    if (counter == 0) {
        ProgressBar_SetPercentage(Main_Panel_Handle, MAIN_PROGRESS_BAR, 0.0, "");
        DeleteGraphPlot(Main_Panel_Handle, MAIN_MARK_STRIP, -1, REDRAW_IMMEDIATE);
    } else if (mode == RUN_MODE_PLAYBACK) {
        double pct = counter / (Log_File_Last_Frame_Index + 1.0) * 100.0;
        ProgressBar_SetPercentage(Main_Panel_Handle, MAIN_PROGRESS_BAR, std::clamp(pct, 0.0, 100.0), "");
    }
    Update_Elapsed_Line(counter, frame_period);
    if (Mark_Count > 0) {
        int index = 0;
        bool marked = Is_Marked_Frame(counter, &index) == 1;
        SetControlAttribute(Main_Panel_Handle, MAIN_MARKED_FRAME, ATTR_VISIBLE, marked ? 1 : 0);
        SetControlAttribute(Graph_Panel_Handle, GRAPH_MARKED_FRAME_PLAYING, ATTR_VISIBLE, marked ? 1 : 0);
        if (marked) Show_Frame_Comment(counter, index);
        else Hide_Frame_Comment();
        On_Marked_Frame = marked ? 1 : 0;
    }
    SetControlValue(Main_Panel_Handle, MAIN_FRAME_NUMBER, counter);
}

// A frame without a word (a live Rally stream's frame start that meets a run of ones: an idle
// line, noise; a played Rally log's start-bit word right after a sync word) is no frame. Read
// back from a log its lone sync would join the next record's into one run of ones, so it would
// be no record of the log: counted or shown it would set the frame number on screen apart
// from the record number in the log, and the marks with it. So it is not logged, not counted
// and not handed to the display. A line idling at "1" makes one every 18 characters; they
// cost the link thread nothing more than the characters.
bool Frame_Without_A_Word(int count) { return count == 0; }

// Where the next frame starts after a frame without a word: a played Rally log with the deck
// shown goes straight on with the next frame, whose sync that frame's word consumed, as after
// any frame that ended on a sync word; everywhere else the next sync is looked for.
bool Assemble_After_Frame_Without_A_Word(bool ended_on_sync_word) {
    return ended_on_sync_word && Current_Run_Mode == RUN_MODE_PLAYBACK && Show_Deck &&
           Stream_Frame_Kind == FRAME_KIND_RALLY;
}

void Stopped_Pass(Frame_Assembler& a, bool* first_pass_done) {
    a.Reset_Run();
    live_buffer.Clear();
    *first_pass_done = false;
    Frame_Counter = 0;
    if (Comms_Thread_Quit) return;
    if (Comm_Port_Open) {
        ProcessSystemEvents();
        Delay(0.05);
        Serve_Command_Channel();
    } else {
        Delay(0.05);
    }
    ProcessSystemEvents();
    Delay(0.1);
}

} // namespace

void Begin_Run(int mode) {
    ++Runs_Started;
    Current_Run_Mode = mode;
}

bool Comms_Thread_Run_Over() { return Stream_Abort != 0 || Runs_Started != run_taken; }

bool Wait_For_New_Frame(const ALDL_Frame* seen, double timeout_s) {
    std::unique_lock<std::mutex> lock(frame_wait_mutex);
    return frame_wait_cv.wait_for(lock, std::chrono::duration<double>(timeout_s),
                                  [seen] { return Latest_Frame.load(std::memory_order_acquire) != seen; });
}

void Wake_Frame_Waiters() {
    { std::lock_guard<std::mutex> lock(frame_wait_mutex); }
    frame_wait_cv.notify_all();
}

bool Copy_ALDL_Frame(const ALDL_Frame* frame, ALDL_Frame_Copy* out) {
    if (!frame) return false;
    uint32_t before = frame->sequence.load(std::memory_order_acquire);
    if (before & 1u) return false;
    out->word_count = std::clamp(frame->word_count.load(std::memory_order_relaxed), 0, ALDL_FRAME_WORDS);
    for (int i = 0; i < ALDL_FRAME_WORDS; ++i) out->word[i] = frame->word[i].load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    return frame->sequence.load(std::memory_order_relaxed) == before;
}

int Skip_To_First_Zero_Bit() {
    for (;;) {
        if (Comms_Thread_Run_Over() || Quit_Flag || Comms_Thread_Quit) return 0;
        int mode = Current_Run_Mode;
        char c = '0';
        if (mode == RUN_MODE_PLAYBACK) {
            if (Playback_Read_Character(&c, false) == PLAYBACK_READ_STOPPED) return 0;
        } else if (Live_Mode(mode)) {
            if (Read_Live(&c) != Got::Character) return 0;
        } else {
            return 0; // stopped meanwhile: nothing to read
        }
        if (c == '0') return 0;
    }
}

int Comms_Thread(void*) {
    Frame_Assembler assembler;
    Link_Source source;
    const ECM_Data_Table* test = Test_Data_Table.load();
    double frame_period = Period_Of(test, Words_Of(test, false));
    assembler.word_count = ECM_TEST_WORDS;
    Frame_Fill_Pointer = &Frame_Buffer_A;
    Latest_Frame = nullptr;
    Last_Displayed_Frame = nullptr;
    bool first_pass_done = false;
    bool assemble_now = false;
    uint16_t words[ALDL_FRAME_WORDS] = {};
    for (;;) {
        assembler.aborted = false;
        if (Current_Run_Mode == RUN_MODE_STOPPED) {
            assemble_now = false;
            Stopped_Pass(assembler, &first_pass_done);
        } else if (first_pass_done && Runs_Started != run_taken) {
            // A run began that this thread never saw stop: it starts afresh, as after a
            // Stopped pass.
            assemble_now = false;
            assembler.Reset_Run();
            live_buffer.Clear();
            first_pass_done = false;
            Frame_Counter = 0;
        } else {
            if (!first_pass_done) {
                First_Pass(assembler, &frame_period);
                first_pass_done = true;
            }
            assembler.force_start_bit_zero = Force_Start_Bit_Zero != 0;
            Flow flow = assemble_now ? Flow::Next : assembler.Sync_Search(source);
            assemble_now = false;
            int count = 0;
            bool ended_on_sync_word = false;
            if (flow == Flow::Next) {
                flow = assembler.Assemble(source, words, &count, &ended_on_sync_word);
                // A frame the end of the played file cut off is no frame either: a log cut
                // inside its last frame ends as a clean log ends, its frame number on the last
                // whole frame; a looping playback looks for the sync from the file's start.
                if (flow == Flow::Next && assembler.aborted) continue;
                if (flow == Flow::Next && Frame_Without_A_Word(count)) {
                    assemble_now = Assemble_After_Frame_Without_A_Word(ended_on_sync_word);
                    continue;
                }
                if (flow == Flow::Next) {
                    After_Frame(assembler, words, count, frame_period);
                    flow = Flow::Deck;
                }
            }
            if (flow == Flow::Top) {
                Delay(0.01); // between a Stop's abort and the Stopped mode: do not spin
                continue;
            }
            bool playing = Current_Run_Mode == RUN_MODE_PLAYBACK && !Comms_Thread_Quit;
            if (flow == Flow::Deck_Changed && playing) {
                // A deck press during a frame: the frame is given up and the press carried out now.
                assemble_now = Playback_Deck_Interrupt() == DECK_NEXT_ASSEMBLE;
            } else if (flow == Flow::Deck && Show_Deck && playing) {
                assemble_now = Playback_Deck_Step(ended_on_sync_word) == DECK_NEXT_ASSEMBLE;
            } else if (flow == Flow::Deck && playing) {
                Playback_Frame_Without_Deck_Step();
            }
        }
        if (Comms_Thread_Quit) {
            int id = Comms_Thread_Function_ID.exchange(0);
            if (id) CmtReleaseThreadPoolFunctionID(Thread_Pool_Handle, id);
            thread_active = false;
            return 0;
        }
    }
}

int Comms_Thread_Start() {
    if (Comms_Thread_Running || Comms_Thread_Function_ID || thread_active) return 0;
    Comms_Thread_Quit = 0;
    thread_active = true;
    int id = 0;
    int status = CmtScheduleThreadPoolFunctionAdv(Thread_Pool_Handle, Comms_Thread, nullptr, -99, nullptr, 2, nullptr,
                                                  CmtGetCurrentThreadID(), &id);
    if (status < 0) {
        thread_active = false;
        return Report_Cmt_Error("Comms_Thread_Start", __LINE__, "Starting Comms Thread", status);
    }
    Comms_Thread_Function_ID = id;
    Comms_Thread_Running = 1;
    return 0;
}

int Comms_Thread_Stop() {
    if (!Comms_Thread_Running) return 0;
    Comms_Thread_Quit = 1;
    ProcessSystemEvents();
    // The thread sees its flag within one read slice or one Stopped pass; wait for its end.
    double start = Timer();
    while (thread_active && Timer() - start < STOP_WAIT_LIMIT_S) Delay(0.005);
    if (thread_active) {
        std::fprintf(stderr, "ERROR: %s %s() Line %i: Comms Thread did not end within %.1f seconds\n", __FILE__,
                     "Comms_Thread_Stop", __LINE__, STOP_WAIT_LIMIT_S);
        return -1;
    }
    int id = Comms_Thread_Function_ID;
    if (id) {
        int status = CmtReleaseThreadPoolFunctionID(Thread_Pool_Handle, id);
        if (status < 0) return Report_Cmt_Error("Comms_Thread_Stop", __LINE__, "Stopping Comms Thread", status);
    }
    Comms_Thread_Function_ID = 0;
    Comms_Thread_Running = 0;
    return 0;
}
