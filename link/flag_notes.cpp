// The flag notes file and the note display.
#include "link/flag_notes.h"

#include "app/panel_set.h"
#include "link/ecm_loader.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Seven entries with the same layout as the Error Code Table; their control numbers (7, 9, 6, 5,
// 4, 44) are the status LEDs of the error codes panel, and the last entry's empty name is the
// terminator at which Attach and Show_Note stop.
ECM_Error_Code_Entry Status_LED_Table[7] = {
    {0, (char*)"COMLINK", (char*)"Adapter COM Link Activity", nullptr, nullptr, ECM_PANEL_ERROR_CODES, 7, {0}},
    {0, (char*)"SES", (char*)"Service Engine Soon (SES) Activity at ALDL Connector", nullptr, nullptr,
     ECM_PANEL_ERROR_CODES, 9, {0}},
    {0, (char*)"ENGRUN", (char*)"Engine Running (SES shows O2 Sensor Operation)", nullptr, nullptr,
     ECM_PANEL_ERROR_CODES, 6, {0}},
    {0, (char*)"OPENL", (char*)"Open Loop", nullptr, nullptr, ECM_PANEL_ERROR_CODES, 5, {0}},
    {0, (char*)"CLOSEDL", (char*)"Closed Loop", nullptr, nullptr, ECM_PANEL_ERROR_CODES, 4, {0}},
    {0, (char*)"O2_PCT", (char*)"% Rich/Lean", nullptr, nullptr, ECM_PANEL_ERROR_CODES, 44, {0}},
    {0, (char*)"", (char*)"", nullptr, nullptr, ECM_PANEL_ERROR_CODES, 0, {0}},
};

// Allocated with malloc by Read_Flag_Notes_File and freed only by Free_Flag_Notes, which first
// clears the note pointers into it.
char* Flag_Notes_Buffer = nullptr;

