// The program's map from COM numbers to device paths: the text file
// "Zanth_ALDL_Monitor.ports" in its working directory, one "COM<n> <device
// path>" line per port; "#" starts a comment and blank lines are ignored.
#pragma once

#include <string>

namespace sim {

inline constexpr const char* PORTS_FILE_NAME = "Zanth_ALDL_Monitor.ports";

// The file's path in `dir` ("" is the current directory).
std::string Ports_File_Path(const std::string& dir);

// Adds the line "COM<com> <device>", replacing every other line for that COM
// number and keeping all other lines as they are. The file is rewritten
// through a temporary file and a rename. *created tells whether the file did
// not exist before. Returns false with a reason in *error.
bool Publish_Com_Port(const std::string& dir, int com, const std::string& device, bool* created,
                      std::string* error);

// Removes the line "COM<com> <device>" when it is still there (a line that
// now names another device is left alone). When `delete_if_empty` is set and
// nothing but blank lines would remain, the file is deleted instead.
bool Withdraw_Com_Port(const std::string& dir, int com, const std::string& device, bool delete_if_empty,
                       std::string* error);

} // namespace sim
