// The monochrome machines as a person runs them: the built taviq, headless, on
// pictures made by ImageMagick and Pillow; detection, the Hercules and InColor modes
// round-tripped pixel for pixel, the text screen at 720x350, the requirement
// messages of the modes these machines lack, and the PC with a CGA and a Hercules card
// showing whichever screen the viewer last turned on.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/scanout.h"
#include "tests/support/picture_run.h"

namespace taviq {
namespace {

using test::RgbImage;

// two.gif: 720x348 in black and white from ImageMagick, two.pbm the same as netpbm
// reads it, and pick/ holding two.gif alone for the picker; ega16.gif: 720x348 in the
// 16 default EGA colours from Pillow, and its PPM; a320.gif: 320x200 in the CGA's four
// colours of mode A (black, cyan, magenta, light grey), and its PPM.
constexpr char kPictures[] = R"(
import subprocess
from PIL import Image
subprocess.run(['convert', '-size', '720x348', 'xc:black', '-fill', 'white',
                '-draw', 'circle 360,174 360,20', '-draw', 'rectangle 3,5 97,61',
                '-draw', 'line 0,347 719,0', '-type', 'bilevel', 'two.gif'], check=True)
subprocess.run(['convert', 'two.gif', 'two.pbm'], check=True)
ega = [0,0,0, 0,0,170, 0,170,0, 0,170,170, 170,0,0, 170,0,170, 170,85,0, 170,170,170,
       85,85,85, 85,85,255, 85,255,85, 85,255,255, 255,85,85, 255,85,255, 255,255,85, 255,255,255]
im = Image.new('P', (720, 348))
im.putdata([((x // 5) + (y // 3) * 3 + ((x ^ y) & 1)) % 16 for y in range(348) for x in range(720)])
im.putpalette(ega)
im.save('ega16.gif')
im.convert('RGB').save('ega16.ppm')
im = Image.new('P', (320, 200))
im.putdata([((x // 3) * 5 + (y // 2) * 3 + ((x ^ y) & 1)) % 4 for y in range(200) for x in range(320)])
im.putpalette(ega[0:3] + ega[9:12] + ega[15:18] + ega[21:24])
im.save('a320.gif', optimize=False)
im.convert('RGB').save('a320.ppm')
import os, shutil
os.mkdir('pick')
shutil.copy('two.gif', 'pick/two.gif')
)";

using MonoRun = test::PictureSuite<kPictures>;

RgbImage::Pixel rgb(pc::Rgb c) { return {c.r, c.g, c.b}; }

// A PBM (P4) as ink (1) or paper (0) per pixel.
std::vector<uint8_t> read_pbm(const std::string& path, int& w, int& h) {
  std::vector<uint8_t> dots;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return dots;
  if (std::fscanf(f, "P4 %d %d", &w, &h) == 2 && std::fgetc(f) != EOF) {
    int stride = (w + 7) / 8;
    std::vector<uint8_t> row(static_cast<size_t>(stride));
    for (int y = 0; y < h && std::fread(row.data(), 1, row.size(), f) == row.size(); ++y)
      for (int x = 0; x < w; ++x) dots.push_back((row[size_t(x / 8)] >> (7 - x % 8)) & 1);
  }
  std::fclose(f);
  return dots;
}

TEST_F(MonoRun, DetectionFindsWhatTheCardsAnswer) {
  struct Case {
    const char* machine;
    const char* flags;
  };
  for (const Case& c :
       {Case{"mda", "mono_active\nmono_adapter\ncpu_8086\n"},
        Case{"hercules", "mono_active\nmono_adapter\nhercules\ncpu_8086\n"},
        Case{"incolor", "mono_active\nmono_adapter\nhercules\nincolor\n"},
        // Both cards answer; the colour one is the BIOS's display at start.
        Case{"cga-hercules", "colour_adapter\nmono_adapter\nhercules\ncpu_8086\n"}}) {
    test::BinaryResult r = test::run_taviq({"--machine", c.machine, "--adapters"});
    EXPECT_EQ(r.code, 0) << c.machine;
    EXPECT_EQ(r.out, c.flags) << c.machine;
  }
}

// Dots of a snapshot that differ from two.gif on a Hercules screen in the phosphor:
// the PBM's ink (black) dark, its paper lit. -1 when the sizes differ.
int wrong_hercules_dots(const RgbImage& s, const std::string& pbm, pc::Phosphor phosphor) {
  int w = 0, h = 0;
  std::vector<uint8_t> ink = read_pbm(pbm, w, h);
  if (s.width != 720 || s.height != 348 || w * h != s.width * s.height) return -1;
  const RgbImage::Pixel lit = rgb(pc::phosphor_level(phosphor, 1)), dark{0, 0, 0};
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (!(s.at(x, y) == (ink[size_t(y * w + x)] ? dark : lit))) ++wrong;
  return wrong;
}

TEST_F(MonoRun, HerculesShowsTheTwoColourPictureDotForDot) {
  struct Case {
    const char* name;
    pc::Phosphor phosphor;
  };
  for (const Case& c : {Case{"green", pc::Phosphor::green}, Case{"amber", pc::Phosphor::amber},
                        Case{"white", pc::Phosphor::white}}) {
    SCOPED_TRACE(c.name);
    test::BinaryResult r =
        run({"--machine", "hercules", "--mono", c.name}, "snap:h.png esc", {"two.gif"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(wrong_hercules_dots(image("h.png"), dir_->file("two.pbm"), c.phosphor), 0);
  }
}

// Shows the picture in the mode on the machine; the snapshot must be its PPM, dot for dot.
void expect_shown_as(const std::string& machine, const std::string& mode, const std::string& name,
                     int width, int height) {
  SCOPED_TRACE(machine + " " + mode);
  test::BinaryResult r =
      MonoRun::run({"--machine", machine}, "snap:s.png esc", {mode, name + ".gif"});
  ASSERT_EQ(r.code, 0) << r.err;
  RgbImage s = MonoRun::image("s.png"), p = MonoRun::image(name + ".ppm");
  ASSERT_EQ(s.width, width);
  ASSERT_EQ(s.height, height);
  EXPECT_EQ(s.rgb, p.rgb);
}

TEST_F(MonoRun, InColorShowsSixteenColoursThroughItsPalette) {
  expect_shown_as("incolor", "/v:N", "ega16", 720, 348);
}

TEST_F(MonoRun, TheUsageTextIsMonochromeTextInNineByFourteenCells) {
  struct Case {
    const char* machine;
    const char* phosphor;
  };
  for (const Case& c : {Case{"mda", "green"}, Case{"hercules", "white"}, Case{"incolor", ""}}) {
    SCOPED_TRACE(c.machine);
    std::vector<std::string> host = {"--machine", c.machine};
    if (*c.phosphor) host.insert(host.end(), {"--mono", c.phosphor});
    test::BinaryResult r = run(host, "snap:u.png esc", {"/q"});
    EXPECT_EQ(r.code, 1);
    RgbImage s = image("u.png");
    ASSERT_EQ(s.width, 720);
    ASSERT_EQ(s.height, 350);
    // The second row says "TAVIQ": its first cell is the 14-line 'T', the ninth column
    // dark, in the phosphor's colour.
    const uint8_t* t = pc::cp437_glyph(14, 'T');
    RgbImage::Pixel ink{0, 0, 0};
    int wrong = 0;
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 9; ++x) {
        RgbImage::Pixel p = s.at(x, 14 + y);
        bool dot = x < 8 && (t[y] & (0x80 >> x));
        if (dot && ink == RgbImage::Pixel{0, 0, 0}) ink = p;
        if (dot ? !(p == ink) : !(p == RgbImage::Pixel{0, 0, 0})) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
    if (std::string(c.phosphor) == "white") {
      EXPECT_TRUE(ink.r == ink.g && ink.g == ink.b && ink.r > 0);
    } else if (std::string(c.phosphor) == "green") {
      EXPECT_GT(ink.g, ink.r);
      EXPECT_GT(ink.g, ink.b);
    }
  }
}

TEST_F(MonoRun, ThePickerListsThePicturesOnTheMonochromeTextScreen) {
  for (const char* machine : {"mda", "hercules", "incolor"}) {
    test::BinaryResult r = run({"--machine", machine}, "snap:p.png esc", {});
    EXPECT_EQ(r.code, 0) << machine << r.err;
    RgbImage s = image("p.png");
    EXPECT_EQ(s.width, 720) << machine;
    EXPECT_EQ(s.height, 350) << machine;
    // The first name, highlighted, lights the first cells of the top row.
    int lit = 0;
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 9 * 8; ++x) lit += !(s.at(x, y) == RgbImage::Pixel{0, 0, 0});
    EXPECT_GT(lit, 9 * 14) << machine;
  }
}

TEST_F(MonoRun, AModeTheMachineLacksGivesTheRequirement) {
  struct Case {
    const char* machine;
    const char* option;
    const char* says;
  };
  for (const Case& c : {Case{"mda", "/v:H", "Hercules or Hercules compatible required"},
                        Case{"mda", "/v:A", "(CGA) Color Graphics adapter required"},
                        Case{"hercules", "/v:N", "Hercules InColor Card required"},
                        Case{"hercules", "/v:L", "PS/2 or VGA with Analog Display required"},
                        Case{"incolor", "/v:G", "EGA with Enhanced Color Display required"},
                        Case{"cga-hercules", "/v:N", "Hercules InColor Card required"}}) {
    test::BinaryResult r = run({"--machine", c.machine}, "esc", {c.option, "two.gif"});
    EXPECT_EQ(r.code, 1) << c.machine << " " << c.option;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.machine << " " << c.option << r.out;
  }
}

TEST_F(MonoRun, TwoScreensShowEachModeOnItsOwnCard) {
  // H goes to the Hercules card, in its 720x348 and the phosphor; A to the CGA.
  test::BinaryResult r =
      run({"--machine", "cga-hercules", "--mono", "amber"}, "snap:h.png esc", {"/v:H", "two.gif"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(wrong_hercules_dots(image("h.png"), dir_->file("two.pbm"), pc::Phosphor::amber), 0);
  expect_shown_as("cga-hercules", "/v:A", "a320", 320, 200);
}

TEST_F(MonoRun, TwoScreensFollowTheViewerFromOneCardToTheOther) {
  // The picker on the CGA's text screen, the picture on the Hercules card, the picker
  // again on the CGA, and the CGA's text screen the run ends on: each snapshot shows
  // the card the viewer had just turned on.
  const std::string pick = dir_->file("pick");
  for (const char* shot : {"p1.png", "h.png", "p2.png", "end.png"})
    std::remove((pick + "/" + shot).c_str());
  test::BinaryResult r = test::run_taviq(
      {"--headless", "--machine", "cga-hercules", "--keys",
       "snap:p1.png enter snap:h.png space snap:p2.png esc snap:end.png", "--", "/v:H"},
      pick);
  ASSERT_EQ(r.code, 0) << r.err;
  RgbImage p1, h, p2, end;
  ASSERT_TRUE(test::read_png(pick + "/p1.png", p1));
  ASSERT_TRUE(test::read_png(pick + "/h.png", h));
  ASSERT_TRUE(test::read_png(pick + "/p2.png", p2));
  ASSERT_TRUE(test::read_png(pick + "/end.png", end));
  EXPECT_EQ(wrong_hercules_dots(h, dir_->file("two.pbm"), pc::Phosphor::green), 0);
  for (const RgbImage* colour : {&p1, &p2, &end}) {
    EXPECT_EQ(colour->width, 640);
    EXPECT_EQ(colour->height, 200);
  }
  // The picker's highlighted name, black on light grey, starts the top row.
  EXPECT_TRUE(p1.at(0, 0) == (RgbImage::Pixel{170, 170, 170}));
  EXPECT_EQ(p2.rgb, p1.rgb);
}

}  // namespace
}  // namespace taviq
