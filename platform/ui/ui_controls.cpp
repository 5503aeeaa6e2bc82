// Control values and attributes.
#include "platform/ui/ui_state.h"

#include <climits>
#include <cmath>
#include <cstring>

using namespace ui_state;

namespace ui_state {

// Succeeds when the control's kind is among kinds, and otherwise reports UI_ERR_BAD_KIND with the
// operation, the control id and the kind name. An empty list therefore always fails, which
// DefaultControl uses to reject kinds it cannot reset.
int Require_Kind(const Control_State& c, std::initializer_list<int> kinds, const char* operation) {
    for (int k : kinds)
        if (c.kind == k) return UI_OK;
    return Fail(UI_ERR_BAD_KIND, std::string(operation) + " is not valid for control " + std::to_string(c.id) +
                                     " (a " + Ui_Control_Kind_Name(c.kind) + ")");
}

// The kinds listed below reject the font pixel attribute in both the setter and the getter; every
// other kind, including one outside the known kinds, accepts it.
bool Takes_Font_Size(int kind) {
    switch (kind) {
    case KIND_GAUGE: case KIND_GRAPH: // they size their own texts
    case KIND_PICTURE: case KIND_TIMER: case KIND_LINE: // they show no text
        return false;
    default:
        return true;
    }
}

// Only these three kinds accept the file name and UTF-8 text flags.
bool Holds_Text(int kind) { return kind == KIND_STRING || kind == KIND_TEXT_BOX || kind == KIND_TEXT_MESSAGE; }

// Graph attributes live in ui_graph.cpp.
int Graph_Set_Attribute(Panel_State& p, Control_State& c, int attribute, int value);
int Graph_Set_Attribute(Panel_State& p, Control_State& c, int attribute, const std::string& value);
int Graph_Get_Attribute(const Control_State& c, int attribute, int* value);
int Graph_Get_Attribute(const Control_State& c, int attribute, std::string* value);
bool Is_Graph_Attribute(int attribute);

} // namespace ui_state

