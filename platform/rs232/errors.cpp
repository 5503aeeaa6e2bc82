/*
 * Turns serial port status codes into fixed English text, and keeps a longer message about the
 * last failure for each thread. Fail() builds that message as "COM<n> (<device>): <what>" and
 * stores it for the calling thread. It then hands the status back, so a caller can write return
 * Fail(...). Com_Last_Error_Detail() returns a copy of that message.
 */
#include "platform/rs232/rs232.h"
#include "platform/rs232/rs232_internal.h"

namespace {

// Each thread has its own copy, so one thread's failure never overwrites another's detail. Only
// Fail() writes it, so a later success leaves the last failure's text in place.
thread_local std::string t_last_detail;

}  // namespace

// Any value not listed, including an unknown positive number, gets the default text.
const char* Com_Error_Text(int status) {
    switch (status) {
    case COM_SUCCESS: return "The serial port call succeeded.";
    case COM_ERR_BAD_PORT: return "The COM port number must be between 1 and 255.";
    case COM_ERR_NO_DEVICE: return "No serial device is assigned to this COM port number.";
    case COM_ERR_DEVICE_MISSING: return "The serial device of this COM port is not present; the adapter may be unplugged.";
    case COM_ERR_BUSY: return "The serial device is already in use by another program or another COM port.";
    case COM_ERR_PERMISSION: return "Permission to open the serial device was denied; add your user to the dialout group: sudo usermod -aG dialout $USER, then log in again.";
    case COM_ERR_NOT_SERIAL: return "The device assigned to this COM port is not a serial device.";
    case COM_ERR_OPEN_FAILED: return "The serial device could not be opened.";
    case COM_ERR_BAD_PARAMETER: return "A serial port setting is not valid (baud rate, parity, data or stop bits, time-out, buffer or code).";
    case COM_ERR_NOT_OPEN: return "The COM port is not open.";
    case COM_ERR_ALREADY_OPEN: return "The COM port is already open.";
    case COM_ERR_HANGUP: return "The serial device went away: the adapter was unplugged or the other end closed.";
    case COM_ERR_IO: return "The serial device reported an input/output error.";
    case COM_ERR_CLOSED_DURING_CALL: return "The COM port was closed while the call was waiting on it.";
    case COM_ERR_TIMEOUT: return "The serial port time-out passed before the transfer was complete.";
    default: return "Unknown serial port status.";
    }
}

// Returns a copy, so the caller's text stays the same after later failures. It is empty until this
// thread's first Fail().
std::string Com_Last_Error_Detail() { return t_last_detail; }

namespace rs232_detail {

// For port 3 and device "/dev/ttyUSB0" the text is "COM3 (/dev/ttyUSB0): the port is not open." An
// empty device drops the parentheses.
int Fail(int status, int port, const std::string& device, const std::string& what) {
    std::string text = "COM" + std::to_string(port);
    if (!device.empty()) text += " (" + device + ")";
    text += ": " + what;
    t_last_detail = text;
    return status;
}

}  // namespace rs232_detail
