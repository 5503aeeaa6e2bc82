// The ALDL Adapter's serial port and its command protocol.
#include "link/adapter_port.h"

#include "app/main_panel_dimming.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/program.h"
#include "link/command_channel.h"
#include "platform/rs232/rs232.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <cstdio>
#include <cstring>
#include <string>

// Starts at -1; Open_Comm_Port passes whatever value it holds straight to OpenComConfig, and the
// loss and error texts print it as the COM number.
std::atomic<int> Comm_Port_Number{-1};
std::atomic<int> Comm_Port_Open{0};
std::atomic<int> Adapter_Interface_Kind{INTERFACE_USB_SERIAL};
std::atomic<int> ECM_Data_Stream_Index{VN};
std::atomic<int> Bit_Decode_Type{BIT_TYPE_VN};
// Stays -1 until Open_Comm_Port or a successful Identify_ALDL_Adapter copies in the 9600 that
// Get_Adapter_Bit_Type_And_Baud gives.
std::atomic<int> Adapter_Baud_Rate{-1};
std::atomic<int> ECM_Model_Index{ECM_MODEL_DEFAULT};
std::atomic<int> Adapter_Simulation_Mode{MODE_MONITOR};

namespace {

// Every line written to the adapter but the identity request is followed by this wait.
constexpr double LINE_WAIT_S = 0.055;

// Each line costs LINE_WAIT_S, so Set_ECM_Data_Stream's two lines take about 0.11 s.
void Send_Line(const char* line) {
    Send_Adapter_Command(0, line);
    Delay(LINE_WAIT_S);
}

// Copies text into out (size bytes), cut at max characters and, when asked, at its first "\n".
void Cut_Text(const char* text, char* out, size_t size, size_t max, bool at_newline) {
    // Stops at the text's end, at max characters, one short of size, or at the first newline when
    // asked; out is always terminated, so size must be at least 1. With at_newline,
    // "Zanth_ALDL_Adapter_V1.6.3\n" gives its 25 characters without the newline.
    size_t n = 0;
    while (text && text[n] && n < max && n + 1 < size && !(at_newline && text[n] == '\n')) {
        out[n] = text[n];
        ++n;
    }
    out[n] = '\0';
}

} // namespace

void Set_Link_LEDs(int colour) {
    SetControlAttribute(Main_Panel_Handle, MAIN_COM_LED, ATTR_ON_COLOR, colour);
    SetControlValue(Main_Panel_Handle, MAIN_COM_LED, 1);
    SetControlAttribute(Setup_Panel_Handle, SETUP_COM_LED, ATTR_ON_COLOR, colour);
    SetControlValue(Setup_Panel_Handle, SETUP_COM_LED, 1);
    ProcessDrawEvents();
}

char Normalise_Bit_Character(char c) { return c == '1' ? '1' : '0'; }

int Open_Comm_Port() {
    // An open port returns 0 at once, without reading the setup panel again.
    if (Comm_Port_Open) return 0;
    // Get_Adapter_Interface_Kind always stores INTERFACE_USB_SERIAL, so the bit type and baud
    // below are always filled; both return values are ignored.
    int kind = INTERFACE_USB_SERIAL, model = 0, stream = 0, bit_type = 0, baud = 0;
    Get_Adapter_Interface_Kind(&kind);
    Adapter_Interface_Kind = kind;
    Get_Adapter_Bit_Type_And_Baud(kind, &model, &stream, &bit_type, &baud);
    ECM_Model_Index = model;
    ECM_Data_Stream_Index = stream;
    Bit_Decode_Type = bit_type;
    Adapter_Baud_Rate = baud;
    int port = Comm_Port_Number;
    // No parity, 8 data bits, 1 stop bit, 468-byte input and output queues.
    int status = OpenComConfig(port, "", Adapter_Baud_Rate, COM_PARITY_NONE, 8, 1, 468, 468);
    if (status < 0) return status;
    // A port that opened and then failed is closed again, so it is not held for ever.
    auto fail = [&](int s) {
        CloseCom(port);
        return s;
    };
    // DTR is raised, a 5 s timeout is set, XON/XOFF and CTS handshaking are turned off, a 100 ms
    // break is sent and both queues are flushed; Comm_Port_Open becomes 1 only once every step has
    // succeeded.
    if ((status = ComSetEscape(port, COM_ESC_SETDTR)) < 0) return fail(status);
    if ((status = SetComTime(port, 5.0)) < 0) return fail(status);
    if ((status = SetXMode(port, 0)) < 0) return fail(status);
    if ((status = SetCTSMode(port, 0)) < 0) return fail(status);
    if ((status = ComBreak(port, 100)) < 0) return fail(status);
    if ((status = FlushInQ(port)) < 0) return fail(status);
    if ((status = FlushOutQ(port)) < 0) return fail(status);
    Comm_Port_Open = 1;
    return 0;
}