namespace {

// Rejects NaN, infinities and values that would round outside int, then rounds half away from zero
// with lround: 2.5 gives 3, -2.5 gives -3 and 2147483647.4 gives INT_MAX. On failure *out is left
// untouched.
int Round_To_Int(double d, int* out) {
    if (!std::isfinite(d) || d < static_cast<double>(INT_MIN) - 0.5 || d >= static_cast<double>(INT_MAX) + 0.5)
        return Fail(UI_ERR_BAD_VALUE, "value " + std::to_string(d) + " does not fit an int");
    *out = static_cast<int>(std::lround(d));
    return UI_OK;
}

// These kinds keep their value as a number in int_value and double_value.
bool Holds_Number(const Control_State& c) {
    switch (c.kind) {
    case KIND_COMMAND_BUTTON: case KIND_PICTURE_BUTTON: case KIND_TOGGLE_BUTTON: case KIND_SWITCH:
    case KIND_CHECKBOX: case KIND_NUMERIC: case KIND_LED: case KIND_LAMP: case KIND_GAUGE: case KIND_SLIDE:
        return true;
    default:
        return false;
    }
}

// Binary kinds store only 0 or 1.
bool Is_Binary(const Control_State& c) {
    return c.kind == KIND_TOGGLE_BUTTON || c.kind == KIND_SWITCH || c.kind == KIND_CHECKBOX || c.kind == KIND_LED;
}

int Set_Number(Panel_State& p, Control_State& c, double d) {
    // A ring or list box holds no number of its own: a number picks the first item whose int_value
    // equals the rounded number. With duplicate item values the earliest index wins, and the
    // selection stays as it was if no item matches.
    if (c.kind == KIND_RING || c.kind == KIND_LIST_BOX) {
        // A list of text items takes values only through Set_Text.
        if (c.data_type == DATA_TYPE_STRING) return Fail(UI_ERR_BAD_VALUE, "this list holds text values");
        int v = 0;
        int status = Round_To_Int(d, &v);
        if (status < 0) return status;
        for (size_t i = 0; i < c.items.size(); ++i)
            if (c.items[i].int_value == v) {
                c.index = static_cast<int>(i);
                Mark_Dirty(p, c, DIRTY_VALUE);
                return UI_OK;
            }
        return Fail(UI_ERR_BAD_VALUE, "no item of list " + std::to_string(c.id) + " has the value " + std::to_string(v));
    }
    if (!Holds_Number(c)) return Fail(UI_ERR_BAD_VALUE, std::string("a ") + Ui_Control_Kind_Name(c.kind) + " holds no number");
    if (!std::isfinite(d)) return Fail(UI_ERR_BAD_VALUE, "value is not a finite number");
    // The range check applies only to numerics that have had a minimum or maximum set. Gauges and
    // slides accept values outside their range.
    if (c.kind == KIND_NUMERIC && c.has_range && (d < c.min_value || d > c.max_value))
        return Fail(UI_ERR_BAD_VALUE, "value " + std::to_string(d) + " is outside the range of control " +
                                          std::to_string(c.id));
    // Int-typed, binary and lamp controls keep the rounded value in both fields. A binary control
    // maps any non-zero result to 1, so 0.4 stores 0 and 3 stores 1.
    if (c.data_type == DATA_TYPE_INT || Is_Binary(c) || c.kind == KIND_LAMP) {
        int v = 0;
        int status = Round_To_Int(d, &v);
        if (status < 0) return status;
        if (Is_Binary(c)) v = v ? 1 : 0;
        c.int_value = v;
        c.double_value = v;
    } else {
        // Double controls keep the exact value and a rounded copy in int_value. If the value is
        // too large to round, int_value stays 0 and the call still succeeds.
        c.double_value = d;
        c.int_value = 0;
        Round_To_Int(d, &c.int_value);
    }
    Mark_Dirty(p, c, DIRTY_VALUE);
    return UI_OK;
}

int Set_Int(Panel_State& p, Control_State& c, long long v) {
    // Only int-typed controls that are not lists check the int range here. Other values pass on as
    // doubles, where Set_Number rounds or rejects them.
    if (c.data_type == DATA_TYPE_INT && c.kind != KIND_RING && c.kind != KIND_LIST_BOX) {
        if (v < INT_MIN || v > INT_MAX) return Fail(UI_ERR_BAD_VALUE, "value does not fit an int");
    }
    return Set_Number(p, c, static_cast<double>(v));
}

int Set_Text(Panel_State& p, Control_State& c, const std::string& s) {
    switch (c.kind) {
    case KIND_STRING:
    case KIND_TEXT_MESSAGE:
        // Length is counted in bytes, and a max_length of 0 means no limit. An over-long text is
        // cut to max_length, by Ui_Text_Cut when the control is flagged UTF-8 and otherwise by
        // substr. For example, max_length 3 and "abcdef" without the flag stores "abc".
        if (c.max_length > 0 && static_cast<int>(s.size()) > c.max_length)
            c.string_value = c.utf8_text ? Ui_Text_Cut(s, static_cast<size_t>(c.max_length)) : s.substr(0, c.max_length);
        else
            c.string_value = s;
        Mark_Dirty(p, c, DIRTY_VALUE);
        return UI_OK;
    case KIND_TEXT_BOX:
        // A text box is rebuilt through ResetTextBox with the panel handle and is not marked dirty
        // here.
        return ResetTextBox(p.handle, c.id, s.c_str());
    case KIND_RING:
    case KIND_LIST_BOX:
        if (c.data_type != DATA_TYPE_STRING) return Fail(UI_ERR_BAD_VALUE, "this list holds int values");
        // A list of text items selects the first item whose string_value equals s exactly.
        for (size_t i = 0; i < c.items.size(); ++i)
            if (c.items[i].string_value == s) {
                c.index = static_cast<int>(i);
                Mark_Dirty(p, c, DIRTY_VALUE);
                return UI_OK;
            }
        return Fail(UI_ERR_BAD_VALUE, "no item of list " + std::to_string(c.id) + " has the value \"" + s + "\"");
    default:
        return Fail(UI_ERR_BAD_VALUE, std::string("a ") + Ui_Control_Kind_Name(c.kind) + " holds no text");
    }
}

int Get_Number(const Control_State& c, double* d) {
    if (c.kind == KIND_RING || c.kind == KIND_LIST_BOX) {
        if (c.data_type == DATA_TYPE_STRING) return Fail(UI_ERR_BAD_VALUE, "this list holds text values");
        // An index of -1 (no selection), or one past the last item, fails with UI_ERR_BAD_INDEX.
        if (c.index < 0 || c.index >= static_cast<int>(c.items.size()))
            return Fail(UI_ERR_BAD_INDEX, "list " + std::to_string(c.id) + " is empty");
        *d = c.items[static_cast<size_t>(c.index)].int_value;
        return UI_OK;
    }
    if (!Holds_Number(c)) return Fail(UI_ERR_BAD_VALUE, std::string("a ") + Ui_Control_Kind_Name(c.kind) + " holds no number");
    *d = (c.data_type == DATA_TYPE_INT || Is_Binary(c) || c.kind == KIND_LAMP) ? c.int_value : c.double_value;
    return UI_OK;
}

int Get_Text(const Control_State& c, std::string* s) {
    switch (c.kind) {
    case KIND_STRING:
    case KIND_TEXT_MESSAGE:
        *s = c.string_value;
        return UI_OK;
    case KIND_TEXT_BOX: {
        // Joins the lines with newline separators and no trailing newline. Lines "a" and "b" read
        // back as "a\nb", and a box with no lines reads back as an empty string.
        std::string all;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            if (i) all += '\n';
            all += c.lines[i];
        }
        *s = all;
        return UI_OK;
    }
    case KIND_RING:
    case KIND_LIST_BOX:
        if (c.data_type != DATA_TYPE_STRING) return Fail(UI_ERR_BAD_VALUE, "this list holds int values");
        if (c.index < 0 || c.index >= static_cast<int>(c.items.size()))
            return Fail(UI_ERR_BAD_INDEX, "list " + std::to_string(c.id) + " is empty");
        *s = c.items[static_cast<size_t>(c.index)].string_value;
        return UI_OK;
    default:
        return Fail(UI_ERR_BAD_VALUE, std::string("a ") + Ui_Control_Kind_Name(c.kind) + " holds no text");
    }
}

