// Serial ports by COM number (1..255) over POSIX termios, poll and ioctl.
//
// A COM number names a device through the port map (see docs/serial-ports.md):
// the text file "Zanth_ALDL_Monitor.ports" in the working directory, then
// defaults from the devices present. Ports are opened exclusively in full raw
// mode. Every read or write call has the port's time-out for the whole call.
// Calls are thread-safe: one thread may read while others write, flush or
// ask queue lengths; writes are serialised per port. Any call on a port that
// is not open returns COM_ERR_NOT_OPEN.
#pragma once

#include <atomic>
#include <string>

// Statuses. Com_Error_Text() gives a sentence; Com_Last_Error_Detail() adds
// what this thread's last failed open or I/O call was about.
constexpr int COM_SUCCESS = 0;
constexpr int COM_ERR_BAD_PORT = -1;          // COM number outside 1..255
constexpr int COM_ERR_NO_DEVICE = -2;         // no device is assigned to the COM number
constexpr int COM_ERR_DEVICE_MISSING = -3;    // the assigned device does not exist
constexpr int COM_ERR_BUSY = -4;              // another program (or port) holds the device
constexpr int COM_ERR_PERMISSION = -5;        // no permission to open the device
constexpr int COM_ERR_NOT_SERIAL = -6;        // the path is not a serial device
constexpr int COM_ERR_OPEN_FAILED = -7;       // any other open failure
constexpr int COM_ERR_BAD_PARAMETER = -8;     // baud, parity, bits, time-out or buffer
constexpr int COM_ERR_NOT_OPEN = -9;          // the port is not open
constexpr int COM_ERR_ALREADY_OPEN = -10;     // the COM number is open already
constexpr int COM_ERR_HANGUP = -11;           // the device went away (unplugged, pty closed)
constexpr int COM_ERR_IO = -12;               // any other read, write or control error
constexpr int COM_ERR_CLOSED_DURING_CALL = -13;  // CloseCom() ended a waiting call
constexpr int COM_ERR_TIMEOUT = -99;          // ComRdByte/ComWrt: the time-out passed

// ComSetEscape() codes.
constexpr int COM_ESC_SETRTS = 3;
constexpr int COM_ESC_CLRRTS = 4;
constexpr int COM_ESC_SETDTR = 5;
constexpr int COM_ESC_CLRDTR = 6;
constexpr int COM_ESC_SETBREAK = 8;
constexpr int COM_ESC_CLRBREAK = 9;

// Parity codes for OpenComConfig().
constexpr int COM_PARITY_NONE = 0;
constexpr int COM_PARITY_ODD = 1;
constexpr int COM_PARITY_EVEN = 2;
constexpr int COM_PARITY_MARK = 3;
constexpr int COM_PARITY_SPACE = 4;

// The time-out a port has after opening, until SetComTime() changes it.
constexpr double COM_DEFAULT_TIMEOUT_S = 10.0;

// The port map file's default name (in the working directory).
constexpr const char* COM_PORT_MAP_FILE = "Zanth_ALDL_Monitor.ports";

// A sentence describing a status.
const char* Com_Error_Text(int status);

// The calling thread's last failure in more detail: the COM number, the
// device and what the user can do about it (e.g. the dialout group).
std::string Com_Last_Error_Detail();

// ---- Port map ------------------------------------------------------------

// The device path of a COM number (read from the map file at every call).
// COM_ERR_BAD_PORT or COM_ERR_NO_DEVICE when there is none.
int Com_Port_Device_Path(int port, std::string* path);

// Reads the map file from another path (an empty text restores the default).
void Set_Com_Port_Map_File(const std::string& path);

// Looks for default devices (ttyACM*, ttyUSB*, ttyS*) in another folder than
// "/dev", and for the kernel's port types in another folder than "/sys" (an
// empty text restores "/dev" or "/sys"). For tests.
void Set_Com_Device_Dir(const std::string& dev_dir, const std::string& sys_dir = "");

// ---- Open and close --------------------------------------------------------

// Opens a port: exclusive, raw 8-bit transparent (no echo, no line editing,
// no signals, no CR/LF or flow-control bytes taken), receiver on, modem lines
// ignored, the baud rate both ways. A non-empty device_name is used as the
// device path instead of the port map. Queue sizes are accepted and ignored.
int OpenComConfig(int port, const char* device_name, long baud, int parity, int data_bits,
                  int stop_bits, int input_queue_size, int output_queue_size);

// Closes a port; calls waiting on it in other threads end at once.
int CloseCom(int port);

// ---- Input and output ----------------------------------------------------

// Writes all n bytes. Returns n, COM_ERR_TIMEOUT when they could not all be
// written within the port's time-out, or another negative status.
int ComWrt(int port, const char* buf, int n);

// Reads up to n bytes, waiting up to the port's time-out for all of them.
// Returns the count read (0..n); fewer than n means the time-out passed or
// the abort flag was raised. Negative only on an error such as a hang-up
// (reported at once, not after the time-out).
int ComRd(int port, char* buf, int n);

// As ComRd, but waits at most `seconds` instead of the port's time-out. The
// link thread reads in short slices so it sees its stop and abort flags.
int ComRdWithin(int port, char* buf, int n, double seconds);

// Reads one byte: 0..255, COM_ERR_TIMEOUT when none came in time (or the
// abort flag was raised), another negative status on error.
int ComRdByte(int port);

// Makes blocked reads on this COM number return within about 20 ms (with what
// they have) while *flag is non-zero. The flag is kept across open and close;
// null removes it. The flag must outlive its use.
int SetComAbortFlag(int port, const std::atomic<int>* flag);

// ---- Control ---------------------------------------------------------------

// Holds a break for ms milliseconds (250 when ms <= 0). A device that cannot
// send a break (a pseudo-terminal) counts as done.
int ComBreak(int port, int ms);

// Sets or clears DTR or RTS, or sets or clears a break (COM_ESC_...). A device
// without modem lines (a pseudo-terminal) counts as done.
int ComSetEscape(int port, int code);

// Discards received bytes not yet read / bytes written but not yet sent.
int FlushInQ(int port);
int FlushOutQ(int port);

// Bytes received and not yet read / written and not yet sent.
int GetInQLen(int port);
int GetOutQLen(int port);

// The time-out of each whole read or write call, in seconds (>= 0; 0 returns
// with whatever is there at once).
int SetComTime(int port, double seconds);

// Hardware handshake (CTS/RTS) on (1) or off (0).
int SetCTSMode(int port, int mode);

// Software flow control (XON/XOFF) on (1) or off (0).
int SetXMode(int port, int mode);
