// Helpers the file services of this library share.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace utility_detail {

// The status of this library for an errno value.
int Status_From_Errno(int e);
// Writes all bytes, retrying after signals and short writes; false with errno set on a failure
// (ENOSPC when the system takes nothing and gives no reason).
bool Write_All(int fd, const char* data, size_t size);
// The folder part of a path: "." for a bare name, "/" for a name in the root.
std::string Folder_Of(const std::string& path);
// UTIL_SUCCESS for a regular file; UTIL_ERR_IS_FOLDER for a folder, UTIL_ERR_NOT_REGULAR for
// anything else (a pipe, device or socket): what may be read as a file, or replaced by a save.
int Regular_File_Kind(const struct stat& st);
// A null or empty path.
inline bool Bad_Path(const char* path) {
    return path == nullptr || path[0] == '\0';
}
// Opens `path` with `flags` (and O_NONBLOCK, O_NOCTTY, O_CLOEXEC; 0666 when it creates) so the
// open never waits on a pipe or device, checks what was opened (fstat) with `kind`, which gives
// a status of this library for it, then gives the descriptor its blocking I/O back. 0 with
// *fd and *st, or a status with *fd -1 (nothing left open).
int Open_Without_Waiting(const char* path, int flags, int (*kind)(const struct stat&), int* fd,
                         struct stat* st);

} // namespace utility_detail
