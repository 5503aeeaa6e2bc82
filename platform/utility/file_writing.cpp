// Opening files that are written as they grow (a recording's log and marks): never an open
// that waits.
//
// A pipe opened for writing waits for a reader, and its writes wait while nobody reads, so
// the file is opened with O_NONBLOCK and a pipe or socket in its place is refused. A regular
// file (or a device such as /dev/null the user named) then gets its blocking writes back.
#include "platform/utility/files_internal.h"
#include "platform/utility/utility.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using utility_detail::Status_From_Errno;

namespace {

int Writable_Kind(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return UTIL_ERR_IS_FOLDER;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return UTIL_ERR_NOT_REGULAR;
    return UTIL_SUCCESS;
}

} // namespace

int Open_File_For_Write(const char* path, FILE** file) {
    if (file == nullptr) return UTIL_ERR_BAD_ARGUMENT;
    *file = nullptr;
    if (path == nullptr || path[0] == '\0') return UTIL_ERR_BAD_ARGUMENT;
    struct stat st;
    if (::stat(path, &st) == 0) {
        if (int kind = Writable_Kind(st); kind != UTIL_SUCCESS) return kind;
    } else if (errno != ENOENT) {
        return Status_From_Errno(errno);
    }
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return errno == ENXIO ? UTIL_ERR_NOT_REGULAR : Status_From_Errno(errno);
    int status = UTIL_SUCCESS;
    if (::fstat(fd, &st) != 0)
        status = Status_From_Errno(errno);
    else
        status = Writable_Kind(st);
    if (status == UTIL_SUCCESS) {
        int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) status = Status_From_Errno(errno);
    }
    FILE* f = status == UTIL_SUCCESS ? ::fdopen(fd, "w") : nullptr;
    if (f == nullptr) {
        if (status == UTIL_SUCCESS) status = Status_From_Errno(errno);
        ::close(fd);
        return status;
    }
    *file = f;
    return UTIL_SUCCESS;
}
