#include "video/display_state.h"

namespace taviq {

DisplayState display_state;
ScreenWindow screen_window;

void reset_display_state() {
  display_state = DisplayState{};
  display_state.mode_letter = 'C';
  display_state.max_colour = 1;
  display_state.screen_segment = 0xB800;
  display_state.bits_per_pixel = 1;
  display_state.bpp_shift = 0;
  display_state.pixels_per_byte = 8;
  display_state.ppb_shift = 3;
  display_state.pixel_index_mask = 7;
  display_state.byte_align_mask = 0xFFF8;
  display_state.pixel_mask = 1;
  display_state.last_plane = 0;
  display_state.interleave = 0;
  display_state.plane_access = single;
  display_state.plane_step = 0;
  display_state.current_plane = 0;
  display_state.current_bank = 0;
  display_state.dac_max = 63;
  screen_window = ScreenWindow{639, 199, 0, 0, 639, 199, 0, 0};
}

namespace {
// The state of a fresh run also holds before anything calls the reset.
[[maybe_unused]] const bool initialised = (reset_display_state(), true);
}  // namespace

}  // namespace taviq
