// Marks of the log being played back, and the comment shown for a marked frame.
#include "app/marks.h"

#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "platform/ui/ui.h"

#include <cstdio>
#include <mutex>

std::vector<int> Mark_Frames;
std::vector<std::string> Mark_Comments;
std::atomic<int> Mark_Count{0};

namespace {
// Comment panel (resource 6)
constexpr int COMMENT_TEXT = 2;
constexpr int COMMENT_OK = 3;
constexpr int COMMENT_TITLE = 4;
} // namespace

int Is_Marked_Frame(int frame, int* index) {
    *index = 0;
    int count = std::min<int>(Mark_Count, static_cast<int>(Mark_Frames.size()));
    for (int i = 0; i < count; ++i) {
        if (Mark_Frames[static_cast<size_t>(i)] == frame) {
            *index = i;
            return 1;
        }
    }
    return 0;
}

int Show_Frame_Comment(int frame, int index) {
    int panel = Comment_Panel_Handle;
    char title[64];
    std::snprintf(title, sizeof title, "Comment for Frame %i", frame);
    SetControlValue(panel, COMMENT_TITLE, title);
    bool known = index >= 0 && index < static_cast<int>(Mark_Comments.size());
    SetControlValue(panel, COMMENT_TEXT, known ? Mark_Comments[static_cast<size_t>(index)] : std::string());
    SetControlAttribute(panel, COMMENT_TEXT, ATTR_TEXT_BOLD, 0);
    SetControlAttribute(panel, COMMENT_TEXT, ATTR_TEXT_BGCOLOR, 0xFFFF00);
    SetActiveControl(panel, COMMENT_OK);
    DisplayPanel(panel);
    return 0;
}

int Hide_Frame_Comment() {
    SetControlAttribute(Main_Panel_Handle, MAIN_MARKED_FRAME, ATTR_VISIBLE, 0);
    HidePanel(Comment_Panel_Handle);
    return 0;
}
