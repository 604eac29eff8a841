// The MCGA display: the mode control register picks the two linear modes, the mode
// select register the CGA-compatible text and graphics; colours come from the DAC.

#include <algorithm>

#include "platform/mcga.h"
#include "platform/rom.h"

namespace taviq::pc {

void McgaAdapter::scan_out(Frame& frame) {
  Rgb dac[256];
  dac_.colours(dac);
  const uint8_t mask = dac_.pixel_mask();
  auto colour = [&](unsigned v) -> const Rgb& { return dac[v & mask]; };
  const bool enabled = mode_select_ & 0x08;
  auto put = [](uint8_t*& p, const Rgb& c) {
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p += 3;
  };

  if (crtc_[0x10] & kMode256) {
    frame.resize(320, 200);
    if (!enabled) return;
    for (unsigned y = 0; y < 200; ++y) {
      uint8_t* p = frame.row(y);
      for (unsigned x = 0; x < 320; ++x) put(p, colour(memory_[y * 320 + x]));
    }
    return;
  }
  if (crtc_[0x10] & kMode640x480) {
    frame.resize(640, 480);
    if (!enabled) return;
    const Rgb& fg = colour(colour_select_ & 0x0F);
    const Rgb& bg = colour(0);
    for (unsigned y = 0; y < 480; ++y) {
      uint8_t* p = frame.row(y);
      for (unsigned x = 0; x < 640; ++x)
        put(p, (memory_[y * 80 + x / 8] & (0x80 >> (x & 7))) ? fg : bg);
    }
    return;
  }

  const unsigned chars = std::max(1u, unsigned(crtc_[0x01]));
  const unsigned rows = std::max(1u, std::min(unsigned(crtc_[0x06]), 128u));
  const unsigned start = ((unsigned(crtc_[0x0C]) << 8) | crtc_[0x0D]) * 2u;
  if (mode_select_ & 0x02) {
    // CGA graphics: each character row is two scan lines from the two 8 KB halves.
    const unsigned scans = (crtc_[0x09] & 0x1F) + 1u;
    const bool two_colour = mode_select_ & 0x10;
    frame.resize(uint16_t(two_colour ? chars * 16 : chars * 8),
                 uint16_t(rows * std::min(scans, 2u)));
    if (!enabled) return;
    uint8_t four[4];
    four[0] = colour_select_ & 0x0F;
    for (int i = 1; i < 4; ++i)
      four[i] =
          uint8_t(((colour_select_ & 0x20) ? 2 * i + 1 : 2 * i) | ((colour_select_ & 0x10) >> 1));
    for (unsigned y = 0; y < frame.height; ++y) {
      unsigned base = (start + (y / 2) * chars * 2 + (y & 1) * 0x2000) & 0x7FFF;
      uint8_t* p = frame.row(y);
      for (unsigned k = 0; k < chars * 2; ++k) {
        uint8_t b = memory_[(base + k) & 0x7FFF];
        if (two_colour) {
          for (int i = 7; i >= 0; --i) put(p, colour(((b >> i) & 1) ? (colour_select_ & 0x0F) : 0));
        } else {
          for (int i = 3; i >= 0; --i) put(p, colour(four[(b >> (2 * i)) & 3]));
        }
      }
    }
    return;
  }

  // Text.
  frame.resize(uint16_t(chars * 8), uint16_t(rows * 8));
  if (!enabled) return;
  const bool blink = mode_select_ & 0x20;
  static const uint8_t kBlank[8] = {};
  for (unsigned r = 0; r < rows; ++r)
    for (unsigned c = 0; c < chars; ++c) {
      unsigned at = (start + (r * chars + c) * 2) & 0x7FFF;
      uint8_t ch = memory_[at], attr = memory_[at + 1];
      const Rgb& fg = colour(attr & 0x0F);
      const Rgb& bg = colour(blink ? (attr >> 4) & 7 : attr >> 4);
      const uint8_t* glyph = ch < 0x80 ? font_8x8(ch) : kBlank;
      for (unsigned y = 0; y < 8; ++y) {
        uint8_t* p = frame.row(r * 8 + y) + c * 24;
        for (unsigned x = 0; x < 8; ++x) put(p, (glyph[y] & (0x80 >> x)) ? fg : bg);
      }
    }
}

}  // namespace taviq::pc
