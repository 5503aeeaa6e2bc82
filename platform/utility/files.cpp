/*
 * Holds the plain file services of the utility library and the helpers that the other file code
 * shares. CVI_GetFileSize, CVI_DeleteFile, RenameFile and FileExists first reject a null or empty
 * path with Bad_Path. Each then makes one or two system calls and turns a failing errno into a
 * library status through Status_From_Errno, so a caller sees the same statuses whichever call
 * failed. Open_Without_Waiting is the shared opening step: it opens without blocking, lets a kind
 * function such as Regular_File_Kind judge the object through fstat, and only then restores
 * blocking mode.
 */
#include "platform/utility/files_internal.h"
#include "platform/utility/utility.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace utility_detail {

// Groups errno values by what a caller can do about them: EROFS joins EACCES and EPERM as
// UTIL_ERR_ACCESS, and EFBIG counts as no space. Any errno not listed here, including 0, falls to
// UTIL_ERR_IO.
int Status_From_Errno(int e) {
    switch (e) {
    case ENOENT:
    case ENOTDIR:
        return UTIL_ERR_NOT_FOUND;
    case EEXIST:
    case ENOTEMPTY:
        return UTIL_ERR_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS:
        return UTIL_ERR_ACCESS;
    case EISDIR:
        return UTIL_ERR_IS_FOLDER;
    case ENXIO: // a socket, or a device without its hardware
        return UTIL_ERR_NOT_REGULAR;
    case ENOMEM:
        return UTIL_ERR_NO_MEMORY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return UTIL_ERR_NO_SPACE;
    case EMFILE:
    case ENFILE:
        return UTIL_ERR_TOO_MANY_OPEN;
    case ENAMETOOLONG:
        return UTIL_ERR_NAME_TOO_LONG;
    case ELOOP:
        return UTIL_ERR_LINK_LOOP;
    default:
        return UTIL_ERR_IO;
    }
}

