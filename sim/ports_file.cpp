/*
 * Edits the port map file by reading it as lines, keeping or replacing lines by their parsed COM
 * number, and writing the result through a temporary file that is renamed over the original.
 * Publish_Com_Port puts one line for its COM at the place of the first line for that COM and drops
 * the rest. Withdraw_Com_Port removes only lines matching both the COM and the device.
 * Withdraw_Com_Port can also delete the file once only blank lines would remain.
 */
#include "sim/ports_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace sim {

namespace {

// The COM number and device of a map line, or com -1 for a blank line, a
// comment or a line of another shape. The same rules as the program's reader:
// "#" at the start or after a blank starts a comment, "COM" in any case, a
// number from 1 to 255, blanks, and the rest of the line is the path.
struct Map_Line {
    // A value of -1 marks a line that maps no port.
    int com = -1;
    std::string device;
};

std::string Trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t\r\n\v\f");
    if (a == std::string::npos) return "";
    std::size_t b = s.find_last_not_of(" \t\r\n\v\f");
    return s.substr(a, b - a + 1);
}

Map_Line Parse(std::string line) {
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
            line.erase(i);
            break;
        }
    line = Trim(line);
    Map_Line parsed;
    // Four characters is the shortest possible form: "COM" plus one digit.
    if (line.size() < 4 || strncasecmp(line.c_str(), "COM", 3) != 0) return parsed;
    std::size_t i = 3;
    int n = 0;
    // Stopping once n passes 255 keeps a long run of digits from overflowing; the range check
    // below then rejects it.
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && n <= 255)
        n = n * 10 + (line[i++] - '0');
    // Rejects a line with no digits, a number out of range, or a number not followed by a blank,
    // such as "COM7" or "COM7x".
    if (i == 3 || n < 1 || n > 255 || i >= line.size() || !std::isspace(static_cast<unsigned char>(line[i])))
        return parsed;
    parsed.device = Trim(line.substr(i));
    // A number with no path after it stays unmapped.
    if (!parsed.device.empty()) parsed.com = n;
    return parsed;
}

bool Read_Lines(const std::string& path, std::vector<std::string>& lines, bool& exists, std::string* error) {
    lines.clear();
    // Clearing errno means an open that fails without setting it counts as a missing file.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    exists = static_cast<bool>(in);
    if (!exists) {
        // A missing file is not an error: it returns true with no lines and exists false.
        if (errno == ENOENT || errno == 0) return true;
        if (error) *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return true;
}

bool Write_Lines(const std::string& path, const std::vector<std::string>& lines, std::string* error) {
    // The temporary file sits beside the target and carries the process id, so the rename replaces
    // the file in one step and two processes do not share a temporary name.
    std::string temp = path + ".tmp." + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (const auto& line : lines) out << line << '\n';
        // Flushing before checking the stream state makes buffered write errors show up here.
        out.flush();
        if (!out) {
            if (error) *error = "cannot write " + temp + ": " + std::strerror(errno);
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        if (error) *error = "cannot replace " + path + ": " + std::strerror(errno);
        // On failure the temporary file is removed and the original file is left unchanged.
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

std::string Ports_File_Path(const std::string& dir) {
    // An empty dir gives the bare name, which resolves against the working directory.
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
        // For lines "COM7 /a", "COM3 /b", "COM7 /c", publishing 7 /d gives "COM7 /d", "COM3 /b".
        // When no line has the COM, the new line goes at the end.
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
    // When there is no file there is nothing to withdraw, and that counts as success.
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
        // Comment lines count as content, so only blank lines allow the file to be deleted.
        if (line.find_first_not_of(" \t\r") != std::string::npos) anything_left = true;
    }
    // When no line matched, the file is not rewritten.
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
