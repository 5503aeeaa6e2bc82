/*
 * The tables every ECM module hands out, built from the data below when the
 * module is loaded, so each load starts from these values. What differs by
 * model (engine, word count, torque curve, stream) comes from ECM_Module_This.
 * docs/ecm-modules.md gives the sources, the LED id scheme and the assumptions.
 */
#include <stddef.h>

#include "modules/ecm_module.h"

#define LENGTH(array) ((int)(sizeof(array) / sizeof((array)[0])))

/* Line styles of the graph library. */
enum { STYLE_SOLID = 0, STYLE_DASH = 1, STYLE_DOT = 2, STYLE_DASH_DOT = 3 };

/* LED control ids: flag bit b of the flag word in panel slot s (the flag panels'
 * fixed row order) is control 50 + 10 s + b on its panel; an error code's LED is
 * control 100 + code, and the k-th (1-3) code-12 entry's is 100 k + 12. */
#define FLAG_LED(slot, bit) (50 + 10 * (slot) + (bit))
#define CODE_LED(code) (100 + (code))
#define CODE_12_LED(k) (100 * (k) + 12)

/* The RPM of Performance Curves row r is r x this (the Test stream's RPM scale). */
#define CURVE_RPM_STEP 25
#define HP_TORQUE_RPM 5252.0

/* ---- The data ----------------------------------------------------------- */

typedef struct Word_Def {
    const char* name;
    double scale;
} Word_Def;

/* The 25-word Test stream of the 2.8 L V6 multiport engines. */
static const Word_Def Test_Words[ECM_TEST_WORDS] = {
    [WORD_MW2] = {"Mode Word 2 (MW2)", 1.0},
    [WORD_PROMID_MSB] = {"PROM ID MSB (PROMIDA)", 1.0},
    [WORD_PROMID_LSB] = {"PROM ID LSB (PROMIDB)", 1.0},
    [WORD_IAC] = {"Idle Air Control Motor Position (ISSPMP)", 1.0},
    [WORD_CTS] = {"Coolant Temperature A/D Counts (COOLDEGA)", 1.0},
    [WORD_VSS] = {"Vehicle Speed MPH (FILTMPH)", 1.0},
    [WORD_MAP] = {"Manifold Absolute Pressure Volts (ADMAP)", 5.0 / 256.0},
    [WORD_RPM] = {"Engine Speed RPM (NTRPMX)", 25.0},
    [WORD_TPS] = {"Throttle Position Percent (ADTHROT)", 1.0 / 2.56},
    [WORD_INT] = {"Closed Loop Integrator (INT)", 1.0},
    [WORD_O2] = {"O2 Sensor (ADO2A)", 1.0},
    [WORD_MALF1] = {"Malfunction Flag Word 1 (MALFFLG1)", 1.0},
    [WORD_MALF2] = {"Malfunction Flag Word 2 (MALFFLG2)", 1.0},
    [WORD_MALF3] = {"Malfunction Flag Word 3 (MALFFLG3)", 1.0},
    [WORD_MWAF1] = {"Air/Fuel Mode Word (MWAF1)", 1.0},
    [WORD_MCUIO1] = {"Controller I/O Status Word 1 (MCU1IO)", 1.0},
    [WORD_MCUIO2] = {"Controller I/O Status Word 2 (MCU2IO)", 1.0},
    [WORD_VOLTS] = {"Battery Voltage (ADBAT)", 0.1},
    [WORD_BLM] = {"Block Learn Multiplier (BLM)", 1.0},
    [WORD_O2_DELTA] = {"O2 Rich/Lean Cross Counter (ALDLCNTR)", 1.0},
    [WORD_ADVANCE] = {"Spark Advance Degrees (SAREF)", 90.0 / 256.0},
    [WORD_EGR] = {"EGR Duty Cycle Percent (EGRDC)", 1.0 / 2.56},
    [WORD_IAT] = {"Manifold Air Temperature A/D Counts (MAT)", 1.0},
    [WORD_INJ_MSB] = {"Injector Base Pulse Width MSB (BPW)", 1.0},
    [WORD_INJ_LSB] = {"Injector Base Pulse Width ms (BPW)", 1.0 / 65.536},
};

