// Marks: the Mark and Comment panels during a recording, the mark lines written to the mark
// file, and the marks of a played log with their comments.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

// The marks read from a played log's mark file: frame numbers in file order (duplicates
// kept) and their comments ("<No Comment>" for a mark without one, "" for the older form).
extern std::vector<int> Mark_Frames;
extern std::vector<std::string> Mark_Comments;
extern std::atomic<int> Mark_Count;
extern std::atomic<int> Next_Mark_Index;

// Mark requests of a recording (user-interface thread).
extern int Mark_Requested;
extern int Mark_Comment_Wanted;
extern int Mark_Comment_Entered;
extern int Comment_Panel_Idle; // 1: no comment entry is open
extern int Comment_Frame;      // the frame the open comment belongs to
extern std::atomic<int> Last_Marked_Frame;

// Before each log record of a recording: writes a pending mark for `frame` (the record about
// to be written, counted from 0 in its log), opens or closes a comment entry. A mark line is
// flushed as it is written. 0, or -1 when a line could not be written.
int Write_Pending_Mark(FILE* mark_file, int frame);
// At Stop: a mark whose comment is still being typed is written without waiting (its comment
// as typed so far), every request is cleared and the Comment panel hidden. 0, or -1 when the
// line could not be written.
int Finish_Mark_Requests(FILE* mark_file);

// Reads a whole open mark file: its trip values, brought into the units on show by their unit
// words, and its marks (also plotted on the mark strip); Parse_Mark_File_Line has the rules.
// 0, or -1 when an entry cannot be stored or a line is too long (the marks read so far stay).
int Get_Saved_Settings_And_Marks_From_File(FILE* mark_file);

// 1 with *index at its first occurrence when frame is marked; else 0 with *index 0.
int Is_Marked_Frame(int frame, int* index);
// Shows the Comment panel with the comment of mark `index` for `frame`.
int Show_Frame_Comment(int frame, int index);
// Hides the main panel's marked-frame indicator and the Comment panel.
int Hide_Frame_Comment();

int Mark_Control(int panel, int control, int event, void* callback_data, int data1, int data2);
int Comment_Panel(int panel, int event, void* callback_data, int data1, int data2);
int Comment_Control(int panel, int control, int event, void* callback_data, int data1, int data2);