int Bad_Attribute(const Control_State& c, int attribute, const char* as) {
    return Fail(UI_ERR_BAD_ATTRIBUTE, "attribute " + std::to_string(attribute) + " is not " + as + " attribute of control " +
                                          std::to_string(c.id) + " (a " + Ui_Control_Kind_Name(c.kind) + ")");
}

// These attributes have no field of their own and are kept in the control's stored map. Only one
// attribute qualifies, and only on gauges.
bool Is_Stored_Only(const Control_State& c, int attribute) {
    if (attribute == ATTR_GAUGE_686) return c.kind == KIND_GAUGE;
    return false;
}

// Kinds that accept minimum, maximum and default values.
bool Has_Range(const Control_State& c) {
    return c.kind == KIND_NUMERIC || c.kind == KIND_GAUGE || c.kind == KIND_SLIDE;
}

int Set_Int_Attribute(Panel_State& p, Control_State& c, int attribute, int v) {
    if (c.kind == KIND_GRAPH && Is_Graph_Attribute(attribute)) return Graph_Set_Attribute(p, c, attribute, v);
    // Most attributes only change how the control looks. The cases below switch what to
    // DIRTY_VALUE or DIRTY_LINES where a change touches the value or the visible lines.
    uint32_t what = DIRTY_LOOK;
    switch (attribute) {
    // Flag attributes store 0 or 1 whatever value is passed in.
    case ATTR_VISIBLE: c.visible = v ? 1 : 0; break;
    case ATTR_DIMMED: c.dimmed = v ? 1 : 0; break;
    case ATTR_TOP: c.top = v; break;
    case ATTR_LEFT: c.left = v; break;
    case ATTR_WIDTH:
    case ATTR_HEIGHT:
        if (v < 0) return Fail(UI_ERR_BAD_VALUE, "size must not be negative");
        (attribute == ATTR_WIDTH ? c.width : c.height) = v;
        break;
    case ATTR_BACKCOLOR: c.back_color = v; break;
    case ATTR_TEXT_BOLD: c.text_bold = v ? 1 : 0; break;
    case ATTR_TEXT_COLOR: c.text_color = v; break;
    case ATTR_TEXT_BGCOLOR: c.text_bg_color = v; break;
    case ATTR_INDICATOR: c.indicator = v ? 1 : 0; break;
    case ATTR_FONT_MONOSPACE: c.monospace = v ? 1 : 0; break;
    case ATTR_FILE_NAME_TEXT:
        if (!Holds_Text(c.kind)) return Bad_Attribute(c, attribute, "an int");
        c.file_names = v ? 1 : 0;
        break;
    case ATTR_UTF8_TEXT:
        if (!Holds_Text(c.kind)) return Bad_Attribute(c, attribute, "an int");
        c.utf8_text = v ? 1 : 0;
        break;
    case ATTR_FONT_PIXELS:
        if (!Takes_Font_Size(c.kind)) return Bad_Attribute(c, attribute, "an int");
        if (v != 0 && (v < FONT_PIXELS_MIN || v > FONT_PIXELS_MAX))
            return Fail(UI_ERR_BAD_VALUE, "font size must be 0 (the panel's) or " + std::to_string(FONT_PIXELS_MIN) +
                                              ".." + std::to_string(FONT_PIXELS_MAX) + " pixels");
        c.font_pixels = v;
        break;
    case ATTR_ON_COLOR:
    case ATTR_OFF_COLOR:
        if (c.kind != KIND_LED) return Bad_Attribute(c, attribute, "an int");
        (attribute == ATTR_ON_COLOR ? c.on_color : c.off_color) = v;
        break;
    case ATTR_LAMP_COLOR_640:
    case ATTR_LAMP_COLOR_880:
        if (c.kind != KIND_LAMP) return Bad_Attribute(c, attribute, "an int");
        // Lamp colour attributes share int_value with the lamp's value, so either one changes what
        // the other reads.
        c.int_value = v;
        what = DIRTY_VALUE;
        break;
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE:
    case ATTR_DEFAULT_VALUE:
        // Range attributes are held as doubles. The int is widened and sent through the public
        // double setter, which also checks the kind.
        return SetControlAttribute(p.handle, c.id, attribute, static_cast<double>(v));
    case ATTR_DIVISIONS:
        if (c.kind != KIND_GAUGE && c.kind != KIND_SLIDE) return Bad_Attribute(c, attribute, "an int");
        if (v < 1) return Fail(UI_ERR_BAD_VALUE, "divisions must be 1 or more");
        c.divisions = v;
        break;
    case ATTR_PRECISION:
        if (c.kind != KIND_NUMERIC) return Bad_Attribute(c, attribute, "an int");
        if (v < 0 || v > 15) return Fail(UI_ERR_BAD_VALUE, "precision must be 0..15");
        c.precision = v;
        break;
    case ATTR_MAX_LENGTH:
        if (c.kind != KIND_STRING) return Bad_Attribute(c, attribute, "an int");
        if (v < 0) return Fail(UI_ERR_BAD_VALUE, "maximum length must not be negative");
        c.max_length = v;
        break;
    case ATTR_ENABLED:
        if (c.kind != KIND_TIMER) return Bad_Attribute(c, attribute, "an int");
        if (v && !c.enabled) c.next_tick = -1.0; // armed at the next event pass
        c.enabled = v ? 1 : 0;
        break;
    case ATTR_INTERVAL:
        // The interval is also held as a double and takes the same route through the double
        // setter.
        return SetControlAttribute(p.handle, c.id, attribute, static_cast<double>(v));
    case ATTR_FIRST_VISIBLE_LINE:
        if (c.kind != KIND_TEXT_BOX) return Bad_Attribute(c, attribute, "an int");
        if (v < 0) return Fail(UI_ERR_BAD_VALUE, "first visible line must not be negative");
        c.first_visible_line = v;
        // Scrolling marks only the lines dirty.
        what = DIRTY_LINES;
        break;
    default:
        // Any attribute not named above is accepted only if it is stored-only for this kind, and
        // it is saved as an int entry.
        if (!Is_Stored_Only(c, attribute)) return Bad_Attribute(c, attribute, "an int");
        c.stored[attribute] = Attr_Value{DATA_TYPE_INT, v, 0.0, {}};
    }
    Mark_Dirty(p, c, what);
    return UI_OK;
}

