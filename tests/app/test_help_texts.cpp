// The graph help's table of raw values in units against the read-outs the program writes: a
// help text that gives another scale than the one the program shows misleads its reader.
#include "app/setup_configuration.h"
#include "link/ecm_loader.h"
#include "link/readout_texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Graph_Help() {
    std::ifstream in(std::string(ZAM_SOURCE_DIR) + "/resources/Zanth_ALDL_Monitor_Graph_Help.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The scale the help gives a word: the text after its name up to " = <unit>", as "x F" or "/ D".
double Help_Scale(const std::string& help, const std::string& name, const std::string& unit) {
    size_t at = help.find(name);
    if (at == std::string::npos) return 0.0;
    size_t end = help.find(" = " + unit, at);
    if (end == std::string::npos) return 0.0;
    std::string scale = help.substr(at + name.size(), end - at - name.size());
    scale.erase(0, scale.find_first_not_of(' '));
    if (scale.rfind("x ", 0) == 0) return std::strtod(scale.c_str() + 2, nullptr);
    if (scale.rfind("/ ", 0) == 0) return 1.0 / std::strtod(scale.c_str() + 2, nullptr);
    return 0.0;
}

TEST(Graph_Help, TheRawValueScalesAreThoseTheReadOutsShow) {
    RPM_Resolution = 25.0;
    Timing_Set_Point = 10.0;
    const std::string help = Graph_Help();
    ASSERT_FALSE(help.empty());
    const struct {
        const char* name;
        const char* unit;
        void (*read_out)(std::string&, double);
    } words[] = {
        {"Spark Advance", "degrees", [](std::string& t, double raw) { Append_Advance_Text(t, raw); }},
        {"Battery Voltage", "volts", [](std::string& t, double raw) { Append_Volts_Text(t, raw); }},
        {"Engine Speed", "rpm",
         [](std::string& t, double raw) { Add_Raw_Values_To_Units_String(6, static_cast<uint16_t>(raw), 0, 0, 0, t); }},
    };
    const double raw = 120.0;
    for (const auto& w : words) {
        SCOPED_TRACE(w.name);
        const double scale = Help_Scale(help, w.name, w.unit);
        ASSERT_NE(scale, 0.0) << "the help gives no scale";
        std::string shown;
        w.read_out(shown, raw);
        EXPECT_DOUBLE_EQ(std::strtod(shown.c_str(), nullptr), scale * raw) << shown;
    }
}

// The graph's trace list gives each scaled trace its scale ("Spark Advance (x-0.1 deg)"): it is
// the scale the cursor read-outs of that trace use, in every module.
TEST(Graph_Trace_Names, TheScaleInATracesNameIsTheReadOutsScale) {
    RPM_Resolution = 25.0;
    Timing_Set_Point = 10.0;
    Set_ECM_Module_Folder(std::string(ZAM_BINARY_DIR) + "/bin");
    const struct {
        const char* name;
        void (*read_out)(std::string&, double);
    } traces[] = {
        {"Spark Advance", [](std::string& t, double raw) { Append_Advance_Text(t, raw); }},
        {"Battery Voltage", [](std::string& t, double raw) { Append_Volts_Text(t, raw); }},
        {"Engine Speed",
         [](std::string& t, double raw) { Add_Raw_Values_To_Units_String(6, static_cast<uint16_t>(raw), 0, 0, 0, t); }},
    };
    for (int model = 0; model < 5; ++model) {
        SCOPED_TRACE(model);
        ASSERT_EQ(Load_ECM_DLL(model), 0);
        int checked = 0;
        for (const ECM_Graph_Entry* row = Graph_Table.load(); row && row->id != -1; ++row) {
            for (const auto& t : traces) {
                if (!row->name || std::string(row->name) != t.name || !row->units) continue;
                std::string units = row->units;
                ASSERT_EQ(units.rfind("(x", 0), 0u) << units;
                const double scale = std::strtod(units.c_str() + 2, nullptr);
                std::string shown;
                t.read_out(shown, 120.0);
                EXPECT_DOUBLE_EQ(std::strtod(shown.c_str(), nullptr), scale * 120.0) << units << " | " << shown;
                ++checked;
            }
        }
        EXPECT_GE(checked, 2);
        Unload_ECM_DLL();
    }
    Set_ECM_Module_Folder("");
}

} // namespace