// Closing a port that is not open does nothing, and the result is 0 either way.
int Close_Comm_Port() {
    if (Comm_Port_Open) {
        CloseCom(Comm_Port_Number);
        Comm_Port_Open = 0;
    }
    return 0;
}

// Returns -1 when the ring's name is neither known adapter, but *kind is set anyway.
int Get_Adapter_Interface_Kind(int* kind) {
    char name[81] = "";
    GetControlValue(Setup_Panel_Handle, SETUP_ADAPTER_RING, name, sizeof name);
    *kind = INTERFACE_USB_SERIAL;
    return (std::strcmp(name, ADAPTER_NAME_V1_6_3) == 0 || std::strcmp(name, ADAPTER_NAME_V2_0_0) == 0) ? 0 : -1;
}

int Get_Adapter_Bit_Type_And_Baud(int interface_kind, int* ecm_model, int* data_stream, int* bit_type, int* baud) {
    GetControlValue(Setup_Panel_Handle, SETUP_ECM_MODEL, ecm_model);
    GetControlValue(Setup_Panel_Handle, SETUP_DATA_STREAM, data_stream);
    // The model and stream are read from the panel before this check, so they are filled even when
    // -1 comes back without a bit type or baud.
    if (interface_kind != INTERFACE_USB_SERIAL && interface_kind != 2) return -1;
    *baud = 9600;
    switch (*data_stream) {
    case C3: *bit_type = BIT_TYPE_C3; return 0;
    case VN: *bit_type = BIT_TYPE_VN; return 0;
    case C3_OR_VN: *bit_type = BIT_TYPE_C3_OR_VN; return 0;
    // Any other stream, P4 included, decodes as C3_OR_VN and returns -1.
    default: *bit_type = BIT_TYPE_C3_OR_VN; return -1;
    }
}

// Ring index 1 expects the V2.0.0 identity and any other index the V1.6.3 one; expected must hold
// the 27 bytes of that string.
int Identify_ALDL_Adapter(int dim_buttons, char* expected, char* received) {
    int index = 0;
    GetControlIndex(Setup_Panel_Handle, SETUP_ADAPTER_RING, &index);
    std::strcpy(expected, index == 1 ? ADAPTER_IDENTITY_V2_0_0 : ADAPTER_IDENTITY_V1_6_3);
    std::memset(received, 0, 51);
    // About 1 s of events and waits, then 0.22 s more, before the identity request, which goes out
    // without Send_Line's wait.
    for (int i = 0; i < 20; ++i) {
        ProcessSystemEvents();
        Delay(0.05);
    }
    ProcessSystemEvents();
    Delay(0.22);
    Send_Adapter_Command(0, ADAPTER_IDENTIFY_COMMAND);
    char reply[COMMAND_TEXT_SIZE] = "";
    int read_status = Read_Adapter_Identity_Reply(reply);
    // The newline is kept, so the 26 characters compared include the expected line's trailing
    // "\n".
    Cut_Text(reply, received, 51, 50, false);
    if (read_status < 0 || std::strncmp(received, expected, ADAPTER_IDENTITY_LENGTH) != 0 ||
        std::strlen(received) < static_cast<size_t>(ADAPTER_IDENTITY_LENGTH)) {
        Set_Link_LEDs(0xFF0000);
        if (dim_buttons == 1) Set_Main_Panel_Dimming(0, 1, 0);
        // A wrong but non-empty reply is kept, so the error panel can show what came back.
        if (read_status < 0 || received[0] == '\0') std::strcpy(received, "<No Response>");
        return -1;
    }
    SetControlAttribute(Main_Panel_Handle, MAIN_SIMULATION_INDICATOR, ATTR_VISIBLE, 0);
    ProcessDrawEvents();
    // Same setup read as in Open_Comm_Port; the adapter is then sent its data stream, the ALDL
    // data mode and the simulation mode, in that order, before the LEDs go green.
    int kind = INTERFACE_USB_SERIAL, model = 0, stream = 0, bit_type = 0, baud = 0;
    Get_Adapter_Interface_Kind(&kind);
    Adapter_Interface_Kind = kind;
    Get_Adapter_Bit_Type_And_Baud(kind, &model, &stream, &bit_type, &baud);
    ECM_Model_Index = model;
    ECM_Data_Stream_Index = stream;
    Bit_Decode_Type = bit_type;
    Adapter_Baud_Rate = baud;
    Set_ECM_Data_Stream(ECM_Data_Stream_Index);
    Set_Adapter_Get_Mode(MODE_GET_ALDL_DATA);
    int simulation = 0;
    GetControlValue(Setup_Panel_Handle, SETUP_SIMULATION_RING, &simulation);
    Adapter_Simulation_Mode = simulation;
    Set_Simulation_Mode(simulation);
    Set_Link_LEDs(0x00FF00);
    if (dim_buttons == 1) Set_Main_Panel_Dimming(0, 0, 0);
    ProcessDrawEvents();
    return 0;
}

