// COM number -> device path: the user's map file first, then defaults from
// the devices present, numbered from COM1: the USB serial devices (ttyACM*,
// then ttyUSB*), then the legacy ttyS ports that have a UART behind them.
#include "platform/rs232/rs232.h"
#include "platform/rs232/rs232_internal.h"
#include "platform/utility/utility.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

namespace {

std::mutex g_map_mutex;
std::string g_map_file;    // empty: COM_PORT_MAP_FILE in the working directory
std::string g_device_dir;  // empty: "/dev"
std::string g_sys_dir;     // empty: "/sys"

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// One line "COM<n> <device path>": the number, or 0 when the line is not one.
int Parse_Line(std::string line, std::string* device) {
    // A comment starts with '#' at the start of the line or after a blank.
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
            line.erase(i);
            break;
        }
    }
    line = Trim(line);
    if (line.size() < 4) return 0;
    if (std::toupper(static_cast<unsigned char>(line[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(line[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(line[2])) != 'M')
        return 0;
    size_t i = 3;
    int number = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && number <= 255)
        number = number * 10 + (line[i++] - '0');
    if (i == 3 || number < 1 || number > 255) return 0;
    if (i >= line.size() || !std::isspace(static_cast<unsigned char>(line[i]))) return 0;
    *device = Trim(line.substr(i));
    return device->empty() ? 0 : number;
}

// The map file's entries; a later line for the same number wins. A missing
// file is an empty map; *status tells a file that is there but cannot be read
// (never waited on: a pipe or device in its place is refused).
std::map<int, std::string> Read_Map_File(const std::string& path, int* status) {
    constexpr size_t MAP_FILE_MOST_BYTES = 1024 * 1024;
    std::map<int, std::string> entries;
    std::string text;
    *status = Read_Whole_File(path.c_str(), &text, MAP_FILE_MOST_BYTES);
    std::istringstream in(text);
    std::string line, device;
    while (std::getline(in, line)) {
        int number = Parse_Line(line, &device);
        if (number > 0) entries[number] = device;
    }
    return entries;
}

// Names "<prefix><digits>" in dir, sorted by their number.
std::vector<std::string> Numbered_Devices(const std::string& dir, const std::string& prefix) {
    std::vector<std::pair<unsigned long, std::string>> found;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
            std::string digits = name.substr(prefix.size());
            if (digits.size() > 9 ||
                !std::all_of(digits.begin(), digits.end(),
                             [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                continue;
            found.emplace_back(std::stoul(digits), name);
        }
        ::closedir(d);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& f : found) names.push_back(f.second);
    return names;
}

// Whether a legacy serial port has a UART behind it. The kernel makes ttyS
// nodes for ports that may not exist; it gives their type as 0 (unknown). The
// type comes from sysfs; without it, from the device (TIOCGSERIAL). A port
// whose type cannot be learnt counts as present, so opening it can say why
// it fails.
bool Has_Uart(const std::string& name, const std::string& dev_dir, const std::string& sys_dir) {
    std::ifstream type_file(sys_dir + "/class/tty/" + name + "/type");
    long type = -1;
    if (type_file >> type) return type != PORT_UNKNOWN;
    int fd = ::open((dev_dir + "/" + name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno != EIO && errno != ENXIO && errno != ENODEV;
    serial_struct info{};
    bool present = ::ioctl(fd, TIOCGSERIAL, &info) != 0 || info.type != PORT_UNKNOWN;
    ::close(fd);
    return present;
}

// The default device of a COM number: COM1 is the first USB serial device,
// so a single USB adapter is COM1; the legacy ports follow the USB devices.
// Legacy ports are looked at only as far as the number needs.
std::string Default_Device(int port, const std::string& dev_dir, const std::string& sys_dir) {
    const size_t index = static_cast<size_t>(port - 1);
    std::vector<std::string> names = Numbered_Devices(dev_dir, "ttyACM");
    if (names.size() <= index) {
        std::vector<std::string> usb = Numbered_Devices(dev_dir, "ttyUSB");
        names.insert(names.end(), usb.begin(), usb.end());
    }
    if (names.size() <= index)
        for (const std::string& name : Numbered_Devices(dev_dir, "ttyS")) {
            if (Has_Uart(name, dev_dir, sys_dir)) names.push_back(name);
            if (names.size() > index) break;
        }
    return index < names.size() ? dev_dir + "/" + names[index] : std::string();
}

}  // namespace

void Set_Com_Port_Map_File(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_map_mutex);
    g_map_file = path;
}

void Set_Com_Device_Dir(const std::string& dev_dir, const std::string& sys_dir) {
    std::lock_guard<std::mutex> lock(g_map_mutex);
    g_device_dir = dev_dir;
    g_sys_dir = sys_dir;
}

int Com_Port_Device_Path(int port, std::string* path) {
    using rs232_detail::Fail;
    if (port < 1 || port > 255)
        return Fail(COM_ERR_BAD_PORT, port, "", "there is no such COM port; use a number from 1 to 255.");
    std::string map_file, dev_dir, sys_dir;
    {
        std::lock_guard<std::mutex> lock(g_map_mutex);
        map_file = g_map_file.empty() ? COM_PORT_MAP_FILE : g_map_file;
        dev_dir = g_device_dir.empty() ? "/dev" : g_device_dir;
        sys_dir = g_sys_dir.empty() ? "/sys" : g_sys_dir;
    }
    int map_status = UTIL_SUCCESS;
    std::map<int, std::string> entries = Read_Map_File(map_file, &map_status);
    if (map_status != UTIL_SUCCESS && map_status != UTIL_ERR_NOT_FOUND)
        return Fail(COM_ERR_NO_DEVICE, port, "",
                    "the COM port map file \"" + map_file +
                        "\" cannot be read: " + Utility_Error_Text(map_status));
    auto it = entries.find(port);
    std::string device = it != entries.end() ? it->second : Default_Device(port, dev_dir, sys_dir);
    if (device.empty())
        return Fail(COM_ERR_NO_DEVICE, port, "",
                    "no serial device is assigned to this COM port. Plug the adapter in, choose another "
                    "COM port, or name its device in the file \"" + map_file +
                        "\" with a line such as \"COM" + std::to_string(port) + " /dev/ttyUSB0\".");
    if (path) *path = device;
    return COM_SUCCESS;
}
