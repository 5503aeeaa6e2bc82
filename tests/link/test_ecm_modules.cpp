// The five ECM modules, loaded from the program's folder as the loader loads
// them: their getters, their tables against the validation and against the
// stream facts, the LED and checkbox ids the panels rely on, and unloading.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "link/ecm_tables_check.h"
#include "modules/ecm_module.h"
#include "platform/utility/utility.h"

namespace {

// The modules are built beside this program (as beside the monitor program): found there
// whatever the working folder.
std::string Module_Path(const std::string& model) {
    // The file name comes from the pattern with the model number filled in, limited to 64 bytes.
    char file[64];
    std::snprintf(file, sizeof file, ECM_MODULE_FILE_PATTERN, model.c_str());
    return Program_Dir() + "/" + file;
}

// A loaded module with its nine tables fetched through the getters.
class Module {
  public:
    // RTLD_LOCAL keeps the module's symbols out of the global scope, so they cannot resolve
    // references in libraries opened later.
    explicit Module(const std::string& model) {
        handle_ = dlopen(Module_Path(model).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            // The handle stays null, so loaded() returns false and each test stops at its
            // ASSERT_TRUE.
            ADD_FAILURE() << dlerror();
            return;
        }
        // Each getter's name comes from its table kind's pattern with the model number filled in.
        for (int kind = 0; kind < ECM_TABLE_COUNT; ++kind) {
            char name[81];
            std::snprintf(name, sizeof name, ECM_Getter_Name_Pattern(kind), model.c_str());
            getters_[kind] = reinterpret_cast<ECM_Table_Getter>(dlsym(handle_, name));
            // A getter that cannot be found leaves its table null, and the remaining kinds are
            // still fetched.
            if (getters_[kind] == nullptr) {
                ADD_FAILURE() << "no getter " << name;
                continue;
            }
            tables_[kind] = getters_[kind]();
        }
    }
    // Copying is deleted, so each handle is closed only once.
    ~Module() { Close(); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Setting the handle to null lets the destructor run after an explicit Close without a second
    // dlclose.
    void Close() {
        if (handle_) dlclose(handle_);
        handle_ = nullptr;
    }
    bool loaded() const { return handle_ != nullptr; }
    void* handle() const { return handle_; }
    ECM_Table_Getter getter(int kind) const { return getters_[kind]; }
    // Bundles the nine fetched pointers into the form that ECM_Tables_Validate takes.
    ECM_Tables_View view() const { return ECM_Tables_View_From(tables_); }

    ECM_Data_Table* rally_data() const { return static_cast<ECM_Data_Table*>(tables_[ECM_TABLE_RALLY_DATA]); }
    ECM_Data_Table* test_data() const { return static_cast<ECM_Data_Table*>(tables_[ECM_TABLE_TEST_DATA]); }
    // The word entries are reached through ECM_Data_Table_Entries, starting from the table header.
    ECM_Data_Entry* test_words() const { return ECM_Data_Table_Entries(test_data()); }
    ECM_Data_Entry* rally_words() const { return ECM_Data_Table_Entries(rally_data()); }
    ECM_Flag_Entry* rally_flags() const {
        return static_cast<ECM_Flag_Entry*>(tables_[ECM_TABLE_RALLY_FLAG]);
    }
    ECM_Flag_Entry* test_flags() const { return static_cast<ECM_Flag_Entry*>(tables_[ECM_TABLE_TEST_FLAG]); }
    ECM_Error_Code_Entry* codes() const {
        return static_cast<ECM_Error_Code_Entry*>(tables_[ECM_TABLE_ERROR_CODE]);
    }
    ECM_Graph_Entry* graph() const { return static_cast<ECM_Graph_Entry*>(tables_[ECM_TABLE_GRAPH]); }
    ECM_Equation* equations() const { return static_cast<ECM_Equation*>(tables_[ECM_TABLE_EQUATION]); }
    ECM_Performance_Curve_Entry* curves() const {
        return static_cast<ECM_Performance_Curve_Entry*>(tables_[ECM_TABLE_PERFORMANCE_CURVES]);
    }
    ECM_Module_Specifics* specifics() const {
        return static_cast<ECM_Module_Specifics*>(tables_[ECM_TABLE_SPECIFICS]);
    }

    // True only when the engine text is exactly "V6".
    bool v6() const { return std::strcmp(test_data()->engine, "V6") == 0; }
    int words() const { return test_data()->word_count; }
    // Counts entries up to the first one whose code is 0, which ends the error-code table.
    int error_codes() const {
        int n = 0;
        while (codes()[n].code != 0)
            ++n;
        return n;
    }

  private:
    // Zero-initialised fields mean that any failure in the constructor leaves null pointers rather
    // than stale ones.
    void* handle_ = nullptr;
    ECM_Table_Getter getters_[ECM_TABLE_COUNT] = {};
    void* tables_[ECM_TABLE_COUNT] = {};
};

// Horner's rule, from c[degree] down to c[0]: for degree 1 with c = {2, 3} and x = 4, sum becomes
// 3 and then 3 * 4 + 2 = 14, which is c[0] + c[1] * x.
double Polynomial(const ECM_Equation& equation, double x) {
    double sum = 0.0;
    for (int i = equation.degree; i >= 0; --i)
        sum = sum * x + equation.c[i];
    return sum;
}

// The graph row of Test word i: the PROM id and injector pairs share a row.
int Trace_Of_Word(int i) {
    if (i == WORD_MW2) return TRACE_MW2;
    // Both PROM id words map to a single row.
    if (i <= WORD_PROMID_LSB) return TRACE_PROMID;
    // Both injector words map to a single row at the end.
    if (i >= WORD_INJ_MSB) return TRACE_INJ;
    // Each word between them lands one row below its index, because the two PROM id words share a
    // row.
    return i - 1;
}

// The Test flag words by flag base, with the flag panel that shows each.
const std::pair<int, int> kFlagWordPanels[7] = {
    {WORD_MW2, ECM_PANEL_FLAGS_A},    {WORD_MALF1, ECM_PANEL_FLAGS_B}, {WORD_MALF2, ECM_PANEL_FLAGS_B},
    {WORD_MALF3, ECM_PANEL_FLAGS_B},  {WORD_MWAF1, ECM_PANEL_FLAGS_A}, {WORD_MCUIO1, ECM_PANEL_FLAGS_A},
    {WORD_MCUIO2, ECM_PANEL_FLAGS_A},
};

// Controls on the panels that are not the modules' LEDs (buttons, status LEDs,
// the SHIFTUP/TCC LED), by panel resource id.
const std::map<int, std::set<int>> kReservedIds = {
    {ECM_PANEL_FLAGS_A, {40, 41, 42, 43}},
    {ECM_PANEL_FLAGS_B, {30, 31, 32, 33}},
    {ECM_PANEL_ERROR_CODES, {4, 5, 6, 7, 9, 10, 33, 34, 36, 37, 38, 41, 42, 43, 44}},
};

// The parameter is the model index, and model() turns it into that model's number text.
class EcmModule : public ::testing::TestWithParam<int> {
  protected:
    std::string model() const { return ECM_Model_Number(GetParam()); }
};

TEST_P(EcmModule, GettersResolveAndTheTablesPassValidation) {
    Module module(model());
    ASSERT_TRUE(module.loaded());
    for (int kind = 0; kind < ECM_TABLE_COUNT; ++kind) {
        ASSERT_NE(module.getter(kind), nullptr);
        // Two calls must return the same pointer, because the program keeps the pointer it gets.
        EXPECT_EQ(module.getter(kind)(), module.getter(kind)()) << "a table stays where it is";
    }
    const ECM_Tables_View view = module.view();
    std::string why;
    ECM_Table_Counts counts;
    // On failure, why receives the reason; on success, counts receives the table lengths.
    ASSERT_EQ(ECM_Tables_Validate(&view, &why, &counts), 0) << why;
    EXPECT_EQ(counts.test_flags, ECM_TEST_FLAGS_MIN);
    EXPECT_EQ(counts.rally_flags, ECM_RALLY_FLAGS_MIN);
    EXPECT_EQ(counts.graph_rows, ECM_GRAPH_ROWS);
    // The validator's error-code count must equal the count up to the zero code.
    EXPECT_EQ(counts.error_codes, module.error_codes());
    // Only the getters are exported.
    for (const char* internal : {"ECM_Module_Table", "ECM_Module_This", "ECM_V6_Torque_Curve"})
        EXPECT_EQ(dlsym(module.handle(), internal), nullptr) << internal;
    // The specifics must carry the expected magic text and this module's own model number.
    EXPECT_STREQ(module.specifics()->magic, ECM_SPECIFICS_MAGIC);
    EXPECT_EQ(model(), module.specifics()->model_number);
}

TEST_P(EcmModule, UnloadsAndStartsAfreshWhenLoadedAgain) {
    {
        Module module(model());
        ASSERT_TRUE(module.loaded());
        // The program writes graph state and note pointers into the tables.
        static char note[] = "note";
        // Writes into the module's own tables, as the program does, so that the reload below can
        // show whether those writes survive.
        module.graph()[TRACE_RPM].thickness = 5;
        module.graph()[TRACE_RPM].visible = module.graph()[TRACE_RPM].visible_copy = 0;
        module.test_flags()[3].note_start = note;
        module.codes()[0].note_end = note + 4;
        // Close followed by the RTLD_NOLOAD probe checks that the library really left memory.
        module.Close();
        EXPECT_EQ(dlopen(Module_Path(model()).c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
    }
    Module again(model());
    ASSERT_TRUE(again.loaded());
    // A fresh load must give the initial values (thickness 1, visible, no note pointers), not the
    // values written before the unload.
    EXPECT_EQ(again.graph()[TRACE_RPM].thickness, 1);
    EXPECT_EQ(again.graph()[TRACE_RPM].visible, 1);
    EXPECT_EQ(again.test_flags()[3].note_start, nullptr);
    EXPECT_EQ(again.codes()[0].note_end, nullptr);
}

TEST_P(EcmModule, StreamsHaveTheirWordCountsAndFrameTimes) {
    Module module(model());
    ASSERT_TRUE(module.loaded());
    // ECM_1227748 is the only model with the short Test stream.
    const bool four_cylinder = GetParam() == ECM_1227748;
    EXPECT_EQ(module.words(), four_cylinder ? ECM_TEST_WORDS_SHORT : ECM_TEST_WORDS);
    // The graph's plots per frame follow the engine text: "V6" only with 25 words.
    EXPECT_EQ(module.v6(), module.words() == ECM_TEST_WORDS);
    EXPECT_EQ(module.rally_data()->word_count, ECM_RALLY_WORDS);
    // Each frame time is 0.00625 s times the frame length the loader test expects: 54 gives
    // 0.3375, 234 gives 1.4625 and 189 gives 1.18125.
    EXPECT_DOUBLE_EQ(module.rally_data()->seconds_per_frame, 0.3375);
    EXPECT_DOUBLE_EQ(module.test_data()->seconds_per_frame, four_cylinder ? 1.18125 : 1.4625);
}

TEST_P(EcmModule, FlagEntriesLightLedsOnTheirWordsPanels) {
    Module module(model());
    ASSERT_TRUE(module.loaded());
    std::map<int, std::set<int>> used;
    // Seven groups of eight flags, and the word for group g has first_flag 8 * g, so group 2
    // covers flags 16 to 23.
    for (int group = 0; group < 7; ++group) {
        const auto [word, panel] = kFlagWordPanels[group];
        EXPECT_EQ(module.test_words()[word].first_flag, 8 * group) << "word " << word;
        for (int bit = 0; bit < 8; ++bit) {
            const ECM_Flag_Entry& flag = module.test_flags()[8 * group + bit];
            EXPECT_EQ(flag.panel_id, panel) << flag.name;
            // A flag's LED may not be one of the panel's reserved controls.
            EXPECT_EQ(kReservedIds.at(panel).count(flag.led_control), 0u) << flag.name;
            EXPECT_GT(flag.led_control, 0) << flag.name;
            // insert fails if the LED id is already in use on this panel, so no two flags can
            // share an LED.
            EXPECT_TRUE(used[panel].insert(flag.led_control).second) << "LED shared: " << flag.name;
        }
    }
    // The shift-up / converter clutch flag lights the LED the setup labels by transmission.
    EXPECT_EQ(module.test_flags()[50].led_control, 33);
    // Rally flags appear only as names in the data box.
    for (int i = 0; i < ECM_RALLY_FLAGS_MIN; ++i) {
        // Rally flags have no panel and no LED.
        EXPECT_EQ(module.rally_flags()[i].panel_id, 0);
        EXPECT_EQ(module.rally_flags()[i].led_control, 0);
    }
    // The three Rally flag words start at flags 0, 8 and 16.
    EXPECT_EQ(module.rally_words()[WORD_RALLY_MW2].first_flag, 0);
    EXPECT_EQ(module.rally_words()[WORD_RALLY_STATUS].first_flag, 8);
    EXPECT_EQ(module.rally_words()[WORD_RALLY_FLAGS].first_flag, 16);
}

TEST_P(EcmModule, ErrorCodesStartWithThreeTwelvesAndLightTheirOwnLeds) {
    Module module(model());
    ASSERT_TRUE(module.loaded());
    const ECM_Error_Code_Entry* codes = module.codes();
    EXPECT_STREQ(codes[0].name, "EC12");
    std::set<int> seen, leds;
    for (int i = 0; i < module.error_codes(); ++i) {
        // Code 12 appears in entries 0 to 2 and nowhere else.
        EXPECT_EQ(codes[i].code == 12, i < 3) << codes[i].name;
        EXPECT_GE(codes[i].code, 1);
        EXPECT_LE(codes[i].code, 99);
        if (i >= 3) {
            // Duplicate codes are checked only from entry 3 on, after the three 12s.
            EXPECT_TRUE(seen.insert(codes[i].code).second) << "code listed twice: " << codes[i].code;
        }
        EXPECT_EQ(codes[i].panel_id, ECM_PANEL_ERROR_CODES);
        EXPECT_EQ(kReservedIds.at(ECM_PANEL_ERROR_CODES).count(codes[i].led_control), 0u) << codes[i].name;
        EXPECT_TRUE(leds.insert(codes[i].led_control).second) << "LED shared: " << codes[i].name;
    }
    // The entry just past the count has an empty name.
    EXPECT_STREQ(codes[module.error_codes()].name, "");
}

TEST_P(EcmModule, GraphRowsHaveTheirCheckboxesAndDistinctLooks) {
    Module module(model());
    ASSERT_TRUE(module.loaded());
    const ECM_Graph_Entry* graph = module.graph();
    std::set<int> plotted;
    for (int i = 0; i < module.words(); ++i) {
        // Each word's graph row must match Trace_Of_Word, and plotted collects every row that at
        // least one word feeds.
        EXPECT_EQ(module.test_words()[i].graph_row, Trace_Of_Word(i)) << "word " << i;
        plotted.insert(Trace_Of_Word(i));
    }
    std::set<std::pair<int, int>> looks;
    std::set<int> visible;
    for (int r = 0; r < ECM_GRAPH_ROWS; ++r) {
        const ECM_Graph_Entry& row = graph[r];
        // Rows below 22 use checkbox 4 + r, so row 0 uses 4 and row 21 uses 25; every later row
        // uses checkbox 27.
        EXPECT_EQ(row.checkbox_control, r < 22 ? 4 + r : 27) << "row " << r;
        // No two rows may have the same colour and line style pair.
        EXPECT_TRUE(looks.insert({row.colour, row.line_style}).second) << "same look as another row: " << r;
        // A row is shown exactly when some word feeds it.
        EXPECT_EQ(row.shown != 0, plotted.count(r) == 1) << "row " << r;
        EXPECT_EQ(row.thickness, 1);
        EXPECT_EQ(row.visible, row.visible_copy);
        // Name, space and units must fit the 40 characters that the loader cuts the checkbox label
        // to.
        EXPECT_LE(std::strlen(row.name) + 1 + std::strlen(row.units), 40u) << "checkbox label of row " << r;
        if (row.visible) visible.insert(r);
    }
    // These five rows, and no others, start out visible.
    EXPECT_EQ(visible, (std::set<int>{TRACE_CTS, TRACE_MAP, TRACE_RPM, TRACE_TPS, TRACE_O2}));
}

// Accepts only printable ASCII from 0x20 to 0x7E; an empty string passes.
bool Plain_Text(const char* text) {
    for (; *text; ++text)
        if (*text < 0x20 || *text > 0x7E) return false;
    return true;
}

TEST_P(EcmModule, TextsFitWhereTheyAreShown) {
    Module module(model());
    ASSERT_TRUE(module.loaded());
    for (int i = 0; i < module.words(); ++i) {
        const char* name = module.test_words()[i].name;
        EXPECT_TRUE(Plain_Text(name)) << name;
        // 52 is the width of the data box's name column.
        EXPECT_LE(std::strlen(name), 52u) << "the data box's name column: " << name;
    }
    for (const ECM_Flag_Entry* flags : {module.test_flags(), module.rally_flags()})
        for (const ECM_Flag_Entry* flag = flags; flag->name[0]; ++flag) {
            EXPECT_LE(std::strlen(flag->name), 7u) << "the flag columns are 8 wide: " << flag->name;
            EXPECT_TRUE(Plain_Text(flag->name) && Plain_Text(flag->led_label)) << flag->name;
        }
    for (const ECM_Error_Code_Entry* code = module.codes(); code->code; ++code)
        EXPECT_TRUE(Plain_Text(code->name) && Plain_Text(code->led_label)) << code->name;
}

// A note of the notes file goes to the first Test flag, status LED and error
// code whose name begins with the note's name; every name must reach its own
// entry, and no entry of another table.
TEST_P(EcmModule, EveryNoteNameFindsOnlyItsOwnEntry) {
    Module module(model());
    ASSERT_TRUE(module.loaded());
    // Three name lists: Test flags, the six status LED names, and error-code names.
    std::vector<std::vector<std::string>> tables(3);
    tables[1] = {"COMLINK", "SES", "ENGRUN", "OPENL", "CLOSEDL", "O2_PCT"};
    for (const ECM_Flag_Entry* flag = module.test_flags(); flag->name[0]; ++flag)
        tables[0].push_back(flag->name);
    for (const ECM_Error_Code_Entry* code = module.codes(); code->name[0]; ++code)
        tables[2].push_back(code->name);
    for (const auto& owner : tables)
        for (const std::string& name : owner)
            for (const auto& table : tables) {
                // Finds the first name in the table that begins with name, the same rule the notes
                // follow.
                int first = -1;
                for (int i = 0; i < static_cast<int>(table.size()) && first < 0; ++i)
                    if (table[i].compare(0, name.size(), name) == 0) first = i;
                // In the owner's own table, the first prefix match must be the name itself; a
                // shorter name listed after a longer one that it begins would fail here.
                if (&table == &owner)
                    EXPECT_EQ(table[first], name);
                else
                    EXPECT_EQ(first, -1) << name << " would also take the note of " << table[first];
            }
}

// The thermistor chart of the stream facts: degrees F, ohms, A/D count.
struct Chart_Point {
    double fahrenheit, ohms;
    int count;
};
// Counts fall as temperature rises, from 214 at -40 F down to 30 at 284 F.
const Chart_Point kChart[] = {{-40, 93000, 214}, {0, 24200, 198}, {40, 7130, 161}, {70, 3207, 125},
                              {100, 1577, 92},   {130, 814, 66},  {160, 445, 50},  {200, 230, 39},
                              {248, 106, 32},    {284, 64, 30}};

// Each one-count step must raise the value, and the value at from must be positive.
void Expect_Rising(const ECM_Equation& equation, int from, int to, const char* what) {
    for (int x = from; x < to; ++x)
        ASSERT_LT(Polynomial(equation, x), Polynomial(equation, x + 1)) << what << " at " << x;
    EXPECT_GT(Polynomial(equation, from), 0.0) << what;
}

TEST_P(EcmModule, EquationsReproduceTheSensorChart) {
    Module module(model());
    ASSERT_TRUE(module.loaded());
    const ECM_Equation* eq = module.equations();
    // Every equation slot is at most a quartic.
    for (int slot = 0; slot < ECM_EQUATION_SLOTS; ++slot)
        EXPECT_LE(eq[slot].degree, 4);
    // A quartic in the count follows the thermistor within 12.5 F, but its
    // resistance only roughly: the resistance read-out is shown as approximate.
    for (const Chart_Point& p : kChart) {
        EXPECT_NEAR(Polynomial(eq[ECM_EQUATION_COOLANT_F], p.count), p.fahrenheit, 12.5) << p.count;
        EXPECT_NEAR(Polynomial(eq[ECM_EQUATION_IAT_F], p.count), p.fahrenheit, 12.5) << p.count;
        // Coolant ohms switch slots at count 58: chart counts 50, 39, 32 and 30 use the low slot
        // with 2 % allowed, and higher counts use the high slot with 41 %.
        const int coolant_slot =
            p.count <= 58 ? ECM_EQUATION_COOLANT_OHMS_LOW : ECM_EQUATION_COOLANT_OHMS_HIGH;
        const double coolant_error = p.count <= 58 ? 0.02 : 0.41;
        EXPECT_NEAR(Polynomial(eq[coolant_slot], p.count) / p.ohms, 1.0, coolant_error) << p.count;
        // Every chart count is below 226, so all of them fall in the intake air low slot.
        EXPECT_NEAR(Polynomial(eq[ECM_EQUATION_IAT_OHMS_LOW], p.count) / p.ohms, 1.0, 0.54) << p.count;
    }
    // Coolant temperature must fall at every step from count 30 to 214.
    for (int x = 30; x < 214; ++x)
        ASSERT_GT(Polynomial(eq[ECM_EQUATION_COOLANT_F], x), Polynomial(eq[ECM_EQUATION_COOLANT_F], x + 1))
            << x;
    Expect_Rising(eq[ECM_EQUATION_COOLANT_OHMS_LOW], 30, 58, "coolant ohms, low range");
    Expect_Rising(eq[ECM_EQUATION_COOLANT_OHMS_HIGH], 59, 214, "coolant ohms, high range");
    Expect_Rising(eq[ECM_EQUATION_IAT_OHMS_LOW], 30, 226, "intake air ohms, low range");
    Expect_Rising(eq[ECM_EQUATION_IAT_OHMS_HIGH], 227, 255, "intake air ohms, high range");
    // At count 227 the two intake air slots agree within 1 %, so the readout does not jump where
    // it switches.
    EXPECT_NEAR(Polynomial(eq[ECM_EQUATION_IAT_OHMS_HIGH], 227) /
                    Polynomial(eq[ECM_EQUATION_IAT_OHMS_LOW], 227),
                1.0, 0.01);
    // MAP: kPa = (N + 28.06) / 2.71 and volts = N * 5 / 256.
    for (int x = 0; x <= 255; x += 15) {
        // 3.38639 converts inches of mercury to kPa; at x = 255 the expected value is 283.06 /
        // 2.71, about 104.45 kPa.
        EXPECT_NEAR(Polynomial(eq[ECM_EQUATION_MAP_INHG], x) * 3.38639, (x + 28.06) / 2.71, 0.1) << x;
        // Must be exact, for example 128 gives 2.5 V.
        EXPECT_DOUBLE_EQ(Polynomial(eq[ECM_EQUATION_MAP_VOLTS], x), x * 5.0 / 256.0);
    }
}

// The full-load torque points and peaks of the stream facts, by engine.
struct Engine_Facts {
    std::vector<std::pair<int, double>> torque;
    int peak_torque_rpm;
    double peak_torque;
    int peak_power_rpm;
    double peak_power;
    int power_rpm_tolerance; // linear torque between points can move the peak by a row or so
};

const std::vector<std::pair<int, double>> kV6Torque = {{1000, 120}, {1500, 135},   {2000, 148}, {2500, 158},
                                                       {3000, 165}, {3600, 170},   {4000, 166}, {4500, 158},
                                                       {5000, 145}, {5200, 141.4}, {5500, 130}, {6000, 110}};
const std::vector<std::pair<int, double>> kL4Torque = {{1000, 105}, {1500, 118},   {2000, 127}, {2500, 132},
                                                       {2800, 134}, {3000, 133.5}, {3500, 128}, {4000, 120.8},
                                                       {4500, 106}, {5000, 90}};
// The V6 peak power follows from its 5200 rpm point: 141.4 * 5200 / 5252 is about 140.0.
const Engine_Facts kV6 = {kV6Torque, 3600, 170, 5200, 140, 0};
// The four-cylinder peak follows from 120.8 * 4000 / 5252, about 92.0; its 50 rpm tolerance is two
// rows.
const Engine_Facts kL4 = {kL4Torque, 2800, 134, 4000, 92, 50};

TEST_P(EcmModule, PerformanceCurvesFollowTheTorqueFacts) {
    Module module(model());
    ASSERT_TRUE(module.loaded());
    const Engine_Facts& facts = GetParam() == ECM_1227748 ? kL4 : kV6;
    const ECM_Performance_Curve_Entry* rows = module.curves();
    int power_peak = 0, torque_peak = 0;
    for (int r = 0; r < ECM_PERFORMANCE_CURVE_ROWS; ++r) {
        // Row r is 25 * r rpm, so row 255, checked below, is 6375 rpm.
        ASSERT_EQ(rows[r].rpm, 25 * r);
        EXPECT_GE(rows[r].torque, 0.0f);
        // Power is torque times rpm divided by 5252.
        EXPECT_NEAR(rows[r].power, rows[r].torque * rows[r].rpm / 5252.0, 0.01) << "row " << r;
        // The strict comparison keeps the first row when two rows tie for the peak.
        if (rows[r].power > rows[power_peak].power) power_peak = r;
        if (rows[r].torque > rows[torque_peak].torque) torque_peak = r;
    }
    EXPECT_EQ(rows[0].torque, 0.0f);
    for (const auto& [rpm, torque] : facts.torque)
        EXPECT_NEAR(rows[rpm / 25].torque, torque, 0.01) << rpm;
    EXPECT_EQ(rows[torque_peak].rpm, facts.peak_torque_rpm);
    EXPECT_NEAR(rows[torque_peak].torque, facts.peak_torque, 0.01);
    EXPECT_NEAR(rows[power_peak].rpm, facts.peak_power_rpm, facts.power_rpm_tolerance);
    EXPECT_NEAR(rows[power_peak].power, facts.peak_power, 0.5);
    // Tapering past the facts' last point, not ending at a cliff.
    EXPECT_GT(rows[255].torque, 0.0f);
    // The last facts point is row 240 (6000 rpm) for the V6 and row 200 (5000 rpm) for the
    // four-cylinder.
    EXPECT_LT(rows[255].torque, rows[facts.torque.back().first / 25].torque);
}

// The V6 Test stream word by word: the facts' mnemonic and scale.
const std::pair<const char*, double> kV6Words[ECM_TEST_WORDS] = {
    {"MW2", 1.0},          {"PROMIDA", 1.0},    {"PROMIDB", 1.0},     {"ISSPMP", 1.0},
    {"COOLDEGA", 1.0},     {"FILTMPH", 1.0},    {"ADMAP", 5.0 / 256}, {"NTRPMX", 25.0},
    {"ADTHROT", 1 / 2.56}, {"INT", 1.0},        {"ADO2A", 1.0},       {"MALFFLG1", 1.0},
    {"MALFFLG2", 1.0},     {"MALFFLG3", 1.0},   {"MWAF1", 1.0},       {"MCU1IO", 1.0},
    {"MCU2IO", 1.0},       {"ADBAT", 0.1},      {"BLM", 1.0},         {"ALDLCNTR", 1.0},
    {"SAREF", 90.0 / 256}, {"EGRDC", 1 / 2.56}, {"MAT", 1.0},         {"BPW", 1.0},
    {"BPW", 1 / 65.536},
};

TEST_P(EcmModule, TestWordsCarryTheFactsNamesAndScales) {
    Module module(model());
    ASSERT_TRUE(module.loaded());
    for (int i = 0; i < module.words(); ++i) {
        // A 20-word stream uses position 19 for spark advance.
        const auto& [mnemonic, scale] =
            module.words() == ECM_TEST_WORDS_SHORT && i == 19 ? kV6Words[20] : kV6Words[i];
        // Each word's name must contain its mnemonic in parentheses.
        EXPECT_NE(std::strstr(module.test_words()[i].name, (std::string("(") + mnemonic + ")").c_str()),
                  nullptr)
            << module.test_words()[i].name;
        EXPECT_DOUBLE_EQ(module.test_words()[i].scale, scale) << module.test_words()[i].name;
    }
    // The facts' warm-idle frame reads as the facts say.
    const ECM_Data_Entry* w = module.test_words();
    const ECM_Equation* eq = module.equations();
    // 32 counts at scale 25 give 800 rpm.
    EXPECT_DOUBLE_EQ(w[WORD_RPM].scale * 32, 800.0);
    // 141 counts at 0.1 give 14.1 V.
    EXPECT_NEAR(w[WORD_VOLTS].scale * 141, 14.1, 1e-9);
    const int advance = module.words() == ECM_TEST_WORDS_SHORT ? 19 : WORD_ADVANCE;
    // 57 counts at 90 / 256 give about 20.04.
    EXPECT_NEAR(w[advance].scale * 57, 20.0, 0.1);
    // Count 80 gives (80 + 28.06) / 2.71, about 39.9 kPa.
    EXPECT_NEAR(Polynomial(eq[ECM_EQUATION_MAP_INHG], 80) * 3.38639, 40.0, 0.5);
    // Count 90 lies close to the chart's 92-count point at 100 F.
    EXPECT_NEAR(Polynomial(eq[ECM_EQUATION_COOLANT_F], 90), 100.0, 12.5);
    if (module.words() == ECM_TEST_WORDS) {
        // Only the 25-word stream has this word: 131 / 65.536 is about 1.999.
        EXPECT_NEAR(w[WORD_INJ_LSB].scale * 131, 2.0, 0.01);
    }
}

// One instance for each model index, named "ECM_" followed by its model number.
INSTANTIATE_TEST_SUITE_P(Models, EcmModule, ::testing::Range(0, ECM_MODEL_COUNT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string("ECM_") + ECM_Model_Number(info.param);
                         });

} // namespace
