// Arbitrary bytes as a mark file: reading line by line never crashes, every line and comment
// stays inside its limits, frames are never negative, values are finite; and a mark read back
// after it is written again as a mark line is the same mark.
#include "app/mark_file_format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Check_Line(const std::string& text) {
    if (text.size() >= MARK_LINE_MAX || text.find('\n') != std::string::npos) std::abort();
    Mark_File_Line line = Parse_Mark_File_Line(text);
    switch (line.kind) {
    case MARK_LINE_NONE:
        return;
    case MARK_LINE_MARK: {
        if (line.frame < 0 || line.comment.size() > static_cast<size_t>(MARK_COMMENT_MAX)) std::abort();
        if (line.comment.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) std::abort();
        if (line.comment.empty()) return; // the older form
        char head[64];
        std::snprintf(head, sizeof head, "         Mark Frame : %6i ", line.frame);
        std::string again = head + line.comment;
        if (again.size() >= MARK_LINE_MAX) return;
        Mark_File_Line back = Parse_Mark_File_Line(again);
        if (back.kind != MARK_LINE_MARK || back.frame != line.frame || back.comment != line.comment) std::abort();
        return;
    }
    default: {
        if (!std::isfinite(line.value)) std::abort();
        if (line.kind != MARK_LINE_FUEL_LEVEL && line.value < 0) std::abort();
        for (bool metric : {false, true}) {
            double v = NAN;
            if (Mark_Header_Value_In_Units(line, metric, &v) && !std::isfinite(v)) std::abort();
        }
        return;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) return 0;
    std::string text;
    int status;
    while ((status = Read_Mark_File_Line(f, &text)) == MARK_READ_LINE) Check_Line(text);
    std::fclose(f);
    if (status != MARK_READ_END && status != MARK_READ_TOO_LONG) std::abort();
    return 0;
}
