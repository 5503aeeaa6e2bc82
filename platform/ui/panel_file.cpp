// Panel definition files: JSON files that hold panels by resource id (format in resources/README.md).
// A file is read once and kept as templates; LoadPanel copies a template into a new panel.
#include "platform/ui/ui_state.h"
#include "platform/utility/utility.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <new>
#include <set>
#include <sstream>
#include <unistd.h>

using nlohmann::json;

namespace ui_state {

namespace {

// Folder used for bare panel file names. When it is empty, the resources folder beside the
// executable is used. Ui_Set_Panel_Folder sets it and also empties the cache.
std::string panel_folder;

// Holds the panels of one file keyed by resource id. Panel_Template hands out the addresses of
// these values as templates.
struct Panel_File {
    std::map<int, Panel_State> panels;
};
// Parsed files keyed by the full path from Panel_File_Path, so two spellings that map to one path
// share an entry. A pointer from Panel_Template stays valid only until this map is cleared.
std::map<std::string, std::shared_ptr<Panel_File>> cache;

// Reports the first fault with the path of the field at fault.
struct Format_Error {
    // Dotted path to the field at fault, such as panels[2].controls[0].kind, or (top) for the
    // document itself.
    std::string where;
    std::string what;
};

// Maps the kind names a file may use to control kinds. A control whose kind name is not listed
// here fails.
const std::map<std::string, int>& Kinds() {
    static const std::map<std::string, int> kinds = {
        {"command_button", KIND_COMMAND_BUTTON}, {"picture_button", KIND_PICTURE_BUTTON},
        {"toggle_button", KIND_TOGGLE_BUTTON},   {"switch", KIND_SWITCH},
        {"checkbox", KIND_CHECKBOX},             {"numeric", KIND_NUMERIC},
        {"string", KIND_STRING},                 {"text_message", KIND_TEXT_MESSAGE},
        {"text_box", KIND_TEXT_BOX},             {"ring", KIND_RING},
        {"list_box", KIND_LIST_BOX},             {"table", KIND_TABLE},
        {"led", KIND_LED},                       {"lamp", KIND_LAMP},
        {"gauge", KIND_GAUGE},                   {"slide", KIND_SLIDE},
        {"graph", KIND_GRAPH},                   {"picture", KIND_PICTURE},
        {"timer", KIND_TIMER},                   {"line", KIND_LINE},
        {"decoration", KIND_DECORATION},
    };
    return kinds;
}

// Turns parsed JSON into panel and control state and checks each field as it reads it. A failed
// check throws Format_Error with the field's path, so the first fault ends the read of the whole
// file.
class Reader {
public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    // Throws and never returns, which lets a value-returning reader end with it.
    [[noreturn]] void Fail_At(const std::string& where, const std::string& what) {
        throw Format_Error{where, what};
    }

    // Rejects any field that is not in allowed, so a misspelt name fails instead of being ignored.
    // Missing fields are left to the readers, which fall back to defaults.
    void Only_Keys(const json& obj, const std::string& where, const std::set<std::string>& allowed) {
        if (!obj.is_object()) Fail_At(where, "must be an object");
        for (auto it = obj.begin(); it != obj.end(); ++it)
            if (!allowed.count(it.key())) Fail_At(where + "." + it.key(), "unknown field");
    }

    // An absent key gives fallback, true and false read as 1 and 0, and a fraction such as 2.5
    // fails. Example: 3000000000 is above INT32_MAX and fails as out of range.
    int Int(const json& obj, const std::string& key, const std::string& where, int fallback) {
        if (!obj.contains(key)) return fallback;
        // obj[key] on a const object needs the key to be present, and the contains check above
        // makes sure of that.
        const json& v = obj[key];
        if (v.is_number_integer()) {
            auto n = v.get<long long>();
            if (n < INT32_MIN || n > INT32_MAX) Fail_At(where + "." + key, "number out of range");
            return static_cast<int>(n);
        }
        if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
        Fail_At(where + "." + key, "must be a whole number");
    }

    // Accepts both integer and fraction numbers, and fails on values that are not finite. An
    // absent key gives fallback.
    double Double(const json& obj, const std::string& key, const std::string& where, double fallback) {
        if (!obj.contains(key)) return fallback;
        const json& v = obj[key];
        if (!v.is_number()) Fail_At(where + "." + key, "must be a number");
        double d = v.get<double>();
        if (!std::isfinite(d)) Fail_At(where + "." + key, "must be finite");
        return d;
    }

