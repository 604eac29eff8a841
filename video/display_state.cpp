#include "video/display_state.h"

namespace taviq {

DisplayState display_state;
ScreenWindow screen_window;

void reset_display_state() {
  display_state = DisplayState{};
  screen_window = ScreenWindow{};
}

}  // namespace taviq
