// The older PCs as a person runs them: the built taviq, headless, on the CGA machines,
// the PCjr and Tandy 1000, the Plantronics and STB boards, the AT&T 6300 and the
// Toshiba 3100, with pictures made by Pillow and netpbm at test time. Each picture is
// in the colours the adapter shows, so the snapshot must give it back pixel for pixel.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/scanout.h"
#include "tests/support/picture_run.h"

namespace taviq {
namespace {

using test::RgbImage;

constexpr char kPictures[] = R"(
from PIL import Image
import struct, subprocess

def pattern(w, h, colours):
    return [((x // 3) * 5 + (y // 2) * 3 + ((x ^ y) & 1)) % colours
            for y in range(h) for x in range(w)]

def save(name, w, h, palette, data):
    im = Image.new('P', (w, h))
    im.putdata(data)
    im.putpalette(palette)
    im.save(name + '.gif', optimize=False)  # every palette entry kept, in its place
    im.convert('RGB').save(name + '.ppm')

cga = [0,0,0, 0,0,170, 0,170,0, 0,170,170, 170,0,0, 170,0,170, 170,85,0, 170,170,170,
       85,85,85, 85,85,255, 85,255,85, 85,255,255, 255,85,85, 255,85,255, 255,255,85, 255,255,255]
# The CGA's first palette: cyan, magenta, light grey.
save('a320', 320, 200, cga[0:3] + cga[9:12] + cga[15:18] + cga[21:24], pattern(320, 200, 4))
save('c640', 640, 200, [0, 0, 0, 170, 170, 170], pattern(640, 200, 2))
# Sixteen colours; dark grey left out, as the 200-line palettes read it as light grey.
save('b320', 320, 200, cga, [0 if v == 8 else v for v in pattern(320, 200, 16)])

# The Plantronics layout as a clip picture: two planes of two bits, bottom row first.
data = pattern(320, 200, 16)
planes = b''
for shift in (0, 2):
    for y in reversed(range(200)):
        row = data[y * 320:(y + 1) * 320]
        for x in range(0, 320, 4):
            planes += bytes([sum(((row[x + k] >> shift) & 3) << (6 - 2 * k) for k in range(4))])
open('i320.clp', 'wb').write(struct.pack('<5HB', 11 + len(planes), 320, 200, 0, 0, 0x12) + planes)
im = Image.new('P', (320, 200))
im.putdata(data)
im.putpalette(cga)
im.convert('RGB').save('i320.ppm')

# 640x400 in two colours, written by netpbm.
im = Image.new('1', (640, 400))
im.putdata([255 * v for v in pattern(640, 400, 2)])
im.save('k640.pbm')
with open('k640.gif', 'wb') as out:
    subprocess.run(['ppmtogif'], stdin=open('k640.pbm', 'rb'), stdout=out,
                   stderr=subprocess.DEVNULL, check=True)
im.convert('RGB').save('k640.ppm')
)";

using OlderPcs = test::PictureSuite<kPictures>;

// Shows the picture on the machine and takes a snapshot before ESC.
test::BinaryResult show(const std::string& machine, const std::vector<std::string>& args,
                        RgbImage& screen) {
  test::BinaryResult r = OlderPcs::run({"--machine", machine}, "snap:shot.png esc", args);
  screen = OlderPcs::image("shot.png");
  return r;
}

RgbImage reference(const std::string& name) { return OlderPcs::image(name + ".ppm"); }

// A text screen as a picture of its cell bytes (character, attribute), in a PIC file
// whose mode byte names the text mode letter: every character, and every foreground
// and background, attribute bit 7 brightening the background.
uint8_t cell_character(int row, int column, int columns) {
  return uint8_t(row * columns + column * 7);
}
uint8_t cell_attribute(int row, int column) { return uint8_t(row * 16 + column * 3 + 1); }

std::string text_pic(char letter, int columns) {
  std::string b;
  auto word = [&b](uint16_t v) {
    b += char(v & 0xFF);
    b += char(v >> 8);
  };
  for (int v : {0x1234, 2 * columns, 25, 0, 0}) word(uint16_t(v));
  b += {char(0x08), char(0xFF), letter};  // 8 bits in one plane, the extended header
  for (int i = 0; i < 3; ++i) word(0);    // no palette; raw data
  for (int row = 24; row >= 0; --row)     // the bottom row first
    for (int column = 0; column < columns; ++column)
      b += {char(cell_character(row, column, columns)), char(cell_attribute(row, column))};
  return b;
}

// What those cells show in 16-line cells of 8 or 9 dots (the ninth repeating the
// eighth for C0h-DFh), in the 16 colours; with blinking, bit 7 blinks the character
// (in the phase where it shows) instead of brightening the background.
RgbImage text_screen(int columns, int cell_width, bool blink) {
  RgbImage image;
  image.width = columns * cell_width;
  image.height = 25 * 16;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const int row = y / 16, column = x / cell_width, dot = x % cell_width;
      const uint8_t ch = cell_character(row, column, columns), attr = cell_attribute(row, column);
      const uint8_t line = pc::cp437_glyph(16, ch)[y % 16];
      const bool lit = dot < 8 ? line & (0x80 >> dot) : ch >= 0xC0 && ch <= 0xDF && (line & 1);
      const pc::Rgb c = pc::cga_colour_rgb(lit ? attr & 0x0F : (attr >> 4) & (blink ? 7 : 15));
      image.rgb.insert(image.rgb.end(), {c.r, c.g, c.b});
    }
  return image;
}

TEST_F(OlderPcs, EachMachineShowsItsModeInItsOwnColours) {
  struct Case {
    const char* machine;
    std::vector<std::string> args;
    const char* picture;
  };
  const Case cases[] = {
      {"cga", {"a320.gif"}, "a320"},  // 256 colours impossible: everything in A
      {"cga", {"/v:c", "c640.gif"}, "c640"},
      {"plantronics", {"/v:a", "a320.gif"}, "a320"},
      {"pcjr", {"b320.gif"}, "b320"},  // and everything in B on the 16-colour machines
      {"tandy", {"b320.gif"}, "b320"},
      {"stb", {"b320.gif"}, "b320"},
      {"plantronics", {"/v:i", "i320.clp"}, "i320"},
      {"stb", {"/v:i", "i320.clp"}, "i320"},
      {"att6300", {"/v:k", "k640.gif"}, "k640"},
      {"toshiba", {"/v:a", "a320.gif"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.machine) + " " + c.args[0]);
    RgbImage screen;
    test::BinaryResult r = show(c.machine, c.args, screen);
    EXPECT_EQ(r.code, 0) << r.err;
    if (c.picture) {
      EXPECT_TRUE(test::same_pixels(screen, reference(c.picture)));
    }
  }
}

TEST_F(OlderPcs, TheToshibaShowsItsFourHundredLinesInOrange) {
  RgbImage screen;
  test::BinaryResult r = show("toshiba", {"/v:k", "k640.gif"}, screen);
  EXPECT_EQ(r.code, 0) << r.err;
  RgbImage picture = reference("k640");
  ASSERT_EQ(screen.width, 640);
  ASSERT_EQ(screen.height, 400);
  const RgbImage::Pixel orange{255, 112, 0}, black{0, 0, 0};
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x)
      ASSERT_TRUE(screen.at(x, y) == (picture.at(x, y).r ? orange : black)) << x << " " << y;
}

TEST_F(OlderPcs, TheUsageTextShowsInTheirTextModeWithTheirCharacters) {
  // A wrong option: the usage text on the 80-column text screen the machine started in,
  // from its second row: 8x8 characters on 200 lines, or on the AT&T and the Toshiba
  // 8x16 on 400.
  const std::string first_line = "TAVIQ  - Picture view utility";
  struct Case {
    const char* machine;
    int height, font;
  };
  for (const Case& c : {Case{"cga", 200, 8}, Case{"pcjr", 200, 8}, Case{"tandy", 200, 8},
                        Case{"stb", 200, 8}, Case{"att6300", 400, 16}, Case{"toshiba", 400, 16}}) {
    SCOPED_TRACE(c.machine);
    RgbImage screen;
    test::BinaryResult r = show(c.machine, {"/q"}, screen);
    EXPECT_EQ(r.code, 1) << r.err;
    ASSERT_EQ(screen.width, 640);
    ASSERT_EQ(screen.height, c.height);
    // The colour of the T's first lit dot.
    const uint8_t* t = pc::cp437_glyph(unsigned(c.font), 'T');
    int tx = 0, ty = 0;
    while (!(t[ty] & (0x80 >> tx)))
      if (++tx == 8) tx = 0, ++ty;
    const RgbImage::Pixel black{0, 0, 0}, lit = screen.at(tx, c.font + ty);
    ASSERT_FALSE(lit == black);
    for (size_t col = 0; col < first_line.size(); ++col) {
      const uint8_t* glyph = pc::cp437_glyph(unsigned(c.font), uint8_t(first_line[col]));
      for (int y = 0; y < c.font; ++y)
        for (int x = 0; x < 8; ++x)
          ASSERT_TRUE(screen.at(int(col) * 8 + x, c.font + y) ==
                      ((glyph[y] & (0x80 >> x)) ? lit : black))
              << "column " << col << " dot " << x << ", " << y;
    }
  }
}

TEST_F(OlderPcs, WhatTheStbSetUpShowsOnBoardsWithoutItsMode) {
  // The Plantronics and the AT&T count as 32 KB boards, so B is theirs too; their
  // registers make two-bit dots at the high-resolution clock of the set-up.
  for (const char* machine : {"plantronics", "att6300"}) {
    SCOPED_TRACE(machine);
    RgbImage screen;
    test::BinaryResult r = show(machine, {"b320.gif"}, screen);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(screen.width, 640);
    EXPECT_EQ(screen.height, 200);
  }
}

TEST_F(OlderPcs, AModeTheMachineLacksGivesTheRequirementMessage) {
  const std::string title = "TAVIQ 1.9 - September 29, 1988\r\n";
  struct Case {
    const char* machine;
    const char* option;
    const char* message;
  };
  const Case cases[] = {
      {"cga", "/v:b", "IBM PCjr or Tandy 1000 or STB Graphix Plus II required"},
      {"cga", "/v:i", "Plantronics or Plantronics compatable required"},
      {"tandy", "/v:i", "Plantronics or Plantronics compatable required"},
      {"toshiba", "/v:b", "IBM PCjr or Tandy 1000 or STB Graphix Plus II required"},
      {"pcjr", "/v:l", "PS/2 or VGA with Analog Display required"},
      {"stb", "/v:h", "Hercules or Hercules compatible required"},
      {"att6300", "/v:d", "EGA with Color Display required"},
      {"tandy", "/v:k", "AT&T 6300 or Toshiba with plasma display required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.machine) + " " + c.option);
    test::BinaryResult r = run({"--machine", c.machine}, "esc", {c.option, "a320.gif"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, title + c.message + "\r\n");
  }
}

TEST_F(OlderPcs, TextPicturesShowInTheColourTextModesWhereNoModeIsFixed) {
  // A PIC file's mode letter is the one way to modes 0 and 1: a /v: value that begins
  // with a digit is a BIOS mode number of letter L. The letter counts where nothing
  // fixed the mode at start, as on the MCGA and the VGA; the CGA boards lack 256
  // colours, so A is fixed there for every picture. These machines start in mode 1:
  // showing a picture in it sets no mode, so the blinking of the start stays on.
  dir_->write("t40.pic", text_pic('0', 40));
  dir_->write("t80.pic", text_pic('1', 80));
  struct Case {
    const char* machine;
    const char* file;
    int columns, cell_width;
    bool blink;
  };
  const Case cases[] = {{"mcga", "t40.pic", 40, 8, false},
                        {"mcga", "t80.pic", 80, 8, true},
                        {"vga", "t40.pic", 40, 9, false},
                        {"vga", "t80.pic", 80, 9, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.machine) + " " + c.file);
    RgbImage screen;
    test::BinaryResult r = show(c.machine, {c.file}, screen);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(test::same_pixels(screen, text_screen(c.columns, c.cell_width, c.blink)));
  }
  RgbImage screen;
  EXPECT_EQ(show("cga", {"t80.pic"}, screen).code, 0);
  EXPECT_EQ(screen.width, 320);
  EXPECT_EQ(screen.height, 200);
  test::BinaryResult r = run({"--machine", "mda"}, "esc", {"t40.pic"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("(CGA) Color Graphics adapter required"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace taviq
