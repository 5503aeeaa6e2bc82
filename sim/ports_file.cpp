#include "sim/ports_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace sim {

namespace {

// The COM number and device of a map line, or com -1 for a blank line, a
// comment or a line of another shape.
struct Map_Line {
    int com = -1;
    std::string device;
};

Map_Line Parse(const std::string& line) {
    std::string text = line.substr(0, line.find('#'));
    std::istringstream in(text);
    std::string port, device, extra;
    Map_Line parsed;
    if (!(in >> port >> device) || (in >> extra)) return parsed;
    if (port.size() < 4 || strncasecmp(port.c_str(), "COM", 3) != 0) return parsed;
    int n = 0;
    for (std::size_t i = 3; i < port.size(); ++i) {
        if (port[i] < '0' || port[i] > '9' || n > 1000) return parsed;
        n = n * 10 + (port[i] - '0');
    }
    parsed.com = n;
    parsed.device = device;
    return parsed;
}

bool Read_Lines(const std::string& path, std::vector<std::string>& lines, bool& exists, std::string* error) {
    lines.clear();
    std::ifstream in(path, std::ios::binary);
    exists = static_cast<bool>(in);
    if (!exists) {
        if (errno == ENOENT) return true;
        if (error) *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return true;
}

bool Write_Lines(const std::string& path, const std::vector<std::string>& lines, std::string* error) {
    std::string temp = path + ".tmp." + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (const auto& line : lines) out << line << '\n';
        out.flush();
        if (!out) {
            if (error) *error = "cannot write " + temp + ": " + std::strerror(errno);
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        if (error) *error = "cannot replace " + path + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

std::string Ports_File_Path(const std::string& dir) {
    if (dir.empty()) return PORTS_FILE_NAME;
    return dir.back() == '/' ? dir + PORTS_FILE_NAME : dir + "/" + PORTS_FILE_NAME;
}

bool Publish_Com_Port(const std::string& dir, int com, const std::string& device, bool* created,
                      std::string* error) {
    std::string path = Ports_File_Path(dir);
    std::vector<std::string> lines;
    bool exists = false;
    if (!Read_Lines(path, lines, exists, error)) return false;
    if (created) *created = !exists;

    std::string ours = "COM" + std::to_string(com) + " " + device;
    std::vector<std::string> kept;
    bool placed = false;
    for (const auto& line : lines) {
        if (Parse(line).com != com) {
            kept.push_back(line);
        } else if (!placed) {
            kept.push_back(ours);
            placed = true;
        }
    }
    if (!placed) kept.push_back(ours);
    return Write_Lines(path, kept, error);
}

bool Withdraw_Com_Port(const std::string& dir, int com, const std::string& device, bool delete_if_empty,
                       std::string* error) {
    std::string path = Ports_File_Path(dir);
    std::vector<std::string> lines;
    bool exists = false;
    if (!Read_Lines(path, lines, exists, error)) return false;
    if (!exists) return true;

    std::vector<std::string> kept;
    bool removed = false, anything_left = false;
    for (const auto& line : lines) {
        Map_Line parsed = Parse(line);
        if (parsed.com == com && parsed.device == device) {
            removed = true;
            continue;
        }
        kept.push_back(line);
        if (line.find_first_not_of(" \t\r") != std::string::npos) anything_left = true;
    }
    if (!removed) return true;
    if (delete_if_empty && !anything_left) {
        if (std::remove(path.c_str()) != 0) {
            if (error) *error = "cannot delete " + path + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    return Write_Lines(path, kept, error);
}

} // namespace sim