    // Colours: a number, or a string "0xRRGGBB".
    int Color(const json& v, const std::string& where) {
        // A plain number must lie in 0..0xFFFFFF, so 16777216 fails.
        if (v.is_number_integer()) {
            auto n = v.get<long long>();
            if (n < 0 || n > 0xFFFFFF) Fail_At(where, "colour out of range 0..0xFFFFFF");
            return static_cast<int>(n);
        }
        if (v.is_string()) {
            std::string s = v.get<std::string>();
            // The string form needs exactly eight characters, the prefix and six digits, so "0xFF"
            // fails.
            if (s.size() == 8 && (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0)) {
                char* end = nullptr;
                // end stops at the first character that is not a hex digit. For example,
                // "0x12G456" leaves end on G and fails.
                long n = std::strtol(s.c_str() + 2, &end, 16);
                if (*end == '\0') return static_cast<int>(n);
            }
        }
        Fail_At(where, "colour must be a number or \"0xRRGGBB\"");
    }

    // When the key is absent this gives fallback. A fault is reported at where.key.
    int Color(const json& obj, const std::string& key, const std::string& where, int fallback) {
        return obj.contains(key) ? Color(obj[key], where + "." + key) : fallback;
    }

    // Texts are UTF-8 in the file and are kept as Windows-1252 bytes. Ui_Cp1252_From_Utf8 turns a
    // character with no such byte into '?'.
    std::string Text(const json& obj, const std::string& key, const std::string& where,
                     const std::string& fallback = "") {
        if (!obj.contains(key)) return fallback;
        if (!obj[key].is_string()) Fail_At(where + "." + key, "must be a text");
        return Ui_Cp1252_From_Utf8(obj[key].get<std::string>());
    }

    // Reads one panel and its controls, then checks the references between them: a non-zero close,
    // default or cancel id must name a control of this panel.
    Panel_State Panel(const json& jp, const std::string& where) {
        Only_Keys(jp, where,
                  {"resource_id", "constant", "title", "top", "left", "width", "height", "back_color",
                   "callback", "close_control", "close_box", "default_control", "cancel_control", "floats", "title_bar",
                   "controls", "comment"});
        Panel_State p;
        // resource_id is the only required panel field. It is checked here because Int's fallback
        // would otherwise hide that it is absent.
        if (!jp.contains("resource_id")) Fail_At(where + ".resource_id", "missing");
        p.resource_id = Int(jp, "resource_id", where, 0);
        if (p.resource_id <= 0) Fail_At(where + ".resource_id", "must be a positive number");
        p.constant_name = Text(jp, "constant", where);
        p.title = Text(jp, "title", where);
        p.top = Int(jp, "top", where, 40);
        p.left = Int(jp, "left", where, 40);
        p.width = Int(jp, "width", where, 400);
        p.height = Int(jp, "height", where, 300);
        // The defaults give a 400 by 300 panel at 40,40. A panel of zero or negative size fails,
        // while a control may have size zero.
        if (p.width <= 0 || p.height <= 0) Fail_At(where, "width and height must be positive");
        // -1 is outside every value Color accepts, so it marks that the file gave no background
        // colour.
        p.back_color = Color(jp, "back_color", where, -1);
        p.callback = Text(jp, "callback", where);
        p.close_control = Int(jp, "close_control", where, 0);
        p.close_box = Int(jp, "close_box", where, 1);
        p.default_control = Int(jp, "default_control", where, 0);
        p.cancel_control = Int(jp, "cancel_control", where, 0);
        // Read as whole numbers or booleans and kept as bools, so any non-zero value is true.
        p.floats = Int(jp, "floats", where, 0) != 0;
        p.title_bar = Int(jp, "title_bar", where, 1) != 0;
        if (jp.contains("controls")) {
            const json& jc = jp["controls"];
            if (!jc.is_array()) Fail_At(where + ".controls", "must be a list");
            for (size_t i = 0; i < jc.size(); ++i) {
                std::string cw = where + ".controls[" + std::to_string(i) + "]";
                Control_State c = Control(jc[i], cw);
                // Id 0 leaves a control unnamed. Such a control is kept in controls but not in
                // index_of, and any number of controls may share id 0.
                if (c.id != 0) {
                    if (p.index_of.count(c.id)) Fail_At(cw + ".id", "duplicate control id " + std::to_string(c.id));
                    // Set before push_back, while size() still equals the new control's position.
                    p.index_of[c.id] = static_cast<int>(p.controls.size());
                }
                p.controls.push_back(std::move(c));
            }
        }
        // Runs after every control is read, so a close, default or cancel id may name a control
        // that is listed later.
        for (const auto& [key, id] : {std::pair<const char*, int>{"close_control", p.close_control},
                                      {"default_control", p.default_control},
                                      {"cancel_control", p.cancel_control}})
            if (id != 0 && !p.index_of.count(id))
                Fail_At(where + "." + key, "no control with id " + std::to_string(id));
        return p;
    }

