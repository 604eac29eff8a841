#include "video/contrast.h"

#include "runtime/keyboard.h"
#include "runtime/strings.h"
#include "video/display_state.h"

namespace taviq {

uint16_t brightness = kNeutral;
uint16_t contrast = kNeutral;
uint16_t delta = kStartDelta;
uint16_t applied_brightness = 0;
uint16_t applied_contrast = 0;

void reset_contrast() {
  brightness = kNeutral;
  contrast = kNeutral;
  delta = kStartDelta;
  applied_brightness = 0;
  applied_contrast = 0;
}

int contrast_key(uint16_t key) {
  if (key >= '0' && key <= '9') {
    delta = uint16_t(1u << (key - '0'));
    return 1;
  }
  switch (key) {
    case '*':
      brightness = contrast = kNeutral;
      return 1;
    case '+':
      if (delta <= contrast) contrast = uint16_t(contrast - delta);
      return 1;
    case '-':
      if (uint32_t(contrast) + delta <= 0xFFFF) contrast = uint16_t(contrast + delta);
      return 1;
    case kKeyIns:
      if (uint32_t(brightness) + delta <= 0xFFFF) brightness = uint16_t(brightness + delta);
      return 1;
    case kKeyDel:
      if (delta <= brightness) brightness = uint16_t(brightness - delta);
      // Zero would make the brightness term vanish altogether.
      if (brightness == 0) brightness = 1;
      return 1;
    default:
      return 0;
  }
}

uint16_t gain(uint16_t x, uint16_t y) { return mul_div(x, x, high_product(uint16_t(2 * x), y)); }

void adjust_palette(const uint8_t* source, uint8_t* result) {
  adjust_palette(source, result, uint16_t(3 * (display_state.max_colour + 1)));
}

void adjust_palette(const uint8_t* source, uint8_t* result, uint16_t levels) {
  const uint16_t top = display_state.dac_max;
  for (uint16_t i = 0; i < levels; ++i) {
    uint16_t a = source[i];
    // A level above the top (a damaged palette) wraps in 16 bits like any other;
    // the clamp below still keeps the result a valid level.
    auto s = int16_t(top - gain(uint16_t(top - a), brightness));
    uint16_t t = gain(a, contrast);
    auto v = int16_t(int16_t(uint16_t(s) + t) / 2);
    if (v > int16_t(top)) v = int16_t(top);
    if (v < 0) v = 0;
    result[i] = uint8_t(v);
  }
}

}  // namespace taviq
