// The texts and images the program reads from its resources folder: the help
// files, the flag notes file and its coverage of every ECM module's flags and
// codes, the reference cards and the deck button images.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifdef ZAM_TEST_ECM_MODULES
#include <dlfcn.h>

#include "link/ecm_tables.h"
#endif

namespace {

const std::string RESOURCES = std::string(ZAM_SOURCE_DIR) + "/resources/";

std::optional<std::string> Read_File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- Text files ---------------------------------------------------------------

struct Text_Case {
    const char* file;
    std::size_t longest_line;
};

class Text_File : public testing::TestWithParam<Text_Case> {};

// Every text the program shows is Windows text: lines end in CR LF, the lines
// fit the text boxes, and the bytes are Windows-1252 (the degree sign is the
// single byte 0xB0, not the two bytes an editor saving UTF-8 would write).
TEST_P(Text_File, IsWindowsTextWithShortLines) {
    const Text_Case c = GetParam();
    const auto text = Read_File(RESOURCES + c.file);
    ASSERT_TRUE(text) << c.file << " is missing";
    ASSERT_FALSE(text->empty());
    ASSERT_GE(text->size(), 2u);
    EXPECT_EQ(text->substr(text->size() - 2), "\r\n") << "the last line must end in CR LF";

    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < text->size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>((*text)[i]);
        if (ch == '\r') {
            ASSERT_TRUE(i + 1 < text->size() && (*text)[i + 1] == '\n') << c.file << ":" << line << ": CR without LF";
            EXPECT_LE(i - line_start, c.longest_line) << c.file << ":" << line << " is too long";
            ++i;
            ++line;
            line_start = i + 1;
            continue;
        }
        ASSERT_NE(ch, '\n') << c.file << ":" << line << ": LF without CR";
        EXPECT_NE(ch, '\0') << c.file << ":" << line << ": NUL byte";
        EXPECT_FALSE(ch < 0x20 && ch != '\t') << c.file << ":" << line << ": control character " << int(ch);
        if (ch == 0xC2 || ch == 0xC3) {
            const unsigned char next = i + 1 < text->size() ? static_cast<unsigned char>((*text)[i + 1]) : 0;
            EXPECT_FALSE(next >= 0x80 && next <= 0xBF) << c.file << ":" << line << ": UTF-8 text, not Windows-1252";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Resources, Text_File,
                         testing::Values(Text_Case{"Zanth_ALDL_Monitor_Help.txt", 120},
                                         Text_Case{"Zanth_ALDL_Monitor_Graph_Help.txt", 120},
                                         Text_Case{"Zanth_ALDL_Monitor_Flag_Notes.txt", 100}),
                         [](const testing::TestParamInfo<Text_Case>& info) {
                             const std::string name = info.param.file;
                             std::string short_name = name.substr(std::strlen("Zanth_ALDL_Monitor_"));
                             short_name = short_name.substr(0, short_name.find('.'));
                             return short_name;
                         });

// ---- The flag notes file ------------------------------------------------------

// One entry of the notes file as the program reads it: the name after "FLAG:" and
// the note from the first character after "START_TEXT:" and its white space to
// the carriage return that ends the line before "STOP_TEXT:".
struct Note_Entry {
    std::string name;
    std::size_t flag_at = 0;
    std::string note;     // empty when the entry has no note
    bool has_note = false;
};

bool White(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads the entries the way the program's notes reader does. complete is false
// when the markers of an entry are incomplete, which ends the reading there.
std::vector<Note_Entry> Parse_Notes(const std::string& text, bool& complete) {
    std::vector<Note_Entry> entries;
    complete = false;
    std::size_t at = 0;
    for (;;) {
        const std::size_t flag = text.find("FLAG:", at);
        if (flag == std::string::npos) {
            complete = true;
            return entries;
        }
        std::size_t name = flag + 5;
        while (name < text.size() && White(text[name])) ++name;
        if (name >= text.size()) return entries;
        std::size_t name_end = name;
        while (name_end < text.size() && !White(text[name_end])) ++name_end;
        if (name_end >= text.size()) return entries;
        const std::size_t start_marker = text.find("START_TEXT:", name_end);
        if (start_marker == std::string::npos) return entries;
        std::size_t note = start_marker + 11;
        while (note < text.size() && White(text[note])) ++note;
        if (note >= text.size()) return entries;
        const std::size_t stop = text.find("STOP_TEXT:", note);
        if (stop == std::string::npos) return entries;
        at = stop + 10;
        if (at >= text.size()) return entries; // nothing after the stop marker: the entry is not used

        Note_Entry entry;
        entry.name = text.substr(name, name_end - name);
        entry.flag_at = flag;
        const std::size_t cr = stop > note ? text.rfind('\r', stop - 1) : std::string::npos;
        if (cr != std::string::npos && cr >= note) {
            entry.note = text.substr(note, cr - note);
            entry.has_note = true;
        }
        entries.push_back(entry);
    }
}

std::string Notes_Text() {
    const auto text = Read_File(RESOURCES + "Zanth_ALDL_Monitor_Flag_Notes.txt");
    return text ? *text : std::string();
}

TEST(Flag_Notes, EveryEntryIsCompleteAndHasANote) {
    const std::string text = Notes_Text();
    ASSERT_FALSE(text.empty());
    bool complete = false;
    const std::vector<Note_Entry> entries = Parse_Notes(text, complete);
    EXPECT_TRUE(complete) << "the markers of the entry after the last one read are incomplete";

    std::size_t flags = 0;
    for (std::size_t at = text.find("FLAG:"); at != std::string::npos; at = text.find("FLAG:", at + 1)) ++flags;
    EXPECT_EQ(entries.size(), flags) << "every FLAG: must begin an entry of its own";

    std::set<std::string> names;
    for (const Note_Entry& entry : entries) {
        EXPECT_TRUE(entry.has_note) << entry.name << ": no line break between START_TEXT: and STOP_TEXT:";
        EXPECT_FALSE(entry.note.empty()) << entry.name;
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " has two entries; the later one wins";
        for (const char* marker : {"FLAG:", "START_TEXT:", "STOP_TEXT:"})
            EXPECT_EQ(entry.note.find(marker), std::string::npos) << entry.name << ": a note holds " << marker;
    }
}

// The reading rules themselves, on small files: they decide how the notes file
// must be written (CR LF, a line after the stop marker, full names).
TEST(Flag_Notes, ReadingRulesOfTheFormat) {
    struct Case {
        const char* what;
        const char* text;
        std::vector<std::pair<std::string, std::string>> expected; // name, note ("" = no note)
        bool complete;
    };
    const Case cases[] = {
        {"a note of two lines", "FLAG: A\r\nSTART_TEXT:\r\none\r\ntwo\r\nSTOP_TEXT:\r\n", {{"A", "one\r\ntwo"}}, true},
        {"text after the name is ignored", "FLAG: RICH  MWAF1 bit 6\r\nSTART_TEXT:\r\nx\r\nSTOP_TEXT:\r\n",
         {{"RICH", "x"}}, true},
        {"LF line ends give no note", "FLAG: A\nSTART_TEXT:\none\nSTOP_TEXT:\n", {{"A", ""}}, true},
        {"markers on one line give no note", "FLAG: A START_TEXT: one STOP_TEXT:\r\n", {{"A", ""}}, true},
        {"nothing after the stop marker", "FLAG: A\r\nSTART_TEXT:\r\nx\r\nSTOP_TEXT:", {}, false},
        {"a missing stop marker ends the reading",
         "FLAG: A\r\nSTART_TEXT:\r\nx\r\nFLAG: B\r\nSTART_TEXT:\r\ny\r\n", {}, false},
    };
    for (const Case& c : cases) {
        bool complete = false;
        const std::vector<Note_Entry> entries = Parse_Notes(c.text, complete);
        EXPECT_EQ(complete, c.complete) << c.what;
        ASSERT_EQ(entries.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].name, c.expected[i].first) << c.what;
            EXPECT_EQ(entries[i].note, c.expected[i].second) << c.what;
        }
    }
}

// The status LEDs of the Error Codes panel: the program's own table.
const std::vector<std::string> STATUS_LEDS = {"COMLINK", "SES", "ENGRUN", "OPENL", "CLOSEDL", "O2_PCT"};

// Attaches the file's notes to one table as the program does: an entry goes to
// the first name that begins with the entry's name, and "EC12" also to the two
// entries after it; a later entry for the same table entry replaces the earlier.
// Returns, per table entry, the index of the file entry whose note it shows.
std::vector<int> Attach(const std::vector<std::string>& table, const std::vector<Note_Entry>& entries) {
    std::vector<int> shown(table.size(), -1);
    for (std::size_t e = 0; e < entries.size(); ++e) {
        for (std::size_t t = 0; t < table.size(); ++t) {
            if (table[t].compare(0, entries[e].name.size(), entries[e].name) != 0) continue;
            shown[t] = int(e);
            if (table[t] == "EC12")
                for (std::size_t k = t + 1; k <= t + 2 && k < table.size(); ++k) shown[k] = int(e);
            break;
        }
    }
    return shown;
}

struct Note_Tables {
    std::string source;
    std::vector<std::string> test_flags;
    std::vector<std::string> status_leds = STATUS_LEDS;
    std::vector<std::string> error_codes;
};

// What is wrong with the notes of a file for a set of tables: a flag, status LED
// or error code that shows no note or the note written for another name, and a
// note that reaches no flag, LED or code. Empty when every name has its note.
std::vector<std::string> Note_Problems(const std::string& notes_text, const Note_Tables& tables) {
    std::vector<std::string> problems;
    bool complete = false;
    const std::vector<Note_Entry> entries = Parse_Notes(notes_text, complete);
    std::vector<bool> used(entries.size(), false);
    const std::pair<const char*, const std::vector<std::string>*> passes[] = {
        {"Test flag", &tables.test_flags}, {"status LED", &tables.status_leds}, {"error code", &tables.error_codes}};
    for (const auto& [kind, table] : passes) {
        const std::vector<int> shown = Attach(*table, entries);
        for (std::size_t t = 0; t < table->size(); ++t) {
            const std::string& name = (*table)[t];
            const std::string what = tables.source + ": " + kind + " " + name;
            if (shown[t] < 0) {
                problems.push_back(what + " has no note");
                continue;
            }
            const Note_Entry& entry = entries[std::size_t(shown[t])];
            used[std::size_t(shown[t])] = true;
            if (!entry.has_note) problems.push_back(what + " has an empty note");
            // The code-12 entries after the first show the note of "EC12".
            const bool code_12_follower = t >= 1 && t <= 2 && (*table)[0] == "EC12" && entry.name == "EC12";
            if (entry.name != name && !code_12_follower)
                problems.push_back(what + " shows the note written for " + entry.name);
        }
    }
    for (std::size_t e = 0; e < entries.size(); ++e)
        if (!used[e]) problems.push_back(tables.source + ": the note for " + entries[e].name + " reaches no flag, LED or code");
    return problems;
}

std::string Lines(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& p : problems) text += p + "\n";
    return text;
}

