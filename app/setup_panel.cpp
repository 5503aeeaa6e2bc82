// The setup panel's actions. They run on the user-interface thread inside the callback; the
// connection actions close and reopen the adapter's port and identify the adapter through the
// command channel, and the serial number exchange stops the link thread to talk to the port
// itself.
#include "app/setup_panel.h"

#include "app/apply_setup.h"
#include "app/main_panel_dimming.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "app/run_control.h"
#include "app/setup_configuration.h"
#include "app/trip_computer.h"
#include "app/unit_factors.h"
#include "app/zanth_aldl_monitor.h"
#include "link/adapter_port.h"
#include "link/comms_thread.h"
#include "link/ecm_loader.h"
#include "platform/rs232/rs232.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "tools/screen_resolution.h"
#include "tools/tps_setup.h"
#include "tools/vin_lookup.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// The card the reference card panel shows (its paging is the sub-panels').
extern int Reference_Card_Index;

namespace {

using namespace Setup_Control;
using namespace setup_panel_controls;

// Main panel controls the actions dim and label.
constexpr int MAIN_MONITOR = 14;
constexpr int MAIN_RECORD = 15;
constexpr int MAIN_CAPTURE = 16;
constexpr int MAIN_PLAYBACK = 17;
constexpr int MAIN_ERROR_CODES = 23;
constexpr int MAIN_EFFICIENCY_UNIT = 122;

// Resources of the main panel file opened by the tool buttons.
constexpr int SETUP_INFO_RESOURCE = 3;
constexpr int REFERENCE_CARD_RESOURCE = 23;
constexpr int REFERENCE_CARD_NAME = 2;
constexpr int REFERENCE_CARD_PICTURE = 3;
constexpr const char* FIRST_REFERENCE_CARD = "Zanth_ALDL_Monitor_Reference_Card_1.bmp";
constexpr int VIN_LOOKUP_RESOURCE = 1;
constexpr int VIN_TEXT = 3;

constexpr int LED_YELLOW = 0xFFFF00;
constexpr int LED_GREEN = 0x00FF00;
constexpr int LED_RED = 0xFF0000;

constexpr double MPG_PER_KM_PER_LITRE = 2.3521458;

// Every line but the identity request is followed by this wait.
constexpr double LINE_WAIT_S = 0.055;
constexpr size_t SERIAL_NUMBER_MAX = 15;

void Dim(int panel, std::initializer_list<int> controls, int dimmed) {
    for (int c : controls) SetControlAttribute(panel, c, ATTR_DIMMED, dimmed);
}

void Draw() { ProcessDrawEvents(); }

void Link_LEDs_Off() {
    SetControlValue(Main_Panel_Handle, MAIN_COM_LED, 0);
    SetControlValue(Setup_Panel_Handle, COM_LED, 0);
}

void Show_No_Port_Notice(int panel, int shown) { SetControlAttribute(panel, NO_PORT_NOTICE, ATTR_VISIBLE, shown); }

// A port Re Init could not open is named on the main panel's message line with the reason in
// short, so the line's start says it all; the standard error stream gets the device and what to
// do. The line is cleared again by a Re Init that opens the port, unless something else was
// shown meanwhile.
std::string port_not_opened_message;

void Show_Port_Not_Opened(int status) {
    int port = Comm_Port_Number;
    port_not_opened_message = "Re Init could not open COM " + std::to_string(port) + ": " + Com_Error_Text(status);
    SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, port_not_opened_message);
    std::fprintf(stderr, "%s %s\n", port_not_opened_message.c_str(), Com_Last_Error_Detail().c_str());
}

void Clear_Port_Not_Opened() {
    if (port_not_opened_message.empty()) return;
    std::string shown;
    GetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, &shown);
    if (shown == port_not_opened_message) SetControlValue(Main_Panel_Handle, MAIN_MESSAGE_LINE, "");
    port_not_opened_message.clear();
}

// Reconnect and Find Port always go back to live monitoring.
void Reset_Simulation_Mode(int panel) {
    Adapter_Simulation_Mode = MODE_MONITOR;
    SetControlValue(panel, SIMULATION, MODE_MONITOR);
}

void Press(int panel, int control, int event = EVENT_COMMIT) {
    Zanth_ALDL_Monitor_Control(panel, control, event, nullptr, 0, 0);
}

