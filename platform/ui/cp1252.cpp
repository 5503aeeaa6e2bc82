// Windows-1252 texts: the model keeps single bytes; panel files and the screen use Unicode.
// File names are the file system's bytes, UTF-8, wherever a text holds them, and the user's own
// words are UTF-8 where a control takes them in any script.
#include "platform/ui/ui.h"

#include <cstdint>

namespace {

// Code points of bytes 0x80..0x9F; 0 where Windows-1252 leaves the byte undefined.
const uint16_t high_block[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

uint32_t Code_Point_Of(unsigned char b) {
    if (b >= 0x80 && b < 0xA0) return high_block[b - 0x80] ? high_block[b - 0x80] : b;
    return b;
}

int Byte_Of(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    if (cp >= 0x80 && cp < 0xA0 && high_block[cp - 0x80] == 0) return static_cast<int>(cp); // undefined bytes pass
    for (int i = 0; i < 32; ++i)
        if (high_block[i] == cp) return 0x80 + i;
    return -1;
}

void Put_Utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::string Ui_Cp1252_To_Utf8(const std::string& cp1252) {
    std::string out;
    out.reserve(cp1252.size());
    for (unsigned char b : cp1252) Put_Utf8(out, Code_Point_Of(b));
    return out;
}

std::string Ui_Cp1252_From_Utf8(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        uint32_t cp;
        size_t len;
        if (b < 0x80) { cp = b; len = 1; }
        else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; len = 2; }
        else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; len = 3; }
        else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; len = 4; }
        else { out += '?'; ++i; continue; }
        if (i + len > utf8.size()) { out += '?'; break; }
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cb = static_cast<unsigned char>(utf8[i + k]);
            if ((cb & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (cb & 0x3F);
        }
        if (!ok) { out += '?'; ++i; continue; }
        int byte = Byte_Of(cp);
        out += byte < 0 ? '?' : static_cast<char>(byte);
        i += len;
    }
    return out;
}

namespace {

// The length of the well-formed UTF-8 sequence of two to four bytes at text[i], or 0 when there
// is none there (a lone or stray byte, an overlong form, a surrogate, past U+10FFFF, cut short).
size_t Utf8_Sequence_At(const std::string& text, size_t i) {
    auto at = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0x00; };
    auto in = [](unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; };
    const unsigned char b = at(0);
    if (in(b, 0xC2, 0xDF)) return in(at(1), 0x80, 0xBF) ? 2 : 0;
    if (in(b, 0xE0, 0xEF)) {
        const unsigned char lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        return in(at(1), lo, hi) && in(at(2), 0x80, 0xBF) ? 3 : 0;
    }
    if (in(b, 0xF0, 0xF4)) {
        const unsigned char lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        return in(at(1), lo, hi) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

} // namespace

std::string Ui_File_Name_Text_To_Utf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (size_t n = Utf8_Sequence_At(text, i)) {
            out.append(text, i, n);
            i += n;
        } else {
            Put_Utf8(out, Code_Point_Of(static_cast<unsigned char>(text[i])));
            ++i;
        }
    }
    return out;
}

bool Ui_Is_Utf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t n = Utf8_Sequence_At(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string Ui_Utf8_Text_To_Utf8(const std::string& text) {
    return Ui_Is_Utf8(text) ? text : Ui_Cp1252_To_Utf8(text);
}

std::string Ui_Text_Cut(const std::string& text, size_t most) {
    if (text.size() <= most) return text;
    size_t end = most;
    // In well-formed UTF-8 a character's later bytes are 10xxxxxx: back off to its first.
    if (Ui_Is_Utf8(text))
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}
