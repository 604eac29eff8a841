#pragma once
// The viewer itself: options, then for each named picture the mode, the reading, the
// placement and the viewing loop with its keys.

#include <cstdint>

namespace taviq {

// The whole picture stretched to the screen instead of a window on it (TAB); kept from
// one picture to the next.
extern uint16_t scaled_view;

// argv: argc near pointers to the lower-cased words; argv[0] is "".
int main(int argc, uint16_t* argv);

void reset_main_program();

}  // namespace taviq