// A write may take fewer bytes than it was given, so data and size move on by n on each pass. For
// example, 10 000 bytes taken as 8 192 and then 1 808 end the loop after two passes.
bool Write_All(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // EINTR means a signal arrived before anything was written, so the same call is made
            // again with data and size unchanged.
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) { // the system took nothing and gave no reason: no room, as a full disk
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int Regular_File_Kind(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return UTIL_SUCCESS;
    return S_ISDIR(st.st_mode) ? UTIL_ERR_IS_FOLDER : UTIL_ERR_NOT_REGULAR;
}

// Cuts at the last '/', so a path ending in '/' keeps everything before that slash: "a/b/" gives
// "a/b", and "logs/run.txt" gives "logs".
std::string Folder_Of(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The kind check runs while the descriptor is still non-blocking, so a pipe or socket that `kind`
// refuses is closed without the program ever waiting on it. Only an accepted object gets blocking
// mode back.
int Open_Without_Waiting(const char* path, int flags, int (*kind)(const struct stat&), int* fd,
                         struct stat* st) {
    *fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (*fd < 0) return Status_From_Errno(errno);
    // Uses fstat on the descriptor, not stat on the path, so the object checked is the very one
    // that was opened, even if the path is changed in between.
    int status = ::fstat(*fd, st) != 0 ? Status_From_Errno(errno) : kind(*st);
    if (status == UTIL_SUCCESS) {
        // Clears O_NONBLOCK and keeps every other status flag. If F_GETFL or F_SETFL fails, the
        // whole open fails with that errno, and the descriptor is closed below.
        int fl = ::fcntl(*fd, F_GETFL);
        if (fl < 0 || ::fcntl(*fd, F_SETFL, fl & ~O_NONBLOCK) != 0) status = Status_From_Errno(errno);
    }
    if (status != UTIL_SUCCESS) {
        ::close(*fd);
        *fd = -1;
    }
    return status;
}

} // namespace utility_detail

using utility_detail::Bad_Path;
using utility_detail::Status_From_Errno;

// Every status that utility.h defines has its own sentence. Any other int, including a positive
// one, gets the fallback text.
const char* Utility_Error_Text(int status) {
    switch (status) {
    case UTIL_SUCCESS: return "The operation succeeded.";
    case UTIL_ERR_BAD_ARGUMENT: return "A path or value given to the call is missing or not valid.";
    case UTIL_ERR_NOT_FOUND: return "The file or folder does not exist.";
    case UTIL_ERR_EXISTS: return "The target file already exists.";
    case UTIL_ERR_ACCESS: return "Permission was denied, or the file system is read-only.";
    case UTIL_ERR_IS_FOLDER: return "The path names a folder where a file was expected.";
    case UTIL_ERR_IO: return "The operating system reported an input/output error.";
    case UTIL_ERR_MODULE_LOAD: return "The module could not be loaded (missing file, wrong format or an unresolved symbol).";
    case UTIL_ERR_BAD_MODULE_ID: return "The module id is not that of a loaded module.";
    case UTIL_ERR_SYMBOL_NOT_FOUND: return "The module does not export that name.";
    case UTIL_ERR_MODULE_UNLOAD: return "The module could not be unloaded.";
    case UTIL_ERR_NOT_REGULAR:
        return "The path names a pipe, device or socket, not a regular file.";
    case UTIL_ERR_TOO_LARGE:
        return "The file is larger than the program will hold in memory.";
    case UTIL_ERR_NO_MEMORY:
        return "There is not enough memory to hold the file.";
    case UTIL_ERR_NO_SPACE:
        return "There is no room left for the file: the disk is full, or a quota or file size limit was reached.";
    case UTIL_ERR_TOO_MANY_OPEN:
        return "Too many files are open: the program or the system reached its limit of open files.";
    case UTIL_ERR_NAME_TOO_LONG:
        return "The file name, or the path that leads to it, is longer than the file system allows.";
    case UTIL_ERR_LINK_LOOP:
        return "The path leads through too many symbolic links (a link that leads back to itself).";
    default: return "Unknown utility status.";
    }
}

int GetDir(std::string* dir) {
    if (dir == nullptr) return UTIL_ERR_BAD_ARGUMENT;
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    // The error_code's value is read as an errno value, so a working folder that has been removed
    // (ENOENT) gives UTIL_ERR_NOT_FOUND. *dir is left unchanged on failure.
    if (ec) return Status_From_Errno(ec.value());
    *dir = cwd.string();
    return UTIL_SUCCESS;
}

// Cuts at the last '/' and keeps that slash in the folder part. "data/log.txt" gives "data/" and
// "log.txt"; "data/" gives "data/" and an empty name. A null path returns before any output is
// touched.
int SplitPath(const char* path, std::string* drive, std::string* dir,
              std::string* file_name) {
    if (path == nullptr) return UTIL_ERR_BAD_ARGUMENT;
    std::string p(path);
    std::string::size_type slash = p.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (drive) drive->clear();
    if (dir) *dir = folder;
    if (file_name) *file_name = name;
    return UTIL_SUCCESS;
}

int CVI_GetFileSize(const char* path, long* size) {
    if (Bad_Path(path) || size == nullptr) return UTIL_ERR_BAD_ARGUMENT;
    struct stat st;
    // stat follows symbolic links, so the size is that of the file a link names. A link that leads
    // nowhere gives UTIL_ERR_NOT_FOUND.
    if (::stat(path, &st) != 0) return Status_From_Errno(errno);
    // Only a folder is refused: a pipe or a device still reports its st_size.
    if (S_ISDIR(st.st_mode)) return UTIL_ERR_IS_FOLDER;
    *size = static_cast<long>(st.st_size);
    return UTIL_SUCCESS;
}

int CVI_DeleteFile(const char* path) {
    if (Bad_Path(path)) return UTIL_ERR_BAD_ARGUMENT;
    // unlink removes only the name. For a folder it fails, and its errno goes through
    // Status_From_Errno like any other failure.
    if (::unlink(path) != 0) return Status_From_Errno(errno);
    return UTIL_SUCCESS;
}

int RenameFile(const char* from, const char* to) {
    if (Bad_Path(from) || Bad_Path(to)) return UTIL_ERR_BAD_ARGUMENT;
    // With RENAME_NOREPLACE the kernel checks for an existing `to` and renames in one step. An
    // existing target fails with EEXIST, which becomes UTIL_ERR_EXISTS.
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return UTIL_SUCCESS;
    // Only EINVAL and ENOSYS are taken to mean that the flag cannot be used here; every other
    // failure is reported as it is.
    if (errno != EINVAL && errno != ENOSYS) return Status_From_Errno(errno);
    // The file system cannot refuse to replace: a hard link refuses an
    // existing target and leaves both names until the old one is removed.
    if (::link(from, to) != 0) return Status_From_Errno(errno);
    // Both names now lead to the file, so the old one is dropped. If that fails, the new name is
    // unlinked again so the file keeps only `from`. The first errno is saved in e because the
    // second unlink may overwrite errno.
    if (::unlink(from) != 0) {
        int e = errno;
        ::unlink(to);
        return Status_From_Errno(e);
    }
    return UTIL_SUCCESS;
}

int FileExists(const char* path, long* size) {
    if (Bad_Path(path)) return UTIL_ERR_BAD_ARGUMENT;
    struct stat st;
    if (::stat(path, &st) != 0) {
        // A missing file, or a missing folder along the path, is an answer (0), not a failure.
        // Other errors, such as EACCES on a parent folder, mean that existence cannot be told.
        if (errno == ENOENT || errno == ENOTDIR) return 0;
        return Status_From_Errno(errno);
    }
    if (size) *size = static_cast<long>(st.st_size);
    // Any kind of object counts as existing: a folder or a pipe also gives 1, with its st_size in
    // *size.
    return 1;
}

int RoundRealToNearestInteger(double value) {
    if (std::isnan(value)) return 0;
    double r = std::round(value);  // halves away from zero
    // The range is checked on the rounded double before the cast, because converting an
    // out-of-range double to int is undefined. INT_MAX and INT_MIN are exact in a double: 3e9 or
    // +infinity gives INT_MAX, and -2147483648.4 rounds to INT_MIN.
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(r);
}

// Both accept any arguments and report success without doing anything.
int SetStdioWindowPosition(int, int) { return UTIL_SUCCESS; }
int SetStdioWindowSize(int, int) { return UTIL_SUCCESS; }
