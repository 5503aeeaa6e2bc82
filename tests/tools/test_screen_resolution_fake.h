// A display system in memory: the mode it shows, and what it is asked to do.
#pragma once

#include "tools/screen_resolution.h"

#include <string>
#include <vector>

struct Fake_Screen : Screen_Mode_Backend {
    int width = 1920, height = 1080; // the size shown now
    bool read_fails = false;
    Screen_Read_Failure failure;
    int test_status = 0; // what the display says to a test of a mode
    int set_status = 0;  // and to a change
    std::vector<std::string> calls;

    static std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

    int Read_Mode(int* w, int* h, Screen_Read_Failure* f) override {
        calls.push_back("read");
        if (read_fails) {
            *f = failure;
            return -1;
        }
        *w = width;
        *h = height;
        return 0;
    }
    int Test_Mode(int w, int h) override {
        calls.push_back("test " + Size(w, h));
        return test_status;
    }
    int Set_Mode(int w, int h) override {
        calls.push_back("set " + Size(w, h));
        if (set_status == 0) {
            width = w;
            height = h;
        }
        return set_status;
    }
    int Current_Size(int* w, int* h) override {
        *w = width;
        *h = height;
        return 0;
    }
};
