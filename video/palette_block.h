#pragma once
// A picture's colours: the PaletteBlock that hangs off a Picture, the EGA colour code
// rules its kinds use, and the default 256-colour palette.

#include <cstdint>

namespace taviq {

// Lives in the near heap: the kind byte, then palette_entry_size(kind) entry bytes.
// Only the entries of its own kind are allocated; the array bound is the largest kind.
struct PaletteBlock {
  uint8_t kind;
  uint8_t entries[768];
};

enum PaletteKind : uint8_t {
  palette_cga = 1,        // CGA palette number, background
  palette_colours16 = 2,  // 16 colour numbers (IRGB)
  palette_ega16 = 3,      // 16 EGA colour codes
  palette_rgb256 = 4,     // 256 RGB triples, levels 0-63
  palette_rgb16 = 5,      // 16 RGB triples, levels 0-63
};

// Entry bytes of a kind: 2, 16, 16, 768, 48; 0 for anything else.
uint16_t palette_entry_size(uint8_t kind);

// The 256 default RGB triples (levels 0-63), entry 0 first, red green blue.
void build_default_palette(uint8_t* buffer);

struct RgbLevels {
  uint8_t red, green, blue;
};

// EGA colour code rgbRGB (bits 0-2 two thirds, bits 3-5 one third) to 6-bit levels.
RgbLevels ega_code_levels(uint8_t code);

// One 6-bit level as a 2-bit level: bit 1 the two-thirds bit, bit 0 the one-third bit.
uint8_t level_to_ega_bits(uint8_t level);

// Three 2-bit levels (0-3) to the EGA colour code, and one component back.
uint8_t ega_code_from_2bit(uint8_t red, uint8_t green, uint8_t blue);
RgbLevels ega_code_2bit_levels(uint8_t code);

// Three 6-bit levels to the nearest EGA colour code by the level thresholds.
uint8_t ega_code_from_levels(uint8_t red, uint8_t green, uint8_t blue);

}  // namespace taviq
