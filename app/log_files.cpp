// The log file of a run and the mark file that goes with it.
#include "app/log_files.h"

#include "app/log_measure.h"
#include "app/mark_file_format.h"
#include "app/setup_configuration.h"
#include "app/trip_computer.h"
#include "link/ecm_loader.h"
#include "platform/utility/utility.h"

#include <algorithm>
#include <cctype>
#include <vector>

std::atomic<FILE*> Log_File_Stream{nullptr};
std::recursive_mutex Log_File_Mutex;
std::string Log_File_Name;
std::atomic<int> Log_File_Last_Frame_Index{0};
std::atomic<FILE*> Mark_File_Stream{nullptr};
std::string Mark_File_Name;

std::string Mark_File_Name_For(const std::string& log_name) {
    std::string name = log_name;
    if (name.size() >= 4) {
        std::string tail = name.substr(name.size() - 4);
        for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (tail == ".txt") return name.substr(0, name.size() - 4) + ".mrk";
    }
    return name + ".mrk";
}

int Write_Log_Frame_Record(FILE* log, const uint16_t* words, int word_count) {
    if (!log || word_count < 0) return -1;
    std::string record = "111111111";
    for (int w = 0; w < word_count; ++w)
        for (int bit = 8; bit >= 0; --bit) record += (words[w] >> bit) & 1 ? '1' : '0';
    return Append_Whole(log, record) == UTIL_SUCCESS ? 0 : -1;
}

int Write_Log_Start(FILE* log) {
    if (!log) return -1;
    return Append_Whole(log, "0") == UTIL_SUCCESS ? 0 : -1;
}

int Write_Mark_File_Header(FILE* mark_file) {
    if (!mark_file) return -1;
    bool imperial = Display_Units == UNITS_IMPERIAL;
    char header[512];
    std::snprintf(header, sizeof header,
                  "         Fuel Level :    %5.1lf %%\n"
                  "Fuel Efficiency Avg :     %4.1lf %s\n"
                  "           Odometer : %8.1lf %s\n"
                  "      Trip Odometer :    %6.2lf %s\n",
                  Fuel_Level_Percent(Fuel_Level, !imperial), Fuel_Efficiency_Average, imperial ? "MPG" : "km/L",
                  Odometer, imperial ? "Miles" : "km", Trip_Odometer, imperial ? "Miles" : "km");
    return Append_Whole(mark_file, header) == UTIL_SUCCESS ? 0 : -1;
}

int Measure_Log_Text(const char* text, long size, int* last_frame_offset, int* last_frame_index, int* frame_kind) {
    return Measure_Log_Frames(text, size, Rally_Frame_Chars, Test_Frame_Chars, last_frame_offset, last_frame_index,
                              frame_kind);
}

namespace {

// Measure_Log_File with a bound: the syncs are looked for in `scan_limit` characters at most (0:
// the whole file). *read_whole tells whether the scan reached the file's end.
int Measure_Log_File_Within(const char* path, size_t piece_bytes, long scan_limit, int* last_frame_offset,
                            int* last_frame_index, int* frame_kind, bool* read_whole) {
    *frame_kind = -1;
    *last_frame_offset = 0;
    *last_frame_index = 0;
    *read_whole = false;
    FILE* f = nullptr;
    long size = 0;
    if (!path || piece_bytes == 0 || Open_File_For_Read(path, &f, &size) != UTIL_SUCCESS) return -1;
    std::vector<char> piece(piece_bytes);
    Log_Sync_Scan scan;
    long read = 0;
    bool at_end = false;
    // Only the first two syncs are looked for; the rest of the file counts by its size.
    while (!scan.Syncs_Found() && (scan_limit <= 0 || read < scan_limit)) {
        size_t got = std::fread(piece.data(), 1, piece.size(), f);
        scan.Feed(piece.data(), static_cast<long>(got));
        read += static_cast<long>(got);
        if (got < piece.size()) {
            at_end = true;
            break;
        }
    }
    *read_whole = at_end;
    size = at_end ? read : std::max(size, read);
    // The last full frame is looked for among the file's last characters (none are read from a
    // file that changed meanwhile).
    std::vector<char> tail(static_cast<size_t>(Log_Tail_Length(size, Rally_Frame_Chars, Test_Frame_Chars)));
    bool tail_read = std::fseek(f, size - static_cast<long>(tail.size()), SEEK_SET) == 0 &&
                     std::fread(tail.data(), 1, tail.size(), f) == tail.size();
    std::fclose(f);
    if (size <= 0) return -1;
    // Cut off at the limit with one sync found, the result is the whole scan's: a second sync
    // beyond the limit is too far from the first for a Rally frame, as is the file's end.
    return scan.Finish(size, tail.data(), tail_read ? static_cast<long>(tail.size()) : 0, Rally_Frame_Chars,
                       Test_Frame_Chars, last_frame_offset, last_frame_index, frame_kind);
}

} // namespace

