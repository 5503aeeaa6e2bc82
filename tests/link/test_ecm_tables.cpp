// The validation of a module's nine tables: a valid set passes and reports its
// counted lengths; each broken set is rejected with a reason naming the table
// and the entry. The 64-bit layout checks run by compiling this file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "link/ecm_tables_check.h"

namespace {

// Lets string literals fill the tables' char* fields, which take no const pointer.
char* Text(const char* text) {
    return const_cast<char*>(text);
}

// A data table header followed by room for ECM_MAX_FRAME_WORDS entries; the layout test below
// checks that the entry accessors find entries[0] directly after the header.
struct Data_Storage {
    ECM_Data_Table header;
    ECM_Data_Entry entries[ECM_MAX_FRAME_WORDS];
};

// A valid set of tables; the flag, code and graph tables are kLimit entries
// long, and the view searches no further for their terminators.
struct Tables {
    // Used three ways: the length of the flag, code and graph vectors, the view's scan_limit, and
    // the "within 64 entries" in the missing-terminator reason.
    static constexpr int kLimit = 64;

    Data_Storage rally{};
    Data_Storage test{};
    // Exactly the minimum number of named flags, so the counts come out at 24 and 56; dropping one
    // more name gives the "at least N needed" failures below.
    std::vector<ECM_Flag_Entry> rally_flags = Flags(ECM_RALLY_FLAGS_MIN);
    std::vector<ECM_Flag_Entry> test_flags = Flags(ECM_TEST_FLAGS_MIN);
    std::vector<ECM_Error_Code_Entry> codes = std::vector<ECM_Error_Code_Entry>(kLimit);
    std::vector<ECM_Graph_Entry> graph = std::vector<ECM_Graph_Entry>(kLimit);
    ECM_Equation equations[ECM_EQUATION_SLOTS]{};
    ECM_Performance_Curve_Entry curves[ECM_PERFORMANCE_CURVE_ROWS]{};
    int specifics = 0;

    Tables() {
        Words(rally, ECM_RALLY_WORDS);
        Words(test, ECM_TEST_WORDS);
        // Entries 0 to 2 get code 12 and entries 3 and 4 get codes 23 and 24, all named "EC";
        // entry 5 ends the table, so five codes are counted, two above the minimum of three.
        for (int i = 0; i < 5; ++i)
            codes[i] = {i < 3 ? 12 : 20 + i, Text("EC"), Text("label"), nullptr, nullptr, 9, 100 + i, {}};
        // The terminator: an empty name with code 0. TwoErrorCodes copies it to entry 2 to cut the
        // count to 2.
        codes[5] = {0, Text(""), Text(""), nullptr, nullptr, 0, 0, {}};
        for (int r = 0; r < ECM_GRAPH_ROWS; ++r) {
            graph[r].id = r;
            graph[r].name = Text("trace");
            graph[r].units = Text("(counts)");
        }
        // An id of -1 ends the graph table, so rows 0 to 22 count as 23; Only22GraphRows moves
        // this marker to row 22.
        graph[ECM_GRAPH_ROWS].id = -1;
        // Degree 4 is the highest the validator accepts; Degree5 is rejected.
        for (ECM_Equation& equation : equations)
            equation.degree = 4;
    }

    static std::vector<ECM_Flag_Entry> Flags(int named) {
        std::vector<ECM_Flag_Entry> flags(kLimit);
        for (int i = 0; i < kLimit; ++i) {
            flags[i].name = Text(i < named ? "FLAG" : "");
            flags[i].led_label = Text("label");
        }
        return flags;
    }

    // Fills every entry slot, not only word_count of them, so a later change of word_count still
    // finds named entries. seconds_per_frame for 25 words is 26 * 9 / 160 = 1.4625; graph_row 22
    // is the top of the accepted 0-22 range.
    static void Words(Data_Storage& data, int words) {
        data.header.engine = Text("V6");
        data.header.word_count = static_cast<uint8_t>(words);
        data.header.seconds_per_frame = (words + 1) * 9 / 160.0;
        for (ECM_Data_Entry& entry : data.entries) {
            entry.name = Text("word");
            entry.graph_row = 22;
        }
    }