// The coverage check on small files: it must see a missing note, a note taken by
// a longer name that the file's name begins, and a note that reaches nothing.
TEST(Flag_Notes, CoverageCheckFindsMissingMisplacedAndStrayNotes) {
    auto entry = [](const std::string& name) { return "FLAG: " + name + "\r\nSTART_TEXT:\r\nnote\r\nSTOP_TEXT:\r\n"; };
    const std::string all = entry("AB") + entry("A") + entry("SES") + entry("EC12") + entry("EC13");
    struct Case {
        const char* what;
        std::vector<std::string> flags;
        std::string notes;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"every name has its note; EC12 serves its three entries", {"A", "AB"}, all, {}},
        {"a note missing", {"A", "AB"}, entry("AB") + entry("A") + entry("SES") + entry("EC12"),
         {"case: error code EC13 has no note"}},
        {"a table name that begins a longer one placed before it", {"AB", "A"}, all,
         {"case: Test flag AB shows the note written for A", "case: Test flag A has no note",
          "case: the note for AB reaches no flag, LED or code"}},
        {"EC1 begins EC12 and takes its three entries", {"A", "AB"},
         entry("AB") + entry("A") + entry("SES") + entry("EC1") + entry("EC13"),
         {"case: error code EC12 shows the note written for EC1", "case: error code EC12-2 shows the note written for EC1",
          "case: error code EC12-3 shows the note written for EC1"}},
        {"a stray note", {"A", "AB"}, all + entry("TYPO"), {"case: the note for TYPO reaches no flag, LED or code"}},
    };
    for (const Case& c : cases) {
        Note_Tables tables;
        tables.source = "case";
        tables.test_flags = c.flags;
        tables.status_leds = {"SES"};
        tables.error_codes = {"EC12", "EC12-2", "EC12-3", "EC13"};
        EXPECT_EQ(Lines(Note_Problems(c.notes, tables)), Lines(c.problems)) << c.what;
    }
}

