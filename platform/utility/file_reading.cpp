// Opening files for reading: only regular files, and never an open that waits.
//
// A pipe opened for reading waits for a writer, and some devices wait for their
// hardware, so the file is looked at before it is opened and opened with
// O_NONBLOCK; a regular file then gets its blocking reads back. The second look
// (fstat of what was opened) catches a file swapped between the two.
#include "platform/utility/files_internal.h"
#include "platform/utility/utility.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

using utility_detail::Bad_Path;
using utility_detail::Open_Without_Waiting;
using utility_detail::Regular_File_Kind;
using utility_detail::Status_From_Errno;

namespace {

// An open descriptor of a regular file, blocking again, with its size.
int Open_Regular(const char* path, int* fd_out, long* size) {
    *fd_out = -1;
    if (Bad_Path(path)) return UTIL_ERR_BAD_ARGUMENT;
    struct stat st;
    if (::stat(path, &st) != 0) return Status_From_Errno(errno);
    if (int kind = Regular_File_Kind(st); kind != UTIL_SUCCESS) return kind;
    if (int status = Open_Without_Waiting(path, O_RDONLY, Regular_File_Kind, fd_out, &st); status != UTIL_SUCCESS)
        return status;
    if (size) *size = static_cast<long>(st.st_size);
    return UTIL_SUCCESS;
}

} // namespace

int Open_File_For_Read(const char* path, FILE** file, long* size) {
    if (file == nullptr) return UTIL_ERR_BAD_ARGUMENT;
    *file = nullptr;
    int fd = -1;
    int status = Open_Regular(path, &fd, size);
    if (status != UTIL_SUCCESS) return status;
    FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr) {
        int e = errno;
        ::close(fd);
        return Status_From_Errno(e);
    }
    *file = f;
    return UTIL_SUCCESS;
}

int Read_Whole_File(const char* path, std::string* content, size_t most_bytes) {
    if (content == nullptr) return UTIL_ERR_BAD_ARGUMENT;
    content->clear();
    int fd = -1;
    long size = 0;
    int status = Open_Regular(path, &fd, &size);
    if (status != UTIL_SUCCESS) return status;
    if (size < 0 || static_cast<unsigned long>(size) > most_bytes) {
        ::close(fd);
        return UTIL_ERR_TOO_LARGE;
    }
    try {
        content->reserve(static_cast<size_t>(size));
    } catch (const std::exception&) {
        ::close(fd);
        return UTIL_ERR_NO_MEMORY;
    }
    // Read to the end, whatever the size said: a file may grow or shrink meanwhile,
    // and it is never held beyond the limit.
    char piece[65536];
    for (;;) {
        ssize_t n = ::read(fd, piece, sizeof piece);
        if (n < 0) {
            if (errno == EINTR) continue;
            status = Status_From_Errno(errno);
            break;
        }
        if (n == 0) break;
        if (content->size() + static_cast<size_t>(n) > most_bytes) {
            status = UTIL_ERR_TOO_LARGE;
            break;
        }
        try {
            content->append(piece, static_cast<size_t>(n));
        } catch (const std::exception&) {
            status = UTIL_ERR_NO_MEMORY;
            break;
        }
    }
    ::close(fd);
    if (status != UTIL_SUCCESS) {
        content->clear();
        content->shrink_to_fit();
    }
    return status;
}
