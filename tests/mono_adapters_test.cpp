// The monochrome adapters at their ports and memory: what the detection probes and the
// Hercules set-up rely on, the InColor planes and palette, and the text screen.

#include <gtest/gtest.h>

#include <set>

#include "platform/fonts.h"
#include "platform/scanout.h"
#include "tests/support/video_machine.h"

namespace taviq::pc {
namespace {

using testing::screen;
using testing::use_profile;
using testing::video_bios;

using testing::packed;

// The viewer's Hercules set-up: graphics allowed, 720x348 in four banks, video on.
void hercules_graphics() {
  out8(0x3BF, 0x01);
  out8(0x3B8, 0x02);
  const uint8_t crtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0, 0};
  for (uint8_t i = 0; i < 12; ++i) out_indexed(0x3B4, i, crtc[i]);
  out_indexed(0x3B4, 0x18, 0x0F);
  for (uint16_t off = 0; off < 0x8000; off += 2) poke16(0xB000, off, 0);
  out8(0x3B8, 0x0A);
}

// Bit 3 is the dot stream on every card: it comes and goes while the screen is drawn,
// which a wait for it (as for a colour card's retrace) sees soon, and stays off with the
// video off.
TEST(MonoAdapters, OnlyTheHerculesStatusBitSevenFollowsTheVerticalSync) {
  struct Case {
    const char* profile;
    std::set<uint8_t> bit7, id;  // values seen over a few frames
  };
  auto dots = [] {
    std::set<uint8_t> seen;
    for (int i = 0; i < 200; ++i) seen.insert(in8(0x3BA) & 0x08);
    return seen;
  };
  for (const Case& c : {Case{"mda", {0x80}, {0x70}}, Case{"hercules", {0x00, 0x80}, {0x00}},
                        Case{"incolor", {0x00, 0x80}, {0x50}}}) {
    use_profile(c.profile);
    std::set<uint8_t> bit7, id;
    for (int i = 0; i < 200; ++i) {
      uint8_t v = in8(0x3BA);
      bit7.insert(v & 0x80);
      id.insert(v & 0x70);
    }
    EXPECT_EQ(bit7, c.bit7) << c.profile;
    EXPECT_EQ(id, c.id) << c.profile;
    EXPECT_EQ(dots(), (std::set<uint8_t>{0x00, 0x08})) << c.profile;
    out8(0x3B8, 0x00);  // video off
    EXPECT_EQ(dots(), std::set<uint8_t>{0x00}) << c.profile;
  }
}

TEST(MonoAdapters, MemoryAnswersWhereTheCardDecodesIt) {
  use_profile("mda");
  poke8(0xB000, 0x0010, 0x5A);
  EXPECT_EQ(peek8(0xB100, 0x0010), 0x5A);  // 4 KB repeated through B7FFFh
  EXPECT_EQ(peek8(0xB800, 0x0010), 0xFF);  // and nothing at B800h

  use_profile("hercules");
  poke8(0xB000, 0x0010, 0x5A);
  EXPECT_EQ(peek8(0xB100, 0x0010), 0x00);  // 32 KB of its own from B000h
  poke8(0xB800, 0x0000, 0x77);
  EXPECT_EQ(peek8(0xB800, 0x0000), 0xFF);  // the second page waits for the switch
  out8(0x3BF, 0x03);
  poke8(0xB800, 0x0000, 0x77);
  EXPECT_EQ(peek8(0xB800, 0x0000), 0x77);
  out8(0x3BF, 0x01);
  EXPECT_EQ(peek8(0xB800, 0x0000), 0xFF);
  out8(0x3BF, 0x03);
  EXPECT_EQ(peek8(0xB800, 0x0000), 0x77);  // kept while unmapped
}

TEST(MonoAdapters, HerculesGraphicsInterleavesFourBanks) {
  use_profile("hercules");
  hercules_graphics();
  // Lines 0 to 4: banks 0, 1, 2, 3, then bank 0 one row of 90 bytes on.
  const uint16_t at[5] = {0x0000, 0x2000, 0x4000, 0x6000, 0x005A};
  for (int y = 0; y < 5; ++y) poke8(0xB000, uint16_t(at[y] + 1), uint8_t(0x80 >> y));
  Frame f = screen();
  ASSERT_EQ(f.width, 720);
  ASSERT_EQ(f.height, 348);
  const uint32_t on = packed(phosphor_level(Phosphor::green, 1));
  for (unsigned y = 0; y < 5; ++y)
    for (unsigned x = 8; x < 16; ++x)
      EXPECT_EQ(f.pixel(x, y), x - 8 == y ? on : 0u) << x << ", " << y;
  // Page 1 shows only with the switch's second bit.
  out8(0x3B8, 0x8A);
  EXPECT_EQ(screen().pixel(8, 0), on);
  out8(0x3BF, 0x03);
  EXPECT_EQ(screen().pixel(8, 0), 0u);
}

TEST(MonoAdapters, InColorPlanesAreWrittenAndReadOneAtATimeAsTheViewerSelectsThem) {
  use_profile("incolor");
  hercules_graphics();
  // Plane n selected as the viewer does it: protect the others, compare on plane n.
  auto select = [](int n) {
    out_indexed(0x3B4, 0x18, uint8_t(~((1 << n) << 4)));
    out_indexed(0x3B4, 0x19, uint8_t((1 << n) ^ 0x4F));
  };
  const uint8_t bytes[4] = {0xF0, 0xCC, 0xAA, 0x0F};
  for (int n = 0; n < 4; ++n) {
    select(n);
    poke8(0xB000, 0, bytes[n]);
  }
  for (int n = 0; n < 4; ++n) {
    select(n);
    EXPECT_EQ(peek8(0xB000, 0), bytes[n]) << n;
  }
  // The palette: a read of register 1Ch starts the sequence, then one value per write.
  out_indexed(0x3B4, 0x17, 0x1F);
  out8(0x3B4, 0x1C);
  (void)in8(0x3B5);
  for (int i = 0; i < 16; ++i) out8(0x3B5, uint8_t(63 - i));
  Frame f = screen();
  // Dot 0 has bits 1, 1, 1, 0 in planes 0-3: colour 7, palette entry 63 - 7 = 38h.
  EXPECT_EQ(f.pixel(0, 0), packed(ega_code_rgb(0x38)));
  EXPECT_EQ(f.pixel(7, 0), packed(ega_code_rgb(63 - 8)));  // 0, 0, 0, 1: colour 8
}

TEST(MonoAdapters, TheTextScreenIsNineByFourteenWithJoinedLineDrawing) {
  use_profile("mda");
  video_bios(0x0007);
  poke16(0xB000, 0, 0x07C4);  // a line-drawing character, normal
  poke16(0xB000, 2, 0x0F41);  // a bright A
  poke16(0xB000, 4, 0x7020);  // reverse video
  poke16(0xB000, 6, 0x0041);  // invisible
  Frame f = screen();
  ASSERT_EQ(f.width, 720);
  ASSERT_EQ(f.height, 350);
  const uint32_t normal = packed(phosphor_level(Phosphor::green, 1)),
                 bright = packed(phosphor_level(Phosphor::green, 2));
  const uint8_t* line = cp437_glyph(14, 0xC4);
  for (unsigned y = 0; y < 14; ++y) EXPECT_EQ(f.pixel(8, y), (line[y] & 1) ? normal : 0u) << y;
  const uint8_t* a = cp437_glyph(14, 'A');
  for (unsigned y = 0; y < 14; ++y)
    for (unsigned x = 0; x < 9; ++x)
      EXPECT_EQ(f.pixel(9 + x, y), x < 8 && (a[y] & (0x80 >> x)) ? bright : 0u) << x << " " << y;
  EXPECT_EQ(f.pixel(18 + 4, 7), normal);
  for (unsigned y = 0; y < 14; ++y)
    for (unsigned x = 0; x < 9; ++x) EXPECT_EQ(f.pixel(27 + x, y), 0u);
}

}  // namespace
}  // namespace taviq::pc