/* A 20-word Test stream shows position 19 as spark advance. */
static const Word_Def Short_Stream_Word_19 = {"Spark Advance Degrees (SAREF)", 90.0 / 256.0};

/* The Rally stream; its graph rows are never read, so each names the Test
 * trace closest to it. */
static const struct {
    Word_Def word;
    int graph_row;
    int first_flag;
} Rally_Words[ECM_RALLY_WORDS] = {
    [WORD_RALLY_MW2] = {{"Mode Word 2 (MW2)", 1.0}, TRACE_MW2, 0},
    [WORD_RALLY_STATUS] = {{"Status Word (STATUS)", 1.0}, TRACE_MWAF1, 8},
    [WORD_RALLY_FUEL] = {{"Fuel Delivery Counter (FUEL)", 1.0}, TRACE_INJ, -1},
    [WORD_RALLY_FLAGS] = {{"Malfunction Flags (FLAGS)", 1.0}, TRACE_MALF1, 16},
    [WORD_RALLY_CAL] = {{"Calibration ID (CAL)", 1.0}, TRACE_PROMID, -1},
};

typedef struct Flag_Def {
    const char* name; /* at most 7 characters: the flag columns are 8 wide */
    const char* label;
} Flag_Def;

static const Flag_Def MW2_Bits[8] = {
    {"VSSPLS", "Road Speed Pulse Seen (VSSPLS)"},
    {"ESCACT", "Knock Control Active (ESCACT)"},
    {"REFPLS", "Reference Pulse Seen (REFPLS)"},
    {"FACTTST", "Diagnostic Switch in Factory Test, 3.9 kOhm (FACTTST)"},
    {"DIAGPOS", "Diagnostic Switch in Diagnostic Position, 0 Ohm (DIAGPOS)"},
    {"ALDLPOS", "Diagnostic Switch in ALDL Position, 10 kOhm (ALDLPOS)"},
    {"HIBATT", "High Battery Voltage, Solenoid Outputs Off (HIBATT)"},
    {"OLDAF", "Old Air/Fuel Data (OLDAF)"},
};

static const Flag_Def MALF1_Bits[8] = {
    {"VSS24", "Code 24: Vehicle Speed Sensor (VSS24)"},
    {"MATLO23", "Code 23: Manifold Air Temperature Low (MATLO23)"},
    {"TPSLO22", "Code 22: Throttle Position Sensor Voltage Low (TPSLO22)"},
    {"TPSHI21", "Code 21: Throttle Position Sensor Voltage High (TPSHI21)"},
    {"CTSLO15", "Code 15: Coolant Sensor Open, Low Temperature (CTSLO15)"},
    {"CTSHI14", "Code 14: Coolant Sensor Shorted, High Temperature (CTSHI14)"},
    {"O2OPN13", "Code 13: O2 Sensor Circuit Open (O2OPN13)"},
    {"NOREF12", "Code 12: No Reference Pulse (NOREF12)"},
};

static const Flag_Def MALF2_Bits[8] = {
    {"EST42", "Code 42: Electronic Spark Timing Circuit (EST42)"},
    {"CYLSL41", "Code 41: Cylinder Select (CYLSL41)"},
    {"IAC35", "Code 35: Idle Speed Control (IAC35)"},
    {"MAPLO34", "Code 34: MAP Sensor Voltage Low (MAPLO34)"},
    {"MAPHI33", "Code 33: MAP Sensor Voltage High (MAPHI33)"},
    {"EGR32", "Code 32: EGR System (EGR32)"},
    {"UNUSED", "Not Used (UNUSED)"},
    {"MATHI25", "Code 25: Manifold Air Temperature High (MATHI25)"},
};