    // Reads one control, and the order of the steps matters. The kind picks defaults and which
    // fields are allowed, data_type decides how items and value are read, items must exist before
    // value can pick among them, and min and max come before value is range-checked.
    Control_State Control(const json& jc, const std::string& where) {
        Only_Keys(jc, where,
                  {"id", "kind", "constant", "label", "callback", "top", "left", "width", "height",
                   "visible", "dimmed", "indicator", "text_bold", "text_color", "text_bg_color",
                   "back_color", "on_color", "off_color", "monospace", "font_pixels", "file_names", "utf8_text",
                   "data_type", "value", "min", "max", "default", "divisions", "precision", "max_length", "items", "lines", "rows", "columns",
                   "row_labels", "column_labels", "ramp", "image", "interval", "enabled", "x_axis", "y_axis",
                   "y_right_axis", "legend", "plot_bg_color", "grid_color", "attributes", "comment"});
        Control_State c;
        c.id = Int(jc, "id", where, 0);
        if (c.id < 0) Fail_At(where + ".id", "must not be negative");
        if (!jc.contains("kind") || !jc["kind"].is_string()) Fail_At(where + ".kind", "missing or not a text");
        auto kind = Kinds().find(jc["kind"].get<std::string>());
        if (kind == Kinds().end()) Fail_At(where + ".kind", "unknown kind \"" + jc["kind"].get<std::string>() + "\"");
        c.kind = kind->second;
        c.constant_name = Text(jc, "constant", where);
        c.label = Text(jc, "label", where);
        c.callback = Text(jc, "callback", where);
        c.top = Int(jc, "top", where, 0);
        c.left = Int(jc, "left", where, 0);
        c.width = Int(jc, "width", where, 80);
        c.height = Int(jc, "height", where, 24);
        // Unlike a panel, a control may have zero width or height.
        if (c.width < 0 || c.height < 0) Fail_At(where, "width and height must not be negative");
        c.visible = Int(jc, "visible", where, 1);
        c.dimmed = Int(jc, "dimmed", where, 0);
        c.indicator = Int(jc, "indicator", where, 0);
        c.text_bold = Int(jc, "text_bold", where, 0);
        c.text_color = Color(jc, "text_color", where, 0x000000);
        c.text_bg_color = Color(jc, "text_bg_color", where, 0xFFFFFF);
        c.back_color = Color(jc, "back_color", where, -1);
        // An LED lights green by default, and other kinds default to 0.
        c.on_color = Color(jc, "on_color", where, c.kind == KIND_LED ? 0x00FF00 : 0);
        c.off_color = Color(jc, "off_color", where, 0x303030);
        c.monospace = Int(jc, "monospace", where, 0);
        Font_Pixels(jc, where, c);
        c.file_names = Int(jc, "file_names", where, 0);
        // file_names and utf8_text are allowed only on kinds that Holds_Text accepts. On any other
        // kind they fail, and the message names the kind.
        if (c.file_names && !Holds_Text(c.kind))
            Fail_At(where + ".file_names", std::string("a ") + Ui_Control_Kind_Name(c.kind) + " takes no file names");
        c.utf8_text = Int(jc, "utf8_text", where, 0);
        if (c.utf8_text && !Holds_Text(c.kind))
            Fail_At(where + ".utf8_text", std::string("a ") + Ui_Control_Kind_Name(c.kind) + " takes no text");
        Data_Type(jc, where, c);
        // Records whether the file gave either bound, so that Value checks the range only in that
        // case. The fallbacks below leave a numeric practically unbounded, from -1e300 to 1e300,
        // and give other kinds 0..100.
        c.has_range = jc.contains("min") || jc.contains("max");
        c.min_value = Double(jc, "min", where, c.kind == KIND_NUMERIC ? -1e300 : 0.0);
        c.max_value = Double(jc, "max", where, c.kind == KIND_NUMERIC ? 1e300 : 100.0);
        // Checked even when only one bound is given. For a gauge, max 50 alone passes against the
        // default min 0, but min 200 alone fails against the default max 100.
        if (c.min_value > c.max_value) Fail_At(where + ".min", "greater than max");
        c.default_value = Double(jc, "default", where, 0.0);
        c.divisions = Int(jc, "divisions", where, 10);
        c.precision = Int(jc, "precision", where, 2);
        c.max_length = Int(jc, "max_length", where, 0);
        c.interval = Double(jc, "interval", where, 1.0);
        // Only a timer must have a positive interval, and the default is 1.0.
        if (c.kind == KIND_TIMER && c.interval <= 0) Fail_At(where + ".interval", "must be positive");
        c.enabled = Int(jc, "enabled", where, 0);
        c.image_file = Text(jc, "image", where);
        // Items are read before Value, so that the value of a ring or list box can be matched to
        // an item.
        Items(jc, where, c);
        Value(jc, where, c);
        // Lines from this field are added after any lines a text box already took from its value.
        if (jc.contains("lines")) {
            for (const std::string& line : Text_List(jc, "lines", where)) c.lines.push_back(line);
        }
        Table(jc, where, c);
        if (jc.contains("ramp")) c.ramp = Ramp(jc["ramp"], where + ".ramp");
        if (c.kind == KIND_GRAPH) Graph(jc, where, c);
        // Attributes are stored by a positive number key. A fraction becomes a double, a text
        // becomes Windows-1252, and an integer sets only v.i, leaving the type Attr_Value starts
        // with.
        if (jc.contains("attributes")) {
            const json& ja = jc["attributes"];
            if (!ja.is_object()) Fail_At(where + ".attributes", "must be an object");
            for (auto it = ja.begin(); it != ja.end(); ++it) {
                char* end = nullptr;
                long n = std::strtol(it.key().c_str(), &end, 10);
                // strtol must use the whole key, so "12" passes, while "12a", "0", "-3" and the
                // empty key fail.
                if (*end != '\0' || n <= 0) Fail_At(where + ".attributes." + it.key(), "key must be a number");
                Attr_Value v;
                if (it.value().is_number_integer()) v.i = it.value().get<int>();
                else if (it.value().is_number()) { v.type = DATA_TYPE_DOUBLE; v.d = it.value().get<double>(); }
                else if (it.value().is_string()) { v.type = DATA_TYPE_STRING; v.s = Ui_Cp1252_From_Utf8(it.value().get<std::string>()); }
                else Fail_At(where + ".attributes." + it.key(), "must be a number or a text");
                c.stored[static_cast<int>(n)] = v;
            }
        }
        return c;
    }

