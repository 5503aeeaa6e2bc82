// The flag panels' LEDs, lit from the flag words of a Test frame: after each full Test frame
// from the frame on display, and when the user opens a panel from the raw values the data box
// shows, so the panel matches the frame on screen.
#include "app/flag_panels.h"

#include "app/features.h"
#include "app/frame_display.h"
#include "app/panel_ids.h"
#include "app/panel_set.h"
#include "link/ecm_loader.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

const Flag_Group Flag_Group_Table[FLAG_GROUPS] = {
    {1, WORD_MW2, 0, 0},   {5, WORD_MWAF1, 32, 1}, {6, WORD_MCUIO1, 40, 2}, {7, WORD_MCUIO2, 48, 3},
    {2, WORD_MALF1, 8, 0}, {3, WORD_MALF2, 16, 1}, {4, WORD_MALF3, 24, 2},
};

uint16_t Saved_Data_Box_Words[25] = {};
int Flags_A_Latch = 0;
int Flags_A_No_Blink = 0;
int Flags_B_Latch = 0;
int Flags_B_No_Blink = 0;

namespace {

constexpr int DATA_BOX_WORD_LINES = 25;
constexpr std::size_t LINE_READ_LIMIT = 140;
// The raw value's column in a data box line ("%52s 0x%03lX %03li").
constexpr std::size_t RAW_VALUE_COLUMN = 53;

// One flag panel as this update sees it.
struct Flag_Panel {
    int panel;
    int feature;
    int latch;
    int no_blink;
    int first_row;
    int end_row;

    bool Shown() const { return feature == 1; }
    bool Blinks() const { return feature == 1 && latch == 1 && no_blink == 0; }
};

// A blink in progress: the LEDs it turned dark, (panel, control), lit again at `due`.
struct Flag_Blink {
    double due = 0.0;
    int count = 0;
    std::array<std::pair<int, int>, 8 * FLAG_GROUPS> leds{};
};
Flag_Blink Blink;

void Light_Blinked_LEDs() {
    for (int i = 0; i < Blink.count; ++i) SetControlValue(Blink.leds[i].first, Blink.leds[i].second, 1);
    Blink.count = 0;
}

template <typename Action>
void For_Each_Bit(const Flag_Panel& p, const uint16_t* words, const ECM_Flag_Entry* flags, Action action) {
    for (int row = p.first_row; row < p.end_row; ++row) {
        const Flag_Group& g = Flag_Group_Table[row];
        for (int bit = 0; bit < 8; ++bit)
            action(flags[g.flag_base + bit].led_control, (words[g.word] & (1u << bit)) != 0);
    }
}

// A hexadecimal number at `column`, as a scan for "%x" reads it: blanks, an optional "0x",
// then at least one digit. Only the low 16 bits are kept.
bool Parse_Hex(const std::string& text, std::size_t column, uint16_t* value) {
    std::size_t i = column;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        i += 2;
    uint16_t v = 0;
    bool digits = false;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        v = static_cast<uint16_t>(v * 16 + (c <= '9' ? c - '0' : c - 'a' + 10));
        digits = true;
    }
    if (digits) *value = v;
    return digits;
}

} // namespace

int Update_Flag_Panels(int from_latest_frame) {
    const Flag_Panel panels[2] = {
        {Flags_A_Panel_Handle, Feature_Flags_A, Flags_A_Latch, Flags_A_No_Blink, 0, FLAG_GROUPS_A},
        {Flags_B_Panel_Handle, Feature_Flags_B, Flags_B_Latch, Flags_B_No_Blink, FLAG_GROUPS_A, FLAG_GROUPS},
    };
    if (!panels[0].Shown() && !panels[1].Shown()) return 0;
    // Without a module's flags there is nothing to light.
    const ECM_Flag_Entry* flags = Test_Flag_Table.load();
    if (flags == nullptr || ECM_Table_Lengths.test_flags < ECM_TEST_FLAGS_MIN) return 0;
    const uint16_t* words = from_latest_frame == 1 ? Displayed_Frame_Words : Saved_Data_Box_Words;

    // A blink still in progress ends first, so this update starts from the LEDs as latched.
    Light_Blinked_LEDs();
    for (const Flag_Panel& p : panels) {
        if (!p.Shown()) continue;
        For_Each_Bit(p, words, flags, [&](int led, bool set) {
            if (set && p.Blinks()) {
                // Latched with blink on: dark for a moment, lit again when the blink ends.
                SetControlValue(p.panel, led, 0);
                Blink.leds[Blink.count++] = {p.panel, led};
            } else if (set) {
                SetControlValue(p.panel, led, 1);
            } else if (p.latch != 1) {
                SetControlValue(p.panel, led, 0);
            }
        });
    }
    // The display loop paints the whole frame as soon as it is shown; painting here as well
    // would paint the main panel's half-written frame first, at the cost of a second paint.
    if (from_latest_frame != 1) ProcessDrawEvents();
    // The dark moment is timed rather than waited for: the user-interface thread goes on
    // serving the user and the link meanwhile.
    if (Blink.count > 0) Blink.due = Ui_Now() + FLAG_BLINK_S;
    return 0;
}

void End_Flag_Blink_If_Due() {
    if (Blink.count == 0 || Ui_Now() < Blink.due) return;
    Light_Blinked_LEDs();
    ProcessDrawEvents();
}

double Flag_Blink_Wait(double limit) {
    if (Blink.count == 0) return limit;
    return std::clamp(Blink.due - Ui_Now(), 0.0, limit);
}

void Forget_Flag_Blink(int panel) {
    const auto end = std::remove_if(Blink.leds.begin(), Blink.leds.begin() + Blink.count,
                               [panel](const std::pair<int, int>& led) { return led.first == panel; });
    Blink.count = static_cast<int>(end - Blink.leds.begin());
}

void Read_Raw_Values_From_Data_Box() {
    const int panel = Main_Panel_Handle;
    for (int i = 0; i < DATA_BOX_WORD_LINES; ++i) {
        std::string line;
        uint16_t value = 0;
        if (GetTextBoxLine(panel, MAIN_DATA_BOX, i, &line) >= 0) {
            if (line.size() > LINE_READ_LIMIT) line.resize(LINE_READ_LIMIT);
            if (line.size() > 2) Parse_Hex(line, RAW_VALUE_COLUMN, &value);
        }
        Saved_Data_Box_Words[i] = value;
    }
}