static const Flag_Def MALF3_Bits[8] = {
    {"ADU55", "Code 55: ECM A/D Converter Error (ADU55)"},
    {"FPV54", "Code 54: Fuel Pump Voltage Low (FPV54)"},
    {"OVRV53", "Code 53: System Over Voltage (OVRV53)"},
    {"CALPK52", "Code 52: CALPAK Missing (CALPK52)"},
    {"PROM51", "Code 51: PROM Error (PROM51)"},
    {"O2RCH45", "Code 45: O2 Sensor Rich (O2RCH45)"},
    {"O2LEN44", "Code 44: O2 Sensor Lean (O2LEN44)"},
    {"ESC43", "Code 43: Knock Control Failure (ESC43)"},
};

static const Flag_Def MWAF1_Bits[8] = {
    {"LORPMHY", "Low RPM Hysteresis (LORPMHY)"},
    {"BLMENA", "Block Learn Enabled (BLMENA)"},
    {"LOBATT", "Low Battery Voltage, Idle Air Control Inhibited (LOBATT)"},
    {"PSTEP", "Proportional Step Taken (PSTEP)"},
    {"ASYNC", "Asynchronous Fuel Pulse (ASYNC)"},
    {"FRSTCL", "First Closed Loop (FRSTCL)"},
    {"RICH", "Exhaust Rich, Lean when Off (RICH)"},
    {"CLOOP", "Closed Loop (CLOOP)"},
};

/* The controller I/O words are not public; the named bits are likely, the
 * others keep their position as their name. */
static const Flag_Def MCU1IO_Bits[8] = {
    {"PNSW", "Park/Neutral Switch (PNSW)"},           {"ACREQ", "Air Conditioning Requested (ACREQ)"},
    {"IO1B2", "Controller I/O Word 1 Bit 2 (IO1B2)"}, {"IO1B3", "Controller I/O Word 1 Bit 3 (IO1B3)"},
    {"IO1B4", "Controller I/O Word 1 Bit 4 (IO1B4)"}, {"IO1B5", "Controller I/O Word 1 Bit 5 (IO1B5)"},
    {"IO1B6", "Controller I/O Word 1 Bit 6 (IO1B6)"}, {"IO1B7", "Controller I/O Word 1 Bit 7 (IO1B7)"},
};

static const Flag_Def MCU2IO_Bits[8] = {
    {"IO2B0", "Controller I/O Word 2 Bit 0 (IO2B0)"},
    {"IO2B1", "Controller I/O Word 2 Bit 1 (IO2B1)"},
    {"TCC", "Converter Clutch Locked or Shift Up Light (TCC)"},
    {"IO2B3", "Controller I/O Word 2 Bit 3 (IO2B3)"},
    {"IO2B4", "Controller I/O Word 2 Bit 4 (IO2B4)"},
    {"IO2B5", "Controller I/O Word 2 Bit 5 (IO2B5)"},
    {"IO2B6", "Controller I/O Word 2 Bit 6 (IO2B6)"},
    {"IO2B7", "Controller I/O Word 2 Bit 7 (IO2B7)"},
};

/* The Test flag words in flag-base order (entry 8 g + b is bit b of group g),
 * with the panel and panel slot that show them. */
static const struct {
    int word;
    int panel;
    int slot;
    const Flag_Def* bits;
} Test_Flag_Groups[] = {
    {WORD_MW2, ECM_PANEL_FLAGS_A, 0, MW2_Bits},       {WORD_MALF1, ECM_PANEL_FLAGS_B, 0, MALF1_Bits},
    {WORD_MALF2, ECM_PANEL_FLAGS_B, 1, MALF2_Bits},   {WORD_MALF3, ECM_PANEL_FLAGS_B, 2, MALF3_Bits},
    {WORD_MWAF1, ECM_PANEL_FLAGS_A, 1, MWAF1_Bits},   {WORD_MCUIO1, ECM_PANEL_FLAGS_A, 2, MCU1IO_Bits},
    {WORD_MCUIO2, ECM_PANEL_FLAGS_A, 3, MCU2IO_Bits},
};

