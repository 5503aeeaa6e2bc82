// The adapter command channel between the user-interface thread and the link thread.
#include "link/command_channel.h"

#include "link/adapter_port.h"
#include "link/comms_thread.h"
#include "platform/rs232/rs232.h"
#include "platform/threads/threads.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <cstring>

std::atomic<int> Command_Send_Request_TSV{0};
std::atomic<int> Command_Text_TSV{0};
std::atomic<int> Identity_Read_Request_TSV{0};
std::atomic<int> Reply_Expected_TSV{0};
std::atomic<int> Reply_Ready_TSV{0};
std::atomic<int> Reply_Text_TSV{0};

namespace {

// Characters the identity read skips while the adapter's stream is still queued.
constexpr int IDENTITY_SKIP_LIMIT = 1000;

int Get_Int(int tsv) {
    int v = 0;
    CmtGetTSV(tsv, &v);
    return v;
}

void Set_Int(int tsv, int v) { CmtSetTSV(tsv, &v); }

// Polls a request flag up to 20 times, keeping the user interface alive; true when served.
bool Wait_Served(int tsv) {
    for (int i = 0; i < 20; ++i) {
        if (Get_Int(tsv) == 0) return true;
        ProcessSystemEvents();
        Delay(0.05);
    }
    return Get_Int(tsv) == 0;
}

// One character within the port's time-out, read in slices so a stop is seen; the count
// read (0 or 1), or a negative status. Errors light the link LEDs red.
int Read_One(char* c) {
    int port = Comm_Port_Number;
    double timeout_end = Timer() + 5.0;
    for (;;) {
        if (Comms_Thread_Quit) return 0;
        int r = ComRdWithin(port, c, 1, LINK_READ_SLICE_S);
        if (r < 0) Set_Link_LEDs(0xFF0000);
        if (r != 0) return r;
        if (Timer() >= timeout_end) return 0;
    }
}

// Reads the identity line into the reply text, holding its lock for the whole read. Only
// characters received count: the text is cleared first, so an old identity never passes
// for a new one. The input was emptied when the request was written, so only bit characters
// the stream sent since then come first: they are skipped, at most 1000 of them; after that the
// line is the last one read and the 25 that follow, whatever they are, so the user is shown
// what the device sends.
void Serve_Identity_Read() {
    char* reply = nullptr;
    CmtGetTSVPtr(Reply_Text_TSV, &reply);
    std::memset(reply, 0, COMMAND_TEXT_SIZE);
    int got = 0;
    char c = 0;
    for (int i = 0; i < IDENTITY_SKIP_LIMIT; ++i) {
        if (Read_One(&c) != 1) break; // nothing within the time-out, or an error
        reply[0] = c;
        got = 1;
        if (c != '0' && c != '1') break;
    }
    while (got > 0 && got < ADAPTER_IDENTITY_LENGTH && !Comms_Thread_Quit) {
        int r = Read_One(&c);
        if (r == 1) reply[got++] = c;
        else break; // a time-out or an error ends the line: what came is all there is
    }
    FlushInQ(Comm_Port_Number);
    CmtReleaseTSVPtr(Reply_Text_TSV);
    Set_Int(Identity_Read_Request_TSV, 0);
}

} // namespace

void Create_Adapter_Command_Channel() {
    int h = 0;
    CmtNewTSV(sizeof(int), &h);
    Command_Send_Request_TSV = h;
    CmtNewTSV(COMMAND_TEXT_SIZE, &h);
    Command_Text_TSV = h;
    CmtNewTSV(sizeof(int), &h);
    Identity_Read_Request_TSV = h;
    CmtNewTSV(sizeof(int), &h);
    Reply_Expected_TSV = h;
    CmtNewTSV(sizeof(int), &h);
    Reply_Ready_TSV = h;
    CmtNewTSV(COMMAND_TEXT_SIZE, &h);
    Reply_Text_TSV = h;
}

void Discard_Adapter_Command_Channel() {
    for (std::atomic<int>* tsv : {&Reply_Text_TSV, &Reply_Ready_TSV, &Reply_Expected_TSV, &Identity_Read_Request_TSV,
                                  &Command_Text_TSV, &Command_Send_Request_TSV}) {
        CmtDiscardTSV(*tsv);
        *tsv = 0;
    }
}

int Send_Adapter_Command(int expect_reply, const char* command) {
    char* text = nullptr;
    if (CmtGetTSVPtr(Command_Text_TSV, &text) == 0) {
        std::memset(text, 0, COMMAND_TEXT_SIZE);
        std::strncpy(text, command ? command : "", COMMAND_TEXT_SIZE - 1);
        CmtReleaseTSVPtr(Command_Text_TSV);
    }
    Set_Int(Command_Send_Request_TSV, 1);
    bool taken = Wait_Served(Command_Send_Request_TSV);
    Set_Int(Reply_Expected_TSV, expect_reply);
    return taken ? 0 : -1;
}

int Read_Adapter_Identity_Reply(char* reply) {
    std::memset(reply, 0, 27);
    Set_Int(Identity_Read_Request_TSV, 1);
    if (!Wait_Served(Identity_Read_Request_TSV)) return -1;
    char* text = nullptr;
    if (CmtGetTSVPtr(Reply_Text_TSV, &text) != 0) return -1;
    std::memcpy(reply, text, 27);
    reply[26] = '\0';
    CmtReleaseTSVPtr(Reply_Text_TSV);
    return 0;
}

void Serve_Command_Channel() {
    if (Get_Int(Command_Send_Request_TSV) == 1) {
        char* text = nullptr;
        if (CmtGetTSVPtr(Command_Text_TSV, &text) == 0) {
            // The identity read takes only what follows the request: no run reads the port
            // meanwhile, so the stream the adapter sent before it (a queue that filled for
            // minutes, poured in again by the reopen) would otherwise be read as the reply.
            if (std::strncmp(text, ADAPTER_IDENTIFY_COMMAND, COMMAND_TEXT_SIZE) == 0) FlushInQ(Comm_Port_Number);
            ComWrt(Comm_Port_Number, text, static_cast<int>(strnlen(text, COMMAND_TEXT_SIZE)));
            CmtReleaseTSVPtr(Command_Text_TSV);
        }
        for (int i = 0; i < 20 && GetOutQLen(Comm_Port_Number) > 0 && !Comms_Thread_Quit; ++i) {
            ProcessSystemEvents();
            Delay(0.1);
        }
        Set_Int(Command_Send_Request_TSV, 0);
        ProcessSystemEvents();
        Delay(0.05);
    }
    if (Get_Int(Identity_Read_Request_TSV) == 1) Serve_Identity_Read();
}
