/*
 * The nine ECM tables that an ECM plug-in module ("ECM_<model>.so") hands to the
 * program, and the enumerations around them. Shared by the program (C++) and the
 * modules (C), so this header compiles as both.
 *
 * Every record keeps the field order, types and reserved bytes of the module
 * interface, with native pointers: a 32-bit build has the interface's exact
 * offsets, a 64-bit build moves the fields that follow a pointer. Both layouts
 * are checked at compile time at the end of this file. Reserved bytes are never
 * read or written by the program, so never copy whole records.
 *
 * A module owns its tables; the program reads them in place and writes only the
 * note pointers of flag and error-code entries and the thickness and visibility
 * of graph rows, so every table except the Specifics Table must be writable.
 */
#ifndef ZAM_LINK_ECM_TABLES_H
#define ZAM_LINK_ECM_TABLES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Limits ------------------------------------------------------------- */

#define ECM_MAX_FRAME_WORDS 32  /* the frame buffers hold 32 words */
#define ECM_RALLY_WORDS 5       /* word count of every Rally Data Table */
#define ECM_TEST_WORDS 25       /* word count of a full Test Data Table */
#define ECM_TEST_WORDS_SHORT 20 /* the other word count a Test table may have */
#define ECM_TEST_FLAGS_MIN 56   /* Test flag entries before the terminator */
#define ECM_RALLY_FLAGS_MIN 24  /* Rally flag entries before the terminator */
#define ECM_ERROR_CODES_MIN 3   /* the three code-12 entries */
#define ECM_GRAPH_ROWS 23       /* rows 0-22, one per Graph_Trace_Kind */
#define ECM_EQUATION_SLOTS 8
#define ECM_EQUATION_MAX_DEGREE 4
#define ECM_PERFORMANCE_CURVE_ROWS 256

/* Panel resource ids named by flag and error-code entries. */
#define ECM_PANEL_ERROR_CODES 9
#define ECM_PANEL_FLAGS_B 19
#define ECM_PANEL_FLAGS_A 25

/* ---- Records -------------------------------------------------------------- */

/* One frame word of a data table. */
typedef struct ECM_Data_Entry {
    char* name;        /* label; the data box right-aligns it in 52 columns */
    int32_t graph_row; /* Graph Table row plotting this word (Test table only) */
    uint8_t reserved_8[16];
    double scale; /* engineering value = scale x raw (word decoders only) */
    uint8_t reserved_32[8];
    int16_t first_flag; /* flag-table entry of bit 0 (flag-text decoders only) */
    uint8_t reserved_42[6];
} ECM_Data_Entry;

/* Header of the Rally Data Table and the Test Data Table. word_count entries
 * follow it directly; reach them with ECM_Data_Table_Entries(). */
typedef struct ECM_Data_Table {
    uint8_t reserved_0[12];
    char* engine; /* engine text; the Test table's is compared with "V6" */
    uint8_t reserved_16[8];
    double seconds_per_frame; /* time one frame of this stream takes on the wire */
    uint8_t reserved_32[1];
    uint8_t word_count; /* words per frame: Rally 5, Test 25 or 20 */
    uint8_t reserved_34[6];
} ECM_Data_Table;

/* Entry 0 of a data table: the entries start right after the header. */
static inline ECM_Data_Entry* ECM_Data_Table_Entries(ECM_Data_Table* table) {
    return (ECM_Data_Entry*)(void*)((unsigned char*)table + sizeof(ECM_Data_Table));
}

static inline const ECM_Data_Entry* ECM_Data_Table_Entries_Const(const ECM_Data_Table* table) {
    return (const ECM_Data_Entry*)(const void*)((const unsigned char*)table + sizeof(ECM_Data_Table));
}

/* One flag bit of the Test Flag Table or the Rally Flag Table; a table ends
 * with an entry whose name is "". */