/* The Rally flag groups (Rally words 0, 1 and the malfunction word); they are
 * shown only as names in the data box, so they have no LED. */
static const Flag_Def* const Rally_Flag_Groups[] = {MW2_Bits, MWAF1_Bits, MALF1_Bits};

typedef struct Code_Def {
    int code;
    const char* name;
    const char* label;
} Code_Def;

/* The codes these ECMs flash; code 12 opens each cycle three times. */
static const Code_Def Error_Codes[] = {
    {12, "EC12", "Code 12: No Reference Pulse, Normal with the Engine Off (1 of 3)"},
    {12, "EC12-2", "Code 12: No Reference Pulse (2 of 3)"},
    {12, "EC12-3", "Code 12: No Reference Pulse (3 of 3)"},
    {13, "EC13", "Code 13: O2 Sensor Circuit Open"},
    {14, "EC14", "Code 14: Coolant Sensor Shorted, High Temperature"},
    {15, "EC15", "Code 15: Coolant Sensor Open, Low Temperature"},
    {21, "EC21", "Code 21: Throttle Position Sensor Voltage High"},
    {22, "EC22", "Code 22: Throttle Position Sensor Voltage Low"},
    {23, "EC23", "Code 23: Manifold Air Temperature Low"},
    {24, "EC24", "Code 24: Vehicle Speed Sensor"},
    {25, "EC25", "Code 25: Manifold Air Temperature High"},
    {32, "EC32", "Code 32: EGR System"},
    {33, "EC33", "Code 33: MAP Sensor Voltage High"},
    {34, "EC34", "Code 34: MAP Sensor Voltage Low"},
    {35, "EC35", "Code 35: Idle Speed Control"},
    {41, "EC41", "Code 41: Cylinder Select"},
    {42, "EC42", "Code 42: Electronic Spark Timing Circuit"},
    {43, "EC43", "Code 43: Knock Control Failure"},
    {44, "EC44", "Code 44: Lean Exhaust"},
    {45, "EC45", "Code 45: Rich Exhaust"},
    {51, "EC51", "Code 51: PROM Error"},
    {52, "EC52", "Code 52: CALPAK Missing"},
    {53, "EC53", "Code 53: System Over Voltage"},
    {54, "EC54", "Code 54: Fuel Pump Voltage Low"},
    {55, "EC55", "Code 55: ECM A/D Converter Error"},
};

typedef struct Trace_Def {
    const char* name; /* "name units" labels the checkbox: 40 characters at most */
    const char* units;
    int32_t colour;
    int32_t line_style;
    int32_t visible; /* shown when the module is loaded */
} Trace_Def;

