// Memory and time of the two readers of a whole log that must not hold it: the log measurement
// (Playback's start and its seeks to the last frame) and the Analyze dump. A log of the size
// given is written to a temporary folder, then each reader runs once while the process's peak
// resident memory is watched. The budget: neither reader adds more than 16 MB to the peak,
// whatever the log's size (a reader that held the log would add the log's size).
//
// Usage: bench_log_files [megabytes]   (default 128)
#include "app/log_files.h"
#include "link/ecm_loader.h"
#include "platform/utility/utility.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr double BUDGET_MB = 16.0;

// The process's peak resident memory in MB ("VmHWM"), or -1.
double Peak_Resident_MB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return -1.0;
}

// Starts a new peak at the present resident memory; false where the system cannot.
bool Reset_Peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// "0" and Test frames of 25 words up to about `bytes`, written a megabyte at a time.
void Write_Log(const std::string& path, long bytes) {
    std::string frame = "111111111";
    for (int w = 0; w < 25; ++w)
        frame += "0" + std::string(4, w % 2 ? '1' : '0') + std::string(4, w % 3 ? '0' : '1');
    std::string chunk;
    while (chunk.size() < (1u << 20))
        chunk += frame;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fputc('0', f);
    for (long written = 1; written < bytes; written += static_cast<long>(chunk.size()))
        std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fclose(f);
}

struct Run {
    double seconds, peak_growth_mb;
    int status;
};

template <typename F> Run Measure(F work) {
    Reset_Peak();
    double before = Peak_Resident_MB();
    auto start = std::chrono::steady_clock::now();
    int status = work();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {seconds, Peak_Resident_MB() - before, status};
}

void Report(const char* figure, long megabytes, const Run& run) {
    bool met = run.peak_growth_mb <= BUDGET_MB;
    std::printf("  %-26s %5ld MB log: %7.2f s, peak resident memory +%6.1f MB (budget %.0f MB)%s\n", figure,
                megabytes, run.seconds, run.peak_growth_mb, BUDGET_MB, run.status == 0 ? "" : "  FAILED");
    std::printf("BENCH|bench_log_files|%s of a %ld MB log: peak memory growth|%.1f MB|<= %.0f MB|%s\n",
                figure, megabytes, run.peak_growth_mb, BUDGET_MB, met ? "met" : "NOT met");
}

} // namespace

int main(int argc, char** argv) {
    long megabytes = argc > 1 ? std::atol(argv[1]) : 128;
    if (megabytes < 1) megabytes = 1;
    Rally_Frame_Chars = 54; // 5 Rally and 25 Test words, as the loader sets them
    Test_Frame_Chars = 234;
    std::string folder =
        (std::filesystem::temp_directory_path() / ("bench_log_files_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    std::string log = folder + "/drive.txt", dump = folder + "/Today_Analyze.txt";
    Write_Log(log, megabytes << 20);
    if (!Reset_Peak()) std::printf("  (the peak cannot be reset here: figures include the log's writing)\n");

    std::printf("Readers of a whole log, in bounded memory\n");
    Report("log measurement", megabytes, Measure([&] {
               int offset = 0, index = 0, kind = 0;
               return Get_Log_File_Info(log.c_str(), &offset, &index, &kind);
           }));
    Report("Analyze dump", megabytes, Measure([&] {
               int reason = 0;
               return Write_Analyze_Dump(log.c_str(), dump.c_str(), LOG_READ_PIECE_BYTES, &reason);
           }));
    std::filesystem::remove_all(folder);
    return 0;
}