typedef struct ECM_Flag_Entry {
    char* name;
    char* led_label;
    char* note_start;    /* written by the program */
    char* note_end;      /* written by the program */
    int32_t panel_id;    /* ECM_PANEL_FLAGS_A or ECM_PANEL_FLAGS_B */
    int32_t led_control; /* the LED's control id on that panel */
    uint8_t reserved_24[4];
} ECM_Flag_Entry;

/* One flashed code of the Error Code Table; the table ends with an entry whose
 * code is 0 and whose name is "". */
typedef struct ECM_Error_Code_Entry {
    int32_t code; /* 1 to 99 */
    char* name;
    char* led_label;
    char* note_start; /* written by the program */
    char* note_end;   /* written by the program */
    int32_t panel_id; /* ECM_PANEL_ERROR_CODES */
    int32_t led_control;
    uint8_t reserved_28[4];
} ECM_Error_Code_Entry;

/* One graph trace; the Graph Table ends with a row whose id is -1. */
typedef struct ECM_Graph_Entry {
    int32_t id;
    char shown; /* non-zero: the trace's checkbox is visible */
    uint8_t reserved_5[3];
    int32_t checkbox_control; /* the trace's checkbox on the graph panel */
    uint8_t reserved_12[4];
    char* name;
    char* units;
    int32_t colour;       /* 0xRRGGBB */
    int32_t thickness;    /* written by the program: 1 normal, 5 highlighted */
    int32_t line_style;   /* the graph library's line style code */
    int32_t visible;      /* written by the program */
    int32_t visible_copy; /* written by the program, always equal to visible */
} ECM_Graph_Entry;

/* value(x) = sum of c[i] * x^i for i = 0 .. degree. */
typedef struct ECM_Equation {
    uint8_t reserved_0[8];
    uint8_t degree; /* 0 to ECM_EQUATION_MAX_DEGREE */
    uint8_t reserved_9[7];
    double c[5];
} ECM_Equation;

/* Row r of the Performance Curves Table belongs to r x the RPM resolution. */
typedef struct ECM_Performance_Curve_Entry {
    int32_t rpm;
    float power;  /* hp */
    float torque; /* ft-lb */
} ECM_Performance_Curve_Entry;

/* ---- Positions, slots and kinds --------------------------------------- */

/* The meaning of a Test frame word by its place. */
typedef enum Test_Word_Position {
    WORD_MW2 = 0,
    WORD_PROMID_MSB = 1,
    WORD_PROMID_LSB = 2,
    WORD_IAC = 3,
    WORD_CTS = 4,
    WORD_VSS = 5,
    WORD_MAP = 6,
    WORD_RPM = 7,
    WORD_TPS = 8,
    WORD_INT = 9,
    WORD_O2 = 10,
    WORD_MALF1 = 11,
    WORD_MALF2 = 12,
    WORD_MALF3 = 13,
    WORD_MWAF1 = 14,
    WORD_MCUIO1 = 15,
    WORD_MCUIO2 = 16,
    WORD_VOLTS = 17,
    WORD_BLM = 18,
    WORD_O2_DELTA = 19,
    WORD_ADVANCE = 20,
    WORD_EGR = 21,
    WORD_IAT = 22,
    WORD_INJ_MSB = 23,
    WORD_INJ_LSB = 24
} Test_Word_Position;

/* The meaning of a Rally frame word by its place. */
typedef enum Rally_Word_Position {
    WORD_RALLY_MW2 = 0,
    WORD_RALLY_STATUS = 1,
    WORD_RALLY_FUEL = 2,
    WORD_RALLY_FLAGS = 3,
    WORD_RALLY_CAL = 4
} Rally_Word_Position;

/* Graph Table rows: the Test words, with the PROM id pair and the injector
 * pair as one trace each. */
