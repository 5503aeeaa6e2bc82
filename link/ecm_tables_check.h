// Validation of the nine tables an ECM module hands out, before the program
// relies on them: every table is counted to its terminator and held to the
// minimums the readers need, so that no later index leaves a table. What the
// program never reads is not checked: the graph rows of the Rally Data Table
// and the Specifics Table (which may be null).
#pragma once

#include <string>

#include "link/ecm_tables.h"

// How many entries a search for a table's terminator looks at, at most.
constexpr int ECM_TABLE_SCAN_LIMIT = 1024;

// The nine tables of one module, as fetched (null where a getter gave none).
struct ECM_Tables_View {
    const ECM_Data_Table* rally_data = nullptr;
    const ECM_Flag_Entry* rally_flags = nullptr;
    const ECM_Data_Table* test_data = nullptr;
    const ECM_Flag_Entry* test_flags = nullptr;
    const ECM_Error_Code_Entry* error_codes = nullptr;
    const ECM_Graph_Entry* graph = nullptr;
    const ECM_Equation* equations = nullptr;
    const ECM_Performance_Curve_Entry* performance_curves = nullptr;
    const void* specifics = nullptr;
    // Entries searched for a terminator; a table without one within this
    // many entries is rejected. Keep it at or below the tables' real size.
    int scan_limit = ECM_TABLE_SCAN_LIMIT;
};

// Entries before each terminator, for bounding every later index.
struct ECM_Table_Counts {
    int rally_flags = 0;
    int test_flags = 0;
    int error_codes = 0;
    int graph_rows = 0;
};

// A view of the nine getter results, given in fetch order (ECM_Table_Kind).
ECM_Tables_View ECM_Tables_View_From(void* const tables[ECM_TABLE_COUNT]);

// 0 when the tables can be used; -1 otherwise, with *why (when given) naming
// the table and the entry at fault. *counts (when given) receives the counted
// lengths of a valid set.
int ECM_Tables_Validate(const ECM_Tables_View* tables, std::string* why, ECM_Table_Counts* counts = nullptr);