int Set_Double_Attribute(Panel_State& p, Control_State& c, int attribute, double v) {
    // Non-finite values are rejected before the attribute is looked at.
    if (!std::isfinite(v)) return Fail(UI_ERR_BAD_VALUE, "attribute value is not a finite number");
    switch (attribute) {
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE:
    case ATTR_DEFAULT_VALUE:
        if (!Has_Range(c)) return Bad_Attribute(c, attribute, "a double");
        if (attribute == ATTR_MIN_VALUE) c.min_value = v;
        else if (attribute == ATTR_MAX_VALUE) c.max_value = v;
        else c.default_value = v;
        // Setting a minimum or maximum turns on the numeric range check in Set_Number; setting the
        // default does not.
        if (attribute != ATTR_DEFAULT_VALUE) c.has_range = 1;
        Mark_Dirty(p, c, DIRTY_LOOK);
        return UI_OK;
    case ATTR_INTERVAL:
        if (c.kind != KIND_TIMER) return Bad_Attribute(c, attribute, "a double");
        if (v <= 0) return Fail(UI_ERR_BAD_VALUE, "timer interval must be positive");
        c.interval = v;
        // Resetting next_tick makes a running timer take up the new interval from the next event
        // pass, as enabling does.
        c.next_tick = -1.0;
        Mark_Dirty(p, c, DIRTY_LOOK);
        return UI_OK;
    default: {
        if (Is_Stored_Only(c, attribute)) {
            c.stored[attribute] = Attr_Value{DATA_TYPE_DOUBLE, 0, v, {}};
            Mark_Dirty(p, c, DIRTY_LOOK);
            return UI_OK;
        }
        // Other attributes are int-valued, so the double is rounded and handed to
        // Set_Int_Attribute. A width of 2.6 stores 3, and 1e12 fails.
        int i = 0;
        int status = Round_To_Int(v, &i);
        return status < 0 ? status : Set_Int_Attribute(p, c, attribute, i);
    }
    }
}

int Set_Text_Attribute(Panel_State& p, Control_State& c, int attribute, const std::string& v) {
    // A graph's own attributes go to the graph code before the common cases are tried.
    if (c.kind == KIND_GRAPH && Is_Graph_Attribute(attribute)) return Graph_Set_Attribute(p, c, attribute, v);
    switch (attribute) {
    case ATTR_LABEL_TEXT: c.label = v; break;
    case ATTR_IMAGE_FILE:
        if (c.kind != KIND_PICTURE && c.kind != KIND_PICTURE_BUTTON) return Bad_Attribute(c, attribute, "a text");
        c.image_file = v;
        break;
    case ATTR_PROGRESS_TEXT:
        if (c.kind != KIND_SLIDE) return Bad_Attribute(c, attribute, "a text");
        c.progress_text = v;
        break;
    default:
        if (!Is_Stored_Only(c, attribute)) return Bad_Attribute(c, attribute, "a text");
        c.stored[attribute] = Attr_Value{DATA_TYPE_STRING, 0, 0.0, v};
    }
    Mark_Dirty(p, c, DIRTY_LOOK);
    return UI_OK;
}

