// The composite colour monitor on the CGA, PCjr and Tandy outputs, and the border
// around the picture: what the monitor shows of the card's registers and memory.
#include "platform/composite.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/pc.h"
#include "tests/support/video_machine.h"

namespace taviq::pc {
namespace {

using namespace taviq::testing;

Rgb unpack(uint32_t v) { return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

int distance(Rgb a, Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// The 640x200 mode, white on black, with the burst on (mode select 1Ah: graphics,
// 640 dots, video on, bit 2 clear) and every line repeating one four-dot pattern: each
// of the 16 patterns shows as one colour, checked against a published table of the
// composite CGA's artifact colours (pattern order, leftmost dot the high bit).
TEST(Composite, TheDotPatternsOfThe640DotModeAreTheArtifactColours) {
  constexpr uint32_t kReference[16] = {0x000000, 0x006E31, 0x3109FF, 0x008AFF, 0xA70031, 0x767676,
                                       0xEC11FF, 0xBB92FF, 0x315A00, 0x00DB00, 0x767676, 0x45F7BB,
                                       0xEC6300, 0xBBE400, 0xFF7FBB, 0xFFFFFF};
  Machine& m = use_profile("cga");
  m.screens().monitor = ColourMonitor::composite;
  video_bios(0x0006);
  out8(0x3D8, 0x1A);
  for (unsigned pattern = 0; pattern < 16; ++pattern) {
    SCOPED_TRACE(pattern);
    const uint8_t byte = uint8_t(pattern << 4 | pattern);
    for (uint16_t i = 0; i < 0x4000; ++i) poke8(0xB800, i, byte);
    Frame f = screen();
    ASSERT_EQ(f.width, 640);
    const Rgb shown = unpack(f.pixel(320, 100));
    EXPECT_LE(distance(shown, unpack(kReference[pattern])), 16);
    // The whole line is that one colour, away from its ends.
    for (unsigned x = 8; x < 632; ++x) ASSERT_EQ(f.pixel(x, 100), f.pixel(320, 100)) << x;
  }
}

// Mode 6 as the BIOS sets it has the burst off: the patterns show in grey, their dots
// blurred together; mode 4 has it on, and the RGB monitor shows neither effect.
TEST(Composite, TheBurstComesFromTheModeSelectRegister) {
  Machine& m = use_profile("cga");
  m.screens().monitor = ColourMonitor::composite;
  video_bios(0x0006);
  for (uint16_t i = 0; i < 0x4000; ++i) poke8(0xB800, i, 0xCC);  // pairs of dots
  Frame f = screen();
  const Rgb grey = unpack(f.pixel(320, 100));
  EXPECT_EQ(grey.r, grey.g);
  EXPECT_EQ(grey.g, grey.b);
  EXPECT_GT(grey.r, 64);
  EXPECT_LT(grey.r, 192);

  video_bios(0x0004);                                            // palette 1: cyan, magenta, white
  for (uint16_t i = 0; i < 0x4000; ++i) poke8(0xB800, i, 0x55);  // all cyan
  f = screen();
  const Rgb cyan = unpack(f.pixel(160, 100));
  EXPECT_FALSE(cyan.r == cyan.g && cyan.g == cyan.b);
  EXPECT_GT(int(cyan.b) + cyan.g, 2 * int(cyan.r));

  m.screens().monitor = ColourMonitor::rgb;
  EXPECT_EQ(screen().pixel(160, 100), cga_pixel(11));  // the BIOS's bright palette
}

TEST(Composite, ThePcjrAndTandyHaveTheOutputAndTheOtherBoardsNot) {
  for (const char* profile : {"cga", "pcjr", "tandy", "cga-hercules"}) {
    use_profile(profile);
    EXPECT_TRUE(machine().screens().colour->composite_burst().has_value()) << profile;
  }
  for (const char* profile : {"plantronics", "att6300", "ega", "vga", "mcga"}) {
    use_profile(profile);
    EXPECT_FALSE(machine().screens().colour->composite_burst().has_value()) << profile;
  }
}

// The border: the overscan colour around the picture, a sixteenth of the width at each
// side and a twelfth of the height above and below.
TEST(Border, TheOverscanColourSurroundsThePicture) {
  struct Case {
    const char* profile;
    uint16_t mode;
    void (*set_border)();
    Rgb border;
    uint16_t width, height;
  };
  const Case cases[] = {
      {"cga", 0x0004, [] { video_bios(0x0B00, 0x0001); }, cga_colour_rgb(1), 320, 200},
      {"cga", 0x0003, [] { out8(0x3D9, 0x04); }, cga_colour_rgb(4), 640, 200},
      {"cga", 0x0006, [] { out8(0x3D9, 0x0E); }, {0, 0, 0}, 640, 200},  // the ink, there
      {"pcjr", 0x0004, [] { video_bios(0x0B00, 0x0002); }, cga_colour_rgb(2), 320, 200},
      {"ega", 0x0010, [] { video_bios(0x1001, 0x3F00); }, ega_code_rgb(0x3F), 640, 350},
      {"vga", 0x0012, [] { video_bios(0x1001, 0x0400); }, cga_colour_rgb(4), 640, 480},
      {"hercules", 0x0007, [] {}, {0, 0, 0}, 720, 350},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " mode " + std::to_string(c.mode));
    Machine& m = use_profile(c.profile);
    video_bios(c.mode);
    c.set_border();
    Frame plain = screen();
    ASSERT_EQ(plain.width, c.width);
    ASSERT_EQ(plain.height, c.height);
    m.screens().border = true;
    Frame framed = screen();
    const unsigned bw = c.width / 16, bh = c.height / 12;
    ASSERT_EQ(framed.width, c.width + 2 * bw);
    ASSERT_EQ(framed.height, c.height + 2 * bh);
    const uint32_t border = packed(c.border);
    for (unsigned x : {0u, bw - 1, framed.width - 1u}) EXPECT_EQ(framed.pixel(x, bh + 5), border);
    for (unsigned y : {0u, bh - 1, framed.height - 1u}) EXPECT_EQ(framed.pixel(bw + 5, y), border);
    for (unsigned y = 0; y < c.height; y += 7)
      for (unsigned x = 0; x < c.width; x += 5)
        ASSERT_EQ(framed.pixel(bw + x, bh + y), plain.pixel(x, y)) << x << "," << y;
    // The window's view always has it.
    m.screens().border = false;
    Frame window;
    ASSERT_TRUE(scan_out(m, window, View::monitor));
    EXPECT_EQ(window.width, framed.width);
  }
}

}  // namespace
}  // namespace taviq::pc
