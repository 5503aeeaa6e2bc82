// The log file of the run and its mark file.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

// The log file being recorded or played; the Stop closes it and sets it to null.
extern std::atomic<FILE*> Log_File_Stream;
extern std::string Log_File_Name;
// Index of the played file's last full frame (frames in the file minus 1).
extern std::atomic<int> Log_File_Last_Frame_Index;