// ---- Connection -------------------------------------------------------------------------------

// Port change (COM port, adapter, ECM model, data stream). The port stays closed until Re Init
// or Find COM Port, except that a model or stream change reconnects at once.
void Port_Change(int panel, int control) {
    if (control == ECM_MODEL) {
        // The link thread reads the module's tables during a run: the module stays until Stop.
        if (Current_Run_Mode != RUN_MODE_STOPPED) {
            SetControlValue(panel, ECM_MODEL, ECM_Model_Index.load());
            Draw();
            return;
        }
        int model = ECM_Model_Index;
        GetControlValue(panel, ECM_MODEL, &model);
        ECM_Model_Index = model;
        Fill_Data_Stream_List(model);
        Load_ECM_DLL(model);
        Set_Flag_Labels();
        Set_Graph_Trace_Labels();
    }
    // The port in use is closed before the new number is taken: Close_Comm_Port closes the
    // port Comm_Port_Number names, so the other order would leave the old device held open.
    if (Comm_Port_Open == 1) Close_Comm_Port();
    int port = Comm_Port_Number;
    GetControlValue(panel, COM_PORT, &port);
    Comm_Port_Number = port;
    Link_LEDs_Off();
    Set_Main_Panel_Dimming(1, 0, 0);
    if (control == ECM_MODEL || control == DATA_STREAM) Press(panel, REINIT);
}

// The ECM back to Normal mode, as a user chooses it on the main panel's ALDL mode ring.
void Select_Normal_Mode() {
    int main = Main_Panel_Handle;
    SetControlValue(main, MAIN_ALDL_MODE_RING, NORM);
    Press(main, MAIN_ALDL_MODE_RING, EVENT_LEFT_CLICK);
    SetControlValue(main, MAIN_ALDL_MODE_RING, NORM);
    Press(main, MAIN_ALDL_MODE_RING);
}

void Reconnect(int panel) {
    Dim(panel, {REINIT, OK, SIMULATION, ECM_MODEL, DATA_STREAM, FIND_PORT, SERIAL_NUMBER_BUTTON, COM_PORT, ADAPTER}, 1);
    Show_No_Port_Notice(panel, 0);
    Reset_Simulation_Mode(panel);
    Link_LEDs_Off();
    Draw();
    Set_Main_Panel_Dimming(1, 0, 0);
    Dim(Main_Panel_Handle, {MAIN_ERROR_CODES}, 1);
    if (Comm_Port_Open == 1) Close_Comm_Port();
    int opened = Open_Comm_Port();
    if (Comm_Port_Open != 1) {
        Set_Link_LEDs(LED_RED);
        Show_Port_Not_Opened(opened);
    } else {
        Clear_Port_Not_Opened();
        Set_Link_LEDs(LED_YELLOW);
        char expected[64] = "", received[64] = "";
        if (Identify_ALDL_Adapter(0, expected, received) == 0) {
            if (Comm_Port_Open == 1 && Comms_Thread_Running == 1) {
                Select_Normal_Mode();
                // The mode exchange undims the main panel by the green LED; Error Codes waits for OK.
                Dim(Main_Panel_Handle, {MAIN_ERROR_CODES}, 1);
                Set_Link_LEDs(LED_GREEN);
            } else {
                Set_Link_LEDs(LED_RED);
            }
        } else {
            Set_Link_LEDs(LED_RED);
            Show_Adapter_Error(expected, received);
        }
    }
    Dim(panel, {FIND_PORT, COM_PORT, SERIAL_NUMBER_BUTTON, ADAPTER, SIMULATION, ECM_MODEL, DATA_STREAM, OK, REINIT}, 0);
    Draw();
}

