// The machine-readable line a benchmark prints for each budgeted figure, beside its
// human-readable figures; scripts/bench collects these lines into one table:
//   BENCH|<benchmark>|<figure>|<value with unit>|<budget>|met   (or NOT met)
// A figure whose work did not happen (the run was refused, a reader failed) has no value: its
// line says why and ends in ERROR, and the benchmark exits with a failure status.
//   BENCH|<benchmark>|<figure>: <why>|-|-|ERROR
#pragma once

#include <cstdio>
#include <string>

inline std::string Bench_Value(double value, int decimals, const char* unit) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit);
    return text;
}

inline void Bench_Line(const char* benchmark, const char* figure, const std::string& value, const char* budget,
                       bool met) {
    std::printf("BENCH|%s|%s|%s|%s|%s\n", benchmark, figure, value.c_str(), budget, met ? "met" : "NOT met");
    std::fflush(stdout);
}

inline void Bench_Error(const char* benchmark, const char* figure, const std::string& why) {
    std::printf("BENCH|%s|%s: %s|-|-|ERROR\n", benchmark, figure, why.c_str());
    std::fflush(stdout);
}