int Measure_Log_File(const char* path, size_t piece_bytes, int* last_frame_offset, int* last_frame_index,
                     int* frame_kind) {
    bool read_whole = false;
    return Measure_Log_File_Within(path, piece_bytes, 0, last_frame_offset, last_frame_index, frame_kind,
                                   &read_whole);
}

int Measure_Log_To_Play(const char* path, long scan_limit, int* last_frame_offset, int* last_frame_index,
                        int* frame_kind, bool* no_frames) {
    bool read_whole = false;
    int status = Measure_Log_File_Within(path, LOG_READ_PIECE_BYTES, scan_limit, last_frame_offset,
                                         last_frame_index, frame_kind, &read_whole);
    // Read to its end without a sync: not one frame can be found in it.
    *no_frames = read_whole && *frame_kind == -1;
    return status;
}

int Get_Log_File_Info(const char* path, int* last_frame_offset, int* last_frame_index, int* frame_kind) {
    return Measure_Log_File(path, LOG_READ_PIECE_BYTES, last_frame_offset, last_frame_index, frame_kind);
}

int Write_Analyze_Dump(const char* in_path, const char* out_path, size_t piece_bytes, int* reason) {
    constexpr long BLOCK = 234, LINE = 9;
    int ignored = 0;
    if (!reason) reason = &ignored;
    *reason = UTIL_SUCCESS;
    if (!in_path || !out_path || piece_bytes == 0) {
        *reason = UTIL_ERR_BAD_ARGUMENT;
        return -1;
    }
    // The input first: a dump is never emptied for an input that cannot be read.
    FILE* in = nullptr;
    if ((*reason = Open_File_For_Read(in_path, &in)) != UTIL_SUCCESS) return -1;
    Atomic_File_Writer out;
    if ((*reason = out.Open(out_path)) != UTIL_SUCCESS) {
        std::fclose(in);
        return -2;
    }
    // The first character and an empty line; then, from the second character on, a line end
    // after every nine and an empty line after every 234 (one Test frame). A last block ends
    // with the input, its last line as long as what is left.
    std::vector<char> piece(piece_bytes);
    std::string dump;
    long rest = -1; // characters after the first; -1 before the first
    size_t got = 0;
    int in_status = UTIL_SUCCESS, out_status = UTIL_SUCCESS;
    while (out_status == UTIL_SUCCESS && (got = std::fread(piece.data(), 1, piece.size(), in)) > 0) {
        dump.clear();
        for (size_t i = 0; i < got; ++i) {
            dump += piece[i];
            if (rest < 0) {
                dump += "\n\n";
                rest = 0;
                continue;
            }
            ++rest;
            if (rest % LINE == 0) dump += '\n';
            if (rest % BLOCK == 0) dump += '\n';
        }
        out_status = out.Write(dump);
    }
    if (out_status == UTIL_SUCCESS && std::ferror(in)) in_status = UTIL_ERR_IO;
    std::fclose(in);
    if (in_status != UTIL_SUCCESS) {
        *reason = in_status;
        return -1; // the writer, dropped, removes its temporary file
    }
    if (out_status == UTIL_SUCCESS && rest > 0) {
        dump.clear();
        if (rest % LINE != 0) dump += '\n';
        if (rest % BLOCK != 0) dump += '\n';
        out_status = out.Write(dump);
    }
    if (out_status == UTIL_SUCCESS) out_status = out.Commit();
    if (out_status != UTIL_SUCCESS) {
        *reason = out_status;
        return -2;
    }
    return 0;
}

int Write_Today_Analyze_File(const char* path, int* reason) {
    return Write_Analyze_Dump(path, "Today_Analyze.txt", LOG_READ_PIECE_BYTES, reason);
}
