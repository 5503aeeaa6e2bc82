// Text boxes: a list of lines without line breaks.
#include "platform/ui/ui_state.h"

#include <cstring>

using namespace ui_state;

namespace {

std::vector<std::string> Split_Lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            out.emplace_back(text, start);
            return out;
        }
        out.emplace_back(text, start, end - start);
        start = end + 1;
    }
}

int Text_Box_Op(int panel, int control, const char* what,
                const std::function<int(Panel_State&, Control_State&)>& op) {
    return With_Control(panel, control, [&](Panel_State& p, Control_State& c) {
        int status = Require_Kind(c, {KIND_TEXT_BOX}, what);
        if (status < 0) return status;
        status = op(p, c);
        if (status >= 0) Mark_Dirty(p, c, DIRTY_LINES);
        return status;
    });
}

int Bad_Line(const Control_State& c, int index) {
    return Fail(UI_ERR_BAD_INDEX, "text box " + std::to_string(c.id) + " has no line " + std::to_string(index) +
                                      " (it has " + std::to_string(c.lines.size()) + ")");
}

} // namespace

int InsertTextBoxLine(int panel, int control, int index, const char* text) {
    return Text_Box_Op(panel, control, "Inserting a line", [&](Panel_State&, Control_State& c) {
        int n = static_cast<int>(c.lines.size());
        if (index == -1) index = n;
        if (index < 0 || index > n) return Bad_Line(c, index);
        auto pieces = Split_Lines(text ? text : "");
        c.lines.insert(c.lines.begin() + index, pieces.begin(), pieces.end());
        return UI_OK;
    });
}

int ReplaceTextBoxLine(int panel, int control, int index, const char* text) {
    return Text_Box_Op(panel, control, "Replacing a line", [&](Panel_State&, Control_State& c) {
        if (index < 0 || index >= static_cast<int>(c.lines.size())) return Bad_Line(c, index);
        const char* t = text ? text : "";
        // One line, as the per-frame display writes them: replaced in place.
        if (std::strchr(t, '\n') == nullptr) {
            c.lines[static_cast<size_t>(index)] = t;
            return UI_OK;
        }
        auto pieces = Split_Lines(t);
        c.lines[static_cast<size_t>(index)] = pieces[0];
        c.lines.insert(c.lines.begin() + index + 1, pieces.begin() + 1, pieces.end());
        return UI_OK;
    });
}

int DeleteTextBoxLines(int panel, int control, int first, int count) {
    return Text_Box_Op(panel, control, "Deleting lines", [&](Panel_State&, Control_State& c) {
        int n = static_cast<int>(c.lines.size());
        if (n == 0 && first == 0) return UI_OK;
        if (first < 0 || first >= n) return Bad_Line(c, first);
        int last = (count < 0 || first + count > n) ? n : first + count;
        c.lines.erase(c.lines.begin() + first, c.lines.begin() + last);
        if (c.first_visible_line > static_cast<int>(c.lines.size())) c.first_visible_line = 0;
        return UI_OK;
    });
}

int GetTextBoxLine(int panel, int control, int index, std::string* text) {
    return With_Control(panel, control, [&](Panel_State&, Control_State& c) {
        int status = Require_Kind(c, {KIND_TEXT_BOX}, "Reading a line");
        if (status < 0) return status;
        if (index < 0 || index >= static_cast<int>(c.lines.size())) return Bad_Line(c, index);
        *text = c.lines[static_cast<size_t>(index)];
        return UI_OK;
    });
}

int GetTextBoxLineCount(int panel, int control, int* count) {
    return With_Control(panel, control, [&](Panel_State&, Control_State& c) {
        int status = Require_Kind(c, {KIND_TEXT_BOX}, "Counting lines");
        if (status >= 0) *count = static_cast<int>(c.lines.size());
        return status;
    });
}

int AppendTextBoxText(int panel, int control, const char* text) {
    return Text_Box_Op(panel, control, "Appending text", [&](Panel_State&, Control_State& c) {
        auto pieces = Split_Lines(text ? text : "");
        if (c.lines.empty()) c.lines.emplace_back();
        c.lines.back() += pieces[0];
        c.lines.insert(c.lines.end(), pieces.begin() + 1, pieces.end());
        return UI_OK;
    });
}

int ResetTextBox(int panel, int control, const char* text) {
    return Text_Box_Op(panel, control, "Setting the text", [&](Panel_State&, Control_State& c) {
        std::string t = text ? text : "";
        c.lines = t.empty() ? std::vector<std::string>{} : Split_Lines(t);
        c.first_visible_line = 0;
        return UI_OK;
    });
}