/* One row per Graph_Trace_Kind; every (colour, line style) pair differs. */
static const Trace_Def Traces[ECM_GRAPH_ROWS] = {
    [TRACE_MW2] = {"Mode Word 2", "(flags)", 0xC0C0C0, STYLE_DOT, 0},
    [TRACE_PROMID] = {"PROM ID", "(id / 256)", 0x808080, STYLE_DASH_DOT, 0},
    [TRACE_IAC] = {"Idle Air Control", "(steps)", 0xFF8000, STYLE_SOLID, 0},
    [TRACE_CTS] = {"Coolant Temp", "(A/D counts)", 0xFF0000, STYLE_SOLID, 1},
    [TRACE_VSS] = {"Vehicle Speed", "(MPH)", 0x00FFFF, STYLE_SOLID, 0},
    [TRACE_MAP] = {"Manifold Pressure", "(A/D counts)", 0x0080FF, STYLE_SOLID, 1},
    [TRACE_RPM] = {"Engine Speed", "(x25 RPM)", 0xFFFF00, STYLE_SOLID, 1},
    [TRACE_TPS] = {"Throttle Position", "(A/D counts)", 0x00FF00, STYLE_SOLID, 1},
    [TRACE_INT] = {"Integrator", "(128 = none)", 0xFF00FF, STYLE_SOLID, 0},
    [TRACE_O2] = {"O2 Sensor", "(x3.92 mV)", 0xFF99CC, STYLE_SOLID, 1},
    [TRACE_MALF1] = {"Malfunction Flags 1", "(flags)", 0xFF4040, STYLE_DOT, 0},
    [TRACE_MALF2] = {"Malfunction Flags 2", "(flags)", 0xFF8040, STYLE_DOT, 0},
    [TRACE_MALF3] = {"Malfunction Flags 3", "(flags)", 0xFFC040, STYLE_DOT, 0},
    [TRACE_MWAF1] = {"Air/Fuel Mode Word", "(flags)", 0x40FF80, STYLE_DOT, 0},
    [TRACE_MCUIO1] = {"Controller I/O 1", "(flags)", 0x40C0FF, STYLE_DOT, 0},
    [TRACE_MCUIO2] = {"Controller I/O 2", "(flags)", 0xC080FF, STYLE_DOT, 0},
    [TRACE_VOLTS] = {"Battery Voltage", "(x0.1 V)", 0x80FFFF, STYLE_DASH, 0},
    [TRACE_BLM] = {"Block Learn", "(128 = none)", 0xCC66FF, STYLE_SOLID, 0},
    [TRACE_O2_DELTA] = {"O2 Cross Counter", "(counts)", 0xFFCC99, STYLE_DASH, 0},
    [TRACE_ADVANCE] = {"Spark Advance", "(x-0.1 deg)", 0x3399FF, STYLE_DASH, 0},
    [TRACE_EGR] = {"EGR Duty Cycle", "(x0.39 %)", 0x996633, STYLE_SOLID, 0},
    [TRACE_IAT] = {"Manifold Air Temp", "(A/D counts)", 0xFF6699, STYLE_DASH, 0},
    [TRACE_INJ] = {"Injector Pulse Width", "(scaled)", 0x33CC99, STYLE_SOLID, 0},
};

/* Row 18 plots word 19, which a 20-word stream uses for spark advance. */
static const Trace_Def Short_Stream_Trace_18 = {"Spark Advance", "(x-0.1 deg)", 0xFFCC99, STYLE_DASH, 0};

/* Polynomials in the raw byte, fitted by modules/fit_equations.py to the
 * thermistor chart (docs/ecm-modules.md); MAP from kPa = 0.36888 N + 10.34. */
static const struct {
    uint8_t degree;
    double c[5];
} Equations[ECM_EQUATION_SLOTS] = {
    [ECM_EQUATION_COOLANT_F] = {4,
                                {627.9091722, -16.97607359, 0.1984267842, -0.001000526721, 1.762144626e-06}},
    [ECM_EQUATION_COOLANT_OHMS_LOW] = {3, {-875.8595715, 48.39821689, -0.755748661, 0.006264259649}},
    [ECM_EQUATION_COOLANT_OHMS_HIGH] = {4,
                                        {23180.8067, -1119.497859, 19.34822451, -0.1379770951,
                                         0.0003545398138}},
    [ECM_EQUATION_IAT_F] = {4, {627.9091722, -16.97607359, 0.1984267842, -0.001000526721, 1.762144626e-06}},
    [ECM_EQUATION_IAT_OHMS_LOW] = {4,
                                   {2561.226087, -203.9393796, 5.475490577, -0.05324806502, 0.0001779521789}},
    [ECM_EQUATION_IAT_OHMS_HIGH] = {1, {-451407.3332, 2376.56034}},
    [ECM_EQUATION_MAP_INHG] = {1, {10.34 / 3.38639, 0.36888 / 3.38639}},
    [ECM_EQUATION_MAP_VOLTS] = {1, {0.0, 5.0 / 256.0}},
};

