/*
 * Checks the conversions beneath the palette code, which work on plain values with no machine set
 * up: the entry sizes of palette blocks, the default 256 colours, and EGA codes to and from
 * levels.
 */
#include "video/palette_block.h"

#include <gtest/gtest.h>

namespace taviq {
namespace {

TEST(PaletteBlock, EntrySizes) {
  // Indexed by block kind; kinds 0, 6 and 7 have no entries.
  const uint16_t expect[] = {0, 2, 16, 16, 768, 48, 0, 0};
  for (uint8_t kind = 0; kind < 8; ++kind) EXPECT_EQ(palette_entry_size(kind), expect[kind]);
}

TEST(PaletteBlock, DefaultPalette) {
  uint8_t p[768];
  build_default_palette(p);
  struct Entry {
    int index;
    uint8_t r, g, b;
  };
  // The first and last entries of the ramps: 16 to 31 climb from 3 to 63, while 64 to 127 take all
  // of 0 to 63.
  const Entry cases[] = {{6, 42, 21, 0}, {15, 63, 63, 63}, {16, 3, 3, 0},  {31, 63, 63, 0},
                         {32, 0, 3, 3},  {48, 3, 0, 3},    {64, 0, 0, 0},  {127, 63, 0, 0},
                         {128, 0, 0, 0}, {191, 0, 63, 0},  {255, 0, 0, 63}};
  for (const auto& e : cases) {
    SCOPED_TRACE(e.index);
    EXPECT_EQ(p[e.index * 3], e.r);
    EXPECT_EQ(p[e.index * 3 + 1], e.g);
    EXPECT_EQ(p[e.index * 3 + 2], e.b);
  }
}

TEST(PaletteBlock, EgaColourCodes) {
  auto levels = [](uint8_t code) {
    RgbLevels l = ega_code_levels(code);
    return std::vector<int>{l.red, l.green, l.blue};
  };
  EXPECT_EQ(levels(0x14), (std::vector<int>{42, 21, 0}));
  EXPECT_EQ(levels(0x38), (std::vector<int>{21, 21, 21}));
  EXPECT_EQ(levels(0x3F), (std::vector<int>{63, 63, 63}));
  const std::pair<uint8_t, uint8_t> thresholds[] = {{11, 0}, {12, 1}, {31, 1}, {32, 2},
                                                    {51, 2}, {52, 3}, {63, 3}};
  for (auto [level, bits] : thresholds) EXPECT_EQ(level_to_ega_bits(level), bits) << int(level);
  // Every code survives the trip through levels and back, in both level forms.
  for (uint8_t code = 0; code < 64; ++code) {
    RgbLevels l = ega_code_levels(code);
    EXPECT_EQ(ega_code_from_levels(l.red, l.green, l.blue), code);
    RgbLevels two = ega_code_2bit_levels(code);
    EXPECT_EQ(ega_code_from_2bit(two.red, two.green, two.blue), code);
  }
  // Red 1 is the low bit 20h, green 2 the high bit 02h, blue 3 both its bits, 08h and 01h: 2Bh
  // together.
  EXPECT_EQ(ega_code_from_2bit(1, 2, 3), 0x20 | 0x02 | 0x09);
}

}  // namespace
}  // namespace taviq
