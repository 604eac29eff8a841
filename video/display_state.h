#pragma once
// The current screen mode's geometry and plane state, and the display window.

#include <cstdint>

namespace taviq {

// Plane-access kinds: how selecting bit plane n is done in a mode.
enum PlaneAccess : uint8_t {
  single = 0,
  segment_step = 1,
  map_mask = 2,
  map_mask_pairs = 3,
  incolor_planes = 4,
};

struct DisplayState {
  uint16_t mode_letter;  // letter in the low byte
  uint16_t max_colour;
  uint16_t screen_segment;  // segment of the current plane's screen memory
  uint8_t bits_per_pixel;   // within one plane
  uint8_t bpp_shift;
  uint8_t pixels_per_byte;
  uint8_t ppb_shift;
  uint16_t pixel_index_mask;
  uint16_t byte_align_mask;
  uint8_t pixel_mask;
  uint8_t last_plane;
  int16_t interleave;
  uint8_t plane_access;
  uint16_t plane_step;
  uint8_t current_plane;
  uint16_t current_bank;
  uint16_t dac_max;
};

// y counts upward from the bottom line of the screen.
struct ScreenWindow {
  uint16_t x_max, y_max, x_min, y_min;
  uint16_t full_x_max, full_y_max, full_x_min, full_y_min;
};

extern DisplayState display_state;
extern ScreenWindow screen_window;

// Back to the values of a fresh run (mode C, 640x200, before any mode is selected).
void reset_display_state();

}  // namespace taviq