    // Needs a real integer, because the check below rejects true and false, which Int itself would
    // take. A kind that has no font size may not carry the field at all.
    void Font_Pixels(const json& jc, const std::string& where, Control_State& c) {
        if (!jc.contains("font_pixels")) return;
        const std::string fw = where + ".font_pixels";
        if (!Takes_Font_Size(c.kind))
            Fail_At(fw, std::string("a ") + Ui_Control_Kind_Name(c.kind) + " takes no font size");
        if (!jc["font_pixels"].is_number_integer()) Fail_At(fw, "must be a whole number of pixels");
        c.font_pixels = Int(jc, "font_pixels", where, 0);
        if (c.font_pixels < FONT_PIXELS_MIN || c.font_pixels > FONT_PIXELS_MAX)
            Fail_At(fw, "must be " + std::to_string(FONT_PIXELS_MIN) + ".." + std::to_string(FONT_PIXELS_MAX) +
                            " pixels");
    }

    // With no data_type, text kinds hold strings, gauges and slides hold doubles, and all other
    // kinds hold ints. An explicit type overrides this, except that a numeric may never hold a
    // string.
    void Data_Type(const json& jc, const std::string& where, Control_State& c) {
        std::string dt = Text(jc, "data_type", where, "");
        if (dt.empty()) {
            switch (c.kind) {
            case KIND_STRING: case KIND_TEXT_MESSAGE: case KIND_TEXT_BOX: c.data_type = DATA_TYPE_STRING; break;
            case KIND_GAUGE: case KIND_SLIDE: c.data_type = DATA_TYPE_DOUBLE; break;
            default: c.data_type = DATA_TYPE_INT;
            }
        } else if (dt == "int") {
            c.data_type = DATA_TYPE_INT;
        } else if (dt == "double") {
            c.data_type = DATA_TYPE_DOUBLE;
        } else if (dt == "string") {
            c.data_type = DATA_TYPE_STRING;
        } else {
            Fail_At(where + ".data_type", "must be \"int\", \"double\" or \"string\"");
        }
        if (c.data_type == DATA_TYPE_STRING && c.kind == KIND_NUMERIC)
            Fail_At(where + ".data_type", "a numeric cannot hold text");
    }

