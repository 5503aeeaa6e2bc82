// Memory and time of the two readers of a whole log that must not hold it: the log measurement
// (Playback's start and its seeks to the last frame) and the Analyze dump. A log of the size
// given is written to a temporary folder, then each reader runs once while the process's peak
// resident memory is watched. The budget: neither reader adds more than 16 MB to the peak,
// whatever the log's size (a reader that held the log would add the log's size). A reader that
// fails, or whose result shows it did not read the log (no frames found, no dump written),
// gives an error row instead of its figure: a reader that gave up early holds nothing.
//
// Usage: bench_log_files [megabytes]   (default 128)
#include "app/log_files.h"
#include "bench/bench_line.h"
#include "bench/bench_memory.h"
#include "link/ecm_loader.h"
#include "platform/utility/utility.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr double BUDGET_MB = 16.0;

// "0" and Test frames of 25 words up to about `bytes`, written a megabyte at a time; false
// (with the reason in *why) when the log could not be written whole.
bool Write_Log(const std::string& path, long bytes, std::string* why) {
    std::string frame = "111111111";
    for (int w = 0; w < 25; ++w)
        frame += "0" + std::string(4, w % 2 ? '1' : '0') + std::string(4, w % 3 ? '0' : '1');
    std::string chunk;
    while (chunk.size() < (1u << 20))
        chunk += frame;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *why = "the log cannot be created: " + std::string(std::strerror(errno));
        return false;
    }
    bool whole = std::fputc('0', f) != EOF;
    for (long written = 1; whole && written < bytes; written += static_cast<long>(chunk.size()))
        whole = std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
    if (std::fclose(f) != 0) whole = false;
    if (!whole) *why = "the log cannot be written whole: " + std::string(std::strerror(errno));
    return whole;
}

struct Run {
    double seconds, peak_growth_mb;
    std::string failure; // why the reader's work did not happen; empty when it did
};

template <typename F> Run Measure(F work) {
    Reset_Peak();
    double before = Peak_Resident_MB();
    auto start = std::chrono::steady_clock::now();
    std::string failure = work();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {seconds, Peak_Resident_MB() - before, failure};
}

// Prints the figure, or an error row when the reader's work did not happen; false then.
bool Report(const char* figure, long megabytes, const Run& run) {
    const std::string name = std::string(figure) + " of a " + std::to_string(megabytes) + " MB log: peak memory growth";
    if (!run.failure.empty()) {
        std::printf("  %-26s %5ld MB log: FAILED: %s\n", figure, megabytes, run.failure.c_str());
        Bench_Error("bench_log_files", name.c_str(), run.failure);
        return false;
    }
    bool met = run.peak_growth_mb <= BUDGET_MB;
    std::printf("  %-26s %5ld MB log: %7.2f s, peak resident memory +%6.1f MB (budget %.0f MB)\n", figure, megabytes,
                run.seconds, run.peak_growth_mb, BUDGET_MB);
    char budget[32];
    std::snprintf(budget, sizeof budget, "<= %.0f MB", BUDGET_MB);
    Bench_Line("bench_log_files", name.c_str(), Bench_Value(run.peak_growth_mb, 1, "MB"), budget, met);
    return true;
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
    std::string why;
    if (!Write_Log(log, megabytes << 20, &why)) {
        std::printf("  %s\n", why.c_str());
        Bench_Error("bench_log_files", "log of the given size", why);
        std::filesystem::remove_all(folder);
        return 1;
    }
    if (!Reset_Peak()) std::printf("  (the peak cannot be reset here: figures include the log's writing)\n");

    std::printf("Readers of a whole log, in bounded memory\n");
    bool ok = Report("log measurement", megabytes, Measure([&]() -> std::string {
                         int offset = 0, index = 0, kind = 0;
                         int status = Get_Log_File_Info(log.c_str(), &offset, &index, &kind);
                         if (status != 0) return "the measurement failed (status " + std::to_string(status) + ")";
                         if (index <= 0 || kind != 1) return "the measurement found no Test frames";
                         return "";
                     }));
    ok = Report("Analyze dump", megabytes, Measure([&]() -> std::string {
                    int reason = 0;
                    int status = Write_Analyze_Dump(log.c_str(), dump.c_str(), LOG_READ_PIECE_BYTES, &reason);
                    if (status != 0)
                        return "the dump failed (status " + std::to_string(status) + ", reason " +
                               std::to_string(reason) + ")";
                    std::error_code error;
                    if (std::filesystem::file_size(dump, error) <= static_cast<std::uintmax_t>(megabytes) << 20 || error)
                        return "the dump is shorter than the log";
                    return "";
                })) && ok;
    std::filesystem::remove_all(folder);
    return ok ? 0 : 1;
}
