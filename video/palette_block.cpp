/*
 * Sizes palette entries, fills the default 256-colour table and converts between 6-bit levels and
 * EGA colour codes. Both directions of the conversion go through a 2-bit level per component,
 * using the same two bit-position tables. No state is kept.
 */
#include "video/palette_block.h"

namespace taviq {

uint16_t palette_entry_size(uint8_t kind) {
  switch (kind) {
    case palette_cga:
      return 2;
    case palette_colours16:
      return 16;
    case palette_ega16:
      return 16;
    case palette_rgb256:
      return 768;
    case palette_rgb16:
      return 48;
    default:
      return 0;
  }
}

// Writes 768 bytes without a bounds check: 16 + 3 * 16 + 3 * 64 = 256 triples.
void build_default_palette(uint8_t* buffer) {
  static constexpr uint8_t standard[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  uint8_t* p = buffer;
  for (const auto& c : standard) {
    *p++ = c[0];
    *p++ = c[1];
    *p++ = c[2];
  }
  // Three mixed ramps in 16 steps of 4, then pure red, green and blue ramps.
  for (int mix = 0; mix < 3; ++mix) {
    // Starting at 3 makes the sixteenth step land exactly on 63, the top level.
    for (uint8_t v = 3; v <= 63; v += 4) {
      *p++ = mix != 1 ? v : 0;
      *p++ = mix != 2 ? v : 0;
      *p++ = mix != 0 ? v : 0;
    }
  }
  for (int component = 0; component < 3; ++component) {
    for (uint8_t v = 0; v < 64; ++v) {
      *p++ = component == 0 ? v : 0;
      *p++ = component == 1 ? v : 0;
      *p++ = component == 2 ? v : 0;
    }
  }
}

namespace {

// Bit positions of the two-thirds and one-third bits of red, green and blue.
constexpr int kTwoThirds[3] = {2, 1, 0};
constexpr int kOneThird[3] = {5, 4, 3};

uint8_t component_2bit(uint8_t code, int c) {
  return uint8_t((((code >> kTwoThirds[c]) & 1) << 1) | ((code >> kOneThird[c]) & 1));
}

uint8_t code_bits(uint8_t two_bit, int c) {
  return uint8_t((((two_bit >> 1) & 1) << kTwoThirds[c]) | ((two_bit & 1) << kOneThird[c]));
}

}  // namespace

// Code 0x14 has bits 2 and 4 set, giving red 42, green 21, blue 0: the brown of standard entry 6.
RgbLevels ega_code_levels(uint8_t code) {
  auto level = [&](int c) {
    uint8_t bits = component_2bit(code, c);
    return uint8_t(42 * (bits >> 1) + 21 * (bits & 1));
  };
  return {level(0), level(1), level(2)};
}

// The cuts lie between 0, 21, 42 and 63, so levels made by ega_code_levels convert back to the
// same code.
uint8_t level_to_ega_bits(uint8_t level) {
  if (level < 12) return 0;
  if (level < 32) return 1;
  if (level < 52) return 2;
  return 3;
}

// Inputs are masked, not clamped: 4 counts as 0.
uint8_t ega_code_from_2bit(uint8_t red, uint8_t green, uint8_t blue) {
  return uint8_t(code_bits(red & 3, 0) | code_bits(green & 3, 1) | code_bits(blue & 3, 2));
}

RgbLevels ega_code_2bit_levels(uint8_t code) {
  return {component_2bit(code, 0), component_2bit(code, 1), component_2bit(code, 2)};
}

uint8_t ega_code_from_levels(uint8_t red, uint8_t green, uint8_t blue) {
  return ega_code_from_2bit(level_to_ega_bits(red), level_to_ega_bits(green),
                            level_to_ega_bits(blue));
}

}  // namespace taviq