void Show_Adapter_Error(const char* expected, const char* received) {
    char expected_cut[51], received_cut[51];
    Cut_Text(expected, expected_cut, sizeof expected_cut, 50, true);
    Cut_Text(received, received_cut, sizeof received_cut, 50, true);
    // Only a received text of exactly "<N/A>\n" gives the short reason; a null received counts as
    // "".
    const char* reason = std::strcmp(received ? received : "", "<N/A>\n") == 0
                             ? "No ALDL Adapter was found.\n"
                             : "No ALDL Adapter was found,\n - or \nThe ALDL Adapter found is not a Zanth ALDL Adapter "
                               "V1.6.3 or V2.0.0.\n";
    // snprintf cuts the text at 2047 characters if it grows past the buffer.
    char text[2048];
    std::snprintf(
        text, sizeof text,
        "ERROR: On COM %i (USB):\n%s\n Expected: %s\nResponse: %s\n\nIf you are using the Zanth GT ALDL Monitor for "
        "Playback only, you may skip the following\nsteps as an ALDL Adapter is not required for Playback of existing "
        "log files.\n\nBe sure you have the Zanth ALDL Monitor V1.6.3 or V2.0.0 Adapter connected to a USB port.\n\nIf "
        "the Adapter is connected to the USB port:\n\n1. Go to the Setup panel (window).\n2. Disconnect the ALDL "
        "Adapter from the USB port.\n3. Wait 5 seconds.\n4. Reconnect the ALDL Adapter to the USB port.\n5. Wait 5 "
        "seconds.\n6. On the 'Set-Up' panel: Click on 'Re Init' or 'Find COM Port'.\n7. If the 'Comms Ready' LED does "
        "not go Green, repeat Steps 2 to 6 one more time.\n\nIf this does not resolve the problem, restart the Zanth GT "
        "ALDL Monitor with the ALDL\nAdapter connected to a USB port and repeat this procedure if not resolved.\n",
        static_cast<int>(Comm_Port_Number), reason, expected_cut, received_cut);
    // The panel is loaded once and its handle kept for later calls.
    if (Adapter_Error_Panel_Handle == 0) Adapter_Error_Panel_Handle = LoadPanelEx(0, MAIN_UIR_FILE, 8, nullptr);
    int panel = Adapter_Error_Panel_Handle;
    if (panel <= 0) {
        // Without its panel the text still reaches the user on the console.
        std::fputs(text, stderr);
        // Reset to 0 so the next call tries the load again.
        Adapter_Error_Panel_Handle = 0;
        return;
    }
    SetControlValue(panel, ADAPTER_ERROR_TEXT, text);
    DisplayPanel(panel);
    // Exit (or a signal) ends the wait too: the program is going away.
    while (Adapter_Error_Panel_Handle != 0 && !Quit_Flag) {
        ProcessSystemEvents();
        Delay(0.25);
    }
}

int Set_ECM_Data_Stream(int data_stream) {
    // With the port closed nothing is sent, and 0 still comes back.
    if (!Comm_Port_Open) return 0;
    Send_Line("SET_ECM_DATA_STREAM\n");
    switch (data_stream) {
    case C3: Send_Line("C3\n"); break;
    case VN: Send_Line("VN\n"); break;
    case P4: Send_Line("P4\n"); break;
    // An unknown stream is sent as C3_OR_VN.
    default: Send_Line("C3_OR_VN\n"); break;
    }
    return 0;
}

int Set_Adapter_Get_Mode(int data_mode) {
    if (!Comm_Port_Open) return 0;
    // Any mode but MODE_GET_ERROR_CODES selects ALDL data.
    Send_Line(data_mode == MODE_GET_ERROR_CODES ? "MODE_GET_ERROR_CODES\n" : "MODE_GET_ALDL_DATA\n");
    return 0;
}

int Set_Simulation_Mode(int simulation_mode) {
    if (Comm_Port_Open) {
        // Any value other than MODE_SIMULATION or MODE_SIM_RALLY sends MODE_MONITOR.
        Send_Line(simulation_mode == MODE_SIMULATION  ? "MODE_SIMULATION\n"
                  : simulation_mode == MODE_SIM_RALLY ? "MODE_SIM_RALLY\n"
                                                      : "MODE_MONITOR\n");
    }
    // The indicator follows the mode even when the port is closed and nothing was sent.
    SetControlAttribute(Main_Panel_Handle, MAIN_SIMULATION_INDICATOR, ATTR_VISIBLE,
                        simulation_mode == MODE_SIMULATION || simulation_mode == MODE_SIM_RALLY ? 1 : 0);
    return 0;
}