int Get_Int_Attribute(const Control_State& c, int attribute, int* v) {
    if (c.kind == KIND_GRAPH && Is_Graph_Attribute(attribute)) return Graph_Get_Attribute(c, attribute, v);
    // A case that does not apply to this kind breaks out of the switch and reaches the common
    // failure at the end.
    switch (attribute) {
    case ATTR_VISIBLE: *v = c.visible; return UI_OK;
    case ATTR_DIMMED: *v = c.dimmed; return UI_OK;
    case ATTR_TOP: *v = c.top; return UI_OK;
    case ATTR_LEFT: *v = c.left; return UI_OK;
    case ATTR_WIDTH: *v = c.width; return UI_OK;
    case ATTR_HEIGHT: *v = c.height; return UI_OK;
    case ATTR_BACKCOLOR: *v = c.back_color; return UI_OK;
    case ATTR_TEXT_BOLD: *v = c.text_bold; return UI_OK;
    case ATTR_TEXT_COLOR: *v = c.text_color; return UI_OK;
    case ATTR_TEXT_BGCOLOR: *v = c.text_bg_color; return UI_OK;
    case ATTR_INDICATOR: *v = c.indicator; return UI_OK;
    case ATTR_FONT_MONOSPACE: *v = c.monospace; return UI_OK;
    case ATTR_FILE_NAME_TEXT:
        if (!Holds_Text(c.kind)) break;
        *v = c.file_names;
        return UI_OK;
    case ATTR_UTF8_TEXT:
        if (!Holds_Text(c.kind)) break;
        *v = c.utf8_text;
        return UI_OK;
    case ATTR_FONT_PIXELS:
        if (!Takes_Font_Size(c.kind)) break;
        *v = c.font_pixels;
        return UI_OK;
    case ATTR_ON_COLOR:
    case ATTR_OFF_COLOR:
        if (c.kind != KIND_LED) break;
        *v = attribute == ATTR_ON_COLOR ? c.on_color : c.off_color;
        return UI_OK;
    case ATTR_LAMP_COLOR_640:
    case ATTR_LAMP_COLOR_880:
        if (c.kind != KIND_LAMP) break;
        *v = c.int_value;
        return UI_OK;
    case ATTR_DIVISIONS:
        if (c.kind != KIND_GAUGE && c.kind != KIND_SLIDE) break;
        *v = c.divisions;
        return UI_OK;
    case ATTR_PRECISION:
        if (c.kind != KIND_NUMERIC) break;
        *v = c.precision;
        return UI_OK;
    case ATTR_DATA_TYPE: *v = c.data_type; return UI_OK;
    case ATTR_MAX_LENGTH:
        if (c.kind != KIND_STRING) break;
        *v = c.max_length;
        return UI_OK;
    case ATTR_ENABLED:
        if (c.kind != KIND_TIMER) break;
        *v = c.enabled;
        return UI_OK;
    case ATTR_FIRST_VISIBLE_LINE:
        if (c.kind != KIND_TEXT_BOX) break;
        *v = c.first_visible_line;
        return UI_OK;
    case ATTR_NUM_ROWS:
    case ATTR_NUM_COLUMNS:
        if (c.kind != KIND_TABLE) break;
        *v = attribute == ATTR_NUM_ROWS ? c.rows : c.columns;
        return UI_OK;
    case ATTR_PROGRESS_BAR:
        if (c.kind != KIND_SLIDE) break;
        *v = c.progress_bar;
        return UI_OK;
    default: {
        // Stored entries are converted on read: an int entry is returned as is, a double entry is
        // rounded, and a stored-only attribute that was never set reads as 0.
        auto it = c.stored.find(attribute);
        if (it != c.stored.end() && it->second.type == DATA_TYPE_INT) {
            *v = it->second.i;
            return UI_OK;
        }
        if (it != c.stored.end() && it->second.type == DATA_TYPE_DOUBLE) return Round_To_Int(it->second.d, v);
        if (Is_Stored_Only(c, attribute)) {
            *v = 0;
            return UI_OK;
        }
    }
    }
    return Bad_Attribute(c, attribute, "an int");
}