    // The caller must have checked that the key is present, since obj[key] on a const object needs
    // it. Each entry must be a text and is converted to Windows-1252.
    std::vector<std::string> Text_List(const json& obj, const std::string& key, const std::string& where) {
        const json& v = obj[key];
        if (!v.is_array()) Fail_At(where + "." + key, "must be a list of texts");
        std::vector<std::string> out;
        for (size_t i = 0; i < v.size(); ++i) {
            if (!v[i].is_string()) Fail_At(where + "." + key + "[" + std::to_string(i) + "]", "must be a text");
            out.push_back(Ui_Cp1252_From_Utf8(v[i].get<std::string>()));
        }
        return out;
    }

    // Only rings and list boxes may have items. An item's value defaults by data type: a string
    // control uses the label, and other controls use the item's position, so items a, b, c read as
    // 0, 1, 2.
    void Items(const json& jc, const std::string& where, Control_State& c) {
        if (!jc.contains("items")) return;
        if (c.kind != KIND_RING && c.kind != KIND_LIST_BOX) Fail_At(where + ".items", "only rings and list boxes have items");
        const json& ji = jc["items"];
        if (!ji.is_array()) Fail_At(where + ".items", "must be a list");
        for (size_t i = 0; i < ji.size(); ++i) {
            std::string iw = where + ".items[" + std::to_string(i) + "]";
            Only_Keys(ji[i], iw, {"label", "value"});
            List_Item item;
            item.label = Text(ji[i], "label", iw);
            if (c.data_type == DATA_TYPE_STRING) item.string_value = Text(ji[i], "value", iw, item.label);
            else item.int_value = Int(ji[i], "value", iw, static_cast<int>(i));
            c.items.push_back(item);
        }
        // A non-empty list selects its first item, unless Value picks another one.
        if (!c.items.empty()) c.index = 0;
    }

    // Without a value, numerics, gauges and slides start at their default. With a value, a ring or
    // list box stores the index of the matching item, and text kinds store the string. A lamp
    // stores a colour, an LED an int, and other kinds a number that is checked against min..max
    // when a bound was given.
    void Value(const json& jc, const std::string& where, Control_State& c) {
        if (!jc.contains("value")) {
            if (c.kind == KIND_NUMERIC || c.kind == KIND_GAUGE || c.kind == KIND_SLIDE) {
                c.double_value = c.default_value;
                // int_value is the double rounded with halves away from zero, so a default of 2.5
                // gives 3 and -2.5 gives -3.
                c.int_value = static_cast<int>(std::lround(c.default_value));
            }
            return;
        }
        const json& v = jc["value"];
        std::string vw = where + ".value";
        if (c.kind == KIND_RING || c.kind == KIND_LIST_BOX) {
            for (size_t i = 0; i < c.items.size(); ++i) {
                // The value must equal an item's value, not its label, and must be of the matching
                // JSON type. For example, 1 matches an int item 1, but "1" does not.
                bool match = c.data_type == DATA_TYPE_STRING
                                 ? v.is_string() && c.items[i].string_value == Ui_Cp1252_From_Utf8(v.get<std::string>())
                                 : v.is_number_integer() && c.items[i].int_value == v.get<int>();
                if (match) { c.index = static_cast<int>(i); return; }
            }
            // Also reached for a ring or list box with no items, so such a control cannot have a
            // value.
            Fail_At(vw, "not the value of any item");
        }
        if (c.data_type == DATA_TYPE_STRING) {
            if (!v.is_string()) Fail_At(vw, "must be a text");
            c.string_value = Ui_Cp1252_From_Utf8(v.get<std::string>());
            if (c.kind == KIND_TEXT_BOX) {
                // A text box's value is split at newlines into lines, at most
                // UI_TEXT_BOX_MOST_LINES of them. For example, "a\nb\n" gives two lines, because
                // getline gives no empty line after the last newline.
                std::stringstream ss(c.string_value);
                std::string line;
                while (std::getline(ss, line)) {
                    if (c.lines.size() >= static_cast<size_t>(UI_TEXT_BOX_MOST_LINES))
                        Fail_At(vw, "more lines than a text box holds (" + std::to_string(UI_TEXT_BOX_MOST_LINES) + ")");
                    c.lines.push_back(line);
                }
            }
            return;
        }
        if (c.kind == KIND_LAMP || c.kind == KIND_LED) {
            // A lamp takes a colour number or "0xRRGGBB". An LED's value goes through Int, so true
            // reads as 1.
            c.int_value = c.kind == KIND_LAMP ? Color(v, vw) : Int(jc, "value", where, 0);
            return;
        }
        if (!v.is_number() && !v.is_boolean()) Fail_At(vw, "must be a number");
        // true and false stand for 1 and 0 here, as they do in Int.
        double d = v.is_boolean() ? (v.get<bool>() ? 1.0 : 0.0) : v.get<double>();
        if (c.has_range && (d < c.min_value || d > c.max_value)) Fail_At(vw, "outside min..max");
        c.double_value = d;
        c.int_value = static_cast<int>(std::lround(d));
    }