#ifdef ZAM_TEST_ECM_MODULES

class Module_Notes : public testing::TestWithParam<int> {};

// The notes file serves every ECM module the program offers: the names come
// from each module's own Test Flag Table and Error Code Table.
TEST_P(Module_Notes, EveryFlagStatusLedAndCodeHasItsNote) {
    const std::string model = ECM_Model_Number(GetParam());
    char path[64];
    std::snprintf(path, sizeof path, "./" ECM_MODULE_FILE_PATTERN, model.c_str());
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << "cannot load " << path << " from the test's folder: " << dlerror();

    auto getter = [&](const char* pattern) {
        char name[96];
        std::snprintf(name, sizeof name, pattern, model.c_str());
        auto get = reinterpret_cast<ECM_Table_Getter>(dlsym(module, name));
        return get ? get() : nullptr;
    };
    const auto* flags = static_cast<const ECM_Flag_Entry*>(getter(ECM_GETTER_TEST_FLAG_TABLE));
    const auto* codes = static_cast<const ECM_Error_Code_Entry*>(getter(ECM_GETTER_ERROR_CODE_TABLE));
    Note_Tables tables;
    tables.source = path;
    for (int i = 0; flags && i < 1024 && flags[i].name && flags[i].name[0]; ++i) tables.test_flags.push_back(flags[i].name);
    for (int i = 0; codes && i < 1024 && codes[i].name && codes[i].name[0]; ++i) tables.error_codes.push_back(codes[i].name);
    dlclose(module);
    ASSERT_GE(tables.test_flags.size(), std::size_t(ECM_TEST_FLAGS_MIN));
    ASSERT_GE(tables.error_codes.size(), std::size_t(ECM_ERROR_CODES_MIN));

    EXPECT_EQ(Lines(Note_Problems(Notes_Text(), tables)), "");
}

