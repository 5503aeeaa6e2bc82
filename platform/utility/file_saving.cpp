// Saving files whole or not at all: a temporary file beside the target, flushed to disk and
// renamed over it. A target reached through symbolic links is saved where the links lead, so
// the links stay and their file gets the new content. Only a regular file is replaced.
//
// A temporary file is named "<target>.tmp.<process id>.<count>" and held under an exclusive
// lock (flock) from its creation to its rename or removal. A name that is taken is skipped, so
// names stay unique where process ids repeat (a program that is process 1 of its namespace at
// every start). A file of that pattern that no save holds any longer is a leftover of a save
// that was killed: the next save of its target removes it. The lock, not the process id, tells:
// it goes with its holder's last descriptor whatever ends the process, in whatever namespace.
#include "platform/utility/files_internal.h"
#include "platform/utility/utility.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>

using utility_detail::Folder_Of;
using utility_detail::Regular_File_Kind;
using utility_detail::Status_From_Errno;
using utility_detail::Write_All;

namespace {

// Writes are gathered to this size before they go to the file.
constexpr size_t WRITE_PIECE_BYTES = 64 * 1024;
// A large save sends each such stretch on its way to the disk as it is written and waits for
// the stretch before it, so it goes at the disk's pace a stretch at a time, and the flush at the
// commit has little left to wait for (a save of 256 MB held the commit for a quarter of a
// second, with nothing served meanwhile).
constexpr size_t WRITE_BACK_BYTES = 8 * 1024 * 1024;
// As many links as the system follows in one path.
constexpr int MOST_LINKS = 40;
// Temporary names tried for one save before it gives up: every one of them taken by a live
// save or a leftover that cannot be removed.
constexpr int MOST_TEMPORARY_NAMES = 1000;

// What a save to `target` would replace: UTIL_SUCCESS for a regular file or nothing yet, the
// refusal for anything else (a pipe, device, socket or folder, which a rename would replace
// with a regular file).
int Target_Kind(const std::string& target) {
    struct stat st;
    if (::stat(target.c_str(), &st) != 0) return UTIL_SUCCESS; // nothing there, or the save will say why
    return Regular_File_Kind(st);
}

// Whether `path` still names the file open as `fd`.
bool Names_File(const std::string& path, int fd) {
    struct stat by_name, by_fd;
    return ::lstat(path.c_str(), &by_name) == 0 && ::fstat(fd, &by_fd) == 0 && by_name.st_dev == by_fd.st_dev &&
           by_name.st_ino == by_fd.st_ino;
}

// Whether `name` is "<target_name>.tmp.<digits>.<digits>".
bool Is_Temporary_Name_Of(const std::string& name, const std::string& target_name) {
    const std::string prefix = target_name + ".tmp.";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    int numbers = 1, digits = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        char c = name[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && digits > 0 && numbers == 1) {
            ++numbers;
            digits = 0;
        } else {
            return false;
        }
    }
    return numbers == 2 && digits > 0;
}

// Removes the temporary files beside `target` that are plainly leftovers of this program's
// saves: of its pattern, regular files of this user, and held by no save (the lock is free).
// A name is looked at before it is opened, and only a regular file is opened (never following a
// link, never waiting): opening a device can act on it (a serial port raises its lines), and a
// pipe without a writer would hold a blocking open. The lock is held through the removal, so a
// save that is making that file meanwhile cannot take it (it checks the name still leads to its
// file once it holds the lock). Best effort: whatever cannot be looked at stays, and never
// stands in a save's way.
void Remove_Leftover_Temporary_Files(const std::string& target) {
    const std::string folder = Folder_Of(target);
    const std::string target_name = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!Is_Temporary_Name_Of(name, target_name)) continue;
        const std::string path = (folder == "/" ? "" : folder) + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        // What is opened may have taken the name's place since: it is looked at again.
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && Names_File(path, fd))
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

} // namespace

std::string Save_Target_Of(const std::string& path) {
    std::string target = path;
    std::vector<char> text(PATH_MAX);
    for (int hop = 0; hop < MOST_LINKS; ++hop) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        ssize_t n = ::readlink(target.c_str(), text.data(), text.size());
        if (n <= 0 || static_cast<size_t>(n) >= text.size()) return target;
        std::string to(text.data(), static_cast<size_t>(n));
        if (to[0] != '/') {
            std::string folder = Folder_Of(target);
            to = (folder == "/" ? "" : folder) + "/" + to;
        }
        target = to;
    }
    return path; // a loop of links: there is no file to save into but the named one
}

Atomic_File_Writer::~Atomic_File_Writer() {
    Abandon();
}

