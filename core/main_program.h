#pragma once
// The viewer itself: options, then for each named picture the mode, the reading, the
// placement and the viewing loop with its keys.

#include <cstdint>

namespace taviq {

// The whole picture stretched to the screen instead of a window on it (TAB); kept from
// one picture to the next.
extern uint16_t scaled_view;

struct Picture;

// The window for a picture in the current mode and its view origin: centred when x and
// y are both 0, else its lower left corner at (x, y), brought onto the screen. The
// screen is cleared when a centred picture leaves a smaller window than before in an
// unchanged mode.
void place_picture(Picture* picture, int16_t x, int16_t y, uint16_t mode_changed);

// A scroll key moves the view origin 16 pixels, kept inside the picture; true when the
// key was one (and the view is not scaled).
bool scroll_key(Picture* picture, uint16_t key);

// argv: argc near pointers to the lower-cased words; argv[0] is "".
int main(int argc, uint16_t* argv);

void reset_main_program();

}  // namespace taviq