/* 2.8 L V6: 140 hp at 5200 rpm, 170 ft-lb at 3600 rpm. */
const ECM_Torque_Point ECM_V6_Torque_Curve[] = {
    {1000, 120.0f}, {1500, 135.0f}, {2000, 148.0f}, {2500, 158.0f}, {3000, 165.0f},
    {3600, 170.0f}, {4000, 166.0f}, {4500, 158.0f}, {5000, 145.0f}, {5200, 141.4f},
    {5500, 130.0f}, {6000, 110.0f}, {0, 0.0f},
};

/* ---- The tables ----------------------------------------------------------- */

typedef struct Rally_Data_Storage {
    ECM_Data_Table header;
    ECM_Data_Entry entries[ECM_RALLY_WORDS];
} Rally_Data_Storage;

typedef struct Test_Data_Storage {
    ECM_Data_Table header;
    ECM_Data_Entry entries[ECM_TEST_WORDS];
} Test_Data_Storage;

_Static_assert(offsetof(Rally_Data_Storage, entries) == sizeof(ECM_Data_Table), "entries follow the header");
_Static_assert(offsetof(Test_Data_Storage, entries) == sizeof(ECM_Data_Table), "entries follow the header");

#define TEST_FLAG_ENTRIES (8 * LENGTH(Test_Flag_Groups))
#define RALLY_FLAG_ENTRIES (8 * LENGTH(Rally_Flag_Groups))

static Rally_Data_Storage Rally_Data;
static Test_Data_Storage Test_Data;
static ECM_Flag_Entry Rally_Flags[RALLY_FLAG_ENTRIES + 1];
static ECM_Flag_Entry Test_Flags[TEST_FLAG_ENTRIES + 1];
static ECM_Error_Code_Entry Error_Code_Table[LENGTH(Error_Codes) + 1];
static ECM_Graph_Entry Graph_Table[ECM_GRAPH_ROWS + 1];
static ECM_Equation Equation_Table[ECM_EQUATION_SLOTS];
static ECM_Performance_Curve_Entry Performance_Curves[ECM_PERFORMANCE_CURVE_ROWS];
static ECM_Module_Specifics Specifics;

/* The tables hold char* so the program can keep note pointers beside them;
 * nothing ever writes through a text pointer. */
static char* Text(const char* text) {
    return (char*)text;
}

static void Set_Header(ECM_Data_Table* table, const char* engine, int words) {
    table->engine = Text(engine);
    table->word_count = (uint8_t)words;
    /* A sync of nine ones, then nine bits per word, at 160 bit/s. */
    table->seconds_per_frame = (words + 1) * 9 / 160.0;
}

static void Set_Word(ECM_Data_Entry* entry, const Word_Def* def, int graph_row, int first_flag) {
    entry->name = Text(def->name);
    entry->graph_row = graph_row;
    entry->scale = def->scale;
    entry->first_flag = (int16_t)first_flag;
}

/* The Graph Table row of Test word i: the PROM id pair and the injector pair
 * are one trace each. */
static int Test_Graph_Row(int i) {
    if (i <= WORD_MW2) return TRACE_MW2;
    if (i <= WORD_PROMID_LSB) return TRACE_PROMID;
    if (i >= WORD_INJ_MSB) return TRACE_INJ;
    return i - 1;
}

static int Test_First_Flag(int word) {
    for (int g = 0; g < LENGTH(Test_Flag_Groups); ++g)
        if (Test_Flag_Groups[g].word == word) return 8 * g;
    return -1;
}