// Tries each port from the one after the port in use, that port last; the first that opens
// is kept. With "identify after search" on, the adapter there is identified and Re Init runs.
void Find_Port(int panel) {
    Show_No_Port_Notice(panel, 0);
    Dim(panel, {FIND_PORT, OK, REINIT, COM_PORT, SERIAL_NUMBER_BUTTON, ADAPTER, SIMULATION, ECM_MODEL, DATA_STREAM}, 1);
    Reset_Simulation_Mode(panel);
    Link_LEDs_Off();
    if (Comm_Port_Open == 1) Close_Comm_Port();
    int in_use = Comm_Port_Number;
    int port = in_use + 1;
    if (port < 1 || port > 255) port = 1;
    bool opened = false;
    for (int tries = 0; tries < 255; ++tries) {
        Comm_Port_Number = port;
        SetControlValue(panel, COM_PORT, port);
        Draw();
        Open_Comm_Port();
        if (Comm_Port_Open == 1) {
            Set_Link_LEDs(LED_YELLOW);
            opened = true;
            break;
        }
        Draw();
        Delay(0.025);
        if (Comm_Port_Open == 1) Close_Comm_Port();
        port = port >= 255 ? 1 : port + 1;
    }
    if (!opened) {
        Show_No_Port_Notice(panel, 1);
        Set_Link_LEDs(LED_RED);
        Comm_Port_Number = in_use;
        SetControlValue(panel, COM_PORT, in_use);
        Draw();
    } else {
        int identify = 0;
        GetControlValue(panel, IDENTIFY_AFTER_SEARCH, &identify);
        if (identify == 1) {
            SetControlAttribute(panel, COM_LED, ATTR_LABEL_TEXT, "Checking Adapter Type");
            Draw();
            char expected[64] = "", received[64] = "";
            if (Identify_ALDL_Adapter(0, expected, received) == 0) {
                Set_Link_LEDs(Comm_Port_Open == 1 && Comms_Thread_Running == 1 ? LED_GREEN : LED_RED);
            } else {
                Set_Link_LEDs(LED_RED);
                Show_Adapter_Error(expected, received);
            }
            SetControlAttribute(panel, COM_LED, ATTR_LABEL_TEXT, "Initializing Comms");
            Show_No_Port_Notice(panel, 0);
            Draw();
            Press(panel, REINIT);
            SetControlAttribute(panel, COM_LED, ATTR_LABEL_TEXT, "Comms Ready");
            Draw();
        } else {
            Delay(0.5);
            Link_LEDs_Off();
            Draw();
        }
    }
    // Serial Number stays dimmed: only Re Init (also the one above) undims it.
    Dim(panel, {REINIT, COM_PORT, ADAPTER, SIMULATION, ECM_MODEL, DATA_STREAM, OK, FIND_PORT}, 0);
    Draw();
}

// ---- Serial number ----------------------------------------------------------------------------

void Write_Line(int port, const char* line) {
    ComWrt(port, line, static_cast<int>(std::char_traits<char>::length(line)));
    Delay(LINE_WAIT_S);
}

// The adapter's reply to "SERIAL_NUMBER\n": the bytes that came by its line end, or by the end of
// the wait when no line end comes. *too_long when more than 15 came; those are all read and
// dropped, as long as they keep coming.
std::string Read_Serial_Number_Reply(int port, bool* too_long) {
    std::string reply;
    size_t total = 0;
    double end = Timer() + SERIAL_NUMBER_REPLY_WAIT_S;
    for (;;) {
        int waiting = GetInQLen(port);
        if (waiting > 0) {
            for (int i = 0; i < waiting; ++i) {
                char c = 0;
                if (ComRdWithin(port, &c, 1, 0.1) != 1) break;
                if (++total <= SERIAL_NUMBER_MAX + 1) reply += c;
            }
            if (total <= SERIAL_NUMBER_MAX && !reply.empty() && reply.back() == '\n') break;
            if (total > SERIAL_NUMBER_MAX && Timer() > end + SERIAL_NUMBER_REPLY_WAIT_S) break;
            continue;
        }
        if (total > SERIAL_NUMBER_MAX) {
            Delay(0.05);
            if (GetInQLen(port) <= 0) break;
            continue;
        }
        if (Timer() > end) break;
        Delay(0.005);
    }
    *too_long = total > SERIAL_NUMBER_MAX;
    return reply;
}

void Show_Serial_Number(int panel, const char* text, int colour) {
    SetControlValue(panel, SERIAL_NUMBER, text);
    SetControlAttribute(panel, SERIAL_NUMBER, ATTR_TEXT_BGCOLOR, colour);
}

// The controls that start another connection action, and their dimming before the exchange.
constexpr int CONNECTION_CONTROLS[] = {REINIT, FIND_PORT, SERIAL_NUMBER_BUTTON, COM_PORT, ADAPTER,
                                       SIMULATION, ECM_MODEL, DATA_STREAM, OK};