namespace {

// The text box of the note panel.
constexpr int NOTE_TEXT_BOX = 2;
// The notes file is some 25 KB; a file beyond this is no notes file and is not held.
constexpr unsigned long FLAG_NOTES_MOST_BYTES = 1024ul * 1024;

// The characters isspace accepts in the C locale, without depending on the current locale.
bool White(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The path of the notes file: the user's copy in the working folder, else the shipped one.
std::string Notes_Path() {
    long size = 0;
    // The size is not used; a file missing from both places is reported when the open fails, as
    // -2.
    if (FileExists(FLAG_NOTES_FILE, &size) == 1) return FLAG_NOTES_FILE;
    return Resource_Path(FLAG_NOTES_FILE);
}

void Report(const char* what, const std::string& path) {
    std::fprintf(stderr, "ERROR: %s %s() Line %i: %s: %s\n", __FILE__, "Load_ECM_DLL", __LINE__, what, path.c_str());
}

// Gives a note to the first entry of a table whose name begins with `name` (and, for
// "EC12", to the two entries after it), stopping at the table's terminator.
template <class Entry>
void Attach(Entry* table, int length, const char* name, size_t name_len, char* start, char* end) {
    if (!table) return;
    // A null table (none loaded) gets no notes.
    for (int i = 0; i < length && table[i].name && table[i].name[0]; ++i) {
        // A prefix match with the file's name length: a file name "EC1" would take the first entry
        // that begins with "EC1", and a later FLAG with the same name overwrites the note.
        if (std::strncmp(table[i].name, name, name_len) != 0) continue;
        table[i].note_start = start;
        table[i].note_end = end;
        if (std::strcmp(table[i].name, "EC12") == 0) {
            for (int k = i + 1; k <= i + 2 && k < length && table[k].name && table[k].name[0]; ++k) {
                table[k].note_start = start;
                table[k].note_end = end;
            }
        }
        // Only the first matching entry (plus the two after EC12) gets the note.
        return;
    }
}

// One pass over the notes text, attaching every complete entry to one table.
template <class Entry> void Attach_Pass(Entry* table, int length, char* text, size_t size) {
    // std::strstr relies on the NUL that Read_Flag_Notes_File writes at text[size].
    char* end_of_text = text + size;
    char* at = text;
    for (;;) {
        char* flag = std::strstr(at, "FLAG:");
        if (!flag) return;
        char* name = flag + 5;
        while (name < end_of_text && White(*name)) ++name;
        if (name >= end_of_text) return;
        char* name_end = name;
        while (name_end < end_of_text && !White(*name_end)) ++name_end;
        if (name_end >= end_of_text) return;
        char* start_marker = std::strstr(name_end, "START_TEXT:");
        if (!start_marker) return;
        char* note = start_marker + 11;
        while (note < end_of_text && White(*note)) ++note;
        if (note >= end_of_text) return;
        char* stop = std::strstr(note, "STOP_TEXT:");
        if (!stop) return;
        at = stop + 10;
        // At least one character must follow "STOP_TEXT:"; an entry whose marker ends the text is
        // not attached.
        if (at >= end_of_text) return;
        char* note_end = stop;
        while (note_end > note && *note_end != '\r') --note_end;
        // The note's first character is never white, so it cannot be a '\r'; note_end then lies
        // before note_start, which Show_Note treats as no note. A file with only '\n' line ends
        // therefore gives every entry this absent note.
        if (*note_end != '\r') note_end = note - 1; // no line end: the note counts as absent
        Attach(table, length, name, static_cast<size_t>(name_end - name), note, note_end);
    }
}

void Clear_Notes(ECM_Flag_Entry* t, int n) {
    for (int i = 0; t && i < n; ++i) t[i].note_start = t[i].note_end = nullptr;
}

// The same as the overload above, for the other entry type; a null table is skipped.
void Clear_Notes(ECM_Error_Code_Entry* t, int n) {
    for (int i = 0; t && i < n; ++i) t[i].note_start = t[i].note_end = nullptr;
}

template <class Entry> int Show_Note(Entry* table, int length, int panel_resource_id, int control) {
    if (!table) return 0;
    Entry* found = nullptr;
    for (int i = 0; i < length && table[i].name && table[i].name[0]; ++i) {
        // The first entry carrying both this panel id and this control; an unknown pair shows
        // nothing.
        if (table[i].panel_id == panel_resource_id && table[i].led_control == control) {
            found = &table[i];
            break;
        }
    }
    if (!found) return 0;
    // Loaded on first use and kept in Note_Panel_Handle for later notes.
    if (Note_Panel_Handle == 0) Note_Panel_Handle = LoadPanelEx(0, MAIN_UIR_FILE, 16, nullptr);
    int panel = Note_Panel_Handle;
    DeleteTextBoxLines(panel, NOTE_TEXT_BOX, 0, -1);
    std::string text;
    // The range check sends the absent note from Attach_Pass to the "No Flag" text.
    if (found->note_start && found->note_end && found->note_end >= found->note_start) {
        text = std::string(found->name) + ":\n" + std::string(found->note_start, found->note_end);
    } else {
        text = std::string("No Flag or Description for \"") + found->name +
               "\" was found in the Zanth_ALDL_Monitor_Flag_Notes.txt file.";
    }
    ResetTextBox(panel, NOTE_TEXT_BOX, text.c_str());
    // Each note opens scrolled to its top.
    SetControlAttribute(panel, NOTE_TEXT_BOX, ATTR_FIRST_VISIBLE_LINE, 0);
    DisplayPanel(panel);
    return 0;
}

} // namespace

void Free_Flag_Notes() {
    // Pointers are cleared before the buffer is freed, so none is left pointing into freed memory;
    // std::free(nullptr) does nothing, so a second call is harmless.
    Clear_Notes(Test_Flag_Table.load(), ECM_Table_Lengths.test_flags);
    Clear_Notes(Error_Code_Table.load(), ECM_Table_Lengths.error_codes);
    Clear_Notes(Status_LED_Table, 7);
    std::free(Flag_Notes_Buffer);
    Flag_Notes_Buffer = nullptr;
}

int Read_Flag_Notes_File() {
    // Earlier notes go first: after any failure below, no entry has a note.
    Free_Flag_Notes();
    std::string path = Notes_Path();
    long size = 0;
    FILE* f = nullptr;
    int status = Open_File_For_Read(path.c_str(), &f, &size);
    if (status != UTIL_SUCCESS) {
        // A missing file has no size to read: report it as a file that cannot be opened.
        Report("Failed to open Flags Notes/Descriptions File for read", path);
        if (status != UTIL_ERR_NOT_FOUND) std::fprintf(stderr, "       %s\n", Utility_Error_Text(status));
        return -2;
    }
    if (size <= 0) {
        std::fclose(f);
        Report("File size of Flags Notes/Descriptions File is zero", path);
        return -1;
    }
    // A file over 1 MiB gets no buffer and ends in the -3 report. The extra byte holds the NUL.
    if (static_cast<unsigned long>(size) <= FLAG_NOTES_MOST_BYTES)
        Flag_Notes_Buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
    if (!Flag_Notes_Buffer) {
        std::fclose(f);
        Report("Failed to allocate memory for Flags Notes/Descriptions File", path);
        return -3;
    }
    size_t got = std::fread(Flag_Notes_Buffer, 1, static_cast<size_t>(size), f);
    std::fclose(f);
    // fread may return fewer bytes than the size; the NUL goes after those actually read.
    Flag_Notes_Buffer[got] = '\0';
    // Text after a NUL byte in the file is not searched.
    size_t text_size = std::strlen(Flag_Notes_Buffer);
    // Each pass scans the whole text again, so one FLAG name can give notes to entries in more
    // than one table.
    Attach_Pass(Test_Flag_Table.load(), ECM_Table_Lengths.test_flags, Flag_Notes_Buffer, text_size);
    Attach_Pass(Status_LED_Table, 7, Flag_Notes_Buffer, text_size);
    Attach_Pass(Error_Code_Table.load(), ECM_Table_Lengths.error_codes, Flag_Notes_Buffer, text_size);
    return 0;
}

int Show_Flag_Note(int panel_resource_id, int control) {
    // Only the Test flag table is searched.
    return Show_Note(Test_Flag_Table.load(), ECM_Table_Lengths.test_flags, panel_resource_id, control);
}

int Show_Error_Code_Note(int panel_resource_id, int control) {
    switch (control) {
    // These are the status LED controls of the error codes panel; any other control is looked up
    // in the Error Code Table.
    case 4: case 5: case 6: case 7: case 9: case 44:
        return Show_Note(Status_LED_Table, 7, panel_resource_id, control);
    default:
        return Show_Note(Error_Code_Table.load(), ECM_Table_Lengths.error_codes, panel_resource_id, control);
    }
}
