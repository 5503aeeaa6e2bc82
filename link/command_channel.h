// The adapter command channel: while the run mode is Stopped the link thread alone talks to
// the adapter's port; the user-interface thread hands it one command line at a time, or asks
// it to read the adapter's identity line, through six thread-safe variables.
#pragma once

#include <atomic>

inline constexpr int COMMAND_TEXT_SIZE = 100;

extern std::atomic<int> Command_Send_Request_TSV;
extern std::atomic<int> Command_Text_TSV;
extern std::atomic<int> Identity_Read_Request_TSV;
extern std::atomic<int> Reply_Expected_TSV;
extern std::atomic<int> Reply_Ready_TSV;
extern std::atomic<int> Reply_Text_TSV;

// Creates the six variables in their order (all zero) / discards them in reverse order.
void Create_Adapter_Command_Channel();
void Discard_Adapter_Command_Channel();

// User-interface side. 0 when the link thread took the command, -1 when it was still pending
// after about 1 s of polling (it stays pending; a later command replaces its text).
int Send_Adapter_Command(int expect_reply, const char* command);
// Copies the identity line the link thread read into reply (at least 27 bytes): 0, or -1
// when the request was not served in time (reply is then all zero).
int Read_Adapter_Identity_Reply(char* reply);

// Link side: one service of the channel, on a Stopped pass with the port open.
void Serve_Command_Channel();
