// Utility services: delays and the timer, file helpers, resource paths and
// run-time loading of shared objects. Free functions with int statuses:
// 0 is success, a negative value a failure named below.
#pragma once

#include <cstddef>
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

// Writes a whole file so that it is either the old or the new content, never
// a half-written one: a temporary file in the same folder is written, flushed
// to disk and renamed over the target. On any failure the target is untouched
// and the temporary file removed. Keeps an existing target's permissions.
int Write_File_Atomically(const std::string& path, std::string_view bytes);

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
