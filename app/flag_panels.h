// The flag panels: Flags panel A (resource 25) shows the mode and input/output words, Flags
// panel B (resource 19) the three malfunction words, one LED per Test flag, lit from a Test
// frame. Each panel can latch its LEDs (a lit LED stays lit until the panel's Clear) and,
// while latched, blinks an LED each time its bit is seen set unless No Blink is on.
#pragma once

#include <cstdint>

// One flag word shown on a flag panel: its group number, the Test word, the Test Flag Table
// entry of its bit 0 and its place on the panel. The LED of bit b is the led_control of entry
// flag_base + b.
struct Flag_Group {
    int32_t group;
    int32_t word;
    int32_t flag_base;
    int32_t slot;
};
inline constexpr int FLAG_GROUPS = 7;
inline constexpr int FLAG_GROUPS_A = 4; // rows 0 to 3 are Flags panel A's, 4 to 6 Flags panel B's
extern const Flag_Group Flag_Group_Table[FLAG_GROUPS];

// The raw words read back from the data box, by Test word position.
extern uint16_t Saved_Data_Box_Words[25];
// The panels' latch (an LED stays lit after its bit clears) and no-blink options.
extern int Flags_A_Latch;
extern int Flags_A_No_Blink;
extern int Flags_B_Latch;
extern int Flags_B_No_Blink;

// Seconds a latched LED goes dark when its bit is seen set again.
inline constexpr double FLAG_BLINK_S = 0.05;

// Lights the LEDs of the panels whose feature switch is on. 1: the words of the frame on
// display (Displayed_Frame_Words); any other value: Saved_Data_Box_Words. Returns 0.
// A blink turns its LEDs dark and returns at once; they are lit again FLAG_BLINK_S later (by
// the user-interface clock, Ui_Now) by End_Flag_Blink_If_Due, or by the next update.
int Update_Flag_Panels(int from_latest_frame);
// Lights again, and paints, the LEDs of a blink whose dark moment is over. The polling loop
// calls it after each of its waits.
void End_Flag_Blink_If_Due();
// How long a wait of the polling loop may last, `limit` at most, so that a blink in progress
// ends on time.
double Flag_Blink_Wait(double limit);
// Forgets the blink of a panel's LEDs (its Clear turned them off: they stay off).
void Forget_Flag_Blink(int panel);
// Refills Saved_Data_Box_Words from the raw-value column of lines 0 to 24 of the data box.
void Read_Raw_Values_From_Data_Box();
