// The picker, the name expansion, the usage pages, the scaled view and the test pattern
// as a person meets them: the built taviq, headless, with a key script, in a directory
// of pictures Pillow makes; the snapshots are held against what must be on the screen.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/scale.h"
#include "tests/support/image_file.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"
#include "video/contrast.h"
#include "video/display_state.h"
#include "video/palette_block.h"

namespace taviq {
namespace {

using test::RgbImage;
using Pixel = RgbImage::Pixel;

// Solid pictures in colours that tell them apart, and a patterned one with its RGB copy.
constexpr char kPictures[] = R"(
from PIL import Image
import random

def solid(name, colour, w=64, h=48):
    Image.new('RGB', (w, h), colour).convert('P').save(name, format='GIF')

def patterned(name, w, h):
    random.seed(w * h)
    palette = [0, 0, 0] + [random.randrange(256) for _ in range(765)]
    im = Image.new('P', (w, h))
    im.putdata([((x // 3) * 5 + (y // 2) * 13 + ((x ^ y) & 7)) % 256 for y in range(h) for x in range(w)])
    im.putpalette(palette)
    im.save(name + '.gif')
    im.convert('RGB').save(name + '.ppm')

solid('red.gif', (255, 0, 0))
solid('green.gif', (0, 255, 0))
solid('blue.gif', (0, 0, 255))
open('notes.txt', 'w').write('not a picture')
for i, c in enumerate([(255, 255, 0), (0, 255, 255), (255, 0, 255)]):
    solid('frame0%d.pic' % (i + 1), c)  # GIF data: the reader goes by the first bytes
patterned('p200', 200, 150)
patterned('p800', 800, 600)
)";

const Pixel kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

class PickerRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    ASSERT_EQ(test::run_python(dir_->path(), kPictures), 0) << "Pillow could not make the pictures";
    // The picker's directory holds only the three solid pictures and a text file.
    dir_->make_dir("pick");
    for (const char* name : {"red.gif", "green.gif", "blue.gif", "notes.txt"})
      std::rename(path(name).c_str(), path(std::string("pick/") + name).c_str());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static std::string path(const std::string& name) { return dir_->file(name); }

  // taviq --headless [host options] --keys script -- arguments, in the directory `in`.
  static test::BinaryResult run(const std::vector<std::string>& host, const std::string& keys,
                                const std::vector<std::string>& arguments,
                                const std::string& in = "") {
    std::vector<std::string> words = {"--headless"};
    words.insert(words.end(), host.begin(), host.end());
    words.insert(words.end(), {"--keys", keys, "--"});
    words.insert(words.end(), arguments.begin(), arguments.end());
    for (size_t at = keys.find("snap:"); at != std::string::npos; at = keys.find("snap:", at + 1))
      std::remove(keys.substr(at + 5, keys.find(' ', at) - at - 5).c_str());
    return test::run_taviq(words, in.empty() ? dir_->path() : path(in));
  }

  static RgbImage snapshot(const std::string& file) {
    RgbImage image;
    EXPECT_TRUE(test::read_png(file, image)) << "no snapshot " << file;
    return image;
  }

  static std::string snap(const std::string& name) { return path(name + ".png"); }

  static test::TempDir* dir_;
};

test::TempDir* PickerRun::dir_ = nullptr;

Pixel centre(const RgbImage& image) { return image.at(image.width / 2, image.height / 2); }

// The pixels of one 8x8 text cell row: how many are lit in the colour, and in any other.
struct Lit {
  int in_colour = 0;
  int other = 0;
};
// Text screens of 80 columns and `rows` rows, in whatever cells the adapter draws.
int cell_width(const RgbImage& screen) { return screen.width / 80; }
int cell_height(const RgbImage& screen, int rows = 25) { return screen.height / rows; }

Lit lit(const RgbImage& screen, int row, int first_column, int columns, Pixel colour,
        int rows = 25) {
  Lit l;
  const int w = cell_width(screen), h = cell_height(screen, rows);
  for (int y = row * h; y < row * h + h; ++y)
    for (int x = first_column * w; x < (first_column + columns) * w; ++x) {
      Pixel p = screen.at(x, y);
      if (p == colour) ++l.in_colour;
      else if (!(p == Pixel{0, 0, 0})) ++l.other;
    }
  return l;
}

const Pixel kGrey{170, 170, 170}, kTextGreen{0, 170, 0}, kWhite{255, 255, 255};

TEST_F(PickerRun, WithoutNamesThePickerOffersThePictureFiles) {
  std::string pick = snap("picker");
  auto r = run({}, "snap:" + pick + " esc", {}, "pick");
  EXPECT_EQ(r.code, 0) << r.err;
  RgbImage s = snapshot(pick);
  ASSERT_EQ(s.width, 720);
  ASSERT_EQ(s.height, 400);
  // blue.gif, green.gif, red.gif down the first column; the first highlighted: dark
  // letters on a grey bar.
  Lit first = lit(s, 0, 0, 16, kGrey);
  EXPECT_GT(first.in_colour, 16 * cell_width(s) * cell_height(s) / 2);
  for (int row : {1, 2}) {
    Lit name = lit(s, row, 0, 16, kGrey);
    EXPECT_GT(name.in_colour, 20) << row;
    EXPECT_EQ(name.other, 0) << row;
  }
  for (int row = 3; row < 25; ++row) EXPECT_EQ(lit(s, row, 0, 80, kGrey).in_colour, 0) << row;
  EXPECT_EQ(lit(s, 0, 16, 64, kGrey).in_colour, 0);
}

TEST_F(PickerRun, ChosenPicturesAreShownInListOrderThenThePickerComesBack) {
  // SPACE marks blue and moves to green; Down to red; RETURN chooses red as well.
  std::string one = snap("one"), two = snap("two"), back = snap("back"), after = snap("after");
  auto r = run({},
               "space down enter snap:" + one + " space snap:" + two + " space snap:" + back +
                   " enter snap:" + after + " esc snap:" + after + "2 esc",
               {}, "pick");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(centre(snapshot(one)), kBlue);
  EXPECT_EQ(centre(snapshot(two)), kRed);
  // Back in the picker, afresh: red (the third row) is still highlighted, no name marked.
  RgbImage picker = snapshot(back);
  ASSERT_EQ(picker.width, 720);
  EXPECT_GT(lit(picker, 2, 0, 16, kGrey).in_colour,
            16 * cell_width(picker) * cell_height(picker) / 2);
  EXPECT_GT(lit(picker, 0, 0, 16, kGrey).in_colour, 20);
  EXPECT_EQ(lit(picker, 0, 0, 80, kTextGreen).in_colour, 0);
  // RETURN there shows red alone; ESC from a picture goes back to the picker again.
  EXPECT_EQ(centre(snapshot(after)), kRed);
  EXPECT_EQ(snapshot(after + "2").width, 720);
}

TEST_F(PickerRun, AnEmptyPickerShowsTheUsage) {
  dir_->make_dir("empty");
  std::string u = snap("empty-usage");
  auto r = run({}, "snap:" + u + " esc", {}, "empty");
  EXPECT_EQ(r.code, 1);
  EXPECT_GT(lit(snapshot(u), 24, 22, 37, kWhite).in_colour, 0);
}

TEST_F(PickerRun, WildcardsAndNumberedNamesExpand) {
  std::string a = snap("w1"), b = snap("w2"), c = snap("w3");
  auto r =
      run({}, "snap:" + a + " space snap:" + b + " space snap:" + c + " space", {"frame0?.pic"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(centre(snapshot(a)), (Pixel{255, 255, 0}));
  EXPECT_EQ(centre(snapshot(b)), (Pixel{0, 255, 255}));
  EXPECT_EQ(centre(snapshot(c)), (Pixel{255, 0, 255}));

  r = run({}, "snap:" + a + " space snap:" + b + " space snap:" + c + " space", {"frame01.pic+3"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(centre(snapshot(a)), (Pixel{255, 255, 0}));
  EXPECT_EQ(centre(snapshot(b)), (Pixel{0, 255, 255}));
  EXPECT_EQ(centre(snapshot(c)), (Pixel{255, 0, 255}));

  // The pictures of 'pick/*.gif' come in name order: blue, green, red.
  r = run({}, "snap:" + a + " space snap:" + b + " space snap:" + c + " space", {"pick/*.gif"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(centre(snapshot(a)), kBlue);
  EXPECT_EQ(centre(snapshot(b)), kGreen);
  EXPECT_EQ(centre(snapshot(c)), kRed);

  // A numbered name past the last file is a name like any other.
  r = run({}, "space space space space", {"frame02.pic+3"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("Cannot open inputfile \"frame04.pic\""), std::string::npos) << r.out;
}

TEST_F(PickerRun, TooManyNamesAreRefused) {
  auto r = run({}, "", {"frame01.pic+2100"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("\r\nABORT:- TO MANY PARAMETERS!\r\n"), std::string::npos) << r.out;
}

// The text rows of usage page 1 that hold text (the rest are empty lines).
const std::vector<int> kPageOneRows = {1, 2, 3, 5, 7, 9, 11, 13, 15, 16, 17, 18};

::testing::AssertionResult shows_page_one(const RgbImage& s, int rows = 25) {
  for (int row = 0; row < 19; ++row) {
    bool text = std::find(kPageOneRows.begin(), kPageOneRows.end(), row) != kPageOneRows.end();
    Lit l = lit(s, row, 0, 80, kGrey, rows);
    if (text != (l.in_colour > 0) || l.other != 0)
      return ::testing::AssertionFailure()
             << "text row " << row << ": " << l.in_colour << " grey, " << l.other << " other";
  }
  return ::testing::AssertionSuccess();
}

// The prompt in bright white, columns 22 to 58 of the bottom row, and nothing else there.
::testing::AssertionResult shows_prompt(const RgbImage& s, int row, int rows = 25) {
  Lit inside = lit(s, row, 22, 37, kWhite, rows), outside_left = lit(s, row, 0, 22, kWhite, rows),
      outside_right = lit(s, row, 59, 21, kWhite, rows);
  if (inside.in_colour == 0 || inside.other != 0 ||
      outside_left.in_colour + outside_right.in_colour != 0)
    return ::testing::AssertionFailure() << "no prompt on text row " << row;
  return ::testing::AssertionSuccess();
}

TEST_F(PickerRun, AWrongOptionShowsTheUsagePages) {
  std::string first = snap("u25"), second = snap("u25b");
  auto r = run({}, "snap:" + first + " enter snap:" + second + " esc", {"/q", "red.gif"});
  EXPECT_EQ(r.code, 1);
  RgbImage s = snapshot(first);
  ASSERT_EQ(s.width, 720);  // the VGA's 80x25 text in 9x16 cells
  ASSERT_EQ(s.height, 400);
  EXPECT_TRUE(shows_page_one(s));
  for (int row = 19; row < 24; ++row) EXPECT_EQ(lit(s, row, 0, 80, kGrey).in_colour, 0) << row;
  EXPECT_TRUE(shows_prompt(s, 24));
  // Page 2 is 22 lines long, from the top of a cleared screen.
  RgbImage p2 = snapshot(second);
  EXPECT_GT(lit(p2, 21, 0, 80, kGrey).in_colour, 0);
  EXPECT_EQ(lit(p2, 22, 0, 80, kGrey).in_colour, 0);
  EXPECT_TRUE(shows_prompt(p2, 24));
}

TEST_F(PickerRun, OnA50LineScreenPageTwoFollowsPageOne) {
  std::string first = snap("u50");
  auto r = run({"--lines", "50"}, "snap:" + first + " esc", {"/d20"});
  EXPECT_EQ(r.code, 1);
  RgbImage s = snapshot(first);
  ASSERT_EQ(s.width, 720);
  ASSERT_EQ(s.height, 400);
  EXPECT_TRUE(shows_page_one(s, 50));
  for (int row : {19, 20, 43, 48}) EXPECT_EQ(lit(s, row, 0, 80, kGrey, 50).in_colour, 0) << row;
  for (int row : {21, 22, 24, 42}) EXPECT_GT(lit(s, row, 0, 80, kGrey, 50).in_colour, 0) << row;
  EXPECT_TRUE(shows_prompt(s, 49, 50));
}

// Nearest-neighbour sampling of the picture onto the whole screen with the 16.16 steps;
// row 0 of the picture is its bottom row and lands on the bottom row of the screen.
::testing::AssertionResult scaled_shows(const RgbImage& screen, const RgbImage& picture) {
  ScaleStep xs = scale_step(uint16_t(picture.width), uint16_t(screen.width));
  ScaleStep ys = scale_step(uint16_t(picture.height), uint16_t(screen.height));
  uint64_t sx = uint64_t(xs.integer) << 16 | xs.fraction,
           sy = uint64_t(ys.integer) << 16 | ys.fraction;
  for (int y = 0; y < screen.height; ++y) {
    int from_bottom = screen.height - 1 - y;
    int py = picture.height - 1 - int((uint64_t(from_bottom) * sy) >> 16);
    for (int x = 0; x < screen.width; ++x) {
      int px = int((uint64_t(x) * sx) >> 16);
      Pixel s = screen.at(x, y), p = picture.at(px, py);
      if (test::dac_level(s.r) != p.r >> 2 || test::dac_level(s.g) != p.g >> 2 ||
          test::dac_level(s.b) != p.b >> 2)
        return ::testing::AssertionFailure()
               << "screen (" << x << ", " << y << ") is not picture (" << px << ", " << py << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(PickerRun, TabScalesThePictureToTheScreenAndBack) {
  for (const char* name : {"p200", "p800"}) {
    SCOPED_TRACE(name);
    std::string before = snap("before"), scaled = snap("scaled"), again = snap("again");
    auto r = run({}, "snap:" + before + " tab snap:" + scaled + " tab snap:" + again + " esc",
                 {std::string(name) + ".gif"});
    EXPECT_EQ(r.code, 0) << r.err;
    RgbImage picture;
    ASSERT_TRUE(test::read_ppm(path(std::string(name) + ".ppm"), picture));
    RgbImage s = snapshot(scaled);
    ASSERT_EQ(s.width, 640);
    ASSERT_EQ(s.height, 480);
    EXPECT_TRUE(scaled_shows(s, picture));
    EXPECT_EQ(snapshot(again).rgb, snapshot(before).rgb);
  }
}

TEST_F(PickerRun, TheScaledViewStaysOnForTheNextPicture) {
  std::string scaled = snap("next-scaled");
  auto r = run({}, "tab space snap:" + scaled + " esc", {"p800.gif", "p200.gif"});
  EXPECT_EQ(r.code, 0) << r.err;
  RgbImage picture;
  ASSERT_TRUE(test::read_ppm(path("p200.ppm"), picture));
  EXPECT_TRUE(scaled_shows(snapshot(scaled), picture));
}

// The bands of the test pattern: `first` rows from the bottom, `band` rows each, in the
// default palette's colours 64 to 255 as contrast and brightness make them.
::testing::AssertionResult shows_bands(const RgbImage& s, int first, int band,
                                       const uint8_t* levels) {
  for (int y = 0; y < s.height; ++y) {
    int from_bottom = s.height - 1 - y;
    int colour = from_bottom < first || from_bottom >= first + 192 * band
                     ? -1
                     : 64 + (from_bottom - first) / band;
    for (int x : {0, s.width / 2, s.width - 1}) {
      Pixel p = s.at(x, y);
      int want[3] = {0, 0, 0};
      if (colour >= 0)
        for (int i = 0; i < 3; ++i) want[i] = levels[3 * colour + i];
      if (test::dac_level(p.r) != want[0] || test::dac_level(p.g) != want[1] ||
          test::dac_level(p.b) != want[2])
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") colour " << colour;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(PickerRun, BackspaceShowsTheBandsInEvery256ColourMode) {
  uint8_t neutral[768];
  build_default_palette(neutral);
  struct Case {
    const char* machine;
    const char* option;
    int width, height, first, band;
  } cases[] = {
      {"vga", "/v:l", 320, 200, 4, 1},     {"video7", "/v:r", 640, 400, 8, 2},
      {"video7", "/v:s", 640, 480, 48, 2}, {"vga", "/v:w", 360, 480, 48, 2},
      {"video7", "/v:t", 800, 600, 12, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    std::string bands = snap("bands"), back = snap("back"), before = snap("before");
    auto r = run({"--machine", c.machine},
                 "snap:" + before + " backspace snap:" + bands + " esc snap:" + back + " esc",
                 {c.option, "p200.gif"});
    EXPECT_EQ(r.code, 0) << r.err;
    RgbImage s = snapshot(bands);
    ASSERT_EQ(s.width, c.width);
    ASSERT_EQ(s.height, c.height);
    EXPECT_TRUE(shows_bands(s, c.first, c.band, neutral));
    // ESC gives the picture back with its own colours.
    EXPECT_EQ(snapshot(back).rgb, snapshot(before).rgb);
  }
}

TEST_F(PickerRun, TheContrastKeysChangeTheBands) {
  std::string bands = snap("bands-contrast");
  auto r = run({"--machine", "vga"}, "backspace 9 + + + ins snap:" + bands + " esc esc",
               {"/v:l", "p200.gif"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The same keys here give the levels to expect.
  const DisplayState saved = display_state;
  reset_contrast();
  display_state.max_colour = 255;
  display_state.dac_max = 63;
  for (uint16_t key : {uint16_t('9'), uint16_t('+'), uint16_t('+'), uint16_t('+'), uint16_t(338)})
    contrast_key(key);
  uint8_t neutral[768], adjusted[768];
  build_default_palette(neutral);
  adjust_palette(neutral, adjusted);
  reset_contrast();
  display_state = saved;
  ASSERT_NE(std::vector<uint8_t>(neutral, neutral + 768),
            std::vector<uint8_t>(adjusted, adjusted + 768));
  EXPECT_TRUE(shows_bands(snapshot(bands), 4, 1, adjusted));
}

TEST_F(PickerRun, BackspaceOutsideThe256ColourModesOnlyRedraws) {
  std::string before = snap("bs-before"), after = snap("bs-after");
  auto r =
      run({}, "snap:" + before + " backspace snap:" + after + " esc", {"/v:g", "red.gif"}, "pick");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(snapshot(after).rgb, snapshot(before).rgb);
}

}  // namespace
}  // namespace taviq
