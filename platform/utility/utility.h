// Utility services: delays and the timer, file helpers, resource paths and
// run-time loading of shared objects. Free functions with int statuses:
// 0 is success, a negative value a failure named below.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Statuses of this library. Utility_Error_Text() gives a sentence for each.
constexpr int UTIL_SUCCESS = 0;
constexpr int UTIL_ERR_BAD_ARGUMENT = -1;       // null or empty path, bad value
constexpr int UTIL_ERR_NOT_FOUND = -2;          // file or folder does not exist
constexpr int UTIL_ERR_EXISTS = -3;             // the target already exists
constexpr int UTIL_ERR_ACCESS = -4;             // permission denied or read-only
constexpr int UTIL_ERR_IS_FOLDER = -5;          // a folder where a file was wanted
constexpr int UTIL_ERR_IO = -6;                 // any other operating-system error
constexpr int UTIL_ERR_MODULE_LOAD = -7;        // the shared object did not load
constexpr int UTIL_ERR_BAD_MODULE_ID = -8;      // unknown or already unloaded id
constexpr int UTIL_ERR_SYMBOL_NOT_FOUND = -9;   // the module has no such name
constexpr int UTIL_ERR_MODULE_UNLOAD = -10;     // dlclose failed
constexpr int UTIL_ERR_NOT_REGULAR = -11;       // a pipe, device or socket where a file was wanted
constexpr int UTIL_ERR_TOO_LARGE = -12;         // larger than the caller will hold in memory
constexpr int UTIL_ERR_NO_MEMORY = -13;         // memory for the file's content could not be had
constexpr int UTIL_ERR_NO_SPACE = -14;          // the disk is full, or a quota or file size limit reached
constexpr int UTIL_ERR_TOO_MANY_OPEN = -15;     // the limit of open files was reached
constexpr int UTIL_ERR_NAME_TOO_LONG = -16;     // a file name or the path is longer than the system allows
constexpr int UTIL_ERR_LINK_LOOP = -17;         // the path leads through too many symbolic links

// A sentence describing a status of this library.
const char* Utility_Error_Text(int status);

// ---- Time ---------------------------------------------------------------

// Sleeps for the given seconds (nothing for zero, negative or NaN). Processes
// no events.
void Delay(double seconds);

// Monotonic seconds as a double, with sub-millisecond resolution. The origin
// is fixed while the program starts (static initialisation of this library),
// so the first value a caller sees is small but not necessarily zero.
double Timer();

// ---- Files --------------------------------------------------------------

// The current working directory (no trailing '/').
int GetDir(std::string* dir);

// Splits a path into drive (always ""), folder (with its trailing '/', or ""
// when the path has no '/') and file name (after the last '/'). Any output
// may be null.
int SplitPath(const char* path, std::string* drive, std::string* dir,
              std::string* file_name);

// The size in bytes of an existing file.
int CVI_GetFileSize(const char* path, long* size);

// Deletes a file (not a folder).
int CVI_DeleteFile(const char* path);

// Renames a file; fails with UTIL_ERR_EXISTS when `to` exists already
// (unlike POSIX rename, the target is never replaced).
int RenameFile(const char* from, const char* to);

// 1 when the path exists (its size goes to *size when given), 0 when it does
// not, a negative status when that cannot be told (e.g. permission denied).
int FileExists(const char* path, long* size);

// Rounds to the nearest integer, halves away from zero. NaN gives 0; values
// beyond the int range give INT_MAX or INT_MIN.
int RoundRealToNearestInteger(double value);

// ---- Reading files ----------------------------------------------------------
// Every file the program reads is opened through these: the open never waits
// (a pipe without a writer, a device), and anything but a regular file is
// refused with UTIL_ERR_IS_FOLDER or UTIL_ERR_NOT_REGULAR. A symbolic link is
// followed to what it names.

// Opens an existing regular file for reading in binary mode ("rb"); the caller
// closes *file with fclose. *size (when given) gets the file's size in bytes.
// Fails with UTIL_ERR_NOT_FOUND, UTIL_ERR_ACCESS, UTIL_ERR_IS_FOLDER,
// UTIL_ERR_NOT_REGULAR or UTIL_ERR_IO, *file then null.
int Open_File_For_Read(const char* path, FILE** file, long* size = nullptr);

// Reads a whole regular file into *content (replacing it). A file of more than
// `most_bytes` bytes is refused with UTIL_ERR_TOO_LARGE before anything is
// held; UTIL_ERR_NO_MEMORY when its content cannot be had. Other failures as
// Open_File_For_Read, or UTIL_ERR_IO when a read fails. On failure *content is
// empty.
int Read_Whole_File(const char* path, std::string* content, size_t most_bytes);

// ---- Writing files -----------------------------------------------------------
// A file written as it grows (a recording's log and mark file) is created or
// emptied ("w") without waiting: a pipe or socket in its place is refused with
// UTIL_ERR_NOT_REGULAR (a pipe would hold the open, then every write, until
// something reads it), a folder with UTIL_ERR_IS_FOLDER. A device the user
// names (/dev/null) is opened as asked.
int Open_File_For_Write(const char* path, FILE** file);

