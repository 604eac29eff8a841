// The machines' screens as a person runs them: the built taviq, headless, on pictures
// Pillow makes at test time. The InColor plotting as the Hercules does, what DOS prints
// on the emulated screen, the composite colour monitor and the border.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/scanout.h"
#include "tests/support/picture_run.h"

namespace taviq {
namespace {

using test::RgbImage;

// big.gif: 1000x700 in black and white, bigger than any monochrome screen; u1024.gif:
// 1024x768 in black and white, marks down to its last line; a320.gif:
// 320x200 in the CGA's first palette of mode 4; blue320.gif the same over a dark blue
// background; pairs640.gif: 640x200, white and black in pairs of dots.
constexpr char kPictures[] = R"(
from PIL import Image, ImageDraw
im = Image.new('1', (1000, 700), 0)
d = ImageDraw.Draw(im)
d.ellipse((100, 50, 900, 650), outline=1, width=9)
d.rectangle((30, 30, 300, 200), fill=1)
d.line((0, 699, 999, 0), fill=1, width=5)
for x in range(0, 1000, 37):
    d.line((x, 0, x, 120), fill=1, width=2)
im.save('big.gif')

def pattern(w, h, colours):
    return [((x // 3) * 5 + (y // 2) * 3 + ((x ^ y) & 1)) % colours
            for y in range(h) for x in range(w)]
for name, background in (('a320', [0, 0, 0]), ('blue320', [0, 0, 170])):
    im = Image.new('P', (320, 200))
    im.putdata(pattern(320, 200, 4))
    im.putpalette(background + [85, 255, 255, 255, 85, 255, 255, 255, 255])
    im.save(name + '.gif', optimize=False)
    im.convert('RGB').save(name + '.ppm')
im = Image.new('P', (640, 200))
im.putdata([(x // 2) % 2 for y in range(200) for x in range(640)])
im.putpalette([0, 0, 0, 255, 255, 255])
im.save('pairs640.gif', optimize=False)
im = Image.new('1', (1024, 768), 0)
d = ImageDraw.Draw(im)
d.ellipse((12, 10, 1010, 760), outline=1, width=7)
d.line((0, 767, 1023, 0), fill=1, width=3)
d.rectangle((900, 700, 1023, 767), fill=1)
for y in range(0, 768, 11):
    d.line((0, y, 60, y), fill=1)
im.save('u1024.gif')
im.convert('RGB').save('u1024.ppm')
)";

using Machines = test::PictureSuite<kPictures>;

bool dark(const RgbImage::Pixel& p) { return p.r == 0 && p.g == 0 && p.b == 0; }

TEST_F(Machines, TheInColorPlotsItsScaledHerculesPictureAsTheHerculesDoes) {
  // Scaling to the screen plots each dot by reading the byte and writing it back.
  RgbImage screens[2];
  const char* machines[2] = {"hercules", "incolor"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(machines[i]);
    test::BinaryResult r =
        run({"--machine", machines[i]}, "tab snap:s.png esc", {"/v:h", "big.gif"});
    ASSERT_EQ(r.code, 0) << r.err;
    screens[i] = image("s.png");
    ASSERT_EQ(screens[i].width, 720);
    ASSERT_EQ(screens[i].height, 348);
  }
  int lit = 0;
  for (int y = 0; y < 348; ++y)
    for (int x = 0; x < 720; ++x) {
      ASSERT_EQ(dark(screens[0].at(x, y)), dark(screens[1].at(x, y))) << x << "," << y;
      lit += !dark(screens[0].at(x, y));
    }
  EXPECT_GT(lit, 2000);           // the picture is there,
  EXPECT_LT(lit, 720 * 348 / 2);  // not its inverse
}

TEST_F(Machines, TheVideo7ShowsItsTwoColour1024By768ModeWith256KilobytesToo) {
  // The mode's one plane is 96 KB: a 256 KB card has the memory for it.
  for (const char* machine : {"video7-256k", "video7"}) {
    SCOPED_TRACE(machine);
    test::BinaryResult r = run({"--machine", machine}, "snap:u.png esc", {"/v:u", "u1024.gif"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    RgbImage s = image("u.png"), picture = image("u1024.ppm");
    ASSERT_EQ(s.width, 1024);
    ASSERT_EQ(s.height, 768);
    ASSERT_EQ(picture.width, 1024);
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x)
        ASSERT_EQ(dark(s.at(x, y)), dark(picture.at(x, y))) << x << "," << y;
  }
}

// The text of a row of a text screen, in cells of the font's height and 8 or 9 dots:
// the characters are read back from the dots of the glyphs.
std::string text_row(const RgbImage& s, int row, int cell_width, int font) {
  std::string text;
  const RgbImage::Pixel paper = s.at(s.width - 1, row * font);
  for (int col = 0; (col + 1) * cell_width <= s.width; ++col) {
    char found = '?';
    for (int ch = 0x20; ch < 0x7F && found == '?'; ++ch) {
      const uint8_t* glyph = pc::cp437_glyph(unsigned(font), uint8_t(ch));
      bool same = true;
      for (int y = 0; y < font && same; ++y)
        for (int x = 0; x < 8 && same; ++x)
          same = ((glyph[y] & (0x80 >> x)) != 0) ==
                 !(s.at(col * cell_width + x, row * font + y) == paper);
      if (same) found = char(ch);
    }
    text += found;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST_F(Machines, WhatDosPrintsIsOnTheScreenAsWellAsOnStandardOutput) {
  // The requirement message ends the run: the snapshot after it shows the restored
  // text screen with the title line and the message, as the PC did.
  const std::string title = "TAVIQ 1.9 - September 29, 1988";
  const std::string message = "IBM PCjr or Tandy 1000 or STB Graphix Plus II required";
  struct Case {
    const char* machine;
    int width, height, cell_width, font;
  };
  for (const Case& c :
       {Case{"cga", 640, 200, 8, 8}, Case{"vga", 720, 400, 9, 16}, Case{"mda", 720, 350, 9, 14}}) {
    SCOPED_TRACE(c.machine);
    test::BinaryResult r = run({"--machine", c.machine}, "snap:end.png", {"/v:b", "a320.gif"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, title + "\r\n" + message + "\r\n");  // once, not echoed again
    RgbImage s = image("end.png");
    ASSERT_EQ(s.width, c.width);
    ASSERT_EQ(s.height, c.height);
    EXPECT_EQ(text_row(s, 0, c.cell_width, c.font), title);
    EXPECT_EQ(text_row(s, 1, c.cell_width, c.font), message);
  }
}

TEST_F(Machines, AnAttAndAToshibaShowTextOnFourHundredLinesInTheSixteenLineSet) {
  for (const char* machine : {"att6300", "toshiba"}) {
    SCOPED_TRACE(machine);
    test::BinaryResult r = run({"--machine", machine}, "snap:end.png", {"/v:d", "a320.gif"});
    EXPECT_EQ(r.code, 1) << r.err;
    RgbImage s = image("end.png");
    ASSERT_EQ(s.width, 640);
    ASSERT_EQ(s.height, 400);
    EXPECT_EQ(text_row(s, 0, 8, 16), "TAVIQ 1.9 - September 29, 1988");
  }
}

// The colours of an image, packed.
std::set<uint32_t> colours(const RgbImage& s) {
  std::set<uint32_t> out;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const RgbImage::Pixel p = s.at(x, y);
      out.insert(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
    }
  return out;
}

TEST_F(Machines, ACompositeMonitorBlursTheCgaPictureIntoColours) {
  for (const char* machine : {"cga", "pcjr", "tandy"}) {
    SCOPED_TRACE(machine);
    // Mode 4, with the burst on: the RGB monitor shows the four colours dot for dot, the
    // composite one the colours the dots make together.
    test::BinaryResult r = run({"--machine", machine}, "snap:rgb.png esc", {"/v:a", "a320.gif"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(test::same_pixels(image("rgb.png"), image("a320.ppm")));
    r = run({"--machine", machine, "--monitor", "composite"}, "snap:tv.png esc",
            {"/v:a", "a320.gif"});
    ASSERT_EQ(r.code, 0) << r.err;
    RgbImage tv = image("tv.png");
    ASSERT_EQ(tv.width, 320);
    ASSERT_EQ(tv.height, 200);
    EXPECT_GT(colours(tv).size(), 8u);
    bool coloured = false;
    for (uint32_t c : colours(tv)) coloured |= ((c >> 16) & 255) != (c & 255);
    EXPECT_TRUE(coloured);
  }
  // The 640x200 mode as the BIOS sets it has the burst off: pairs of white and black
  // dots are neither, but one grey.
  test::BinaryResult r = run({"--machine", "cga", "--monitor", "composite"}, "snap:tv.png esc",
                             {"/v:c", "pairs640.gif"});
  ASSERT_EQ(r.code, 0) << r.err;
  RgbImage tv = image("tv.png");
  ASSERT_EQ(tv.width, 640);
  const RgbImage::Pixel p = tv.at(320, 100);
  EXPECT_TRUE(p.r == p.g && p.g == p.b && p.r > 32 && p.r < 224) << int(p.r);
}

TEST_F(Machines, OnlyTheMachinesWithACompositeOutputTakeThatMonitor) {
  test::BinaryResult r = run({"--machine", "vga", "--monitor", "composite"}, "esc", {"a320.gif"});
  EXPECT_EQ(r.code, 1) << r.out;
  // The refusal names every machine that has one, and each of those takes it.
  EXPECT_NE(r.err.find("a composite monitor needs a machine with a composite output: "
                       "cga-hercules, cga, pcjr or tandy\n"),
            std::string::npos)
      << r.err;
  r = run({"--machine", "cga-hercules", "--monitor", "composite"}, "esc", {"a320.gif"});
  EXPECT_EQ(r.code, 0) << r.err;
  r = run({"--monitor", "mono"}, "esc", {"a320.gif"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("--monitor takes rgb or composite"), std::string::npos) << r.err;
}

TEST_F(Machines, WithBorderSnapshotsAndExportsShowTheOverscanColourAroundThePicture) {
  // The viewer makes the picture's background the CGA's background, which is the border.
  test::BinaryResult r =
      run({"--machine", "cga", "--border"}, "snap:b.png esc", {"/v:a", "blue320.gif"});
  ASSERT_EQ(r.code, 0) << r.err;
  RgbImage s = image("b.png"), picture = image("blue320.ppm");
  ASSERT_EQ(s.width, 320 + 2 * 20);
  ASSERT_EQ(s.height, 200 + 2 * 16);
  const RgbImage::Pixel blue{0, 0, 170};
  for (int x = 0; x < s.width; x += 7) {
    EXPECT_TRUE(s.at(x, 0) == blue) << x;
    EXPECT_TRUE(s.at(x, s.height - 1) == blue) << x;
  }
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_TRUE(s.at(x + 20, y + 16) == picture.at(x, y));

  test::TempDir out;
  r = test::run_taviq(
      {"--machine", "cga", "--border", "--export", out.path(), "--", "/v:a", "blue320.gif"},
      dir_->path());
  ASSERT_EQ(r.code, 0) << r.err;
  RgbImage exported = test::read_image(out, "blue320.gif.png");
  EXPECT_TRUE(test::same_pixels(exported, s));
}

}  // namespace
}  // namespace taviq