// Asks the adapter for its serial number on the port in use, with the link thread stopped.
void Serial_Number(int panel) {
    // The exchange processes events while it waits: none of the connection actions may run in it.
    std::vector<int> was_dimmed;
    for (int c : CONNECTION_CONTROLS) {
        int d = 0;
        GetControlAttribute(panel, c, ATTR_DIMMED, &d);
        was_dimmed.push_back(d);
        SetControlAttribute(panel, c, ATTR_DIMMED, 1);
    }
    Show_Serial_Number(panel, "Wait", 0xFFFF00);
    Draw();
    int port = Comm_Port_Number;
    Write_Line(port, "STOP\n");
    Comms_Thread_Stop();
    Delay(0.25);
    ProcessSystemEvents();
    FlushInQ(port);
    FlushOutQ(port);
    Write_Line(port, "SERIAL_NUMBER\n");
    bool too_long = false;
    std::string reply = Read_Serial_Number_Reply(port, &too_long);
    if (too_long) {
        Show_Serial_Number(panel, "Too Long", 0xFF0000);
    } else if (reply.empty()) {
        Show_Serial_Number(panel, "Not Available", 0xFFA000);
    } else if (reply == "NAK\n") {
        Show_Serial_Number(panel, "Error", 0xFF0000);
    } else {
        size_t printable = 0;
        while (printable < reply.size() && reply[printable] >= 0x20 && reply[printable] < 0x7F) ++printable;
        Show_Serial_Number(panel, reply.substr(0, printable).c_str(), 0xFFFFFF);
    }
    Draw();
    Write_Line(port, "RESUME\n");
    Comms_Thread_Start();
    for (size_t i = 0; i < was_dimmed.size(); ++i)
        SetControlAttribute(panel, CONNECTION_CONTROLS[i], ATTR_DIMMED, was_dimmed[i]);
    Draw();
}

// ---- Simulation mode --------------------------------------------------------------------------

void Simulation_Mode_Change(int panel) {
    Dim(panel, {SIMULATION, OK, REINIT, FIND_PORT, COM_PORT, ADAPTER, ECM_MODEL, DATA_STREAM}, 1);
    Dim(Main_Panel_Handle, {MAIN_MONITOR, MAIN_RECORD, MAIN_CAPTURE, MAIN_ERROR_CODES}, 1);
    Dim(Main_Panel_Handle, {MAIN_PLAYBACK}, 0);
    Draw();
    if (Comm_Port_Open == 1) FlushOutQ(Comm_Port_Number);
    Set_Adapter_Get_Mode(MODE_GET_ALDL_DATA);
    int mode = MODE_MONITOR;
    GetControlValue(panel, SIMULATION, &mode);
    Adapter_Simulation_Mode = mode;
    Set_Simulation_Mode(mode);
    Delay(0.25);
    Dim(panel, {COM_PORT, ADAPTER, ECM_MODEL, DATA_STREAM, REINIT, FIND_PORT, OK, SIMULATION}, 0);
    Draw();
}

// ---- Units ------------------------------------------------------------------------------------

// A numeric field times a factor. A result the field's range refuses is held at the range's end,
// so the field never keeps a number in the units it is leaving.
void Scale_Field(int panel, int control, double factor) {
    double v = 0;
    if (GetControlValue(panel, control, &v) < 0) return;
    double scaled = v * factor;
    if (SetControlValue(panel, control, scaled) >= 0) return;
    double min = 0, max = 0;
    if (GetControlAttribute(panel, control, ATTR_MIN_VALUE, &min) >= 0 && scaled < min) SetControlValue(panel, control, min);
    else if (GetControlAttribute(panel, control, ATTR_MAX_VALUE, &max) >= 0 && scaled > max) SetControlValue(panel, control, max);
}

