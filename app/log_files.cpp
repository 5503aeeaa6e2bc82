// The log file of a run and the mark file that goes with it.
#include "app/log_files.h"

#include "app/setup_configuration.h"
#include "app/trip_computer.h"
#include "link/ecm_loader.h"
#include "platform/utility/utility.h"

#include <cctype>
#include <vector>

std::atomic<FILE*> Log_File_Stream{nullptr};
std::recursive_mutex Log_File_Mutex;
std::string Log_File_Name;
std::atomic<int> Log_File_Last_Frame_Index{0};
std::atomic<FILE*> Mark_File_Stream{nullptr};
std::string Mark_File_Name;

namespace {

// A full tank, in US gallons: the mark file keeps the fuel level as a share of it.
constexpr double TANK_US_GALLONS = 10.5;
constexpr double LITRES_PER_US_GALLON = 3.785411784;

// The end of the first run of nine or more "1"s at or after `from` (the index of its last
// "1"), or -1. Measuring at the run's end, not at its ninth "1", keeps a Rally frame whose last
// word ends in 1 bits from looking shorter than it is.
long Sync_End(const char* text, long size, long from) {
    int ones = 0;
    for (long i = from; i < size; ++i) {
        if (text[i] == '1') {
            ++ones;
            continue;
        }
        if (ones >= 9) return i - 1;
        ones = 0;
    }
    return ones >= 9 ? size - 1 : -1;
}

} // namespace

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
    double tank = imperial ? TANK_US_GALLONS : TANK_US_GALLONS * LITRES_PER_US_GALLON;
    std::fprintf(mark_file, "         Fuel Level :    %5.1lf %%\n", Fuel_Level / tank * 100.0);
    std::fprintf(mark_file, "Fuel Efficiency Avg :     %4.1lf %s\n", Fuel_Efficiency_Average, imperial ? "MPG" : "km/L");
    std::fprintf(mark_file, "           Odometer : %8.1lf %s\n", Odometer, imperial ? "Miles" : "km");
    std::fprintf(mark_file, "      Trip Odometer :    %6.2lf %s\n", Trip_Odometer, imperial ? "Miles" : "km");
    return 0;
}

int Measure_Log_Text(const char* text, long size, int* last_frame_offset, int* last_frame_index, int* frame_kind) {
    *frame_kind = -1;
    *last_frame_offset = 0;
    *last_frame_index = 0;
    long first = Sync_End(text, size, 0);
    if (first < 0) return -1;
    long second = Sync_End(text, size, first + 1);
    if (second < 0) second = size;
    int rally_chars = Rally_Frame_Chars, test_chars = Test_Frame_Chars;
    *frame_kind = second - first == rally_chars ? 0 : 1;
    long frame_length = *frame_kind == 0 ? rally_chars : test_chars;
    if (frame_length <= 0) return -1;
    long index = size / frame_length - 1;
    if (index < 1) return -1;
    *last_frame_index = static_cast<int>(std::min<long>(index, 0x7FFFFFFF));
    *last_frame_offset = static_cast<int>(std::min<long>(size - frame_length, 0x7FFFFFFF));
    return 0;
}

int Get_Log_File_Info(const char* path, int* last_frame_offset, int* last_frame_index, int* frame_kind) {
    *frame_kind = -1;
    *last_frame_offset = 0;
    *last_frame_index = 0;
    long size = 0;
    if (!path || CVI_GetFileSize(path, &size) < 0 || size <= 0) return -1;
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    std::vector<char> text(static_cast<size_t>(size));
    size_t got = std::fread(text.data(), 1, text.size(), f);
    std::fclose(f);
    if (got == 0) return -1;
    return Measure_Log_Text(text.data(), static_cast<long>(got), last_frame_offset, last_frame_index, frame_kind);
}

void Write_Today_Analyze_File(const char* path) {
    long size = 0;
    if (!path || CVI_GetFileSize(path, &size) < 0 || size <= 0) return;
    FILE* out = std::fopen("Today_Analyze.txt", "w");
    FILE* in = std::fopen(path, "rb");
    if (!out || !in) {
        if (out) std::fclose(out);
        if (in) std::fclose(in);
        return;
    }
    std::vector<char> text(static_cast<size_t>(size));
    size_t got = std::fread(text.data(), 1, text.size(), in);
    std::fclose(in);
    if (got > 0) {
        std::fprintf(out, "%c\n\n", text[0]);
        // Blocks of 234 characters as 26 lines of 9; a last block ends with the input.
        for (size_t block = 1; block < got; block += 234) {
            for (size_t line = block; line < block + 234 && line < got; line += 9) {
                size_t n = std::min<size_t>(9, got - line);
                std::fwrite(text.data() + line, 1, n, out);
                std::fputc('\n', out);
            }
            std::fputc('\n', out);
        }
    }
    std::fclose(out);
}
