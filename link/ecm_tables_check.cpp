/*
 * Checks the tables an ECM module hands out before anything indexes them. ECM_Tables_View_From
 * casts the raw getter results into a view, and ECM_Tables_Validate checks them in a fixed order:
 * Rally data, Rally flags, Test data, Test flags, error codes, graph, equations, then performance
 * curves. Every check reports into one shared Fault. A Fault keeps only the first reason, so
 * helpers may go on calling set, and the caller tests found() before each next step. The three
 * counting helpers share Count_Entries, which calls a per-entry lambda until it meets the
 * terminator or reaches scan_limit.
 */
#include "link/ecm_tables_check.h"

#include <cstdarg>
#include <cstdio>

namespace {

// The reason of the first fault found; stays empty while all is well.
class Fault {
  public:
    bool found() const { return !text_.empty(); }
    const std::string& text() const { return text_; }

    // Later calls are ignored once a reason is held, so the text always names the first failed
    // check; vsnprintf cuts a longer message to fit the 200-byte line.
    __attribute__((format(printf, 2, 3))) void set(const char* format, ...) {
        if (found()) return;
        char line[200];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        text_ = line;
    }

  private:
    std::string text_;
};

// Returns true for a null table after recording why, so callers can return at once.
bool Missing(const char* table, const void* pointer, Fault& fault) {
    if (pointer == nullptr) fault.set("%s: the module gave no table", table);
    return pointer == nullptr;
}

void Check_Text(const char* table, int entry, const char* field, const char* text, Fault& fault) {
    if (text == nullptr) fault.set("%s entry %i: %s is null", table, entry, field);
}

void Check_Data_Table(const char* table, const ECM_Data_Table* data, bool test, Fault& fault) {
    if (Missing(table, data, fault)) return;
    const int words = data->word_count;
    // A Test table may have either of two word counts, while a Rally table must have exactly
    // ECM_RALLY_WORDS; a wrong count returns before any entry is read.
    if (test && words != ECM_TEST_WORDS && words != ECM_TEST_WORDS_SHORT) {
        fault.set("%s: word_count %i, must be %i or %i", table, words, ECM_TEST_WORDS_SHORT, ECM_TEST_WORDS);
        return;
    }
    if (!test && words != ECM_RALLY_WORDS) {
        fault.set("%s: word_count %i, must be %i", table, words, ECM_RALLY_WORDS);
        return;
    }
    // This does not return: the fault it sets ends the loop below before its first entry.
    if (test && data->engine == nullptr) fault.set("%s: engine is null", table);
    const ECM_Data_Entry* entries = ECM_Data_Table_Entries_Const(data);
    for (int i = 0; i < words && !fault.found(); ++i) {
        Check_Text(table, i, "name", entries[i].name, fault);
        // The graph reads the row of Test words only; a Rally table's rows are never read.
        const int row = entries[i].graph_row;
        // For example, with ECM_GRAPH_ROWS of 8, rows 0 to 7 pass and row 8 fails.
        if (test && (row < 0 || row >= ECM_GRAPH_ROWS))
            fault.set("%s entry %i: graph_row %i outside 0-%i", table, i, row, ECM_GRAPH_ROWS - 1);
    }
}

// Counts a table's entries up to its terminator, or gives -1 after a fault.
// entry_ends(i) checks entry i and says whether it is the terminator.
template <typename Entry_Ends>
int Count_Entries(const char* table, const void* entries, int minimum, int limit, const char* terminator,
                  Entry_Ends entry_ends, Fault& fault) {
    if (Missing(table, entries, fault)) return -1;
    // Gives the terminator's index, which is also the number of entries before it. With minimum 3,
    // a terminator at index 2 fails with "2 entries, at least 3 needed", while one at index 5
    // returns 5.
    for (int i = 0; i < limit; ++i) {
        const bool end = entry_ends(i);
        // Fault is tested before end because the lambdas also return true when a check fails, and
        // that case must yield -1.
        if (fault.found()) return -1;
        if (end) {
            if (i < minimum) fault.set("%s: %i entries, at least %i needed", table, i, minimum);
            return fault.found() ? -1 : i;
        }
    }
    fault.set("%s: no terminator (%s) within %i entries", table, terminator, limit);
    return -1;
}

// A flag table ends with the entry named "".
int Count_Flags(const char* table, const ECM_Flag_Entry* flags, bool labels_read, int minimum, int limit,
                Fault& fault) {
    auto ends = [&](int i) {
        Check_Text(table, i, "name", flags[i].name, fault);
        // The name is checked for null before name[0] is read; a failure returns true so the scan
        // stops there.
        if (fault.found() || flags[i].name[0] == '\0') return true;
        // Only the Test Flag Table's labels are required, since only they are read.
        if (labels_read) Check_Text(table, i, "led_label", flags[i].led_label, fault);
        return false;
    };
    return Count_Entries(table, flags, minimum, limit, "empty name", ends, fault);
}

// The Error Code Table ends with the entry whose code is 0 and whose name is "".
int Count_Error_Codes(const ECM_Error_Code_Entry* codes, int limit, Fault& fault) {
    const char* table = "Error Code Table";
    auto ends = [&](int i) {
        Check_Text(table, i, "name", codes[i].name, fault);
        if (fault.found()) return true;
        const bool no_code = codes[i].code == 0;
        // Catches code 0 with a non-empty name, and a non-zero code with an empty name.
        if (no_code != (codes[i].name[0] == '\0')) {
            // The code matchers and the label passes would stop at different entries.
            fault.set("%s entry %i: code %i with name \"%s\"; the table must end with code 0 and \"\"", table,
                      i, codes[i].code, codes[i].name);
        } else if (!no_code) {
            Check_Text(table, i, "led_label", codes[i].led_label, fault);
        }
        return no_code;
    };
    return Count_Entries(table, codes, ECM_ERROR_CODES_MIN, limit, "code 0", ends, fault);
}

// The Graph Table ends with the row whose id is -1.
int Count_Graph_Rows(const ECM_Graph_Entry* rows, int limit, Fault& fault) {
    const char* table = "Graph Table";
    auto ends = [&](int i) {
        // The terminating row's name and units are not checked. At least ECM_GRAPH_ROWS rows must
        // come before it.
        if (rows[i].id == -1) return true;
        Check_Text(table, i, "name", rows[i].name, fault);
        Check_Text(table, i, "units", rows[i].units, fault);
        return false;
    };
    return Count_Entries(table, rows, ECM_GRAPH_ROWS, limit, "id -1", ends, fault);
}

void Check_Equations(const ECM_Equation* equations, Fault& fault) {
    if (Missing("Equation Table", equations, fault)) return;
    // Only the upper bound on degree is checked. The loop runs on after a fault, but the first bad
    // slot stays the reported one.
    for (int slot = 0; slot < ECM_EQUATION_SLOTS; ++slot)
        if (equations[slot].degree > ECM_EQUATION_MAX_DEGREE)
            fault.set("Equation Table slot %i: degree %i, at most %i", slot, equations[slot].degree,
                      ECM_EQUATION_MAX_DEGREE);
}

} // namespace

