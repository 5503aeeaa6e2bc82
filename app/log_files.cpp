// The log file of the run and its mark file.
#include "app/log_files.h"

std::atomic<FILE*> Log_File_Stream{nullptr};
std::string Log_File_Name;
std::atomic<int> Log_File_Last_Frame_Index{0};