    // The view points into this object, so it stays usable only while the Tables lives and its
    // vectors are not resized; scan_limit stops the search for terminators at the end of the
    // 64-entry vectors.
    ECM_Tables_View View() const {
        ECM_Tables_View view;
        view.rally_data = &rally.header;
        view.rally_flags = rally_flags.data();
        view.test_data = &test.header;
        view.test_flags = test_flags.data();
        view.error_codes = codes.data();
        view.graph = graph.data();
        view.equations = equations;
        view.performance_curves = curves;
        view.specifics = &specifics;
        view.scan_limit = kLimit;
        return view;
    }
};

TEST(EcmTablesLayout, EntriesStartRightAfterTheHeader) {
    Data_Storage data{};
    EXPECT_EQ(ECM_Data_Table_Entries(&data.header), &data.entries[0]);
    EXPECT_EQ(ECM_Data_Table_Entries_Const(&data.header) + 3, &data.entries[3]);
}

TEST(EcmTablesValidate, AcceptsAValidSetAndCountsItsTables) {
    Tables tables;
    // Seeded so the test shows that success clears the reason.
    std::string why = "stale";
    ECM_Table_Counts counts;
    const ECM_Tables_View view = tables.View();
    ASSERT_EQ(ECM_Tables_Validate(&view, &why, &counts), 0) << why;
    EXPECT_EQ(why, "");
    EXPECT_EQ(counts.rally_flags, 24);
    EXPECT_EQ(counts.test_flags, 56);
    EXPECT_EQ(counts.error_codes, 5);
    EXPECT_EQ(counts.graph_rows, 23);

    // The second accepted Test word count; the call also shows that a null reason pointer and
    // omitted counts are allowed.
    tables.test.header.word_count = ECM_TEST_WORDS_SHORT;
    const ECM_Tables_View short_stream = tables.View();
    EXPECT_EQ(ECM_Tables_Validate(&short_stream, nullptr), 0);
}

TEST(EcmTablesValidate, ViewFromGettersKeepsTheFetchOrder) {
    Tables tables;
    // Nine pointers in the order View_From maps them to the view's fields; each Data_Storage
    // address stands for its header, which is its first member.
    void* fetched[ECM_TABLE_COUNT] = {
        &tables.rally,       tables.rally_flags.data(), &tables.test,     tables.test_flags.data(),
        tables.codes.data(), tables.graph.data(),       tables.equations, tables.curves,
        &tables.specifics};
    ECM_Tables_View view = ECM_Tables_View_From(fetched);
    // Set by hand so the terminator search stays inside the 64-entry vectors.
    view.scan_limit = Tables::kLimit;
    EXPECT_EQ(ECM_Tables_Validate(&view, nullptr), 0);
    EXPECT_EQ(view.graph, tables.graph.data());
    EXPECT_EQ(view.specifics, &tables.specifics);
}

// One broken set: a name for the gtest suffix, a change made to a valid Tables, and a substring
// the rejection reason must contain.
struct Broken {
    const char* test_name;
    std::function<void(Tables&)> damage;
    const char* reason;
};

class EcmTablesRejects : public ::testing::TestWithParam<Broken> {};

TEST_P(EcmTablesRejects, NamesTheTableAndTheEntry) {
    Tables tables;
    GetParam().damage(tables);
    const ECM_Tables_View view = tables.View();
    std::string why;
    ECM_Table_Counts counts;
    // A value the validator never produces; finding it unchanged proves that a failure leaves the
    // counts unwritten.
    counts.test_flags = -7;
    EXPECT_EQ(ECM_Tables_Validate(&view, &why, &counts), -1);
    EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why;
    EXPECT_EQ(counts.test_flags, -7) << "counts are left alone on failure";
}

// Each case breaks exactly one rule, and its reason is matched as a substring, so "word_count 33"
// matches whatever text follows it.
const Broken kBroken[] = {
    {"TestWordCount40", [](Tables& t) { t.test.header.word_count = 40; },
     "Test Data Table: word_count 40, must be 20 or 25"},
    {"TestWordCount33", [](Tables& t) { t.test.header.word_count = 33; }, "Test Data Table: word_count 33"},
    {"TestWordCount0", [](Tables& t) { t.test.header.word_count = 0; }, "Test Data Table: word_count 0"},
    {"RallyWordCount25", [](Tables& t) { t.rally.header.word_count = 25; },
     "Rally Data Table: word_count 25, must be 5"},
    {"FlagTableWithoutTerminator",
     [](Tables& t) {
         // With no empty name among all 64 entries, the search reaches scan_limit without a
         // terminator.
         for (ECM_Flag_Entry& flag : t.test_flags)
             flag.name = Text("FLAG");
     },
     "Test Flag Table: no terminator (empty name) within 64 entries"},
    {"NullFlagName", [](Tables& t) { t.test_flags[12].name = nullptr; },
     "Test Flag Table entry 12: name is null"},
    {"NullFlagLabel", [](Tables& t) { t.test_flags[40].led_label = nullptr; },
     "Test Flag Table entry 40: led_label is null"},
    {"NullWordName", [](Tables& t) { t.rally.entries[4].name = nullptr; },
     "Rally Data Table entry 4: name is null"},
    {"NullEngine", [](Tables& t) { t.test.header.engine = nullptr; }, "Test Data Table: engine is null"},
    {"GraphRow23", [](Tables& t) { t.test.entries[7].graph_row = 23; },
     "Test Data Table entry 7: graph_row 23 outside 0-22"},
    {"GraphRowNegative", [](Tables& t) { t.test.entries[1].graph_row = -1; },
     "Test Data Table entry 1: graph_row -1 outside 0-22"},
    {"Degree5", [](Tables& t) { t.equations[3].degree = 5; }, "Equation Table slot 3: degree 5, at most 4"},
    {"TwoErrorCodes", [](Tables& t) { t.codes[2] = t.codes[5]; },
     "Error Code Table: 2 entries, at least 3 needed"},
    {"ErrorCodeZeroWithAName", [](Tables& t) { t.codes[4].code = 0; },
     "Error Code Table entry 4: code 0 with name \"EC\""},
    {"NullErrorCodeLabel", [](Tables& t) { t.codes[1].led_label = nullptr; },
     "Error Code Table entry 1: led_label is null"},
    {"Only22GraphRows", [](Tables& t) { t.graph[22].id = -1; }, "Graph Table: 22 entries, at least 23 needed"},
    {"NullGraphUnits", [](Tables& t) { t.graph[9].units = nullptr; }, "Graph Table entry 9: units is null"},
    {"Only55TestFlags", [](Tables& t) { t.test_flags[55].name = Text(""); },
     "Test Flag Table: 55 entries, at least 56 needed"},
    {"Only23RallyFlags", [](Tables& t) { t.rally_flags[23].name = Text(""); },
     "Rally Flag Table: 23 entries, at least 24 needed"},
};

// Names each instance after its test_name, so those names must be unique valid identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, EcmTablesRejects, ::testing::ValuesIn(kBroken),
                         [](const ::testing::TestParamInfo<Broken>& info) { return info.param.test_name; });

TEST(EcmTablesValidate, RejectsAMissingTable) {
    Tables tables;
    ECM_Tables_View view = tables.View();
    // One null table is enough to reject the set, and the reason names that table; a null view is
    // also rejected.
    view.performance_curves = nullptr;
    std::string why;
    EXPECT_EQ(ECM_Tables_Validate(&view, &why), -1);
    EXPECT_EQ(why, "Performance Curves Table: the module gave no table");
    EXPECT_EQ(ECM_Tables_Validate(nullptr, &why), -1);
}

// What the program never reads is the module's own business: the graph rows of Rally words
// and the Specifics Table.
TEST(EcmTablesValidate, AcceptsWhatIsNeverRead) {
    Tables tables;
    // Both values lie outside 0-22 yet pass, as does a null Specifics Table.
    tables.rally.entries[0].graph_row = -1;
    tables.rally.entries[4].graph_row = 99;
    ECM_Tables_View view = tables.View();
    view.specifics = nullptr;
    std::string why;
    EXPECT_EQ(ECM_Tables_Validate(&view, &why), 0) << why;
}

} // namespace
