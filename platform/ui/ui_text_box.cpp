// Text boxes: a list of lines without line breaks.
#include "platform/ui/ui_state.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

using namespace ui_state;

namespace {

// The text's lines; past `most` of them, only one more (so the caller sees there were more).
std::vector<std::string> Split_Lines(const std::string& text, std::size_t most = UI_TEXT_BOX_MOST_LINES) {
    // Splits at each '\n'. Empty text gives one empty line and "a\nb\n" gives "a", "b", "". Once
    // `most` lines are taken, the rest stays whole with its line breaks: with most = 2,
    // "a\nb\nc\nd" gives "a", "b", "c\nd".
    std::vector<std::string> out;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos || out.size() == most) {
            out.emplace_back(text, start, end == std::string::npos ? std::string::npos : end - start);
            return out;
        }
        out.emplace_back(text, start, end - start);
        start = end + 1;
    }
}

// Memory a text cannot have (a text box fed from a file, a long report) fails the call, never
// the program.
int Text_Box_Op(int panel, int control, const char* what,
                const std::function<int(Panel_State&, Control_State&)>& op) {
    // Locks the model, checks that the control is a text box, then runs op; an allocation failure
    // inside op becomes UI_ERR_NO_MEMORY.
    return With_Control(panel, control, [&](Panel_State& p, Control_State& c) {
        int status = Require_Kind(c, {KIND_TEXT_BOX}, what);
        if (status < 0) return status;
        try {
            status = op(p, c);
        } catch (const std::bad_alloc&) {
            return Fail(UI_ERR_NO_MEMORY, std::string(what) + ": not enough memory for text box " + std::to_string(c.id));
        }
        // The text box is marked changed only when op returns a non-negative status.
        if (status >= 0) Mark_Dirty(p, c, DIRTY_LINES);
        return status;
    });
}

// Cuts `pieces` (new lines) to the room the text box has left; false when some did not fit.
bool Fit(std::vector<std::string>* pieces, size_t room) {
    // Pieces past the room are dropped from the end, so the first lines of the text are the ones
    // kept.
    if (pieces->size() <= room) return true;
    pieces->resize(room);
    return false;
}

int Too_Many_Lines(const Control_State& c) {
    // Reported with UI_ERR_NO_MEMORY even though the lines that fit were kept.
    return Fail(UI_ERR_NO_MEMORY, "text box " + std::to_string(c.id) + " holds at most " +
                                      std::to_string(UI_TEXT_BOX_MOST_LINES) + " lines: the rest were left out");
}

// A size_t copy of the limit, so the room arithmetic below is unsigned like the line counts.
constexpr size_t MOST_LINES = UI_TEXT_BOX_MOST_LINES;

int Bad_Line(const Control_State& c, int index) {
    return Fail(UI_ERR_BAD_INDEX, "text box " + std::to_string(c.id) + " has no line " + std::to_string(index) +
                                      " (it has " + std::to_string(c.lines.size()) + ")");
}

} // namespace

int InsertTextBoxLine(int panel, int control, int index, const char* text) {
    return Text_Box_Op(panel, control, "Inserting a line", [&](Panel_State&, Control_State& c) {
        int n = static_cast<int>(c.lines.size());
        // -1 appends after the last line; an index equal to the line count also appends.
        if (index == -1) index = n;
        if (index < 0 || index > n) return Bad_Line(c, index);
        auto pieces = Split_Lines(text ? text : "");
        // The min keeps the room from going below zero when the box already holds the limit: 98
        // lines held under a limit of 100 leave room for 2.
        bool fits = Fit(&pieces, MOST_LINES - std::min(MOST_LINES, c.lines.size()));
        c.lines.insert(c.lines.begin() + index, pieces.begin(), pieces.end());
        return fits ? UI_OK : Too_Many_Lines(c);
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
        // One more than the free room, because the first piece replaces an existing line. The room
        // is at least 1, so pieces[0] always exists.
        bool fits = Fit(&pieces, MOST_LINES + 1 - std::min(MOST_LINES, c.lines.size()));
        c.lines[static_cast<size_t>(index)] = pieces[0];
        c.lines.insert(c.lines.begin() + index + 1, pieces.begin() + 1, pieces.end());
        return fits ? UI_OK : Too_Many_Lines(c);
    });
}

int DeleteTextBoxLines(int panel, int control, int first, int count) {
    return Text_Box_Op(panel, control, "Deleting lines", [&](Panel_State&, Control_State& c) {
        int n = static_cast<int>(c.lines.size());
        if (n == 0 && first == 0) return UI_OK;
        if (first < 0 || first >= n) return Bad_Line(c, first);
        int last = (count < 0 || first + count > n) ? n : first + count;
        c.lines.erase(c.lines.begin() + first, c.lines.begin() + last);
        // A scroll position past the new end goes back to the top.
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
        // The count is written only when the control is a text box.
        if (status >= 0) *count = static_cast<int>(c.lines.size());
        return status;
    });
}

int AppendTextBoxText(int panel, int control, const char* text) {
    return Text_Box_Op(panel, control, "Appending text", [&](Panel_State&, Control_State& c) {
        auto pieces = Split_Lines(text ? text : "");
        // An empty box gets one empty line, so the first piece has a line to join: appending
        // "c\nd" to ["ab"] gives ["abc", "d"].
        if (c.lines.empty()) c.lines.emplace_back();
        // The first piece goes on the last line.
        bool fits = Fit(&pieces, MOST_LINES + 1 - std::min(MOST_LINES, c.lines.size()));
        // Room first, so what fits is appended whole or not at all.
        c.lines.reserve(c.lines.size() + pieces.size() - 1);
        c.lines.back() += pieces[0];
        c.lines.insert(c.lines.end(), std::make_move_iterator(pieces.begin() + 1), std::make_move_iterator(pieces.end()));
        return fits ? UI_OK : Too_Many_Lines(c);
    });
}

int ResetTextBox(int panel, int control, const char* text) {
    return Text_Box_Op(panel, control, "Setting the text", [&](Panel_State&, Control_State& c) {
        std::string t = text ? text : "";
        // Empty text leaves the box with no lines at all, not with the one empty line Split_Lines
        // would give.
        std::vector<std::string> lines = t.empty() ? std::vector<std::string>{} : Split_Lines(t);
        bool fits = Fit(&lines, MOST_LINES);
        // The new lines are built before they are assigned, so an allocation failure leaves the
        // old text in place.
        c.lines = std::move(lines);
        c.first_visible_line = 0;
        return fits ? UI_OK : Too_Many_Lines(c);
    });
}
