// Files that are written as they grow (a recording's log and marks): never an open that
// waits, and never a record written in part.
//
// A pipe opened for writing waits for a reader, and its writes wait while nobody reads, so
// the file is opened with O_NONBLOCK and a pipe or socket in its place is refused. A regular
// file (or a device such as /dev/null the user named) then gets its blocking writes back.
#include "platform/utility/files_internal.h"
#include "platform/utility/utility.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using utility_detail::Bad_Path;
using utility_detail::Open_Without_Waiting;
using utility_detail::Status_From_Errno;
using utility_detail::Write_All;

namespace {

int Writable_Kind(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return UTIL_ERR_IS_FOLDER;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return UTIL_ERR_NOT_REGULAR;
    return UTIL_SUCCESS;
}

} // namespace

namespace {

int Open_For_Write(const char* path, FILE** file, int empty_flag) {
    if (file == nullptr) return UTIL_ERR_BAD_ARGUMENT;
    *file = nullptr;
    if (Bad_Path(path)) return UTIL_ERR_BAD_ARGUMENT;
    struct stat st;
    if (::stat(path, &st) == 0) {
        if (int kind = Writable_Kind(st); kind != UTIL_SUCCESS) return kind;
    } else if (errno != ENOENT) {
        return Status_From_Errno(errno);
    }
    int fd = -1;
    int status = Open_Without_Waiting(path, O_WRONLY | O_CREAT | empty_flag, Writable_Kind, &fd, &st);
    if (status != UTIL_SUCCESS) return status;
    FILE* f = ::fdopen(fd, "w");
    if (f == nullptr) {
        status = Status_From_Errno(errno);
        ::close(fd);
        return status;
    }
    *file = f;
    return UTIL_SUCCESS;
}

} // namespace

int Open_File_For_Write(const char* path, FILE** file) { return Open_For_Write(path, file, O_TRUNC); }

int Open_File_For_Write_Keeping(const char* path, FILE** file) { return Open_For_Write(path, file, 0); }

int Empty_Opened_File(FILE* file) {
    if (file == nullptr) return UTIL_ERR_BAD_ARGUMENT;
    if (std::fflush(file) != 0) return Status_From_Errno(errno);
    const int fd = ::fileno(file);
    struct stat st;
    if (fd < 0) return UTIL_ERR_BAD_ARGUMENT;
    if (::fstat(fd, &st) != 0) return Status_From_Errno(errno);
    // A device is written as it is (as opening it with O_TRUNC would leave it).
    if (!S_ISREG(st.st_mode)) return UTIL_SUCCESS;
    if (::ftruncate(fd, 0) != 0 || std::fseek(file, 0, SEEK_SET) != 0) return Status_From_Errno(errno);
    return UTIL_SUCCESS;
}

int Ignore_File_Size_Limit_Signal() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGXFSZ, &action, nullptr) == 0 ? 0 : -1;
}

int Append_Whole(FILE* file, std::string_view bytes) {
    if (file == nullptr) return UTIL_ERR_BAD_ARGUMENT;
    if (bytes.empty()) return UTIL_SUCCESS;
    // Whatever a caller left in the stream's buffer would otherwise land after these bytes.
    if (std::fflush(file) != 0) return Status_From_Errno(errno);
    const int fd = ::fileno(file);
    if (fd < 0) return UTIL_ERR_BAD_ARGUMENT;
    // Where the file ends now; a device without a position (a terminal) gives none, and a part
    // written there cannot be taken back.
    const off_t before = ::lseek(fd, 0, SEEK_CUR);
    if (Write_All(fd, bytes.data(), bytes.size())) return UTIL_SUCCESS;
    // A full disk takes what fits, then refuses the rest (ENOSPC): the part taken goes back.
    const int status = Status_From_Errno(errno);
    if (before >= 0 && ::ftruncate(fd, before) == 0) ::lseek(fd, before, SEEK_SET);
    return status;
}