// Indexes the array by table kind. scan_limit keeps its default of ECM_TABLE_SCAN_LIMIT.
ECM_Tables_View ECM_Tables_View_From(void* const tables[ECM_TABLE_COUNT]) {
    ECM_Tables_View view;
    view.rally_data = static_cast<const ECM_Data_Table*>(tables[ECM_TABLE_RALLY_DATA]);
    view.rally_flags = static_cast<const ECM_Flag_Entry*>(tables[ECM_TABLE_RALLY_FLAG]);
    view.test_data = static_cast<const ECM_Data_Table*>(tables[ECM_TABLE_TEST_DATA]);
    view.test_flags = static_cast<const ECM_Flag_Entry*>(tables[ECM_TABLE_TEST_FLAG]);
    view.error_codes = static_cast<const ECM_Error_Code_Entry*>(tables[ECM_TABLE_ERROR_CODE]);
    view.graph = static_cast<const ECM_Graph_Entry*>(tables[ECM_TABLE_GRAPH]);
    view.equations = static_cast<const ECM_Equation*>(tables[ECM_TABLE_EQUATION]);
    view.performance_curves =
        static_cast<const ECM_Performance_Curve_Entry*>(tables[ECM_TABLE_PERFORMANCE_CURVES]);
    view.specifics = tables[ECM_TABLE_SPECIFICS];
    return view;
}

int ECM_Tables_Validate(const ECM_Tables_View* tables, std::string* why, ECM_Table_Counts* counts) {
    Fault fault;
    ECM_Table_Counts found;
    if (tables == nullptr) {
        fault.set("no tables were given");
    } else {
        const int limit = tables->scan_limit;
        Check_Data_Table("Rally Data Table", tables->rally_data, false, fault);
        if (!fault.found())
            found.rally_flags = Count_Flags("Rally Flag Table", tables->rally_flags, false,
                                            ECM_RALLY_FLAGS_MIN, limit, fault);
        if (!fault.found()) Check_Data_Table("Test Data Table", tables->test_data, true, fault);
        if (!fault.found())
            found.test_flags =
                Count_Flags("Test Flag Table", tables->test_flags, true, ECM_TEST_FLAGS_MIN, limit, fault);
        if (!fault.found()) found.error_codes = Count_Error_Codes(tables->error_codes, limit, fault);
        if (!fault.found()) found.graph_rows = Count_Graph_Rows(tables->graph, limit, fault);
        if (!fault.found()) Check_Equations(tables->equations, fault);
        // The result of Missing is unused; its fault alone decides the outcome.
        if (!fault.found()) Missing("Performance Curves Table", tables->performance_curves, fault);
        // The Specifics Table is the module's own and nothing reads it: null is as good as any.
    }
    // On failure, *counts is left untouched even if some tables were already counted.
    if (fault.found()) {
        if (why) *why = fault.text();
        return -1;
    }
    if (why) why->clear();
    if (counts) *counts = found;
    return 0;
}
