// COM number -> device path: the user's map file first, then defaults from
// the devices present (ttyS0, ttyS1 as COM1, COM2; then ttyACM*, ttyUSB* in
// numeric order from COM3).
#include "platform/rs232/rs232.h"
#include "platform/rs232/rs232_internal.h"
#include "platform/utility/utility.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

namespace {

std::mutex g_map_mutex;
std::string g_map_file;    // empty: COM_PORT_MAP_FILE in the working directory
std::string g_device_dir;  // empty: "/dev"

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

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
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
            found.emplace_back(std::stoul(digits), dir + "/" + name);
        }
        ::closedir(d);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& f : found) paths.push_back(f.second);
    return paths;
}

std::string Default_Device(int port, const std::string& dir) {
    if (port == 1 || port == 2) {
        std::string path = dir + "/ttyS" + std::to_string(port - 1);
        return Exists(path) ? path : std::string();
    }
    std::vector<std::string> usb = Numbered_Devices(dir, "ttyACM");
    std::vector<std::string> more = Numbered_Devices(dir, "ttyUSB");
    usb.insert(usb.end(), more.begin(), more.end());
    size_t index = static_cast<size_t>(port - 3);
    return index < usb.size() ? usb[index] : std::string();
}

}  // namespace

void Set_Com_Port_Map_File(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_map_mutex);
    g_map_file = path;
}

void Set_Com_Device_Dir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_map_mutex);
    g_device_dir = dir;
}

int Com_Port_Device_Path(int port, std::string* path) {
    using rs232_detail::Fail;
    if (port < 1 || port > 255)
        return Fail(COM_ERR_BAD_PORT, port, "", "there is no such COM port; use a number from 1 to 255.");
    std::string map_file, dir;
    {
        std::lock_guard<std::mutex> lock(g_map_mutex);
        map_file = g_map_file.empty() ? COM_PORT_MAP_FILE : g_map_file;
        dir = g_device_dir.empty() ? "/dev" : g_device_dir;
    }
    int map_status = UTIL_SUCCESS;
    std::map<int, std::string> entries = Read_Map_File(map_file, &map_status);
    if (map_status != UTIL_SUCCESS && map_status != UTIL_ERR_NOT_FOUND)
        return Fail(COM_ERR_NO_DEVICE, port, "",
                    "the COM port map file \"" + map_file +
                        "\" cannot be read: " + Utility_Error_Text(map_status));
    auto it = entries.find(port);
    std::string device = it != entries.end() ? it->second : Default_Device(port, dir);
    if (device.empty())
        return Fail(COM_ERR_NO_DEVICE, port, "",
                    "no serial device is assigned to this COM port. Plug the adapter in, choose another "
                    "COM port, or name its device in the file \"" + map_file +
                        "\" with a line such as \"COM" + std::to_string(port) + " /dev/ttyUSB0\".");
    if (path) *path = device;
    return COM_SUCCESS;
}
