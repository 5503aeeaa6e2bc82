// A character source over bytes in memory, for the fuzzer, the benchmark and tests.
#pragma once

#include "link/frame_assembler.h"

#include <cstddef>

class Memory_Char_Source : public Char_Source {
public:
    Memory_Char_Source(const char* data, size_t size, bool live) : data_(data), size_(size), live_(live) {}
    Got Read(char* c, bool reuse) override {
        if (reuse) return Got::Character;
        if (at_ >= size_) return Got::Stopped_At_End;
        char ch = data_[at_++];
        // A live stream counts only "1" as a 1 bit; a played log passes characters raw.
        *c = live_ ? (ch == '1' ? '1' : '0') : ch;
        return Got::Character;
    }
    bool Aborted() override { return false; }
    bool Quitting() override { return false; }
    void Skip_To_First_Zero_Bit() override {
        char c = '1';
        while (Read(&c, false) == Got::Character && c != '0') {
        }
    }
    bool Done() const { return at_ >= size_; }

private:
    const char* data_;
    size_t size_;
    size_t at_ = 0;
    bool live_;
};
