/*
 * Checks the brightness and contrast correction of palettes, from the integer arithmetic of gain
 * up to the keys that change the settings. The fixture resets the global display_state and
 * contrast_state before its tests, then selects 256 colours with levels up to 63. Tests write
 * contrast_state directly or through contrast_key, and adjust_palette reads it together with the
 * palette size and top level in display_state. Both settings are 16-bit values with 0x8000 as
 * neutral, and a smaller contrast value means a steeper curve.
 */
#include "video/contrast.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/keyboard.h"
#include "video/display_state.h"

namespace taviq {
namespace {

class Contrast : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_display_state();
    reset_contrast();
    use(255, 63);
  }
  void use(uint16_t max_colour, uint16_t dac_max) {
    display_state.max_colour = max_colour;
    display_state.dac_max = dac_max;
  }
  // Every entry of the palette set to `level`, transformed; the level of entry 0.
  int adjusted(uint8_t level) {
    // A colour takes three bytes and max_colour is the highest index, so 255 gives 768 bytes and
    // 15 gives 48.
    size_t n = 3u * (display_state.max_colour + 1u);
    // The result has one byte more than the palette; its 0xEE must survive, or adjust_palette has
    // written too far.
    std::vector<uint8_t> source(n, level), result(n + 1, 0xEE);
    adjust_palette(source.data(), result.data());
    EXPECT_EQ(result[n], 0xEE) << "wrote past the palette";
    for (size_t i = 1; i < n; ++i) EXPECT_EQ(result[i], result[0]);
    return result[0];
  }
};

TEST_F(Contrast, StartValuesAreNeutral) {
  contrast_state.brightness = contrast_state.contrast = 1;
  contrast_state.delta = 4;
  contrast_state.applied_brightness = contrast_state.applied_contrast = 7;
  reset_contrast();
  EXPECT_EQ(contrast_state.brightness, 0x8000);
  EXPECT_EQ(contrast_state.contrast, 0x8000);
  EXPECT_EQ(contrast_state.delta, 256);
  EXPECT_EQ(contrast_state.applied_brightness, 0);
  EXPECT_EQ(contrast_state.applied_contrast, 0);
}

TEST(Gain, Values) {
  struct Case {
    uint16_t x, y, expected;
  };
  // The expected values fit x * x divided by (2xy) >> 16, with both steps truncating. For x = 63
  // and y = 0xFFFF the divisor is 125, and 3969 / 125 gives 31. A zero divisor gives 0, and so
  // does an overflowing quotient: 0x4000 squared over 1 does not fit 16 bits.
  const Case cases[] = {
      {20, 0x8000, 20}, {63, 0x8000, 63}, {0, 0x8000, 0},  // neutral y gives x
      {20, 0x4000, 40},                                    // 400 / 10
      {63, 0xFFFF, 31},                                    // 3969 / 125
      {63, 0x0100, 0},                                     // (2xy) >> 16 is 0
      {0x4000, 2, 0},                                      // quotient beyond 16 bits
  };
  for (const Case& c : cases) EXPECT_EQ(gain(c.x, c.y), c.expected) << c.x << " " << c.y;
}

// At 0x8000 the brightness term adds nothing and the gain of a level is the level itself, so the
// average of the two is unchanged.
TEST_F(Contrast, NeutralValuesKeepEveryLevel) {
  for (auto [max_colour, top] : {std::pair<uint16_t, uint16_t>{255, 63}, {15, 3}}) {
    use(max_colour, top);
    for (int level = 0; level <= top; ++level) EXPECT_EQ(adjusted(uint8_t(level)), level);
  }
}

TEST_F(Contrast, AdjustedLevels) {
  struct Case {
    uint16_t brightness, contrast;
    uint8_t level;
    int expected;
  };
  // The results fit the average of two terms: level + 63 - gain(63, brightness), and gain(level,
  // contrast). In the last row the first term, 40 + 63, is held to 63 before averaging, which is
  // why the result is 51 and not 63.
  const Case cases[] = {
      {0x8000, 0x4000, 20, 30},  // (20 + 40) / 2
      {0x8000, 0x4000, 63, 63},  // (63 + 128) / 2 clamped
      {0xFFFF, 0x8000, 0, 16},   // (63 - 31) / 2
      {0x8000, 0, 63, 31},       // no contrast term: half the brightness term
      {0x8000, 0, 21, 10},      {0x2000, 0x8000, 40, 0},  // (63 - 105 + 40) / 2 is below 0
      {1, 0x8000, 40, 51},  // the gain drops to 0 again: (63 + 40) / 2
  };
  for (const Case& c : cases) {
    contrast_state.brightness = c.brightness;
    contrast_state.contrast = c.contrast;
    EXPECT_EQ(adjusted(c.level), c.expected)
        << c.brightness << " " << c.contrast << " " << int(c.level);
  }
}

