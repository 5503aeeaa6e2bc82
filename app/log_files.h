// The log file of a run: its records, its measurement and the Analyze dump; and the mark file
// that goes with it (its name, header and mark lines).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

// The log file being recorded or played; the Stop closes it and sets it to null.
extern std::atomic<FILE*> Log_File_Stream;
// Held while the link thread reads or seeks the played log, and by the Stop when it closes it,
// so the file is never closed under a read.
extern std::recursive_mutex Log_File_Mutex;
extern std::string Log_File_Name;
// Index of the played file's last full frame (frames in the file minus 1).
extern std::atomic<int> Log_File_Last_Frame_Index;
extern std::atomic<FILE*> Mark_File_Stream;
extern std::string Mark_File_Name;

// The mark file's name for a log: a trailing ".txt" (any case) becomes ".mrk", any other name
// gets ".mrk" appended, so a mark file never takes its log's name.
std::string Mark_File_Name_For(const std::string& log_name);

// One log record: "111111111", then nine characters per word for bits 8 down to 0, written
// straight to the file whole or not at all (a full disk takes none of it). 0, or -1 when it
// could not be written. The log and mark files are written only through these calls.
int Write_Log_Frame_Record(FILE* log, const uint16_t* words, int word_count);
// The single "0" that starts a recording, likewise. 0 or -1.
int Write_Log_Start(FILE* log);

// The four header lines of a mark file, in the units on show, written whole or not at all.
// 0 or -1.
int Write_Mark_File_Header(FILE* mark_file);

// Logs are read in pieces of this size: measuring and dumping a log of any size takes the
// memory of one piece.
inline constexpr size_t LOG_READ_PIECE_BYTES = 64 * 1024;

// Measures a log file by name: the offset and index of its last full frame and its frame kind
// (0 Rally, 1 Test), by the frame lengths of the loaded ECM module (Measure_Log_Frames has the
// rules). 0, or -1 when it cannot be measured (missing, empty, not a regular file).
int Get_Log_File_Info(const char* path, int* last_frame_offset, int* last_frame_index, int* frame_kind);
// The same, reading the file in pieces of `piece_bytes`.
int Measure_Log_File(const char* path, size_t piece_bytes, int* last_frame_offset, int* last_frame_index,
                     int* frame_kind);
// The same, on bytes in memory (the file's text).
int Measure_Log_Text(const char* text, long size, int* last_frame_offset, int* last_frame_index, int* frame_kind);

// Writes "Today_Analyze.txt": the file's first character, then each block of 234 characters
// (one Test frame) as 26 lines of 9 characters and an empty line; a last shorter block ends
// with the input. An empty input leaves the dump empty. The input is opened first and the dump
// written through a temporary file, so a dump is replaced only by a whole new one.
// Returns 0; -1 when the input cannot be read (the dump is left as it was); -2 when the dump
// cannot be written (likewise). *reason (when given) gets the utility status of a failure.
int Write_Today_Analyze_File(const char* path, int* reason = nullptr);
// The same from `in_path` into `out_path`, reading the input in pieces of `piece_bytes`.
int Write_Analyze_Dump(const char* in_path, const char* out_path, size_t piece_bytes, int* reason);
