/* A small ECM module for the loader's tests: valid tables, made wrong in one way chosen at
 * build time (BROKEN_CASE), exported under the default model's getter names. */
#include "link/ecm_tables.h"

/* Fills one set of ECM tables in static storage on the first call of any exported getter, then
   hands out pointers to them. All getters share the `built` flag, so the tables are filled once
   and every getter returns the same objects. BROKEN_CASE selects at most one change applied after
   the valid build; CASE_MISSING_GETTER leaves the Specifics getter out of the build, and
   CASE_UNREAD_LEFT_OUT makes it return a null pointer. */
#define EXPORT __attribute__((visibility("default")))
#define CASE_VALID 0
#define CASE_WORD_COUNT_40 1
#define CASE_NO_TERMINATOR 2
#define CASE_NULL_NAME 3
#define CASE_MISSING_GETTER 4
#define CASE_DEGREE_5 5
#define CASE_UNREAD_LEFT_OUT 6 /* sound: Rally graph rows unset (-1), a null Specifics Table */

#ifndef BROKEN_CASE
#define BROKEN_CASE CASE_VALID
#endif

/* Room for the no-terminator case: more entries than the loader searches. */
#define FLAG_ROOM 1100

/* The word entries follow the header inside the same object, so the one pointer the data-table
   getter returns reaches both. */
static struct {
    ECM_Data_Table header;
    ECM_Data_Entry entries[ECM_RALLY_WORDS];
} rally;
static struct {
    ECM_Data_Table header;
    ECM_Data_Entry entries[ECM_TEST_WORDS];
} test;
/* Each flag table has FLAG_ROOM slots, so the slots past the filled count hold empty names. */
static ECM_Flag_Entry rally_flags[FLAG_ROOM];
static ECM_Flag_Entry test_flags[FLAG_ROOM];
static ECM_Error_Code_Entry codes[4];
static ECM_Graph_Entry graph[ECM_GRAPH_ROWS + 1];
static ECM_Equation equations[ECM_EQUATION_SLOTS];
static ECM_Performance_Curve_Entry curves[ECM_PERFORMANCE_CURVE_ROWS];
static int specifics __attribute__((unused));
static char text[] = "T";
static char empty[] = "";
static char engine[] = "V6";
static char ec12[] = "EC12";
static int built;

/* Writes every one of the FLAG_ROOM slots: the first `count` get the name "T" and LED controls 50,
   51, and so on; the rest get the empty name and control 0. With `count` equal to FLAG_ROOM no
   slot is left with an empty name. */
static void Fill_Flags(ECM_Flag_Entry* flags, int count, int panel) {
    for (int i = 0; i < FLAG_ROOM; ++i) {
        flags[i].name = i < count ? text : empty;
        flags[i].led_label = flags[i].name;
        flags[i].panel_id = panel;
        flags[i].led_control = i < count ? 50 + i : 0;
    }
}

/* The `built` guard keeps repeated getter calls from refilling the tables, so the selected broken
   change is applied once. */
static void Build(void) {
    if (built) return;
    built = 1;
    rally.header.engine = engine;
    rally.header.seconds_per_frame = 0.3375;
    rally.header.word_count = ECM_RALLY_WORDS;
    for (int i = 0; i < ECM_RALLY_WORDS; ++i) rally.entries[i].name = text;
    test.header.engine = engine;
    test.header.seconds_per_frame = 1.4625;
    test.header.word_count = ECM_TEST_WORDS;
    for (int i = 0; i < ECM_TEST_WORDS; ++i) {
        test.entries[i].name = text;
        /* Words past the last graph row all map to row 0. */
        test.entries[i].graph_row = i < ECM_GRAPH_ROWS ? i : 0;
        test.entries[i].scale = 1.0;
    }
    Fill_Flags(rally_flags, ECM_RALLY_FLAGS_MIN, 0);
    Fill_Flags(test_flags, ECM_TEST_FLAGS_MIN, ECM_PANEL_FLAGS_A);
    for (int i = 0; i < 3; ++i) {
        codes[i].code = 12;
        codes[i].name = ec12;
        codes[i].led_label = ec12;
        codes[i].panel_id = ECM_PANEL_ERROR_CODES;
        codes[i].led_control = 112 + 100 * i;
    }
    /* Three EC12 entries with LED controls 112, 212 and 312 are followed by a fourth with an empty
       name and label. */
    codes[3].name = empty;
    codes[3].led_label = empty;
    for (int r = 0; r < ECM_GRAPH_ROWS; ++r) {
        graph[r].id = r;
        graph[r].shown = 1;
        /* Rows 0 to 21 get checkbox controls 4 to 25; any later row gets 27. */
        graph[r].checkbox_control = r < 22 ? 4 + r : 27;
        graph[r].name = text;
        graph[r].units = text;
        /* Each row adds one to every colour byte; row 3, for example, gives 0x030303. */
        graph[r].colour = 0x010101 * r;
        graph[r].thickness = 1;
    }
    /* The extra row with id -1 ends the graph table. */
    graph[ECM_GRAPH_ROWS].id = -1;
    for (int s = 0; s < ECM_EQUATION_SLOTS; ++s) equations[s].degree = 1;
    for (int r = 0; r < ECM_PERFORMANCE_CURVE_ROWS; ++r) curves[r].rpm = 25 * r;
#if BROKEN_CASE == CASE_WORD_COUNT_40
    test.header.word_count = 40;
#elif BROKEN_CASE == CASE_NO_TERMINATOR
    Fill_Flags(test_flags, FLAG_ROOM, ECM_PANEL_FLAGS_A);
#elif BROKEN_CASE == CASE_NULL_NAME
    test.entries[3].name = 0;
#elif BROKEN_CASE == CASE_DEGREE_5
    equations[2].degree = 5;
#elif BROKEN_CASE == CASE_UNREAD_LEFT_OUT
    for (int i = 0; i < ECM_RALLY_WORDS; ++i) rally.entries[i].graph_row = -1;
#endif
}

EXPORT void* ECM_1227170_Get_Rally_Data_Table(void) { Build(); return &rally; }
EXPORT void* ECM_1227170_Get_Rally_Flag_Table(void) { Build(); return rally_flags; }
EXPORT void* ECM_1227170_Get_Test_Data_Table(void) { Build(); return &test; }
EXPORT void* ECM_1227170_Get_Test_Flag_Table(void) { Build(); return test_flags; }
EXPORT void* ECM_1227170_Get_Error_Code_Table(void) { Build(); return codes; }
EXPORT void* ECM_1227170_Get_Graph_Table(void) { Build(); return graph; }
EXPORT void* ECM_1227170_Get_Equation_Table(void) { Build(); return equations; }
EXPORT void* ECM_1227170_Get_Performance_Curves_Table(void) { Build(); return curves; }
#if BROKEN_CASE == CASE_UNREAD_LEFT_OUT
EXPORT void* ECM_1227170_Get_Specifics_Table(void) { Build(); return 0; }
#elif BROKEN_CASE != CASE_MISSING_GETTER
EXPORT void* ECM_1227170_Get_Specifics_Table(void) { Build(); return &specifics; }
#endif