    // A control that is not a table may not carry table fields. A table gets rows times columns
    // default cells and one label slot for each row and each column, and slots without a label
    // stay empty.
    void Table(const json& jc, const std::string& where, Control_State& c) {
        if (c.kind != KIND_TABLE) {
            for (const char* k : {"rows", "columns", "row_labels", "column_labels"})
                if (jc.contains(k)) Fail_At(where + "." + k, "only tables have rows and columns");
            return;
        }
        c.rows = Int(jc, "rows", where, 0);
        c.columns = Int(jc, "columns", where, 0);
        // These caps hold the cell count to at most 10,000,000.
        if (c.rows < 0 || c.columns < 0 || c.rows > 10000 || c.columns > 1000)
            Fail_At(where + ".rows", "rows and columns must be 0..10000 and 0..1000");
        c.cells.assign(static_cast<size_t>(c.rows) * static_cast<size_t>(c.columns), Table_Cell{});
        c.row_labels.assign(static_cast<size_t>(c.rows), "");
        c.column_labels.assign(static_cast<size_t>(c.columns), "");
        if (jc.contains("row_labels")) {
            auto labels = Text_List(jc, "row_labels", where);
            if (labels.size() > c.row_labels.size()) Fail_At(where + ".row_labels", "more labels than rows");
            std::copy(labels.begin(), labels.end(), c.row_labels.begin());
        }
        if (jc.contains("column_labels")) {
            auto labels = Text_List(jc, "column_labels", where);
            if (labels.size() > c.column_labels.size()) Fail_At(where + ".column_labels", "more labels than columns");
            std::copy(labels.begin(), labels.end(), c.column_labels.begin());
        }
    }

    // Points are [value, colour] pairs whose values must not fall. An equal value is allowed and a
    // lower one fails. above defaults to colour 0.
    Ui_Color_Ramp Ramp(const json& jr, const std::string& where) {
        Only_Keys(jr, where, {"points", "interpolate", "above"});
        Ui_Color_Ramp r;
        r.interpolate = Int(jr, "interpolate", where, 0) != 0;
        r.above_last_color = Color(jr, "above", where, 0);
        if (jr.contains("points")) {
            const json& pts = jr["points"];
            if (!pts.is_array()) Fail_At(where + ".points", "must be a list of [value, colour]");
            for (size_t i = 0; i < pts.size(); ++i) {
                std::string pw = where + ".points[" + std::to_string(i) + "]";
                if (!pts[i].is_array() || pts[i].size() != 2 || !pts[i][0].is_number()) Fail_At(pw, "must be [value, colour]");
                double v = pts[i][0].get<double>();
                if (!r.points.empty() && v < r.points.back().value) Fail_At(pw, "values must rise");
                r.points.push_back({v, Color(pts[i][1], pw)});
            }
        }
        return r;
    }