// The values shown on the panel into the other units system.
void Convert_Shown_Values(int panel, bool to_imperial) {
    // The injector quantity: litres to US gallons or back. Fuel_Injector_1ms stays in US gallons.
    std::string text;
    double injector = 0;
    if (GetControlValue(panel, INJECTOR_FLOW, &text) >= 0 && Parse_Setup_Number(text, &injector)) {
        injector = to_imperial ? injector / LITRES_PER_US_GALLON : injector * LITRES_PER_US_GALLON;
        SetControlValue(panel, INJECTOR_FLOW, Injector_Flow_Text(injector));
        double gallons = to_imperial ? injector : injector / LITRES_PER_US_GALLON;
        if (Setup_Value_Valid(INJECTOR_FLOW, gallons)) Fuel_Injector_1ms = gallons;
    }
    Scale_Field(panel, FUEL_EFFICIENCY, to_imperial ? MPG_PER_KM_PER_LITRE : 1.0 / MPG_PER_KM_PER_LITRE);
    for (int c : {ODOMETER, TRIP_ODOMETER}) Scale_Field(panel, c, to_imperial ? 1.0 / KM_PER_MILE : KM_PER_MILE);
    for (int c : {FRONT_TIRE, REAR_TIRE}) Scale_Field(panel, c, to_imperial ? 1.0 / MM_PER_INCH : MM_PER_INCH);
    // The fuel in the tank is a volume like the rest: US gallons or litres.
    Scale_Field(panel, FUEL_LEVEL, to_imperial ? 1.0 / LITRES_PER_US_GALLON : LITRES_PER_US_GALLON);
}

void Units_Switch(int panel) {
    int units = Display_Units;
    GetControlValue(panel, UNITS, &units);
    int old_units = Display_Units;
    Display_Units = units;
    // The trip computer's values on show follow the units at once, as the live display does.
    Convert_Trip_State_Units(old_units, units);
    bool imperial = units == UNITS_IMPERIAL;
    if (imperial && Previous_Display_Units == UNITS_METRIC) Convert_Shown_Values(panel, true);
    else if (!imperial && Previous_Display_Units == UNITS_IMPERIAL) Convert_Shown_Values(panel, false);
    SetControlValue(panel, FUEL_UNIT, imperial ? "US Gallons" : "Liters");
    SetControlValue(panel, EFFICIENCY_UNIT, imperial ? "MPG" : "km/L");
    SetControlValue(panel, ODOMETER_UNIT, imperial ? "Miles" : "km");
    SetControlValue(panel, TRIP_UNIT, imperial ? "Miles" : "km");
    SetControlValue(panel, FRONT_TIRE_UNIT, imperial ? "inches" : "mm");
    SetControlValue(panel, REAR_TIRE_UNIT, imperial ? "inches" : "mm");
    SetControlValue(Main_Panel_Handle, MAIN_EFFICIENCY_UNIT, imperial ? "MPG" : "km/L");
    Previous_Display_Units = Display_Units;
}

// ---- Display resolution, transmission ---------------------------------------------------------

// A whole number of pixels at the start of text, as the setup file's reader takes it.
bool Parse_Pixels(const char* text, int* value) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || v < 1 || v > INT_MAX) return false;
    *value = static_cast<int>(v);
    return true;
}

// The field shows the resolution in force: after a text that is no whole "W x H" too, so it
// never shows what the setup file will not keep.
void Show_Display_Resolution(int panel) {
    char field[64];
    std::snprintf(field, sizeof field, "%i x %i", Display_Resolution_Width, Display_Resolution_Height);
    SetControlValue(panel, RESOLUTION, field);
}

void Display_Resolution(int panel) {
    char text[256] = "";
    GetControlValue(panel, RESOLUTION, text, sizeof text);
    int width = 0, height = 0;
    const bool has_width = Parse_Pixels(text, &width);
    if (has_width) Display_Resolution_Width = width; // a width read stays when the height fails
    const char* x = std::strchr(text, 'x');
    const bool both = has_width && x && Parse_Pixels(x + 1, &height);
    if (both) Display_Resolution_Height = height;
    Show_Display_Resolution(panel);
    if (both && Resolution_Change == 1 && Apply_Screen_Resolution(width, height) == 0) {
        Current_Screen_Width = width;
        Current_Screen_Height = height;
    }
}

void Resolution_Change_Toggle(int panel) {
    int value = Resolution_Change;
    GetControlValue(panel, RESOLUTION_CHANGE, &value);
    Resolution_Change = value;
    Press(panel, RESOLUTION);
}

void Transmission_Ring(int panel) {
    int type = TRANSMISSION_5_SPEED_MANUAL;
    GetControlValue(panel, TRANSMISSION, &type);
    int gear_4 = 0, gear_5 = 0;
    if (type == TRANSMISSION_3_SPEED_AUTOMATIC) gear_4 = gear_5 = 1;
    else if (type == TRANSMISSION_4_SPEED_MANUAL || type == TRANSMISSION_4_SPEED_MANUAL_ALT_R) gear_5 = 1;
    SetControlAttribute(panel, GEAR_RATIO[4], ATTR_DIMMED, gear_4);
    SetControlAttribute(panel, GEAR_RATIO[5], ATTR_DIMMED, gear_5);
    Draw();
}