int Get_Double_Attribute(const Control_State& c, int attribute, double* v) {
    switch (attribute) {
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE:
    case ATTR_DEFAULT_VALUE:
        if (!Has_Range(c)) return Bad_Attribute(c, attribute, "a double");
        *v = attribute == ATTR_MIN_VALUE ? c.min_value : attribute == ATTR_MAX_VALUE ? c.max_value : c.default_value;
        return UI_OK;
    case ATTR_INTERVAL:
        if (c.kind != KIND_TIMER) return Bad_Attribute(c, attribute, "a double");
        *v = c.interval;
        return UI_OK;
    default: {
        // Only stored doubles are read directly. Anything else is read as an int and widened, so a
        // width of 120 reads as 120.0.
        auto it = c.stored.find(attribute);
        if (it != c.stored.end() && it->second.type == DATA_TYPE_DOUBLE) {
            *v = it->second.d;
            return UI_OK;
        }
        int i = 0;
        int status = Get_Int_Attribute(c, attribute, &i);
        if (status >= 0) *v = i;
        return status;
    }
    }
}

int Get_Text_Attribute(const Control_State& c, int attribute, std::string* v) {
    if (c.kind == KIND_GRAPH && Is_Graph_Attribute(attribute)) return Graph_Get_Attribute(c, attribute, v);
    switch (attribute) {
    case ATTR_LABEL_TEXT: *v = c.label; return UI_OK;
    // The callback name can be read here but is not among the text attributes Set_Text_Attribute
    // accepts.
    case ATTR_CALLBACK_NAME: *v = c.callback; return UI_OK;
    case ATTR_IMAGE_FILE:
        if (c.kind != KIND_PICTURE && c.kind != KIND_PICTURE_BUTTON) break;
        *v = c.image_file;
        return UI_OK;
    case ATTR_PROGRESS_TEXT:
        if (c.kind != KIND_SLIDE) break;
        *v = c.progress_text;
        return UI_OK;
    default: {
        auto it = c.stored.find(attribute);
        if (it != c.stored.end() && it->second.type == DATA_TYPE_STRING) {
            *v = it->second.s;
            return UI_OK;
        }
    }
    }
    return Bad_Attribute(c, attribute, "a text");
}

} // namespace

const char* Ui_Control_Kind_Name(int kind) {
    // Looks up the name by kind number. A kind outside the table reads as "unknown control"
    // instead of failing.
    static const char* const names[] = {"command button", "picture button", "toggle button", "switch", "checkbox",
                                        "numeric", "string", "text message", "text box", "ring", "list box",
                                        "table", "LED", "lamp", "gauge", "slide", "graph", "picture", "timer",
                                        "line", "decoration"};
    return kind >= 0 && kind < static_cast<int>(sizeof names / sizeof names[0]) ? names[kind] : "unknown control";
}

int GetControlKind(int panel, int control, int* kind) {
    return With_Control(panel, control, [&](Panel_State&, Control_State& c) {
        *kind = c.kind;
        return UI_OK;
    });
}

bool Ui_Control_Exists(int panel, int control) {
    // Reports whether With_Control finds the panel and control; the lambda itself never fails.
    return With_Control(panel, control, [](Panel_State&, Control_State&) { return UI_OK; }) == UI_OK;
}

// Setting what a control already holds changes nothing, so the view has nothing to redraw
// (the polling loop rewrites the same LEDs and lines many times a second).
int SetControlValue(int panel, int control, int value) {
    // The int and unsigned overloads widen to long, so all integer values share one path.
    return SetControlValue(panel, control, static_cast<long>(value));
}
int SetControlValue(int panel, int control, long value) {
    return With_Control(panel, control, [&](Panel_State& p, Control_State& c) {
        double current = 0;
        // When the control already holds the number, nothing is written or marked dirty. The
        // comparison uses the stored value, so 5 on a checkbox holding 1 still calls Set_Int,
        // which stores 1 again and marks it dirty.
        if (Get_Number(c, &current) == UI_OK && current == static_cast<double>(value)) return UI_OK;
        return Set_Int(p, c, value);
    });
}
int SetControlValue(int panel, int control, unsigned value) {
    return SetControlValue(panel, control, static_cast<long>(value));
}
int SetControlValue(int panel, int control, double value) {
    return With_Control(panel, control, [&](Panel_State& p, Control_State& c) {
        double current = 0;
        // A NaN never equals the current value, so it always reaches Set_Number and is rejected
        // there.
        if (Get_Number(c, &current) == UI_OK && current == value) return UI_OK;
        return Set_Number(p, c, value);
    });
}
int SetControlValue(int panel, int control, const char* value) {
    // A null pointer is treated as an empty string.
    return SetControlValue(panel, control, std::string(value ? value : ""));
}
int SetControlValue(int panel, int control, const std::string& value) {
    return With_Control(panel, control, [&](Panel_State& p, Control_State& c) {
        std::string current;
        // Equal text is left alone. For a text box the comparison is made against the joined
        // lines.
        if (Get_Text(c, &current) == UI_OK && current == value) return UI_OK;
        return Set_Text(p, c, value);
    });
}