typedef enum Graph_Trace_Kind {
    TRACE_MW2 = 0,
    TRACE_PROMID = 1,
    TRACE_IAC = 2,
    TRACE_CTS = 3,
    TRACE_VSS = 4,
    TRACE_MAP = 5,
    TRACE_RPM = 6,
    TRACE_TPS = 7,
    TRACE_INT = 8,
    TRACE_O2 = 9,
    TRACE_MALF1 = 10,
    TRACE_MALF2 = 11,
    TRACE_MALF3 = 12,
    TRACE_MWAF1 = 13,
    TRACE_MCUIO1 = 14,
    TRACE_MCUIO2 = 15,
    TRACE_VOLTS = 16,
    TRACE_BLM = 17,
    TRACE_O2_DELTA = 18,
    TRACE_ADVANCE = 19,
    TRACE_EGR = 20,
    TRACE_IAT = 21,
    TRACE_INJ = 22
} Graph_Trace_Kind;

/* Slots of the Equation Table (x = the raw byte of the word). */
typedef enum ECM_Equation_Slot {
    ECM_EQUATION_COOLANT_F = 0,         /* coolant temperature, degrees F */
    ECM_EQUATION_COOLANT_OHMS_LOW = 1,  /* coolant sensor ohms, raw <= 58 */
    ECM_EQUATION_COOLANT_OHMS_HIGH = 2, /* coolant sensor ohms, raw > 58 */
    ECM_EQUATION_IAT_F = 3,             /* intake air temperature, degrees F */
    ECM_EQUATION_IAT_OHMS_LOW = 4,      /* intake air sensor ohms, raw < 227 */
    ECM_EQUATION_IAT_OHMS_HIGH = 5,     /* intake air sensor ohms, raw >= 227 */
    ECM_EQUATION_MAP_INHG = 6,          /* manifold absolute pressure, inHg */
    ECM_EQUATION_MAP_VOLTS = 7          /* MAP sensor volts */
} ECM_Equation_Slot;

/* ---- Models and data streams ---------------------------------------------- */

typedef enum ECM_Model {
    ECM_1226869 = 0,
    ECM_1227170 = 1,
    ECM_1226156 = 2,
    ECM_1226864 = 3,
    ECM_1227748 = 4
} ECM_Model;

#define ECM_MODEL_COUNT 5
#define ECM_MODEL_DEFAULT ECM_1227170

/* The model number text of a model, or NULL for an index outside 0-4. */
static inline const char* ECM_Model_Number(int model) {
    switch (model) {
    case ECM_1226869:
        return "1226869";
    case ECM_1227170:
        return "1227170";
    case ECM_1226156:
        return "1226156";
    case ECM_1226864:
        return "1226864";
    case ECM_1227748:
        return "1227748";
    default:
        return NULL;
    }
}

typedef enum ECM_Data_Stream { C3 = 0, VN = 1, C3_OR_VN = 2, P4 = 3 } ECM_Data_Stream;

/* The setup panel's list text of a data stream, or NULL. */
static inline const char* ECM_Data_Stream_Label(int stream) {
    switch (stream) {
    case C3:
        return "ALDL 160 Baud - C3";
    case VN:
        return "ALDL 160 Baud - VN";
    case C3_OR_VN:
        return "ALDL 160 Baud - C3/VN";
    case P4:
        return "ALDL 8192 Baud - P4 (not yet supported)";
    default:
        return NULL;
    }
}

/* The name by which a data stream is sent to the adapter, or NULL. */
static inline const char* ECM_Data_Stream_Name(int stream) {
    switch (stream) {
    case C3:
        return "C3";
    case VN:
        return "VN";
    case C3_OR_VN:
        return "C3_OR_VN";
    case P4:
        return "P4";
    default:
        return NULL;
    }
}

/* ---- Module and getter names ------------------------------------------- */

/* The nine tables in the order the loader fetches them. */
typedef enum ECM_Table_Kind {
    ECM_TABLE_RALLY_DATA = 0,
    ECM_TABLE_RALLY_FLAG = 1,
    ECM_TABLE_TEST_DATA = 2,
    ECM_TABLE_TEST_FLAG = 3,
    ECM_TABLE_ERROR_CODE = 4,
    ECM_TABLE_GRAPH = 5,
    ECM_TABLE_EQUATION = 6,
    ECM_TABLE_PERFORMANCE_CURVES = 7,
    ECM_TABLE_SPECIFICS = 8
} ECM_Table_Kind;

#define ECM_TABLE_COUNT 9