int Atomic_File_Writer::Open(const std::string& path) {
    Abandon();
    status_ = UTIL_SUCCESS;
    if (path.empty() || path.back() == '/') return status_ = UTIL_ERR_BAD_ARGUMENT;
    static std::atomic<unsigned> counter{0};
    target_ = Save_Target_Of(path);
    if (int kind = Target_Kind(target_); kind != UTIL_SUCCESS) return status_ = kind;
    Remove_Leftover_Temporary_Files(target_);
    const std::string prefix = target_ + ".tmp." + std::to_string(::getpid()) + ".";
    int fd = -1;
    std::string temp;
    for (int tries = 0; fd < 0 && tries < MOST_TEMPORARY_NAMES; ++tries) {
        temp = prefix + std::to_string(counter.fetch_add(1));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue; // taken: another save's, or a leftover that stays
            return status_ = Status_From_Errno(errno);
        }
        // Held at once, so no clean-up takes it for a leftover. Where a clean-up was quicker
        // (it holds the lock, or has removed the file already), this name is given up. On a
        // file system without locks the file stays unheld, and a clean-up there removes nothing.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            fd = -1;
        } else if (!Names_File(temp, fd)) {
            ::close(fd);
            fd = -1;
        }
    }
    // Every name tried is taken: no reason the system gives fits, and none of them is the target.
    if (fd < 0) return status_ = UTIL_ERR_IO;
    fd_ = fd;
    written_ = sent_ = waited_ = 0;
    temp_ = temp;
    struct stat target;
    if (::stat(target_.c_str(), &target) == 0 && S_ISREG(target.st_mode))
        ::fchmod(fd_, target.st_mode & 07777); // best effort
    return UTIL_SUCCESS;
}

int Atomic_File_Writer::Flush() {
    if (status_ != UTIL_SUCCESS) return status_;
    if (fd_ < 0) return status_ = UTIL_ERR_BAD_ARGUMENT;
    if (!Write_All(fd_, buffer_.data(), buffer_.size())) status_ = Status_From_Errno(errno);
    else Written(buffer_.size());
    buffer_.clear();
    return status_;
}

void Atomic_File_Writer::Written(size_t bytes) {
    written_ += bytes;
    if (written_ - sent_ < WRITE_BACK_BYTES) return;
    // A failure here is the commit's to find.
    if (sent_ > waited_)
        ::sync_file_range(fd_, static_cast<off_t>(waited_), static_cast<off_t>(sent_ - waited_),
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    ::sync_file_range(fd_, static_cast<off_t>(sent_), static_cast<off_t>(written_ - sent_), SYNC_FILE_RANGE_WRITE);
    waited_ = sent_;
    sent_ = written_;
}

int Atomic_File_Writer::Write(std::string_view bytes) {
    if (status_ != UTIL_SUCCESS) return status_;
    if (fd_ < 0) return status_ = UTIL_ERR_BAD_ARGUMENT;
    if (buffer_.size() + bytes.size() > WRITE_PIECE_BYTES) {
        if (Flush() != UTIL_SUCCESS) return status_;
        if (bytes.size() >= WRITE_PIECE_BYTES) {
            if (!Write_All(fd_, bytes.data(), bytes.size())) status_ = Status_From_Errno(errno);
            else Written(bytes.size());
            return status_;
        }
    }
    buffer_.append(bytes);
    return UTIL_SUCCESS;
}

int Atomic_File_Writer::Truncate(size_t size) {
    if (status_ != UTIL_SUCCESS) return status_;
    if (fd_ < 0) return status_ = UTIL_ERR_BAD_ARGUMENT;
    if (size >= written_) {
        if (size - written_ < buffer_.size()) buffer_.resize(size - written_);
        return UTIL_SUCCESS;
    }
    buffer_.clear();
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0 || ::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0)
        return status_ = Status_From_Errno(errno);
    written_ = size;
    sent_ = std::min(sent_, size);
    waited_ = std::min(waited_, size);
    return UTIL_SUCCESS;
}

int Atomic_File_Writer::Commit() {
    if (Flush() == UTIL_SUCCESS && ::fsync(fd_) != 0) status_ = Status_From_Errno(errno);
    // The target may have become something else while the content was written.
    if (status_ == UTIL_SUCCESS) status_ = Target_Kind(target_);
    // Renamed while still open, so its lock holds until the file has its final name.
    if (status_ == UTIL_SUCCESS && ::rename(temp_.c_str(), target_.c_str()) != 0)
        status_ = Status_From_Errno(errno);
    if (status_ != UTIL_SUCCESS) {
        int status = status_;
        Abandon();
        return status_ = status;
    }
    temp_.clear();
    ::close(fd_); // after fsync, the content is on the disk whatever the close says
    fd_ = -1;
    // Make the rename itself durable; a failure here loses nothing.
    int dfd = ::open(Folder_Of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return UTIL_SUCCESS;
}

void Atomic_File_Writer::Abandon() {
    // Removed while still held, so no clean-up meets it unheld.
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
}

int Write_File_Atomically(const std::string& path, std::string_view bytes) {
    Atomic_File_Writer writer;
    int status = writer.Open(path);
    if (status == UTIL_SUCCESS) status = writer.Write(bytes);
    if (status == UTIL_SUCCESS) status = writer.Commit();
    return status;
}

int Copy_File_Atomically(const char* from, const std::string& to) {
    FILE* in = nullptr;
    int status = Open_File_For_Read(from, &in);
    if (status != UTIL_SUCCESS) return status;
    Atomic_File_Writer writer;
    status = writer.Open(to);
    char piece[WRITE_PIECE_BYTES];
    while (status == UTIL_SUCCESS) {
        size_t n = std::fread(piece, 1, sizeof piece, in);
        if (n > 0) status = writer.Write(std::string_view(piece, n));
        if (n < sizeof piece) {
            if (std::ferror(in)) status = UTIL_ERR_IO;
            break;
        }
    }
    std::fclose(in);
    if (status == UTIL_SUCCESS) status = writer.Commit();
    return status;
}
