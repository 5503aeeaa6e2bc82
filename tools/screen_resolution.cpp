// The display resolution: start-up read, test, change with its limits and messages, and the
// restore at exit. The display system itself is behind Screen_Mode_Backend.
#include "tools/screen_resolution.h"

#include "app/panel_set.h"
#include "platform/ui/ui.h"

#include <cstdio>

int Saved_Screen_Width = 0;
int Saved_Screen_Height = 0;
int Current_Screen_Width = 0;
int Current_Screen_Height = 0;

namespace {

constexpr int MESSAGE_TEXT = 2;
constexpr const char* SET_CALL = "XRRSetCrtcConfig()";

Screen_Mode_Backend* chosen_backend = nullptr;

// The mode read by Get (its size doubles as the "read" mark) and what Set last made of it.
struct Mode_Record {
    bool read = false;
    int width = 0;
    int height = 0;
    bool changed = false; // this program set another size than the one read
    int set_width = 0;
    int set_height = 0;
};
Mode_Record record;

// A null chosen_backend falls back to the X11 RandR back end on every call, so a test back end
// stays in force only while it is set.
Screen_Mode_Backend& Backend() { return chosen_backend ? *chosen_backend : X11_Screen_Mode_Backend(); }

// Check and Set answer -1 with this console line until a Get succeeds; a failed Get leaves record
// cleared, so the mark stays false.
bool Read_Mark() {
    if (record.read) return true;
    std::printf("ERROR: Screen_Resoultion_Get() has not yet been called\n");
    std::fflush(stdout);
    return false;
}

// Status 0 prints nothing; any other status prints one line naming SET_CALL, e.g. 7 gives "ERROR:
// Unknown Status 7: XRRSetCrtcConfig()".
void Print_Set_Status(int status) {
    switch (status) {
    case 0: return;
    case 1: std::printf("ERROR: Computer must be Restarted for the selected Graphics Mode: %s\n", SET_CALL); break;
    case -1: std::printf("ERROR: Failed: %s\n", SET_CALL); break;
    case -2: std::printf("ERROR: Bad Mode: %s\n", SET_CALL); break;
    case -3: std::printf("ERROR: Not Updated: %s\n", SET_CALL); break;
    case -4: std::printf("ERROR: Bad Flags: %s\n", SET_CALL); break;
    case -5: std::printf("ERROR: Bad Parameter: %s\n", SET_CALL); break;
    case -6: std::printf("ERROR: Bad Dual View: %s\n", SET_CALL); break;
    default: std::printf("ERROR: Unknown Status %i: %s\n", status, SET_CALL); break;
    }
    std::fflush(stdout);
}

// Deletes every line of the message box and inserts the one text, so each message replaces the
// last instead of adding to it.
void Show_Message(const char* text) {
    int panel = Resolution_Message_Panel_Handle;
    DeleteTextBoxLines(panel, MESSAGE_TEXT, 0, -1);
    InsertTextBoxLine(panel, MESSAGE_TEXT, -1, text);
    DisplayPanel(panel);
}

} // namespace

void Set_Screen_Mode_Backend(Screen_Mode_Backend* backend) {
    chosen_backend = backend;
    // Clearing record makes a mode read through the previous back end unusable until Get is called
    // again.
    record = {};
}

int Screen_Resoultion_Get(int* width, int* height) {
    // Cleared before reading, so a failed read leaves the mode unread and Restore does nothing.
    record = {};
    int w = 0, h = 0;
    Screen_Read_Failure failure;
    if (Backend().Read_Mode(&w, &h, &failure) != 0) {
        // The mode-read failure line always shows status 0.
        if (failure.display) std::printf("ERROR: Failed: Error %lu: %s\n", failure.error, failure.call);
        else std::printf("ERROR: Failed: Status %i: %s\n", 0, failure.call);
        std::fflush(stdout);
        return -1;
    }
    *width = w;
    *height = h;
    record.read = true;
    record.width = w;
    record.height = h;
    return 0;
}

int Screen_Resoultion_Check(int width, int height) {
    if (!Read_Mark()) return -1;
    return Backend().Test_Mode(width, height) == 0 ? 0 : -1;
}

int Screen_Resoultion_Set(int width, int height) {
    if (!Read_Mark()) return -1;
    int status = Backend().Set_Mode(width, height);
    Print_Set_Status(status);
    if (status != 0) return -1;
    // Measured against the size read by Get: setting 1920 x 1080 when that was read gives false,
    // and so does a later Set back to it, so Restore then leaves the screen alone.
    record.changed = width != record.width || height != record.height;
    record.set_width = width;
    record.set_height = height;
    return 0;
}

int Screen_Resoultion_DPI_Aware() { return 0; }

int Apply_Screen_Resolution(int width, int height) {
    char text[512];
    // 640 x 480 itself passes; 639 x 480 or 640 x 479 is refused before the display is asked.
    if (width < 640 || height < 480) {
        std::snprintf(text, sizeof text,
                      "The Screen Resolution of %i x %i is too small for the GUI, it must be 640 x 480 or higher."
                      "Update the Zanth GT ALDL Monitor Setup with a valid Screen Resolution supported by the "
                      "Graphics Controller used by this PC. The Screen Resolution will not be changed.",
                      width, height);
        Show_Message(text);
        return -1;
    }
    if (Screen_Resoultion_Check(width, height) != 0) {
        std::snprintf(text, sizeof text,
                      "The Screen Resolution of %i x %i is not valid for this PC's Graphics Controller. Update the "
                      "Zanth GT ALDL Monitor Setup with a valid Screen Resolution supported by the Graphics "
                      "Controller used by this PC. The Screen Resolution will not be changed.",
                      width, height);
        Show_Message(text);
        return -1;
    }
    // The hint below depends only on the requested size, not on status: 800 x 600 shows it even if
    // the Set fails.
    int status = Screen_Resoultion_Set(width, height);
    if (width < 994 || height < 700)
        Show_Message("If the Screen Resolution renders the Exit button off screen, just Right Click anywhere on the "
                     "large white Data box on the Zanth GT ALDL Monitor Main Panel to exit.");
    return status;
}

int Restore_Screen_Resolution() {
    // Returns 0 without touching the screen when nothing was read or this program never changed
    // the size.
    if (!record.read || !record.changed) return 0;
    int w = 0, h = 0;
    // A size the user chose meanwhile, or an unreadable current size, also ends with 0 and no
    // change.
    if (Backend().Current_Size(&w, &h) != 0 || w != record.set_width || h != record.set_height) return 0;
    return Screen_Resoultion_Set(record.width, record.height);
}
