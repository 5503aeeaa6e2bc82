// Marks of the log being played back, and the comment shown for a marked frame.
#pragma once

#include <atomic>
#include <string>
#include <vector>

// The marks read from a log's mark file: frame numbers in file order (duplicates kept)
// and their comments ("<No Comment>" for a mark without one).
extern std::vector<int> Mark_Frames;
extern std::vector<std::string> Mark_Comments;
extern std::atomic<int> Mark_Count;

// 1 with *index at its first occurrence when frame is marked; else 0 with *index 0.
int Is_Marked_Frame(int frame, int* index);
// Shows the Comment panel with the comment of mark `index` for `frame`.
int Show_Frame_Comment(int frame, int index);
// Hides the main panel's marked-frame indicator and the Comment panel.
int Hide_Frame_Comment();