static void Build_Data_Tables(const ECM_Module_Description* model) {
    Set_Header(&Rally_Data.header, model->engine, ECM_RALLY_WORDS);
    for (int i = 0; i < ECM_RALLY_WORDS; ++i)
        Set_Word(&Rally_Data.entries[i], &Rally_Words[i].word, Rally_Words[i].graph_row,
                 Rally_Words[i].first_flag);

    const int words = model->test_word_count;
    Set_Header(&Test_Data.header, model->engine, words);
    for (int i = 0; i < words; ++i) {
        const Word_Def* def = &Test_Words[i];
        if (words == ECM_TEST_WORDS_SHORT && i == WORD_O2_DELTA) def = &Short_Stream_Word_19;
        Set_Word(&Test_Data.entries[i], def, Test_Graph_Row(i), Test_First_Flag(i));
    }
}

static void Set_Flag_Group(ECM_Flag_Entry* entries, const Flag_Def* bits, int panel, int slot) {
    for (int b = 0; b < 8; ++b) {
        entries[b].name = Text(bits[b].name);
        entries[b].led_label = Text(bits[b].label);
        entries[b].panel_id = panel;
        entries[b].led_control = panel ? FLAG_LED(slot, b) : 0;
    }
}

/* The converter clutch / shift-up flag (word 16, bit 2) lights Flags A's LED 33, the one
 * the setup labels by the transmission type. */
#define TCC_FLAG_ENTRY 50
#define TCC_LED 33

static void Build_Flag_Tables(void) {
    for (int g = 0; g < LENGTH(Test_Flag_Groups); ++g)
        Set_Flag_Group(&Test_Flags[8 * g], Test_Flag_Groups[g].bits, Test_Flag_Groups[g].panel,
                       Test_Flag_Groups[g].slot);
    Test_Flags[TCC_FLAG_ENTRY].led_control = TCC_LED;
    for (int g = 0; g < LENGTH(Rally_Flag_Groups); ++g)
        Set_Flag_Group(&Rally_Flags[8 * g], Rally_Flag_Groups[g], 0, 0);
    Test_Flags[TEST_FLAG_ENTRIES].name = Text("");
    Test_Flags[TEST_FLAG_ENTRIES].led_label = Text("");
    Rally_Flags[RALLY_FLAG_ENTRIES].name = Text("");
    Rally_Flags[RALLY_FLAG_ENTRIES].led_label = Text("");
}

static void Build_Error_Code_Table(void) {
    int twelves = 0;
    for (int i = 0; i < LENGTH(Error_Codes); ++i) {
        ECM_Error_Code_Entry* entry = &Error_Code_Table[i];
        entry->code = Error_Codes[i].code;
        entry->name = Text(Error_Codes[i].name);
        entry->led_label = Text(Error_Codes[i].label);
        entry->panel_id = ECM_PANEL_ERROR_CODES;
        entry->led_control = entry->code == 12 ? CODE_12_LED(++twelves) : CODE_LED(entry->code);
    }
    ECM_Error_Code_Entry* end = &Error_Code_Table[LENGTH(Error_Codes)];
    end->code = 0;
    end->name = Text("");
    end->led_label = Text("");
}

static void Build_Graph_Table(const ECM_Module_Description* model) {
    const int words = model->test_word_count;
    /* Rows that no word of the Test stream plots keep their checkbox hidden. */
    const int last_row = Test_Graph_Row(words - 1);
    for (int r = 0; r < ECM_GRAPH_ROWS; ++r) {
        const Trace_Def* def = &Traces[r];
        if (words == ECM_TEST_WORDS_SHORT && r == TRACE_O2_DELTA) def = &Short_Stream_Trace_18;
        ECM_Graph_Entry* row = &Graph_Table[r];
        row->id = r;
        row->shown = r <= last_row;
        row->checkbox_control = r < TRACE_INJ ? 4 + r : 27; /* checkbox 26 does not exist */
        row->name = Text(def->name);
        row->units = Text(def->units);
        row->colour = def->colour;
        row->thickness = 1;
        row->line_style = def->line_style;
        row->visible = row->shown && def->visible;
        row->visible_copy = row->visible;
    }
    ECM_Graph_Entry* end = &Graph_Table[ECM_GRAPH_ROWS];
    end->id = -1;
    end->name = Text("");
    end->units = Text("");
}