// The same, except that an existing file keeps its content until Empty_Opened_File: a run opens
// every file it needs this way and empties them only once all have opened, so a run that cannot
// start leaves the old files as they were.
int Open_File_For_Write_Keeping(const char* path, FILE** file);
// Empties a file opened by Open_File_For_Write_Keeping and puts its position at the start; a
// device is left as it is. UTIL_SUCCESS or the status of the failure.
int Empty_Opened_File(FILE* file);

// A write past the process's file size limit (a shell's `ulimit -f`) raises SIGXFSZ, which ends
// the process unless it is ignored. Ignored, the write fails with EFBIG, and the writers report
// it as a full disk (UTIL_ERR_NO_SPACE). The program calls this at start-up. 0, or -1 when the
// signal's handling could not be changed.
int Ignore_File_Size_Limit_Signal();

// Appends bytes to a file opened by Open_File_For_Write, whole or not at all: they go straight
// to the file (the stream's buffer must be empty: use this call alone on the file), and when
// the system takes only part of them (a full disk, a file size limit) that part is taken back,
// so the file ends where it ended before. An empty text writes nothing. UTIL_SUCCESS, or the
// status of the failure (UTIL_ERR_NO_SPACE for a full disk); a file that cannot be taken back
// (a device) may then keep the part written.
int Append_Whole(FILE* file, std::string_view bytes);

// A save never leaves a half-written file: a temporary file is written beside
// the target, flushed to disk and renamed over it. A target that is a symbolic
// link is written through: the link is followed to the file it names (which
// need not exist yet), the temporary file goes beside that file, and the rename
// replaces it, so the link stays a link. On any failure the target is untouched
// and the temporary file removed. An existing target keeps its permissions.
// Only a regular file is replaced: a folder in its place is refused with
// UTIL_ERR_IS_FOLDER, a pipe, device or socket with UTIL_ERR_NOT_REGULAR. The
// temporary file's name is one no other save holds ("<target>.tmp.<process
// id>.<count>", a taken one skipped), and a save removes the temporary files
// its target's earlier saves left when they were killed (docs/files.md).

// The file a save to `path` replaces: `path` with its symbolic links followed
// (at most 40 of them, as the system does); the path itself when it is no link.
std::string Save_Target_Of(const std::string& path);

// Writes a whole file at once as described above.
int Write_File_Atomically(const std::string& path, std::string_view bytes);

// The same, piece by piece, for content too large to hold: Open, any number of
// Write calls, then Commit. Nothing replaces the target before Commit; a writer
// destroyed or abandoned before it removes its temporary file. Writes are
// buffered, so the pieces may be small.
class Atomic_File_Writer {
  public:
    Atomic_File_Writer() = default;
    ~Atomic_File_Writer();
    Atomic_File_Writer(const Atomic_File_Writer&) = delete;
    Atomic_File_Writer& operator=(const Atomic_File_Writer&) = delete;

    // Creates the temporary file for the target `path`. 0 or a status.
    int Open(const std::string& path);
    // Appends bytes. 0, or the status of the first failure (later calls fail too).
    int Write(std::string_view bytes);
    // Drops what was written from `size` bytes on (nothing when less was written); later
    // writes follow it. 0 or a status, as Write.
    int Truncate(size_t size);
    // Flushes, renames the temporary file over the target and makes it durable.
    int Commit();
    // Removes the temporary file; the target stays as it was.
    void Abandon();

  private:
    int Flush();
    void Written(size_t bytes);
    int fd_ = -1;
    int status_ = 0;
    size_t written_ = 0; // bytes in the temporary file, before buffer_
    size_t sent_ = 0;    // bytes whose write-back has been started
    size_t waited_ = 0;  // bytes known to be on the disk
    std::string temp_, target_, buffer_;
};

// Copies a regular file (read as Open_File_For_Read does) to `to`, which is
// written as a save is, piece by piece: a file of any size is copied in
// bounded memory.
int Copy_File_Atomically(const char* from, const std::string& to);

// Console window placement: there is no console window to place on Linux.
int SetStdioWindowPosition(int top, int left);
int SetStdioWindowSize(int height, int width);

// ---- Program and resource folders ----------------------------------------

// The folder holding the running executable (no trailing '/').
std::string Program_Dir();

// The folder of panel files, texts and images: Program_Dir() + "/resources"
// unless Set_Resource_Dir() chose another (an empty text restores that).
std::string Resource_Dir();
void Set_Resource_Dir(const std::string& dir);

// Maps a Windows-style relative resource name, e.g. ".\\Images\\Stop.bmp" or
// "Help.txt", to its path in the resource folder: '\\' becomes '/', a leading
// "./" is dropped. An absolute path is returned unchanged.
std::string Resource_Path(const std::string& name);

// ---- Run-time modules (shared objects) -----------------------------------

// Loads a shared object with every symbol resolved at once (an unresolved
// reference fails here, not at a later call). Returns an id >= 0, never
// reused, or a negative status; External_Module_Error_Text() says why.
int LoadExternalModule(const char* path);

// The address of a name exported by a loaded module, or null. *status (when
// given) is 0 or a negative status.
void* GetExternalModuleAddr(int module_id, const char* name, int* status);

// Unloads a module; its id becomes invalid.
int UnloadExternalModule(int module_id);

// The loader's text for the last failed module call of any thread.
std::string External_Module_Error_Text();