// ---- Tool buttons and OK ----------------------------------------------------------------------

int Load_Into(std::atomic<int>& handle, const char* file, int resource_id) {
    if (handle == 0) {
        int panel = LoadPanelEx(0, file, resource_id, nullptr);
        handle = panel > 0 ? panel : 0;
    }
    return handle;
}

void Setup_Info() { DisplayPanel(Load_Into(Setup_Info_Panel_Handle, MAIN_UIR_FILE, SETUP_INFO_RESOURCE)); }

void VIN_Lookup() {
    bool loaded = VIN_Lookup_Panel_Handle != 0;
    int panel = Load_Into(VIN_Lookup_Panel_Handle, VIN_LOOKUP_UIR_FILE, VIN_LOOKUP_RESOURCE);
    if (panel == 0) return;
    if (!loaded) VIN_Lookup_Show_Auto_Check_Digit();
    std::string vin;
    GetControlValue(panel, VIN_TEXT, &vin);
    VIN_Lookup_Parse_VIN(vin.c_str());
    DisplayPanel(panel);
}

// The first card; Previous and Next step from the card shown.
void Reference_Cards() {
    int panel = Load_Into(Reference_Card_Panel_Handle, MAIN_UIR_FILE, REFERENCE_CARD_RESOURCE);
    if (panel == 0) return;
    Reference_Card_Index = 0;
    SetControlValue(panel, REFERENCE_CARD_NAME, FIRST_REFERENCE_CARD);
    DisplayImageFile(panel, REFERENCE_CARD_PICTURE, Resource_Path(FIRST_REFERENCE_CARD).c_str());
    DisplayPanel(panel);
}

void OK_Button(int panel) {
    if (Apply_Setup_Configuration(0) != 0) return;
    Build_Gear_RPM_Table();
    Save_Setup_Configuration();
    Set_Main_Panel_Dimming(0, 0, 0);
    Dim(Main_Panel_Handle, {MAIN_ERROR_CODES}, 0);
    Draw();
    HidePanel(panel);
}

} // namespace

bool Setup_Panel_Event(int panel, int control, int event, int, int) {
    if (panel == 0 || panel != Setup_Panel_Handle) return false;
    if (event != EVENT_COMMIT) return true;
    switch (control) {
    case REINIT: Reconnect(panel); break;
    case COM_PORT:
    case ADAPTER:
    case ECM_MODEL:
    case DATA_STREAM: Port_Change(panel, control); break;
    case SERIAL_NUMBER_BUTTON: Serial_Number(panel); break;
    case FIND_PORT: Find_Port(panel); break;
    case SIMULATION: Simulation_Mode_Change(panel); break;
    case UNITS: Units_Switch(panel); break;
    case RESOLUTION: Display_Resolution(panel); break;
    case RESOLUTION_CHANGE: Resolution_Change_Toggle(panel); break;
    case FILE_MARKS: GetControlValue(panel, FILE_MARKS, &Enable_File_Marks); break;
    case SLEW_SKIP: {
        int skip = Playback_Slew_Skip;
        if (GetControlValue(panel, SLEW_SKIP, &skip) >= 0 && Setup_Value_Valid(SLEW_SKIP, skip)) Playback_Slew_Skip = skip;
        break;
    }
    case TRANSMISSION: Transmission_Ring(panel); break;
    case INFO: Setup_Info(); break;
    case VIN: VIN_Lookup(); break;
    case REFERENCE_CARDS: Reference_Cards(); break;
    case TPS: TPS_Set_Limits(); break;
    case OK: OK_Button(panel); break;
    default: break;
    }
    return true;
}

std::string Injector_Flow_Text(double quantity) {
    constexpr std::size_t LONGEST_FIXED = 32;
    char text[128];
    auto [end, error] = std::to_chars(text, text + sizeof text - 1, quantity, std::chars_format::fixed);
    if (error == std::errc() && static_cast<std::size_t>(end - text) <= LONGEST_FIXED) return std::string(text, end);
    std::snprintf(text, sizeof text, "%.16le", quantity);
    return text;
}