static void Build_Equation_Table(void) {
    for (int slot = 0; slot < ECM_EQUATION_SLOTS; ++slot) {
        Equation_Table[slot].degree = Equations[slot].degree;
        for (int i = 0; i < 5; ++i)
            Equation_Table[slot].c[i] = Equations[slot].c[i];
    }
}

/* Full-load torque at rpm: straight lines between the curve's points, from 0 at
 * standstill to the first point, and past the last point along the last line
 * down to 0. */
static double Torque_At(const ECM_Torque_Point* curve, double rpm) {
    if (rpm <= curve[0].rpm) return curve[0].torque * rpm / curve[0].rpm;
    int i = 1;
    while (curve[i + 1].rpm != 0 && rpm > curve[i].rpm)
        ++i;
    const ECM_Torque_Point* a = &curve[i - 1];
    const ECM_Torque_Point* b = &curve[i];
    const double torque = a->torque + (b->torque - a->torque) * (rpm - a->rpm) / (b->rpm - a->rpm);
    return torque > 0.0 ? torque : 0.0;
}

static void Build_Performance_Curves(const ECM_Module_Description* model) {
    for (int r = 0; r < ECM_PERFORMANCE_CURVE_ROWS; ++r) {
        ECM_Performance_Curve_Entry* row = &Performance_Curves[r];
        row->rpm = r * CURVE_RPM_STEP;
        const double torque = Torque_At(model->torque_curve, row->rpm);
        row->torque = (float)torque;
        row->power = (float)(torque * row->rpm / HP_TORQUE_RPM);
    }
}

static void Build_Specifics(const ECM_Module_Description* model) {
    const char magic[] = ECM_SPECIFICS_MAGIC;
    for (int i = 0; i < LENGTH(magic); ++i)
        Specifics.magic[i] = magic[i];
    Specifics.model_number = Text(model->model_number);
    Specifics.engine = Text(model->engine);
    Specifics.description = Text(model->description);
    Specifics.data_stream = Text(model->data_stream);
    Specifics.cylinders = model->cylinders;
    Specifics.displacement_litres = model->displacement_litres;
    for (int r = 0; r < ECM_PERFORMANCE_CURVE_ROWS; ++r) {
        const ECM_Performance_Curve_Entry* row = &Performance_Curves[r];
        if (row->torque > Specifics.peak_torque) {
            Specifics.peak_torque = row->torque;
            Specifics.peak_torque_rpm = row->rpm;
        }
        if (row->power > Specifics.peak_power) {
            Specifics.peak_power = row->power;
            Specifics.peak_power_rpm = row->rpm;
        }
    }
}

__attribute__((constructor)) static void Build_Tables(void) {
    const ECM_Module_Description* model = &ECM_Module_This;
    Build_Data_Tables(model);
    Build_Flag_Tables();
    Build_Error_Code_Table();
    Build_Graph_Table(model);
    Build_Equation_Table();
    Build_Performance_Curves(model);
    Build_Specifics(model);
}

void* ECM_Module_Table(int table) {
    switch (table) {
    case ECM_TABLE_RALLY_DATA:
        return &Rally_Data;
    case ECM_TABLE_RALLY_FLAG:
        return Rally_Flags;
    case ECM_TABLE_TEST_DATA:
        return &Test_Data;
    case ECM_TABLE_TEST_FLAG:
        return Test_Flags;
    case ECM_TABLE_ERROR_CODE:
        return Error_Code_Table;
    case ECM_TABLE_GRAPH:
        return Graph_Table;
    case ECM_TABLE_EQUATION:
        return Equation_Table;
    case ECM_TABLE_PERFORMANCE_CURVES:
        return Performance_Curves;
    case ECM_TABLE_SPECIFICS:
        return &Specifics;
    default:
        return NULL;
    }
}