int GetControlValue(int panel, int control, int* value) {
    return With_Control(panel, control, [&](Panel_State&, Control_State& c) {
        double d = 0;
        int status = Get_Number(c, &d);
        // The number is rounded to int, so a double-typed numeric holding 2.5 reads as 3.
        return status < 0 ? status : Round_To_Int(d, value);
    });
}
int GetControlValue(int panel, int control, unsigned* value) {
    int v = 0;
    int status = GetControlValue(panel, control, &v);
    // The int result is converted to unsigned, so -1 reads as UINT_MAX.
    if (status >= 0) *value = static_cast<unsigned>(v);
    return status;
}
int GetControlValue(int panel, int control, double* value) {
    // Unlike the int overload, this one returns double values unrounded.
    return With_Control(panel, control, [&](Panel_State&, Control_State& c) { return Get_Number(c, value); });
}
int GetControlValue(int panel, int control, std::string* value) {
    return With_Control(panel, control, [&](Panel_State&, Control_State& c) { return Get_Text(c, value); });
}
int GetControlValue(int panel, int control, char* buffer, std::size_t size) {
    std::string s;
    int status = GetControlValue(panel, control, &s);
    // With no buffer or a size of zero, the status is returned and nothing is written.
    if (status < 0 || !buffer || size == 0) return status;
    // Copies at most size-1 bytes and always adds the terminator, so "hello" with size 4 gives
    // "hel".
    std::size_t n = std::min(s.size(), size - 1);
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
    return status;
}

int DefaultControl(int panel, int control) {
    return With_Control(panel, control, [&](Panel_State& p, Control_State& c) {
        // Text controls are cleared to an empty string; text boxes are reset through ResetTextBox.
        if (c.kind == KIND_STRING || c.kind == KIND_TEXT_MESSAGE) return Set_Text(p, c, "");
        if (c.kind == KIND_TEXT_BOX) return ResetTextBox(panel, control, "");
        if (c.kind == KIND_RING || c.kind == KIND_LIST_BOX) {
            // Lists select their first item, or -1 when they have none.
            c.index = c.items.empty() ? -1 : 0;
            Mark_Dirty(p, c, DIRTY_VALUE);
            return UI_OK;
        }
        if (!Holds_Number(c)) return Require_Kind(c, {}, "Resetting to the default");
        // Numeric kinds take default_value. int_value gets its rounded copy, left at 0 if it
        // cannot fit, and forced to 0 or 1 for binary kinds.
        c.double_value = c.default_value;
        c.int_value = 0;
        Round_To_Int(c.default_value, &c.int_value);
        if (Is_Binary(c)) c.int_value = c.int_value ? 1 : 0;
        Mark_Dirty(p, c, DIRTY_VALUE);
        return UI_OK;
    });
}

int SetControlAttribute(int panel, int control, int attribute, int value) {
    return With_Control(panel, control, [&](Panel_State& p, Control_State& c) {
        int current = 0;
        // Each setter reads the current attribute first and does nothing when the value is
        // unchanged. If that read fails, the setter still runs and reports its own error.
        if (Get_Int_Attribute(c, attribute, &current) == UI_OK && current == value) return UI_OK;
        return Set_Int_Attribute(p, c, attribute, value);
    });
}
int SetControlAttribute(int panel, int control, int attribute, double value) {
    return With_Control(panel, control, [&](Panel_State& p, Control_State& c) {
        double current = 0;
        if (Get_Double_Attribute(c, attribute, &current) == UI_OK && current == value) return UI_OK;
        return Set_Double_Attribute(p, c, attribute, value);
    });
}
int SetControlAttribute(int panel, int control, int attribute, const char* value) {
    return SetControlAttribute(panel, control, attribute, std::string(value ? value : ""));
}
int SetControlAttribute(int panel, int control, int attribute, const std::string& value) {
    return With_Control(panel, control, [&](Panel_State& p, Control_State& c) {
        std::string current;
        if (Get_Text_Attribute(c, attribute, &current) == UI_OK && current == value) return UI_OK;
        return Set_Text_Attribute(p, c, attribute, value);
    });
}
int GetControlAttribute(int panel, int control, int attribute, int* value) {
    return With_Control(panel, control, [&](Panel_State&, Control_State& c) {
        // These attributes are held as doubles and have no case in Get_Int_Attribute, so they are
        // read as doubles and then rounded.
        if (attribute == ATTR_MIN_VALUE || attribute == ATTR_MAX_VALUE || attribute == ATTR_DEFAULT_VALUE ||
            attribute == ATTR_INTERVAL) {
            double d = 0;
            int status = Get_Double_Attribute(c, attribute, &d);
            return status < 0 ? status : Round_To_Int(d, value);
        }
        return Get_Int_Attribute(c, attribute, value);
    });
}
int GetControlAttribute(int panel, int control, int attribute, double* value) {
    return With_Control(panel, control,
                        [&](Panel_State&, Control_State& c) { return Get_Double_Attribute(c, attribute, value); });
}
int GetControlAttribute(int panel, int control, int attribute, std::string* value) {
    return With_Control(panel, control,
                        [&](Panel_State&, Control_State& c) { return Get_Text_Attribute(c, attribute, value); });
}

