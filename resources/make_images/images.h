// The images the program reads at run time: the reference cards shown by the
// setup panel's card viewer and the deck panel's button images.
#ifndef ZAM_MAKE_IMAGES_IMAGES_H
#define ZAM_MAKE_IMAGES_IMAGES_H

#include <QImage>
#include <QString>

#include <array>

namespace zam_images {

// Reference card n, 1 to CARD_COUNT, 900 x 640 pixels.
QImage Reference_Card(int number);

constexpr int DECK_BUTTON_WIDTH = 48;
constexpr int DECK_BUTTON_HEIGHT = 40;

// The deck buttons by their names in the image file names, in the deck's table order.
inline constexpr std::array<const char*, 12> DECK_BUTTONS = {
    "Slew_To_Begin", "Rewind",  "Review",  "Reverse", "Decrement_1_Frame", "Pause",
    "Increment_1_Frame", "Forward", "Cue", "Fast_Forward", "Slew_To_End", "Stop",
};

// The image of one deck button: Active shows the deck's state, Inactive the rest.
QImage Deck_Button(const QString& name, bool active);

} // namespace zam_images

#endif
