// The ALDL Adapter's serial port and its command protocol: open, close, identification,
// the adapter-not-found panel, and the commands that set the adapter's data stream, data
// mode and working mode (sent through the command channel).
#pragma once

#include "link/ecm_tables.h"

#include <atomic>

enum Interface_Kind { INTERFACE_USB_SERIAL = 3 };
enum Bit_Type { BIT_TYPE_C3 = 4, BIT_TYPE_VN = 5, BIT_TYPE_C3_OR_VN = 6 };
enum Simulation_Mode { MODE_MONITOR = 0, MODE_SIMULATION = 1, MODE_SIM_RALLY = 2 };
enum Adapter_Data_Mode { MODE_GET_ALDL_DATA = 0, MODE_GET_ERROR_CODES = 1 };
enum ALDL_Mode { NORM = 0, DMALDL = 1, DMFACT = 2, DMDIAG = 3 };

// The two adapters the program knows: the setup ring's names and their identity replies.
inline constexpr const char* ADAPTER_NAME_V1_6_3 = "ALDL Adapter [Adafruit Trinket M0 or Arduino UNO R3] USB/Serial V1.6.3";
inline constexpr const char* ADAPTER_NAME_V2_0_0 = "ALDL Adapter [Adafruit Trinket M0] USB/Serial V2.0.0";
inline constexpr const char* ADAPTER_IDENTITY_V1_6_3 = "Zanth_ALDL_Adapter_V1.6.3\n";
inline constexpr const char* ADAPTER_IDENTITY_V2_0_0 = "Zanth_ALDL_Adapter_V2.0.0\n";
inline constexpr int ADAPTER_IDENTITY_LENGTH = 26;
// The command the adapter answers with its identity line.
inline constexpr const char* ADAPTER_IDENTIFY_COMMAND = "IDENTIFY\n";

// Port and adapter variables; the link thread reads them, the user-interface thread writes.
extern std::atomic<int> Comm_Port_Number;
extern std::atomic<int> Comm_Port_Open;
extern std::atomic<int> Adapter_Interface_Kind;
extern std::atomic<int> ECM_Data_Stream_Index;
extern std::atomic<int> Bit_Decode_Type;
extern std::atomic<int> Adapter_Baud_Rate;
extern std::atomic<int> ECM_Model_Index;
extern std::atomic<int> Adapter_Simulation_Mode;

int Open_Comm_Port();
int Close_Comm_Port();
int Get_Adapter_Interface_Kind(int* kind);
int Get_Adapter_Bit_Type_And_Baud(int interface_kind, int* ecm_model, int* data_stream, int* bit_type, int* baud);
// expected receives the expected identity line; received (at least 51 bytes) the reply cut
// at 50 characters, or "<No Response>" when none came.
int Identify_ALDL_Adapter(int dim_buttons, char* expected, char* received);
// Shows the adapter-not-found panel and returns when the user has closed it.
void Show_Adapter_Error(const char* expected, const char* received);
int Set_ECM_Data_Stream(int data_stream);
int Set_Adapter_Get_Mode(int data_mode);
int Set_Simulation_Mode(int simulation_mode);

// Lights the link LEDs (main panel and setup panel) in a colour, and draws.
void Set_Link_LEDs(int colour);
// The character the link thread takes from a received one: "1" stays "1", anything else "0".
char Normalise_Bit_Character(char c);
