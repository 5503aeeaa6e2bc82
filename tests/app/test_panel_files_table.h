// What the program's code needs from its panel files, written down from what each module does
// with its panels (not from the files): every panel it loads, and every control it reads, writes,
// dims, shows or presses, with the kind of control that role takes.
#pragma once

#include "platform/ui/ui.h"

#include <string>

namespace panel_files {

// The panel rows and control rows name their file through these four pointers. A row's file
// compares equal to the matching constant, so rows can be grouped by file as well as read for the
// name.
constexpr const char* kMain = "Zanth_ALDL_Monitor_Uir.uir";
// Holds a single panel at resource 1, the tape deck, whose twelve picture buttons are listed near
// the end of kControls.
constexpr const char* kDeck = "Zanth_ALDL_Monitor_Deck_Uir.uir";
// Holds a single panel at resource 1: a VIN string, eleven segment texts, nine field rings and the
// check digit controls.
constexpr const char* kVin = "VIN_Lookup_Uir.uir";
// Holds a single panel at resource 1. Its resource id is the same as the deck and VIN panels, so
// the file name is what tells these panels apart.
constexpr const char* kValidate = "Validate_Uir.uir";
// Lists the four files in the order main, deck, VIN, validate, so a loop over it loads each file
// once. A new file constant that is not added here is skipped by any such loop, even if rows point
// at it.
constexpr const char* kFiles[] = {kMain, kDeck, kVin, kValidate};

// This is the same text as the second entry of kCallbackNames. It is the control callback for the
// main panel and for every main-file panel row with no panel callback, except the Mark panel,
// which uses Mark_Control.
constexpr const char* ZAMC = "Zanth_ALDL_Monitor_Control";

// Every callback name the program defines for its panels.
constexpr const char* kCallbackNames[] = {
    "Zanth_ALDL_Monitor_Panel", "Zanth_ALDL_Monitor_Control", "Graph_Panel", "Graph_Control", "Chart_Panel",
    "Zanth_ALDL_Monitor_Deck_Panel", "Zanth_ALDL_Monitor_Deck_Control", "About_Panel", "About_Control",
    "Features_Panel", "Features_Control", "Performance_Curves_Panel", "Performance_Curves_Control",
    "O2Sensor_Panel", "O2Sensor_Control", "Comment_Panel", "Comment_Control", "Mark_Control",
    "TPS_Setup_Panel", "TPS_Setup_Control", "VIN_Lookup_Panel", "VIN_Lookup_Control", "Validate_Panel",
    "Validate_Control",
};

// One expected panel: which file and resource it loads from, which callbacks it is given, and what
// its close box does. kControls rows join to a row here by the file pointer and resource id
// together.
struct Panel_Expectation {
    // Holds one of kMain, kDeck, kVin or kValidate, not a separate copy of the name.
    const char* file;
    // The panel's resource number inside its file. It is unique only within a file: deck, VIN and
    // validate each use 1, and the main file uses 1 for About.
    int resource_id;
    // Used only as text. The help row joins two variable names with " / " because both handles
    // load resource 15 of the main file.
    const char* handle;           // the program's handle variable
    const char* panel_callback;   // nullptr: the program names none
    // The two callback fields vary on their own: the main panel pairs its own panel callback with
    // ZAMC, and the Mark panel pairs nullptr with Mark_Control.
    const char* control_callback; // of every control the program drives
    // A control id on the same panel. Each nonzero value in kPanelSet has a BUTTON row in
    // kControls with the same file and resource. For example, the main panel's 28 is the Exit
    // button, and Setup's 86 is its OK button. The deck and Mark panels use 0.
    int close_control;            // what the window's close box presses; 0: nothing
};

// Holds 25 rows, one per panel the program loads: 22 from the main file and one from each other
// file. No file and resource pair appears twice. The rows are not sorted by resource id, so
// lookups must search by file and id rather than by position.
constexpr Panel_Expectation kPanelSet[] = {
    {kMain, 11, "Main_Panel_Handle", "Zanth_ALDL_Monitor_Panel", ZAMC, 28},
    {kMain, 4, "Resolution_Message_Panel_Handle", nullptr, ZAMC, 3},
    {kMain, 1, "About_Panel_Handle", "About_Panel", "About_Control", 53},
    {kMain, 24, "Setup_Panel_Handle", nullptr, ZAMC, 86},
    {kMain, 2, "Air_Fuel_Blocks_Panel_Handle", nullptr, ZAMC, 13},
    {kMain, 25, "Flags_A_Panel_Handle", nullptr, ZAMC, 43},
    {kMain, 19, "Flags_B_Panel_Handle", nullptr, ZAMC, 33},
    {kMain, 17, "Knocks_Panel_Handle", nullptr, ZAMC, 36},
    {kMain, 14, "Graph_Panel_Handle", "Graph_Panel", "Graph_Control", 66},
    {kMain, 6, "Comment_Panel_Handle", "Comment_Panel", "Comment_Control", 3},
    {kDeck, 1, "Deck_Panel_Handle", "Zanth_ALDL_Monitor_Deck_Panel", "Zanth_ALDL_Monitor_Deck_Control", 0},
    {kMain, 9, "Error_Codes_Panel_Handle", nullptr, ZAMC, 42},
    {kMain, 21, "O2Sensor_Panel_Handle", "O2Sensor_Panel", "O2Sensor_Control", 4},
    {kMain, 20, "Mark_Panel_Handle", nullptr, "Mark_Control", 0},
    {kMain, 10, "Features_Panel_Handle", "Features_Panel", "Features_Control", 6},
    {kMain, 15, "Help_Panel_Handle / Graph_Help_Panel_Handle", nullptr, ZAMC, 3},
    {kMain, 22, "Performance_Curves_Panel_Handle", "Performance_Curves_Panel", "Performance_Curves_Control", 2},
    {kMain, 16, "Note_Panel_Handle", nullptr, ZAMC, 5},
    {kMain, 13, "Error_Codes_Info_Panel_Handle", nullptr, ZAMC, 2},
    {kMain, 3, "Setup_Info_Panel_Handle", nullptr, ZAMC, 2},
    {kMain, 23, "Reference_Card_Panel_Handle", nullptr, ZAMC, 6},
    {kMain, 8, "Adapter_Error_Panel_Handle", nullptr, ZAMC, 3},
    {kMain, 26, "TPS_Setup_Panel_Handle", "TPS_Setup_Panel", "TPS_Setup_Control", 5},
    {kVin, 1, "VIN_Lookup_Panel_Handle", "VIN_Lookup_Panel", "VIN_Lookup_Control", 2},
    {kValidate, 1, "Validate_Panel_Handle", "Validate_Panel", "Validate_Control", 5},
};

// Kinds as a set: a role some kinds can take.
constexpr unsigned K(int kind) { return 1u << kind; }
// Each constant is a set of allowed control kinds as a bitmask. K shifts 1 left by the kind
// number, so a kind number must be below 32 to get a bit of its own. A set with several bits
// accepts any of those kinds.
constexpr unsigned BUTTON = K(KIND_COMMAND_BUTTON);
constexpr unsigned PICTURE_BUTTON = K(KIND_PICTURE_BUTTON);
constexpr unsigned TOGGLE = K(KIND_TOGGLE_BUTTON);
constexpr unsigned SWITCH = K(KIND_SWITCH);
constexpr unsigned CHECKBOX = K(KIND_CHECKBOX);
// Accepts a toggle button, a switch or a checkbox for the same role. Rows that need one exact kind
// use TOGGLE, SWITCH or CHECKBOX instead: the Latch toggles, the ALDL switches and the Features
// checkboxes.
constexpr unsigned BINARY = TOGGLE | SWITCH | CHECKBOX; // an on/off option
constexpr unsigned NUMERIC = K(KIND_NUMERIC);
// This shares the KIND_STRING bit with TEXT below. A STRING row turns down a text message, while a
// TEXT row accepts either kind.
constexpr unsigned STRING = K(KIND_STRING);            // one line the user types
// Used where the program only writes the text, such as units, odometer digits and read-out lines.
// Either a string control or a text message can hold it.
constexpr unsigned TEXT = K(KIND_STRING) | K(KIND_TEXT_MESSAGE); // a text the program writes
constexpr unsigned TEXT_BOX = K(KIND_TEXT_BOX);
constexpr unsigned RING = K(KIND_RING);
// Used for the air/fuel block grid and the knock table.
constexpr unsigned TABLE = K(KIND_TABLE);
constexpr unsigned LED = K(KIND_LED);                  // lit or dark in its on-colour, with a label
constexpr unsigned LAMP = K(KIND_LAMP);                // colour set directly (attributes 640, 880)
constexpr unsigned GAUGE = K(KIND_GAUGE);
constexpr unsigned SLIDE = K(KIND_SLIDE);
// Used for the main mark strip, the O2 graph, the performance curves and the graph panel's strip
// chart and mark strip.
constexpr unsigned GRAPH = K(KIND_GRAPH);
constexpr unsigned PICTURE = K(KIND_PICTURE);
constexpr unsigned TIMER = K(KIND_TIMER);
constexpr unsigned LINE = K(KIND_LINE);
// Every bit is set, so any kind passes. Kind_Names of this set names every kind from
// KIND_COMMAND_BUTTON to KIND_DECORATION. Rows with ANY pair it with ANY_TYPE.
constexpr unsigned ANY = 0xFFFFFFFFu; // shown, hidden or moved only: its kind is free

// Builds a readable list of the kinds in a set, in enum order, joined by " or ". An empty set
// gives an empty string. Bits for kinds outside KIND_COMMAND_BUTTON..KIND_DECORATION are ignored,
// so only kinds in that range are ever named.
inline std::string Kind_Names(unsigned kinds) {
    std::string out;
    // The " or " is placed before every name except the first, which the out.empty() test picks
    // out. BINARY therefore gives three names with two separators.
    for (int k = KIND_COMMAND_BUTTON; k <= KIND_DECORATION; ++k)
        if (kinds & K(k)) out += std::string(out.empty() ? "" : " or ") + Ui_Control_Kind_Name(k);
    // Returns by value. An empty result means no kind in the range matched the set.
    return out;
}

// INT is used for rings, switches, checkboxes, toggles and whole-number numerics. DBL is used for
// numerics holding fractions. STR is used only for rings whose item values are strings: the Setup
// adapter names and the nine VIN field selectors. STRING-kind rows use ANY_TYPE, not STR. The -1
// in ANY_TYPE marks a row whose data type is not checked.
constexpr int INT = DATA_TYPE_INT, DBL = DATA_TYPE_DOUBLE, STR = DATA_TYPE_STRING, ANY_TYPE = -1;

// One expected control. Its file and resource_id match a row in kPanelSet, and id is the control's
// number on that panel. Every file and resource pair used in kControls has a panel row.
struct Control_Expectation {
    const char* file;
    int resource_id;
    // Unique within one panel but not across panels. For example, 33 is the SHIFTUP/TCC LED on
    // Flags A (resource 25) but the Close button on Flags B (resource 19).
    int id;
    // One of the kind sets above, possibly joined with |. ANY marks a control the program only
    // shows, hides or moves.
    unsigned kinds;
    int data_type; // ANY_TYPE: not checked
    // Text describing what the program does with the control. Macro rows build it by stringizing,
    // so CODE(13) gives "error code 13".
    const char* role;
};

// Fills in the main file and resource 11, the main panel, so its rows give only id, kinds, type
// and role.
#define M11(id, kinds, type, role) {kMain, 11, id, kinds, type, role}
// Resource 24 is the Setup panel, whose close box presses OK (86).
#define SET(id, kinds, type, role) {kMain, 24, id, kinds, type, role}
// Resource 14 is the Graph panel. All three shorthand macros are undefined after the table so they
// do not leak into files that include this header.
#define GR(id, kinds, type, role) {kMain, 14, id, kinds, type, role}

// Grouped by panel. FLAG8(res, first) expands to eight LED rows with ids first to first+7; for
// example, FLAG8(25, 60) covers ids 60..67. The Flags A ids follow 50 + 10 slot + bit, so slot 2
// bit 5 is 75. CODE(c) gives id 100 + c, so code 41 is id 141. Code 12 has three LEDs at 112, 212
// and 312. DECK, TRACE, SEGMENT and FIELD each repeat one kind and role across their ids.
constexpr Control_Expectation kControls[] = {
    // ---- Main panel ----
    M11(2, TEXT_BOX, ANY_TYPE, "data box: 26 lines; right click is the alternate Exit"),
    M11(3, TEXT, ANY_TYPE, "message line: log file name or failure line"),
    M11(4, LED, ANY_TYPE, "run mode indicator with its label"),
    M11(5, LED, ANY_TYPE, "frame LED"),
    M11(6, LED, ANY_TYPE, "COM LED, read back lit and colour"),
    M11(7, NUMERIC, INT, "frame number; typed while paused to seek"),
    M11(8, RING, INT, "ALDL mode ring 0..3 and temporary items"),
    M11(10, BUTTON, ANY_TYPE, "Validate"),
    M11(11, BUTTON, ANY_TYPE, "no action, dimmed with the others"),
    M11(12, BUTTON, ANY_TYPE, "Analyze"),
    M11(13, BUTTON, ANY_TYPE, "Stop"),
    M11(14, BUTTON, ANY_TYPE, "Monitor"),
    M11(15, BUTTON, ANY_TYPE, "Record"),
    M11(16, BUTTON, ANY_TYPE, "Capture"),
    M11(17, BUTTON, ANY_TYPE, "Playback"),
    M11(18, BUTTON, ANY_TYPE, "Setup"),
    M11(19, BUTTON, ANY_TYPE, "Air/Fuel Blocks"),
    M11(20, BUTTON, ANY_TYPE, "Knocks"),
    M11(21, BUTTON, ANY_TYPE, "Flags A"),
    M11(22, BUTTON, ANY_TYPE, "Flags B"),
    M11(23, BUTTON, ANY_TYPE, "Error Codes"),
    M11(24, BUTTON, ANY_TYPE, "Features"),
    M11(25, BUTTON, ANY_TYPE, "Graph"),
    M11(26, BUTTON, ANY_TYPE, "Help"),
    M11(27, BUTTON, ANY_TYPE, "About"),
    M11(28, BUTTON, ANY_TYPE, "Exit"),
    M11(29, GAUGE, ANY_TYPE, "vehicle speed"),
    M11(30, SWITCH, INT, "ALDL mode cycling"),
    M11(31, SWITCH, INT, "Force_Start_Bit_Zero"),
    M11(32, SWITCH, INT, "Loop_Playback"),
    M11(33, SWITCH, INT, "Show_Deck"),
    M11(34, SWITCH, INT, "Graph_Only_Playback"),
    M11(37, BUTTON, ANY_TYPE, "trip reset"),
    M11(38, GAUGE, ANY_TYPE, "pressure estimate"),
    M11(39, GAUGE, ANY_TYPE, "battery voltage"),
    M11(40, NUMERIC, DBL, "fuel level"),
    M11(41, GAUGE, ANY_TYPE, "coolant temperature"),
    M11(42, GAUGE, ANY_TYPE, "engine speed in thousands"),
    M11(43, LAMP, ANY_TYPE, "word 16 bit 7 lamp"),
    M11(44, LAMP, ANY_TYPE, "lamp set black by the reset"),
    M11(46, LAMP, ANY_TYPE, "lamp set black by the reset"),
    M11(51, LAMP, ANY_TYPE, "indicator set black by the reset"),
    M11(52, LAMP, ANY_TYPE, "indicator set black by the reset"),
    M11(54, LAMP, ANY_TYPE, "lamp set black by the reset"),
    M11(56, LAMP, ANY_TYPE, "pressure lamp"),
    M11(57, LAMP, ANY_TYPE, "battery voltage lamp"),
    M11(58, LAMP, ANY_TYPE, "hot coolant lamp"),
    M11(59, LAMP, ANY_TYPE, "stopped lamp, attribute 640"),
    M11(60, GRAPH, ANY_TYPE, "mark strip"),
    M11(61, LAMP, ANY_TYPE, "not in gear lamp, attribute 640"),
    M11(62, LAMP, ANY_TYPE, "lamp set black by the reset"),
    M11(72, LAMP, ANY_TYPE, "gear indicator, attribute 880"),
    M11(73, LAMP, ANY_TYPE, "gear indicator"),
    M11(74, LAMP, ANY_TYPE, "gear indicator N, moved"),
    M11(75, LAMP, ANY_TYPE, "gear indicator"),
    M11(76, LAMP, ANY_TYPE, "gear indicator"),
    M11(77, LAMP, ANY_TYPE, "gear indicator"),
    M11(78, LAMP, ANY_TYPE, "gear indicator"),
    M11(79, GAUGE, ANY_TYPE, "throttle position"),
    M11(80, ANY, ANY_TYPE, "notice hidden by the reset"),
    M11(81, ANY, ANY_TYPE, "hot coolant notice"),
    M11(82, ANY, ANY_TYPE, "notice hidden by the reset"),
    M11(87, ANY, ANY_TYPE, "notice hidden by the reset"),
    M11(88, ANY, ANY_TYPE, "word 16 bit 6 notice"),
    M11(94, ANY, ANY_TYPE, "notice hidden by the reset"),
    M11(100, TEXT, ANY_TYPE, "odometer, six digits"),
    M11(101, TEXT, ANY_TYPE, "odometer tenths"),
    M11(102, TEXT, ANY_TYPE, "trip, three digits"),
    M11(103, ANY, ANY_TYPE, "tachometer mark, placed"),
    M11(104, NUMERIC, DBL, "average fuel efficiency"),
    M11(105, NUMERIC, DBL, "instant fuel efficiency"),
    M11(107, ANY, ANY_TYPE, "tachometer mark, placed"),
    M11(108, TEXT, ANY_TYPE, "trip hundredths"),
    M11(113, GAUGE, ANY_TYPE, "manifold pressure"),
    M11(114, GAUGE, ANY_TYPE, "spark advance"),
    M11(116, GAUGE, ANY_TYPE, "intake air temperature"),
    M11(119, ANY, ANY_TYPE, "gear indicator group control, moved"),
    M11(120, ANY, ANY_TYPE, "marked-frame indicator, shown and hidden"),
    M11(122, TEXT, ANY_TYPE, "fuel efficiency unit"),
    M11(123, ANY, ANY_TYPE, "simulation indicator, shown and hidden"),
    M11(126, LAMP, ANY_TYPE, "automatic gear indicator 1"),
    M11(127, LAMP, ANY_TYPE, "automatic gear indicator 2"),
    M11(128, LAMP, ANY_TYPE, "automatic gear indicator 3"),
    M11(129, LAMP, ANY_TYPE, "automatic gear indicator N"),
    M11(130, LAMP, ANY_TYPE, "automatic gear indicator R"),
    M11(131, LAMP, ANY_TYPE, "automatic gear indicator P"),
    M11(132, SLIDE, ANY_TYPE, "slide made the progress bar"),
    M11(133, TEXT, ANY_TYPE, "ECM status text with its background"),

    // ---- Setup panel ----
    SET(3, BUTTON, ANY_TYPE, "Reconnect"),
    SET(4, RING, INT, "COM port, value = port number"),
    SET(5, LED, ANY_TYPE, "COM LED with a label"),
    SET(6, ANY, ANY_TYPE, "no-port notice"),
    SET(7, BUTTON, ANY_TYPE, "Serial Number"),
    SET(8, BUTTON, ANY_TYPE, "Find Port"),
    SET(9, RING, STR, "adapter names as values"),
    SET(13, RING, INT, "simulation mode 0..2"),
    SET(15, RING, INT, "units 0 Metric, 1 Imperial"),
    SET(16, STRING, ANY_TYPE, "display resolution text"),
    SET(18, BINARY, INT, "file marks toggle"),
    SET(19, RING, INT, "ECM model 0..4"),
    SET(20, RING, INT, "data stream, filled per model"),
    SET(22, NUMERIC, DBL, "fuel level"),
    SET(24, NUMERIC, INT, "playback slew skip"),
    SET(25, NUMERIC, DBL, "fuel efficiency average"),
    SET(26, TEXT, ANY_TYPE, "fuel volume unit"),
    SET(27, TEXT, ANY_TYPE, "fuel efficiency unit"),
    SET(28, NUMERIC, DBL, "odometer"),
    SET(29, TEXT, ANY_TYPE, "distance unit"),
    SET(30, NUMERIC, DBL, "trip odometer"),
    SET(31, TEXT, ANY_TYPE, "distance unit"),
    SET(32, NUMERIC, DBL, "knock sensitivity"),
    SET(35, NUMERIC, DBL, "timing set point"),
    SET(38, NUMERIC, DBL, "TPS 0 % volts"),
    SET(41, NUMERIC, DBL, "TPS 100 % volts"),
    SET(44, NUMERIC, DBL, "RPM resolution"),
    SET(47, NUMERIC, DBL, "MAP narrow range"),
    SET(50, RING, INT, "transmission 1..4"),
    SET(52, NUMERIC, DBL, "reverse ratio"),
    SET(55, NUMERIC, DBL, "1st gear ratio"),
    SET(58, NUMERIC, DBL, "2nd gear ratio"),
    SET(61, NUMERIC, DBL, "3rd gear ratio"),
    SET(64, NUMERIC, DBL, "4th gear ratio"),
    SET(67, NUMERIC, DBL, "5th gear ratio"),
    SET(70, NUMERIC, DBL, "final drive ratio"),
    SET(73, NUMERIC, DBL, "front tire diameter"),
    SET(74, TEXT, ANY_TYPE, "tire unit"),
    SET(76, NUMERIC, DBL, "rear tire diameter"),
    SET(77, TEXT, ANY_TYPE, "tire unit"),
    SET(79, BUTTON, ANY_TYPE, "Info"),
    SET(82, BUTTON, ANY_TYPE, "VIN"),
    SET(83, BUTTON, ANY_TYPE, "Reference Cards"),
    SET(85, BUTTON, ANY_TYPE, "TPS"),
    SET(86, BUTTON, ANY_TYPE, "OK"),
    SET(87, STRING, ANY_TYPE, "fuel injector flow text \"%.16le\""),
    SET(88, BINARY, INT, "resolution change toggle"),
    SET(97, TEXT, ANY_TYPE, "serial number text with its background"),
    SET(99, BINARY, INT, "identify after search toggle"),

    // ---- Air/fuel blocks ----
    {kMain, 2, 2, TEXT, ANY_TYPE, "pressure unit text"},
    {kMain, 2, 3, TABLE, ANY_TYPE, "block grid 5 x 12"},
    {kMain, 2, 5, SWITCH, INT, "update switch"},
    {kMain, 2, 6, BINARY, INT, "closed-loop-only option"},
    {kMain, 2, 7, BINARY, INT, "word-0-bit-7-clear option"},
    {kMain, 2, 9, BUTTON, ANY_TYPE, "Clear Blocks"},
    {kMain, 2, 12, BUTTON, ANY_TYPE, "O2 sensor"},
    {kMain, 2, 13, BUTTON, ANY_TYPE, "close"},
    {kMain, 2, 16, RING, INT, "colour mode 0..3"},

    // ---- Knocks ----
    {kMain, 17, 3, ANY, ANY_TYPE, "knock counting off notice"},
    {kMain, 17, 33, TABLE, ANY_TYPE, "knock table 28 x 1"},
    {kMain, 17, 34, BUTTON, ANY_TYPE, "Clear Knocks"},
    {kMain, 17, 36, BUTTON, ANY_TYPE, "close"},

    // ---- Flags A: the ECM modules' flag LEDs 50 + 10 slot + bit (word 16 bit 2 lights LED 33) ----
#define FLAG8(res, first) \
    {kMain, res, first, LED, ANY_TYPE, "flag LED"}, {kMain, res, first + 1, LED, ANY_TYPE, "flag LED"}, \
    {kMain, res, first + 2, LED, ANY_TYPE, "flag LED"}, {kMain, res, first + 3, LED, ANY_TYPE, "flag LED"}, \
    {kMain, res, first + 4, LED, ANY_TYPE, "flag LED"}, {kMain, res, first + 5, LED, ANY_TYPE, "flag LED"}, \
    {kMain, res, first + 6, LED, ANY_TYPE, "flag LED"}, {kMain, res, first + 7, LED, ANY_TYPE, "flag LED"}
    FLAG8(25, 50), FLAG8(25, 60), FLAG8(25, 70),
    {kMain, 25, 80, LED, ANY_TYPE, "flag LED"}, {kMain, 25, 81, LED, ANY_TYPE, "flag LED"},
    {kMain, 25, 33, LED, ANY_TYPE, "word 16 bit 2: SHIFTUP/TCC LED labelled by the setup"},
    {kMain, 25, 83, LED, ANY_TYPE, "flag LED"}, {kMain, 25, 84, LED, ANY_TYPE, "flag LED"},
    {kMain, 25, 85, LED, ANY_TYPE, "flag LED"}, {kMain, 25, 86, LED, ANY_TYPE, "flag LED"},
    {kMain, 25, 87, LED, ANY_TYPE, "flag LED"},
    {kMain, 25, 40, BUTTON, ANY_TYPE, "Clear"},
    {kMain, 25, 41, TOGGLE, INT, "Latch toggle"},
    {kMain, 25, 42, BINARY, INT, "No Blink"},
    {kMain, 25, 43, BUTTON, ANY_TYPE, "Close"},

    // ---- Flags B ----
    FLAG8(19, 50), FLAG8(19, 60), FLAG8(19, 70),
    {kMain, 19, 30, BUTTON, ANY_TYPE, "Clear"},
    {kMain, 19, 31, TOGGLE, INT, "Latch toggle"},
    {kMain, 19, 32, BINARY, INT, "No Blink"},
    {kMain, 19, 33, BUTTON, ANY_TYPE, "Close"},
#undef FLAG8

    // ---- Error codes: status LEDs and the ECM modules' code LEDs 100 + code ----
    {kMain, 9, 4, LED, ANY_TYPE, "CLOSEDL"},
    {kMain, 9, 5, LED, ANY_TYPE, "OPENL"},
    {kMain, 9, 6, LED, ANY_TYPE, "ENGRUN"},
    {kMain, 9, 7, LED, ANY_TYPE, "COMLINK"},
    {kMain, 9, 9, LED, ANY_TYPE, "SES"},
    {kMain, 9, 10, ANY, ANY_TYPE, "waiting indicator"},
    {kMain, 9, 33, LED, ANY_TYPE, "unlisted-code LED"},
    {kMain, 9, 34, TEXT, ANY_TYPE, "unlisted-codes text"},
    {kMain, 9, 36, BUTTON, ANY_TYPE, "Clear"},
    {kMain, 9, 37, TOGGLE, INT, "Latch toggle"},
    {kMain, 9, 38, BINARY, INT, "No Blink"},
    {kMain, 9, 41, BUTTON, ANY_TYPE, "Info (setup information)"},
    {kMain, 9, 42, BUTTON, ANY_TYPE, "Close"},
    {kMain, 9, 43, BUTTON, ANY_TYPE, "Info (error codes information)"},
    {kMain, 9, 44, NUMERIC, DBL, "O2_PCT"},
    {kMain, 9, 46, TEXT, ANY_TYPE, "lost adapter notice"},
    {kMain, 9, 112, LED, ANY_TYPE, "code 12 (1 of 3)"},
    {kMain, 9, 212, LED, ANY_TYPE, "code 12 (2 of 3)"},
    {kMain, 9, 312, LED, ANY_TYPE, "code 12 (3 of 3)"},
#define CODE(c) {kMain, 9, 100 + c, LED, ANY_TYPE, "error code " #c}
    CODE(13), CODE(14), CODE(15), CODE(21), CODE(22), CODE(23), CODE(24), CODE(25), CODE(32), CODE(33), CODE(34),
    CODE(35), CODE(41), CODE(42), CODE(43), CODE(44), CODE(45), CODE(51), CODE(52), CODE(53), CODE(54), CODE(55),
#undef CODE

    // ---- Message, adapter error, help, note, information, reference cards ----
    {kMain, 4, 2, TEXT_BOX, ANY_TYPE, "message text box"},
    {kMain, 4, 3, BUTTON, ANY_TYPE, "close (hides)"},
    {kMain, 8, 2, TEXT_BOX | TEXT, ANY_TYPE, "adapter error text"},
    {kMain, 8, 3, BUTTON, ANY_TYPE, "close"},
    {kMain, 15, 2, TEXT_BOX, ANY_TYPE, "help text box"},
    {kMain, 15, 3, BUTTON, ANY_TYPE, "close"},
    {kMain, 16, 2, TEXT_BOX, ANY_TYPE, "note text box"},
    {kMain, 16, 5, BUTTON, ANY_TYPE, "close"},
    {kMain, 3, 2, BUTTON, ANY_TYPE, "close"},
    {kMain, 13, 2, BUTTON, ANY_TYPE, "close"},
    {kMain, 23, 2, TEXT, ANY_TYPE, "card file name"},
    {kMain, 23, 3, PICTURE, ANY_TYPE, "card picture"},
    {kMain, 23, 4, BUTTON, ANY_TYPE, "Previous"},
    {kMain, 23, 5, BUTTON, ANY_TYPE, "Next"},
    {kMain, 23, 6, BUTTON, ANY_TYPE, "close"},

    // ---- Comment, Mark ----
    {kMain, 6, 2, STRING, ANY_TYPE, "comment text, Enter commits"},
    {kMain, 6, 3, BUTTON, ANY_TYPE, "OK"},
    {kMain, 6, 4, TEXT, ANY_TYPE, "title text"},
    {kMain, 20, 2, BUTTON, ANY_TYPE, "Mark"},
    {kMain, 20, 3, BINARY, INT, "comment switch"},

    // ---- About, Features ----
    {kMain, 1, 51, TIMER, ANY_TYPE, "splash timer"},
    {kMain, 1, 53, BUTTON, ANY_TYPE, "OK"},
    {kMain, 10, 2, BUTTON, ANY_TYPE, "Show"},
    {kMain, 10, 3, BUTTON, ANY_TYPE, "None"},
    {kMain, 10, 4, BUTTON, ANY_TYPE, "Defaults"},
    {kMain, 10, 5, BUTTON, ANY_TYPE, "All"},
    {kMain, 10, 6, BUTTON, ANY_TYPE, "Close"},
    {kMain, 10, 7, CHECKBOX, INT, "performance curves"},
    {kMain, 10, 8, CHECKBOX, INT, "graph"},
    {kMain, 10, 9, CHECKBOX, INT, "knocks"},
    {kMain, 10, 10, CHECKBOX, INT, "flags B"},
    {kMain, 10, 11, CHECKBOX, INT, "flags A"},
    {kMain, 10, 12, CHECKBOX, INT, "O2 sensor"},
    {kMain, 10, 13, CHECKBOX, INT, "air/fuel blocks"},
    {kMain, 10, 14, CHECKBOX, INT, "gauges"},
    {kMain, 10, 15, CHECKBOX, INT, "data box"},

    // ---- O2 sensor ----
    {kMain, 21, 2, BUTTON, ANY_TYPE, "Test"},
    {kMain, 21, 3, BUTTON, ANY_TYPE, "Reset"},
    {kMain, 21, 4, BUTTON, ANY_TYPE, "Close"},
    {kMain, 21, 5, GRAPH, ANY_TYPE, "O2 graph"},
    {kMain, 21, 10, NUMERIC, DBL, "lambda of the running average"},
    {kMain, 21, 11, NUMERIC, DBL, "lambda of the moving average"},
    {kMain, 21, 12, NUMERIC, DBL, "AFR of the maximum"},
    {kMain, 21, 13, NUMERIC, DBL, "AFR of the minimum"},
    {kMain, 21, 14, NUMERIC, DBL, "AFR of the running average"},
    {kMain, 21, 15, NUMERIC, DBL, "AFR of the moving average"},
    {kMain, 21, 16, NUMERIC, DBL, "lambda of the present reading"},
    {kMain, 21, 17, NUMERIC, DBL, "AFR of the present reading"},
    {kMain, 21, 18, NUMERIC, DBL, "volts of the present reading"},
    {kMain, 21, 19, ANY, ANY_TYPE, "open-loop indicator"},
    {kMain, 21, 20, NUMERIC, INT, "frame number"},
    {kMain, 21, 21, NUMERIC, INT, "raw count"},
    {kMain, 21, 23, TEXT, ANY_TYPE, "note text"},
    {kMain, 21, 27, ANY, ANY_TYPE, "graph-off notice"},

    // ---- Performance curves, TPS setup ----
    {kMain, 22, 2, BUTTON, ANY_TYPE, "Close"},
    {kMain, 22, 3, GRAPH, ANY_TYPE, "curves, legend, left and right y axes"},
    {kMain, 26, 2, BUTTON, ANY_TYPE, "Abort"},
    {kMain, 26, 3, BUTTON, ANY_TYPE, "Next"},
    {kMain, 26, 4, BUTTON, ANY_TYPE, "Begin"},
    {kMain, 26, 5, BUTTON, ANY_TYPE, "Ok"},
    {kMain, 26, 6, TEXT_BOX, ANY_TYPE, "instruction text box"},

    // ---- Graph panel ----
    GR(2, BUTTON, ANY_TYPE, "Normal all"),
#define TRACE(id) GR(id, CHECKBOX, INT, "trace checkbox")
    TRACE(4), TRACE(5), TRACE(6), TRACE(7), TRACE(8), TRACE(9), TRACE(10), TRACE(11), TRACE(12), TRACE(13),
    TRACE(14), TRACE(15), TRACE(16), TRACE(17), TRACE(18), TRACE(19), TRACE(20), TRACE(21), TRACE(22), TRACE(23),
    TRACE(24), TRACE(25), TRACE(27),
#undef TRACE
    GR(29, BUTTON, ANY_TYPE, "Show all"),
    GR(30, BUTTON, ANY_TYPE, "Graph help"),
    GR(31, BUTTON, ANY_TYPE, "Fit"),
    GR(32, ANY, ANY_TYPE, "shown while dimmed"),
    GR(33, BUTTON, ANY_TYPE, "flag trace toggle"),
    GR(34, BUTTON, ANY_TYPE, "Default range"),
    GR(35, BUTTON, ANY_TYPE, "Hide all"),
    GR(36, BUTTON, ANY_TYPE, "Clear"),
    GR(37, NUMERIC, INT, "x span in frames"),
    GR(38, RING | NUMERIC, INT, "number of cursors 0..2"),
    GR(39, RING, INT, "cursor mode"),
    GR(40, RING, INT, "zoom style 0..4"),
    GR(41, SWITCH, INT, "midscale line switch"),
    GR(42, SWITCH, INT, "switch written to attribute 1146"),
    GR(43, RING, INT, "cursor to move 1 or 2"),
    GR(44, BUTTON, ANY_TYPE, "cursor up / previous trace"),
    GR(45, BUTTON, ANY_TYPE, "cursor down / next trace"),
    GR(46, BUTTON, ANY_TYPE, "cursor left / previous frame"),
    GR(47, BUTTON, ANY_TYPE, "cursor right / next frame"),
    GR(49, TEXT, ANY_TYPE, "raw read-out line"),
    GR(50, TEXT, ANY_TYPE, "time read-out line"),
    GR(51, ANY, ANY_TYPE, "cursor 1 on a marked frame"),
    GR(52, TEXT, ANY_TYPE, "cursor 1 read-out line"),
    GR(53, ANY, ANY_TYPE, "cursor 2 on a marked frame"),
    GR(54, TEXT, ANY_TYPE, "cursor 2 read-out line"),
    GR(55, TEXT, ANY_TYPE, "click hint"),
    GR(56, ANY, ANY_TYPE, "marked frame playing"),
    GR(57, TEXT, ANY_TYPE, "zoom hint"),
    GR(58, GRAPH, ANY_TYPE, "strip chart"),
    GR(60, GRAPH, ANY_TYPE, "mark strip"),
    GR(61, ANY, ANY_TYPE, "default range badge"),
    GR(62, ANY, ANY_TYPE, "fast-step notice"),
    GR(63, ANY, ANY_TYPE, "graph-off notice"),
    GR(64, ANY, ANY_TYPE, "default range badge"),
    GR(65, BUTTON, ANY_TYPE, "Performance Curves"),
    GR(66, BUTTON, ANY_TYPE, "close (hides)"),
    GR(67, RING, INT, "axis scaling mode"),
    GR(68, ANY, ANY_TYPE, "dimmed with the others"),
    GR(72, LINE, ANY_TYPE, "midscale line"),

    // ---- Deck ----
#define DECK(id, name) {kDeck, 1, id, PICTURE_BUTTON, ANY_TYPE, name}
    DECK(2, "Slew_To_Begin"), DECK(3, "Rewind"), DECK(4, "Review"), DECK(5, "Reverse"),
    DECK(6, "Decrement_1_Frame"), DECK(7, "Stop"), DECK(8, "Slew_To_End"), DECK(9, "Fast_Forward"),
    DECK(10, "Cue"), DECK(11, "Forward"), DECK(12, "Increment_1_Frame"), DECK(13, "Pause"),
#undef DECK

    // ---- VIN lookup ----
    {kVin, 1, 2, BUTTON, ANY_TYPE, "Close"},
    {kVin, 1, 3, STRING, ANY_TYPE, "whole VIN, 17 characters"},
#define SEGMENT(id) {kVin, 1, id, TEXT, ANY_TYPE, "segment display"}
    SEGMENT(4), SEGMENT(5), SEGMENT(6), SEGMENT(7), SEGMENT(8), SEGMENT(9), SEGMENT(10), SEGMENT(11),
    SEGMENT(12), SEGMENT(13), SEGMENT(14),
#undef SEGMENT
#define FIELD(id) {kVin, 1, id, RING, STR, "field selector"}
    FIELD(15), FIELD(16), FIELD(17), FIELD(18), FIELD(19), FIELD(20), FIELD(21), FIELD(22), FIELD(23),
#undef FIELD
    {kVin, 1, 24, BINARY, INT, "automatic check digit switch"},
    {kVin, 1, 25, NUMERIC, INT, "serial number"},
    {kVin, 1, 28, STRING, ANY_TYPE, "check digit typed"},

    // ---- Validate ----
    {kValidate, 1, 3, BUTTON, ANY_TYPE, "Select File"},
    {kValidate, 1, 4, BUTTON, ANY_TYPE, "Validate"},
    {kValidate, 1, 5, BUTTON, ANY_TYPE, "Close"},
    {kValidate, 1, 6, STRING, ANY_TYPE, "output path"},
    {kValidate, 1, 7, STRING, ANY_TYPE, "input path"},
    {kValidate, 1, 8, TEXT_BOX, ANY_TYPE, "report"},
    {kValidate, 1, 9, BINARY, INT, "fix sync bits switch"},
    {kValidate, 1, 10, RING, INT, "frame fix mode 0..3"},
    {kValidate, 1, 11, LED, ANY_TYPE, "status LED, colour and label"},
    {kValidate, 1, 14, BINARY, INT, "list every frame switch"},
};

#undef M11
#undef SET
#undef GR

} // namespace panel_files
