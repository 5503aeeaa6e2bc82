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
#include <exception>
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
    bool written = std::fwrite(record.data(), 1, record.size(), log) == record.size();
    return (std::fflush(log) == 0 && written) ? 0 : -1;
}

int Write_Log_Start(FILE* log) {
    if (!log) return -1;
    bool written = std::fputc('0', log) != EOF;
    return (std::fflush(log) == 0 && written) ? 0 : -1;
}

int Write_Mark_File_Header(FILE* mark_file) {
    if (!mark_file) return -1;
    bool imperial = Display_Units == UNITS_IMPERIAL;
    std::fprintf(mark_file, "         Fuel Level :    %5.1lf %%\n", Fuel_Level_Percent(Fuel_Level, !imperial));
    std::fprintf(mark_file, "Fuel Efficiency Avg :     %4.1lf %s\n", Fuel_Efficiency_Average, imperial ? "MPG" : "km/L");
    std::fprintf(mark_file, "           Odometer : %8.1lf %s\n", Odometer, imperial ? "Miles" : "km");
    std::fprintf(mark_file, "      Trip Odometer :    %6.2lf %s\n", Trip_Odometer, imperial ? "Miles" : "km");
    return 0;
}

int Measure_Log_Text(const char* text, long size, int* last_frame_offset, int* last_frame_index, int* frame_kind) {
    return Measure_Log_Frames(text, size, Rally_Frame_Chars, Test_Frame_Chars, last_frame_offset, last_frame_index,
                              frame_kind);
}

namespace {

// Room for a file of `size` bytes; false when it cannot be had.
bool Make_Room(std::vector<char>* buffer, long size) {
    try {
        buffer->resize(static_cast<size_t>(size));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

int Get_Log_File_Info(const char* path, int* last_frame_offset, int* last_frame_index, int* frame_kind) {
    *frame_kind = -1;
    *last_frame_offset = 0;
    *last_frame_index = 0;
    long size = 0;
    std::vector<char> text;
    if (!path || CVI_GetFileSize(path, &size) < 0 || size <= 0 || !Make_Room(&text, size)) return -1;
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    size_t got = std::fread(text.data(), 1, text.size(), f);
    std::fclose(f);
    if (got == 0) return -1;
    return Measure_Log_Text(text.data(), static_cast<long>(got), last_frame_offset, last_frame_index, frame_kind);
}

void Write_Today_Analyze_File(const char* path) {
    constexpr size_t BLOCK = 234, LINE = 9;
    long size = 0;
    std::vector<char> text;
    if (!path || CVI_GetFileSize(path, &size) < 0 || size < 0 || !Make_Room(&text, size)) return;
    FILE* out = std::fopen("Today_Analyze.txt", "w");
    FILE* in = std::fopen(path, "rb");
    if (!out || !in) {
        if (out) std::fclose(out);
        if (in) std::fclose(in);
        return;
    }
    size_t got = std::fread(text.data(), 1, text.size(), in);
    std::fclose(in);
    // An empty input leaves an empty dump (never the dump of an earlier file).
    if (got > 0) {
        std::fprintf(out, "%c\n\n", text[0]);
        // Blocks of 234 characters as 26 lines of 9; a last block ends with the input, its last
        // line as long as what is left.
        for (size_t block = 1; block < got; block += BLOCK) {
            for (size_t line = block; line < block + BLOCK && line < got; line += LINE) {
                std::fwrite(text.data() + line, 1, std::min(LINE, got - line), out);
                std::fputc('\n', out);
            }
            std::fputc('\n', out);
        }
    }
    std::fclose(out);
}
