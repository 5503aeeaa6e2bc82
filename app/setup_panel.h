// The setup panel's actions (resource 24): the adapter connection (Re Init, Find COM Port, the
// serial number, the simulation mode, port and model changes), the units switch, the display
// resolution, the transmission, the tool buttons and OK. The main control callback hands the
// panel's events to Setup_Panel_Event (app/zanth_aldl_monitor.h); commits alone are acted on.
#pragma once

#include <string>

// The setup panel's controls that start an action or show its outcome (the settings' controls
// are in Setup_Control, app/setup_configuration.h).
namespace setup_panel_controls {
inline constexpr int REINIT = 3;
inline constexpr int COM_LED = 5;
inline constexpr int NO_PORT_NOTICE = 6;
inline constexpr int SERIAL_NUMBER_BUTTON = 7;
inline constexpr int FIND_PORT = 8;
inline constexpr int FUEL_UNIT = 26;
inline constexpr int EFFICIENCY_UNIT = 27;
inline constexpr int ODOMETER_UNIT = 29;
inline constexpr int TRIP_UNIT = 31;
inline constexpr int FRONT_TIRE_UNIT = 74;
inline constexpr int REAR_TIRE_UNIT = 77;
inline constexpr int INFO = 79;
inline constexpr int VIN = 82;
inline constexpr int REFERENCE_CARDS = 83;
inline constexpr int TPS = 85;
inline constexpr int OK = 86;
inline constexpr int SERIAL_NUMBER = 97;
inline constexpr int IDENTIFY_AFTER_SEARCH = 99;
} // namespace setup_panel_controls

// Seconds the serial number exchange waits at most for the adapter's reply to begin and end
// (it reads on until the reply's line end, so a reply that comes in pieces is read whole).
inline constexpr double SERIAL_NUMBER_REPLY_WAIT_S = 1.0;

// The injector quantity as the setup panel shows it: in fixed point, with the fewest digits that
// read back as the same number (9.57648016471546e-06 shows as "0.00000957648016471546"), so the
// text can be read at a glance and the setup file keeps the value exactly. A value too small or
// too large for a short fixed text keeps the exponent form ("%.16le").
std::string Injector_Flow_Text(double quantity);