    // Starts from a and overrides only the fields that are present, so an absent mode keeps a's
    // current mode. After both bounds are applied, min must be strictly below max, and precision
    // must lie in -1..15.
    Axis_State Axis(const json& ja, const std::string& where, Axis_State a) {
        Only_Keys(ja, where, {"mode", "min", "max", "name", "divisions", "precision"});
        std::string mode = Text(ja, "mode", where, a.mode == SCALE_AUTO ? "auto" : "manual");
        if (mode != "auto" && mode != "manual") Fail_At(where + ".mode", "must be \"manual\" or \"auto\"");
        a.mode = mode == "auto" ? SCALE_AUTO : SCALE_MANUAL;
        a.min = Double(ja, "min", where, a.min);
        a.max = Double(ja, "max", where, a.max);
        if (!(a.min < a.max)) Fail_At(where, "min must be below max");
        a.name = Text(ja, "name", where, a.name);
        a.divisions = Int(ja, "divisions", where, a.divisions);
        a.precision = Int(ja, "precision", where, a.precision);
        if (a.precision < -1 || a.precision > 15) Fail_At(where + ".precision", "must be -1 to 15");
        return a;
    }

    // The right y axis copies the left one, including any values read from y_axis, before its own
    // overrides apply. Giving y_right_axis also makes that axis visible.
    void Graph(const json& jc, const std::string& where, Control_State& c) {
        auto g = std::make_shared<Graph_State>();
        if (jc.contains("x_axis")) g->x_axis = Axis(jc["x_axis"], where + ".x_axis", g->x_axis);
        if (jc.contains("y_axis")) g->y_left = Axis(jc["y_axis"], where + ".y_axis", g->y_left);
        g->y_right = g->y_left;
        if (jc.contains("y_right_axis")) {
            g->y_right = Axis(jc["y_right_axis"], where + ".y_right_axis", g->y_right);
            g->right_axis_visible = 1;
        }
        g->legend_visible = Int(jc, "legend", where, 0);
        g->plot_bg_color = Color(jc, "plot_bg_color", where, 0x000000);
        g->grid_color = Color(jc, "grid_color", where, 0x404040);
        c.graph = g;
    }

private:
    std::string file_;
};

// The parse of a text takes up to some 8 times its size, and the JSON library's release of a
// parsed document as much again, which it cannot fail: out of memory there, it ends the process.
// So the room for both is had (and given back) before the parse, or the load fails.
bool Room_To_Parse(size_t text_bytes) {
    // 20 bytes for each text byte covers about 8 for the parse and about 8 for the release. A 1 MB
    // file asks for about 20 MB, and the +1 makes an empty text ask for one byte.
    constexpr size_t ROOM_PER_TEXT_BYTE = 20;
    void* volatile room = ::operator new(text_bytes * ROOM_PER_TEXT_BYTE + 1, std::nothrow);
    ::operator delete(room);
    return room != nullptr;
}

// Reads, parses and checks a whole file and returns its panels. On failure it returns null with
// status and detail set. Any single fault fails the entire file, so a partly read file never
// reaches the cache.
std::shared_ptr<Panel_File> Read_Panel_File_Whole(const std::string& path, std::string* detail, int* status) {
    // A panel file is some 100 KB; a file beyond this is no panel file and is not held.
    constexpr size_t PANEL_FILE_MOST_BYTES = 1024 * 1024;
    std::string text;
    int read = Read_Whole_File(path.c_str(), &text, PANEL_FILE_MOST_BYTES);
    // Any result other than UTIL_SUCCESS becomes UI_ERR_FILE, with the utility's own error text.
    if (read != UTIL_SUCCESS) {
        *status = UI_ERR_FILE;
        *detail = "cannot open panel file " + path + ": " + Utility_Error_Text(read);
        return nullptr;
    }
    if (!Room_To_Parse(text.size())) {
        *status = UI_ERR_NO_MEMORY;
        *detail = "not enough memory to read panel file " + path;
        return nullptr;
    }
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {
        *status = UI_ERR_FILE_FORMAT;
        *detail = path + ": not valid JSON: " + e.what();
        return nullptr;
    }
    auto file = std::make_shared<Panel_File>();
    Reader r(path);
    try {
        // At the top level only panels, comment and format are allowed, and panels must be a list.
        r.Only_Keys(doc, "(top)", {"panels", "comment", "format"});
        if (!doc.contains("panels") || !doc["panels"].is_array()) r.Fail_At("panels", "missing or not a list");
        const json& panels = doc["panels"];
        for (size_t i = 0; i < panels.size(); ++i) {
            std::string where = "panels[" + std::to_string(i) + "]";
            Panel_State p = r.Panel(panels[i], where);
            p.file = path;
            // Resource ids must be unique within one file. Two files may use the same id, because
            // each file has its own map.
            if (file->panels.count(p.resource_id))
                r.Fail_At(where + ".resource_id", "duplicate resource id " + std::to_string(p.resource_id));
            int id = p.resource_id;
            file->panels.emplace(id, std::move(p));
        }
    } catch (const Format_Error& e) {
        *status = UI_ERR_FILE_FORMAT;
        *detail = path + ": " + e.where + ": " + e.what;
        return nullptr;
    } catch (const json::exception& e) {
        *status = UI_ERR_FILE_FORMAT;
        *detail = path + ": " + e.what();
        return nullptr;
    }
    *status = UI_OK;
    return file;
}

// Memory the file's content and its panels cannot have fails the load, never the program.
std::shared_ptr<Panel_File> Read_Panel_File(const std::string& path, std::string* detail, int* status) {
    // A bad_alloc thrown anywhere in the read becomes UI_ERR_NO_MEMORY instead of leaving the
    // function.
    try {
        return Read_Panel_File_Whole(path, detail, status);
    } catch (const std::bad_alloc&) {
        *status = UI_ERR_NO_MEMORY;
        // Cleared first so that detail never keeps an earlier message. If building the new message
        // also runs out of memory, detail is left empty and nothing is thrown.
        detail->clear();
        try {
            *detail = "not enough memory to read panel file " + path;
        } catch (const std::bad_alloc&) {
        }
        return nullptr;
    }
}

// Finds the executable through /proc/self/exe and returns its folder followed by /resources. When
// the link cannot be read, the relative path resources is used. readlink does not end the text
// with a zero, so the string is built from the returned length.
std::string Default_Panel_Folder() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "resources";
    std::string exe(buf, static_cast<size_t>(n));
    return exe.substr(0, exe.find_last_of('/')) + "/resources";
}

} // namespace