/* A getter takes no arguments and returns its table's address. */
typedef void* (*ECM_Table_Getter)(void);

/* The module file, %s being the model number text. */
#define ECM_MODULE_FILE_PATTERN "ECM_%s.so"

/* Getter names, %s being the model number text. */
#define ECM_GETTER_RALLY_DATA_TABLE "ECM_%s_Get_Rally_Data_Table"
#define ECM_GETTER_RALLY_FLAG_TABLE "ECM_%s_Get_Rally_Flag_Table"
#define ECM_GETTER_TEST_DATA_TABLE "ECM_%s_Get_Test_Data_Table"
#define ECM_GETTER_TEST_FLAG_TABLE "ECM_%s_Get_Test_Flag_Table"
#define ECM_GETTER_ERROR_CODE_TABLE "ECM_%s_Get_Error_Code_Table"
#define ECM_GETTER_GRAPH_TABLE "ECM_%s_Get_Graph_Table"
#define ECM_GETTER_EQUATION_TABLE "ECM_%s_Get_Equation_Table"
#define ECM_GETTER_PERFORMANCE_CURVES_TABLE "ECM_%s_Get_Performance_Curves_Table"
#define ECM_GETTER_SPECIFICS_TABLE "ECM_%s_Get_Specifics_Table"

/* The getter name pattern of a table (ECM_Table_Kind), or NULL. */
static inline const char* ECM_Getter_Name_Pattern(int table) {
    switch (table) {
    case ECM_TABLE_RALLY_DATA:
        return ECM_GETTER_RALLY_DATA_TABLE;
    case ECM_TABLE_RALLY_FLAG:
        return ECM_GETTER_RALLY_FLAG_TABLE;
    case ECM_TABLE_TEST_DATA:
        return ECM_GETTER_TEST_DATA_TABLE;
    case ECM_TABLE_TEST_FLAG:
        return ECM_GETTER_TEST_FLAG_TABLE;
    case ECM_TABLE_ERROR_CODE:
        return ECM_GETTER_ERROR_CODE_TABLE;
    case ECM_TABLE_GRAPH:
        return ECM_GETTER_GRAPH_TABLE;
    case ECM_TABLE_EQUATION:
        return ECM_GETTER_EQUATION_TABLE;
    case ECM_TABLE_PERFORMANCE_CURVES:
        return ECM_GETTER_PERFORMANCE_CURVES_TABLE;
    case ECM_TABLE_SPECIFICS:
        return ECM_GETTER_SPECIFICS_TABLE;
    default:
        return NULL;
    }
}

/* ---- Layout checks --------------------------------------------------------- */

#ifdef __cplusplus
#define ECM_LAYOUT_ASSERT(condition, text) static_assert(condition, text)
#define ECM_ALIGNOF(type) alignof(type)
#else
#define ECM_LAYOUT_ASSERT(condition, text) _Static_assert(condition, text)
#define ECM_ALIGNOF(type) _Alignof(type)
#endif