TEST_F(Contrast, EgaLevelsStayWithinThree) {
  use(15, 3);
  contrast_state.contrast = 0x4000;
  // Truncation is coarse at these small levels: (2 * 3 * 0x4000) >> 16 is 1, not 1.5, so the gain
  // is 9.
  EXPECT_EQ(adjusted(3), 3);  // (3 + 9) / 2 clamped
  EXPECT_EQ(adjusted(2), 3);  // (2 + 4) / 2
  contrast_state.brightness = 0xFFFF;
  contrast_state.contrast = 0x8000;
  EXPECT_EQ(adjusted(0), 1);  // (3 - gain(3, FFFFh)) / 2 = (3 - 1) / 2
  EXPECT_EQ(adjusted(3), 3);
}

TEST_F(Contrast, ACountedPaletteStopsAtItsCount) {
  contrast_state.contrast = 0x4000;
  std::vector<uint8_t> source(48, 20), result(768, 0xEE);
  // The third argument counts bytes, not colours: 48 bytes are 16 colours, although the display is
  // set to 256.
  adjust_palette(source.data(), result.data(), 48);
  EXPECT_EQ(result[0], 30);
  EXPECT_EQ(result[47], 30);
  EXPECT_EQ(result[48], 0xEE);
}

TEST_F(Contrast, DigitsSetTheStep) {
  for (int digit = 0; digit <= 9; ++digit) {
    EXPECT_EQ(contrast_key(uint16_t('0' + digit)), 1);
    EXPECT_EQ(contrast_state.delta, 1 << digit);
  }
}

TEST_F(Contrast, PlusStopsAtZero) {
  // The step is 256 after a reset, so 128 presses take 0x8000 exactly to 0. A further press still
  // returns 1: the result says that the key was recognised, not that a value changed.
  for (int i = 0; i < 128; ++i) ASSERT_EQ(contrast_key('+'), 1);
  EXPECT_EQ(contrast_state.contrast, 0);
  EXPECT_EQ(contrast_key('+'), 1);
  EXPECT_EQ(contrast_state.contrast, 0);
  EXPECT_EQ(contrast_key('*'), 1);
  EXPECT_EQ(contrast_state.contrast, 0x8000);
}

TEST_F(Contrast, KeyLimits) {
  struct Case {
    uint16_t key, brightness, contrast, delta, brightness_after, contrast_after;
  };
  // A step that would leave the 16-bit range is dropped whole, not cut to the limit: 0xFE00 + 512
  // is 0x10000, so contrast stays. Brightness has 1 as its lowest value here, while contrast may
  // reach 0.
  const Case cases[] = {
      {'-', 0x8000, 0xFF00, 512, 0x8000, 0xFF00},  // would pass FFFFh
      {'-', 0x8000, 0xFE00, 512, 0x8000, 0xFE00},
      {'-', 0x8000, 0xFDFF, 512, 0x8000, 0xFFFF},
      {kKeyIns, 0xFF00, 0x8000, 512, 0xFF00, 0x8000},
      {kKeyIns, 0x8000, 0x8000, 256, 0x8100, 0x8000},
      {kKeyDel, 0x0100, 0x8000, 256, 1, 0x8000},       // exactly delta: 1, not 0
      {kKeyDel, 0x00FF, 0x8000, 256, 0x00FF, 0x8000},  // less than delta: unchanged
      {kKeyDel, 0x8000, 0x8000, 256, 0x7F00, 0x8000},
      {'*', 0x1234, 0x4321, 256, 0x8000, 0x8000},
  };
  for (const Case& c : cases) {
    contrast_state.brightness = c.brightness;
    contrast_state.contrast = c.contrast;
    contrast_state.delta = c.delta;
    EXPECT_EQ(contrast_key(c.key), 1);
    EXPECT_EQ(contrast_state.brightness, c.brightness_after) << c.key;
    EXPECT_EQ(contrast_state.contrast, c.contrast_after) << c.key;
  }
}

TEST_F(Contrast, OtherKeysChangeNothing) {
  // The slash and the colon are the neighbours of '0' and '9' in the character set, so they catch
  // a digit range that is one too wide.
  for (uint16_t key :
       {uint16_t('a'), uint16_t('/'), uint16_t(':'), uint16_t(' '), kKeyUp, uint16_t(0x150)}) {
    EXPECT_EQ(contrast_key(key), 0) << key;
    EXPECT_EQ(contrast_state.brightness, 0x8000);
    EXPECT_EQ(contrast_state.contrast, 0x8000);
    EXPECT_EQ(contrast_state.delta, 256);
  }
}

}  // namespace
}  // namespace taviq