// ---------------------------------------------------------------------------------------------
// Gauges, pictures, progress bars

int Ui_Color_Ramp_Color_At(const Ui_Color_Ramp& ramp, double value) {
    // Returns the colour of the first point whose value is at or above the given value. Values at
    // or below the first point take its colour. Values above the last point, and any value on an
    // empty ramp, take above_last_color.
    const auto& pts = ramp.points;
    if (pts.empty()) return ramp.above_last_color;
    if (value > pts.back().value) return ramp.above_last_color;
    for (size_t i = 0; i < pts.size(); ++i) {
        if (value <= pts[i].value) {
            // The point's own colour is used when interpolation is off, before the first point, or
            // between two points of equal value. The last case also keeps the division below from
            // dividing by zero.
            if (!ramp.interpolate || i == 0 || pts[i].value == pts[i - 1].value) return pts[i].color;
            double t = (value - pts[i - 1].value) / (pts[i].value - pts[i - 1].value);
            int a = pts[i - 1].color, b = pts[i].color, out = 0;
            // Blends each of the three low bytes separately and truncates the result, dropping
            // bits above 23. For example, points (0, 0x000000) and (10, 0x0000FF) at value 5 give
            // t 0.5 and 127.5, so 0x00007F.
            for (int shift = 0; shift <= 16; shift += 8) {
                double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
                out |= (static_cast<int>(ca + (cb - ca) * t) & 0xFF) << shift;
            }
            return out;
        }
    }
    return ramp.above_last_color;
}

int SetGaugeColorRamp(int panel, int control, const Ui_Color_Ramp& ramp) {
    return With_Control(panel, control, [&](Panel_State& p, Control_State& c) {
        int status = Require_Kind(c, {KIND_GAUGE, KIND_SLIDE}, "A colour ramp");
        if (status < 0) return status;
        // Point values must be finite and must not fall. Equal neighbours are allowed and give a
        // step in the ramp.
        for (size_t i = 0; i < ramp.points.size(); ++i) {
            if (!std::isfinite(ramp.points[i].value)) return Fail(UI_ERR_BAD_VALUE, "ramp value is not finite");
            if (i && ramp.points[i].value < ramp.points[i - 1].value)
                return Fail(UI_ERR_BAD_VALUE, "ramp values must rise");
        }
        // The whole ramp is copied, replacing any earlier one.
        c.ramp = ramp;
        Mark_Dirty(p, c, DIRTY_LOOK);
        return UI_OK;
    });
}

int GetGaugeColorRamp(int panel, int control, Ui_Color_Ramp* ramp) {
    return With_Control(panel, control, [&](Panel_State&, Control_State& c) {
        int status = Require_Kind(c, {KIND_GAUGE, KIND_SLIDE}, "A colour ramp");
        if (status >= 0) *ramp = c.ramp;
        return status;
    });
}

int DisplayImageFile(int panel, int control, const char* path) {
    // A null path clears the image file to an empty string.
    return SetControlAttribute(panel, control, ATTR_IMAGE_FILE, path ? path : "");
}

int ProgressBar_ConvertFromSlide(int panel, int control) {
    return With_Control(panel, control, [&](Panel_State& p, Control_State& c) {
        int status = Require_Kind(c, {KIND_SLIDE}, "Making a progress bar");
        if (status < 0) return status;
        // Fixes the range at 0..100 with the value at 0, so percentages map straight onto the
        // slide.
        c.progress_bar = 1;
        c.min_value = 0.0;
        c.max_value = 100.0;
        c.has_range = 1;
        c.double_value = 0.0;
        Mark_Dirty(p, c, DIRTY_LOOK | DIRTY_VALUE);
        return UI_OK;
    });
}

int ProgressBar_SetPercentage(int panel, int control, double percent, const char* text) {
    return With_Control(panel, control, [&](Panel_State& p, Control_State& c) {
        int status = Require_Kind(c, {KIND_SLIDE}, "A progress percentage");
        if (status < 0) return status;
        // The slide must first have been turned into a progress bar by
        // ProgressBar_ConvertFromSlide.
        if (!c.progress_bar) return Fail(UI_ERR_BAD_KIND, "slide " + std::to_string(control) + " is not a progress bar");
        if (!std::isfinite(percent)) return Fail(UI_ERR_BAD_VALUE, "percentage is not a finite number");
        // Clamped to 0..100: 150 gives 100 and -5 gives 0.
        c.double_value = std::min(100.0, std::max(0.0, percent));
        // A null text keeps the previous progress text.
        if (text) c.progress_text = text;
        Mark_Dirty(p, c, DIRTY_VALUE | DIRTY_LOOK);
        return UI_OK;
    });
}