#define ECM_ASSERT_AT(type, field, offset)                                                                   \
    ECM_LAYOUT_ASSERT(offsetof(type, field) == (offset), #type "." #field " is not at " #offset)
#define ECM_ASSERT_SIZE(type, size) ECM_LAYOUT_ASSERT(sizeof(type) == (size), #type " is not " #size " bytes")

#if UINTPTR_MAX == 0xFFFFFFFFu
/* 32-bit: the module interface's own offsets and sizes. */
#define ECM_TABLES_LAYOUT_BITS 32
ECM_ASSERT_SIZE(ECM_Data_Table, 40);
ECM_ASSERT_AT(ECM_Data_Table, engine, 12);
ECM_ASSERT_AT(ECM_Data_Table, reserved_16, 16);
ECM_ASSERT_AT(ECM_Data_Table, seconds_per_frame, 24);
ECM_ASSERT_AT(ECM_Data_Table, reserved_32, 32);
ECM_ASSERT_AT(ECM_Data_Table, word_count, 33);
ECM_ASSERT_AT(ECM_Data_Table, reserved_34, 34);
ECM_ASSERT_SIZE(ECM_Data_Entry, 48);
ECM_ASSERT_AT(ECM_Data_Entry, graph_row, 4);
ECM_ASSERT_AT(ECM_Data_Entry, reserved_8, 8);
ECM_ASSERT_AT(ECM_Data_Entry, scale, 24);
ECM_ASSERT_AT(ECM_Data_Entry, reserved_32, 32);
ECM_ASSERT_AT(ECM_Data_Entry, first_flag, 40);
ECM_ASSERT_AT(ECM_Data_Entry, reserved_42, 42);
ECM_ASSERT_SIZE(ECM_Flag_Entry, 28);
ECM_ASSERT_AT(ECM_Flag_Entry, led_label, 4);
ECM_ASSERT_AT(ECM_Flag_Entry, note_start, 8);
ECM_ASSERT_AT(ECM_Flag_Entry, note_end, 12);
ECM_ASSERT_AT(ECM_Flag_Entry, panel_id, 16);
ECM_ASSERT_AT(ECM_Flag_Entry, led_control, 20);
ECM_ASSERT_AT(ECM_Flag_Entry, reserved_24, 24);
ECM_ASSERT_SIZE(ECM_Error_Code_Entry, 32);
ECM_ASSERT_AT(ECM_Error_Code_Entry, name, 4);
ECM_ASSERT_AT(ECM_Error_Code_Entry, led_label, 8);
ECM_ASSERT_AT(ECM_Error_Code_Entry, note_start, 12);
ECM_ASSERT_AT(ECM_Error_Code_Entry, note_end, 16);
ECM_ASSERT_AT(ECM_Error_Code_Entry, panel_id, 20);
ECM_ASSERT_AT(ECM_Error_Code_Entry, led_control, 24);
ECM_ASSERT_AT(ECM_Error_Code_Entry, reserved_28, 28);
ECM_ASSERT_SIZE(ECM_Graph_Entry, 44);
ECM_ASSERT_AT(ECM_Graph_Entry, shown, 4);
ECM_ASSERT_AT(ECM_Graph_Entry, reserved_5, 5);
ECM_ASSERT_AT(ECM_Graph_Entry, checkbox_control, 8);
ECM_ASSERT_AT(ECM_Graph_Entry, reserved_12, 12);
ECM_ASSERT_AT(ECM_Graph_Entry, name, 16);
ECM_ASSERT_AT(ECM_Graph_Entry, units, 20);
ECM_ASSERT_AT(ECM_Graph_Entry, colour, 24);
ECM_ASSERT_AT(ECM_Graph_Entry, thickness, 28);
ECM_ASSERT_AT(ECM_Graph_Entry, line_style, 32);
ECM_ASSERT_AT(ECM_Graph_Entry, visible, 36);
ECM_ASSERT_AT(ECM_Graph_Entry, visible_copy, 40);
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
/* 64-bit (LP64, natural alignment): pointers take 8 bytes. */
#define ECM_TABLES_LAYOUT_BITS 64
ECM_ASSERT_SIZE(ECM_Data_Table, 48);
ECM_ASSERT_AT(ECM_Data_Table, engine, 16);
ECM_ASSERT_AT(ECM_Data_Table, reserved_16, 24);
ECM_ASSERT_AT(ECM_Data_Table, seconds_per_frame, 32);
ECM_ASSERT_AT(ECM_Data_Table, reserved_32, 40);
ECM_ASSERT_AT(ECM_Data_Table, word_count, 41);
ECM_ASSERT_AT(ECM_Data_Table, reserved_34, 42);
ECM_ASSERT_SIZE(ECM_Data_Entry, 56);
ECM_ASSERT_AT(ECM_Data_Entry, graph_row, 8);
ECM_ASSERT_AT(ECM_Data_Entry, reserved_8, 12);
ECM_ASSERT_AT(ECM_Data_Entry, scale, 32);
ECM_ASSERT_AT(ECM_Data_Entry, reserved_32, 40);
ECM_ASSERT_AT(ECM_Data_Entry, first_flag, 48);
ECM_ASSERT_AT(ECM_Data_Entry, reserved_42, 50);
ECM_ASSERT_SIZE(ECM_Flag_Entry, 48);
ECM_ASSERT_AT(ECM_Flag_Entry, led_label, 8);
ECM_ASSERT_AT(ECM_Flag_Entry, note_start, 16);
ECM_ASSERT_AT(ECM_Flag_Entry, note_end, 24);
ECM_ASSERT_AT(ECM_Flag_Entry, panel_id, 32);
ECM_ASSERT_AT(ECM_Flag_Entry, led_control, 36);
ECM_ASSERT_AT(ECM_Flag_Entry, reserved_24, 40);
ECM_ASSERT_SIZE(ECM_Error_Code_Entry, 56);
ECM_ASSERT_AT(ECM_Error_Code_Entry, name, 8);
ECM_ASSERT_AT(ECM_Error_Code_Entry, led_label, 16);
ECM_ASSERT_AT(ECM_Error_Code_Entry, note_start, 24);
ECM_ASSERT_AT(ECM_Error_Code_Entry, note_end, 32);
ECM_ASSERT_AT(ECM_Error_Code_Entry, panel_id, 40);
ECM_ASSERT_AT(ECM_Error_Code_Entry, led_control, 44);
ECM_ASSERT_AT(ECM_Error_Code_Entry, reserved_28, 48);
ECM_ASSERT_SIZE(ECM_Graph_Entry, 56);
ECM_ASSERT_AT(ECM_Graph_Entry, shown, 4);
ECM_ASSERT_AT(ECM_Graph_Entry, reserved_5, 5);
ECM_ASSERT_AT(ECM_Graph_Entry, checkbox_control, 8);
ECM_ASSERT_AT(ECM_Graph_Entry, reserved_12, 12);
ECM_ASSERT_AT(ECM_Graph_Entry, name, 16);
ECM_ASSERT_AT(ECM_Graph_Entry, units, 24);
ECM_ASSERT_AT(ECM_Graph_Entry, colour, 32);
ECM_ASSERT_AT(ECM_Graph_Entry, thickness, 36);
ECM_ASSERT_AT(ECM_Graph_Entry, line_style, 40);
ECM_ASSERT_AT(ECM_Graph_Entry, visible, 44);
ECM_ASSERT_AT(ECM_Graph_Entry, visible_copy, 48);
#else
#error "ECM tables: only 32-bit and 64-bit pointers are supported"
#endif

/* Unchanged by the pointer size. */
ECM_ASSERT_AT(ECM_Data_Table, reserved_0, 0);
ECM_ASSERT_AT(ECM_Data_Entry, name, 0);
ECM_ASSERT_AT(ECM_Flag_Entry, name, 0);
ECM_ASSERT_AT(ECM_Error_Code_Entry, code, 0);
ECM_ASSERT_AT(ECM_Graph_Entry, id, 0);
ECM_ASSERT_SIZE(ECM_Equation, 56);
ECM_ASSERT_AT(ECM_Equation, reserved_0, 0);
ECM_ASSERT_AT(ECM_Equation, degree, 8);
ECM_ASSERT_AT(ECM_Equation, reserved_9, 9);
ECM_ASSERT_AT(ECM_Equation, c, 16);
ECM_ASSERT_SIZE(ECM_Performance_Curve_Entry, 12);
ECM_ASSERT_AT(ECM_Performance_Curve_Entry, rpm, 0);
ECM_ASSERT_AT(ECM_Performance_Curve_Entry, power, 4);
ECM_ASSERT_AT(ECM_Performance_Curve_Entry, torque, 8);
/* The entries follow the header with no gap. */
ECM_LAYOUT_ASSERT(sizeof(ECM_Data_Table) % ECM_ALIGNOF(ECM_Data_Entry) == 0,
                  "data entries must start right after the header");

#ifdef __cplusplus
}
#endif

#endif /* ZAM_LINK_ECM_TABLES_H */
