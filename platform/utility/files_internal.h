// Helpers the file services of this library share.
#pragma once

#include <cstddef>
#include <string>

namespace utility_detail {

// The status of this library for an errno value.
int Status_From_Errno(int e);
// Writes all bytes, retrying after signals and short writes.
bool Write_All(int fd, const char* data, size_t size);
// The folder part of a path: "." for a bare name, "/" for a name in the root.
std::string Folder_Of(const std::string& path);

} // namespace utility_detail