// Turns backslashes into slashes and a .uir suffix into .json. A name that then holds a slash is
// used as it is, so dlg\main.uir becomes dlg/main.json, and a bare main.uir becomes the panel
// folder plus /main.json. The size check needs a name before the suffix, so ".uir" alone stays
// unchanged.
std::string Panel_File_Path(const std::string& file) {
    std::string name = file;
    for (char& ch : name)
        if (ch == '\\') ch = '/';
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".uir") == 0) name.replace(name.size() - 4, 4, ".json");
    if (name.find('/') != std::string::npos) return name;
    std::string folder = panel_folder.empty() ? Default_Panel_Folder() : panel_folder;
    return folder + "/" + name;
}

// Reads each file once and keeps it in cache. A failed read is not cached, so the next call tries
// the file again. On success *out points into the cached file, and on failure detail says why.
int Panel_Template(const std::string& file, int resource_id, const Panel_State** out, std::string* detail) {
    std::string path = Panel_File_Path(file);
    auto it = cache.find(path);
    if (it == cache.end()) {
        int status = UI_OK;
        auto pf = Read_Panel_File(path, detail, &status);
        if (!pf) return status;
        it = cache.emplace(path, pf).first;
    }
    auto p = it->second->panels.find(resource_id);
    if (p == it->second->panels.end()) {
        *detail = path + ": no panel with resource id " + std::to_string(resource_id);
        return UI_ERR_NO_RESOURCE;
    }
    *out = &p->second;
    return UI_OK;
}

// Drops every cached file, so the next Panel_Template call reads its file again.
void Forget_Panel_Templates() { cache.clear(); }

} // namespace ui_state

// Holds the model's mutex while it changes the folder and empties the cache. Templates read from
// the old folder are forgotten, and later bare names resolve against the new folder.
void Ui_Set_Panel_Folder(const std::string& folder) {
    std::lock_guard<std::recursive_mutex> lock(ui_state::The_Model().mutex);
    ui_state::panel_folder = folder;
    ui_state::Forget_Panel_Templates();
}