INSTANTIATE_TEST_SUITE_P(Resources, Module_Notes, testing::Range(0, ECM_MODEL_COUNT),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string("ECM_") + ECM_Model_Number(info.param);
                         });

#endif

// ---- Images -------------------------------------------------------------------

struct Bitmap {
    int width = 0;
    int height = 0;
    int bits = 0;
    std::vector<std::array<std::uint8_t, 3>> rgb; // top row first
};

std::uint32_t U32(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

std::uint16_t U16(const std::string& b, std::size_t at) {
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}

// Reads an uncompressed 24-bit Windows bitmap; fails the test on anything else.
Bitmap Read_Bitmap(const std::string& path) {
    Bitmap bmp;
    const auto file = Read_File(path);
    if (!file) {
        ADD_FAILURE() << path << " is missing";
        return bmp;
    }
    const std::string& b = *file;
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        ADD_FAILURE() << path << " is not a BMP file";
        return bmp;
    }
    EXPECT_EQ(U32(b, 2), b.size()) << path << ": file size field";
    const std::uint32_t offset = U32(b, 10);
    const std::uint32_t header = U32(b, 14);
    EXPECT_GE(header, 40u) << path << ": header size";
    bmp.width = int(U32(b, 18));
    const auto signed_height = std::int32_t(U32(b, 22));
    bmp.height = signed_height < 0 ? -signed_height : signed_height;
    EXPECT_EQ(U16(b, 26), 1) << path << ": planes";
    bmp.bits = U16(b, 28);
    EXPECT_EQ(bmp.bits, 24) << path << ": bits per pixel";
    EXPECT_EQ(U32(b, 30), 0u) << path << ": compression (must be none)";
    if (bmp.bits != 24 || bmp.width <= 0 || bmp.height <= 0) return bmp;
    const std::size_t stride = (std::size_t(bmp.width) * 3 + 3) / 4 * 4;
    if (offset + stride * std::size_t(bmp.height) > b.size()) {
        ADD_FAILURE() << path << ": pixel data cut short";
        return bmp;
    }
    bmp.rgb.resize(std::size_t(bmp.width) * std::size_t(bmp.height));
    for (int y = 0; y < bmp.height; ++y) {
        const int row = signed_height < 0 ? y : bmp.height - 1 - y;
        for (int x = 0; x < bmp.width; ++x) {
            const std::size_t at = offset + stride * std::size_t(row) + std::size_t(x) * 3;
            bmp.rgb[std::size_t(y) * std::size_t(bmp.width) + std::size_t(x)] = {std::uint8_t(b[at + 2]),
                                                                                  std::uint8_t(b[at + 1]),
                                                                                  std::uint8_t(b[at])};
        }
    }
    return bmp;
}

// Pixels that differ clearly between two images of the same size.
int Different_Pixels(const Bitmap& a, const Bitmap& b) {
    if (a.rgb.size() != b.rgb.size()) return int(std::max(a.rgb.size(), b.rgb.size()));
    int count = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(a.rgb[i][c]) - int(b.rgb[i][c])) > 48) {
                ++count;
                break;
            }
    return count;
}

int Spread(const std::array<std::uint8_t, 3>& p) {
    return int(*std::max_element(p.begin(), p.end())) - int(*std::min_element(p.begin(), p.end()));
}

constexpr int CARD_COUNT = 13;

std::string Card_Path(int n) {
    return RESOURCES + "Zanth_ALDL_Monitor_Reference_Card_" + std::to_string(n) + ".bmp";
}

TEST(Reference_Cards, ThirteenReadableCardsOfOneSize) {
    std::vector<Bitmap> cards;
    for (int n = 1; n <= CARD_COUNT; ++n) {
        SCOPED_TRACE("card " + std::to_string(n));
        Bitmap card = Read_Bitmap(Card_Path(n));
        EXPECT_EQ(card.width, 900);
        EXPECT_EQ(card.height, 640);
        // A card holds text and tables: a good part of it is not background.
        const auto& first = card.rgb.empty() ? std::array<std::uint8_t, 3>{} : card.rgb.back();
        const auto inked = std::count_if(card.rgb.begin(), card.rgb.end(), [&](const auto& p) { return p != first; });
        EXPECT_GT(inked, std::ptrdiff_t(card.rgb.size() / 20)) << "the card looks empty";
        cards.push_back(std::move(card));
    }
    EXPECT_FALSE(std::ifstream(Card_Path(CARD_COUNT + 1))) << "the card viewer pages through 13 cards only";
    for (int a = 0; a < CARD_COUNT; ++a)
        for (int b = a + 1; b < CARD_COUNT; ++b)
            EXPECT_GT(Different_Pixels(cards[std::size_t(a)], cards[std::size_t(b)]), 2000)
                << "cards " << a + 1 << " and " << b + 1 << " are the same";
}

const char* const DECK_BUTTONS[] = {"Slew_To_Begin", "Rewind",  "Review", "Reverse",      "Decrement_1_Frame",
                                    "Stop",          "Slew_To_End", "Fast_Forward", "Cue", "Forward",
                                    "Increment_1_Frame", "Pause"};

std::string Deck_Path(const std::string& name, bool active) {
    return RESOURCES + "Images/Deck_" + name + (active ? "_Active.bmp" : "_Inactive.bmp");
}

// Twelve buttons, each with an Active image (lit, in colour: it shows the deck's
// state) and an Inactive one (grey); every button's symbol differs from the others.
TEST(Deck_Images, ColouredActiveAndGreyInactiveImagesOfDistinctButtons) {
    std::map<bool, std::vector<Bitmap>> images;
    for (const char* name : DECK_BUTTONS)
        for (bool active : {true, false}) {
            SCOPED_TRACE(Deck_Path(name, active));
            Bitmap image = Read_Bitmap(Deck_Path(name, active));
            EXPECT_EQ(image.width, 48);
            EXPECT_EQ(image.height, 40);
            const auto coloured =
                std::count_if(image.rgb.begin(), image.rgb.end(), [](const auto& p) { return Spread(p) >= 100; });
            if (active)
                EXPECT_GE(coloured, 60) << "the Active image must be lit in colour";
            else
                EXPECT_TRUE(std::all_of(image.rgb.begin(), image.rgb.end(), [](const auto& p) { return Spread(p) <= 16; }))
                    << "the Inactive image must be grey";
            images[active].push_back(std::move(image));
        }
    for (bool active : {true, false})
        for (std::size_t a = 0; a < std::size(DECK_BUTTONS); ++a)
            for (std::size_t b = a + 1; b < std::size(DECK_BUTTONS); ++b)
                EXPECT_GT(Different_Pixels(images[active][a], images[active][b]), 40)
                    << DECK_BUTTONS[a] << " and " << DECK_BUTTONS[b] << (active ? " (Active)" : " (Inactive)")
                    << " look alike";
    EXPECT_EQ(std::size(DECK_BUTTONS), 12u);
}

} // namespace
