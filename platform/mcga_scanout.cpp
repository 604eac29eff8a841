// The MCGA display: the mode control register picks the two linear modes, the mode
// select register the CGA-compatible text and graphics; colours come from the DAC.

#include <algorithm>

#include "platform/cga.h"
#include "platform/mcga.h"
#include "platform/text_screen.h"
#include "platform/video_registers.h"

namespace taviq::pc {

// Each branch sizes the frame before it tests for video enable, so a blanked screen keeps its
// dimensions.
void McgaAdapter::scan_out(Frame& frame) {
  Rgb dac[256];
  dac_.colours(dac);
  const uint8_t mask = dac_.pixel_mask();
  auto colour = [&](unsigned v) -> const Rgb& { return dac[v & mask]; };
  const bool enabled = mode_select_ & cga::kVideoOn;

  // Register 10h is tested before mode select, because 13h runs with the text value 29h there and
  // would otherwise be drawn as text. If both of its mode bits are set, 256 colours wins.
  if (crtc_.reg(0x10) & kMode256) {
    frame.resize(320, 200);
    if (!enabled) return;
    for (unsigned y = 0; y < 200; ++y) {
      uint8_t* p = frame.row(y);
      for (unsigned x = 0; x < 320; ++x) put_rgb(p, colour(memory_[y * 320 + x]));
    }
    return;
  }
  if (crtc_.reg(0x10) & kMode640x480) {
    frame.resize(640, 480);
    if (!enabled) return;
    const Rgb& fg = colour(colour_select_ & 0x0F);
    const Rgb& bg = colour(0);
    for (unsigned y = 0; y < 480; ++y) {
      uint8_t* p = frame.row(y);
      // Bit 7 is the leftmost dot: x = 10 reads byte 1 with mask 20h.
      for (unsigned x = 0; x < 640; ++x)
        put_rgb(p, (memory_[y * 80 + x / 8] & (0x80 >> (x & 7))) ? fg : bg);
    }
    return;
  }

  // A zero register would give an empty frame, so both counts are at least 1.
  const unsigned chars = std::max(1u, unsigned(crtc_.reg(crtc::kHorizontalDisplayed)));
  const unsigned rows = std::max(1u, std::min(unsigned(crtc_.reg(crtc::kVerticalDisplayed)), 128u));
  const unsigned start =
      ((unsigned(crtc_.reg(crtc::kStartHigh)) << 8) | crtc_.reg(crtc::kStartLow)) * 2u;
  if (mode_select_ & cga::kGraphics) {
    // CGA graphics: each character row is two scan lines from the two 8 KB halves.
    const unsigned scans = (crtc_.reg(crtc::kMaxScanLine) & crtc::kScanLinesMask) + 1u;
    const bool two_colour = mode_select_ & cga::kHighResolution;
    // Each character is two bytes: 40 characters make 80 bytes, so 320 dots at two bits each or
    // 640 at one.
    frame.resize(uint16_t(two_colour ? chars * 16 : chars * 8),
                 uint16_t(rows * std::min(scans, 2u)));
    if (!enabled) return;
    const std::array<uint8_t, 4> four = cga_four_colours(colour_select_, false);
    for (unsigned y = 0; y < frame.height; ++y) {
      unsigned base = (start + (y / 2) * chars * 2 + (y & 1) * 0x2000) & 0x7FFF;
      uint8_t* p = frame.row(y);
      for (unsigned k = 0; k < chars * 2; ++k) {
        uint8_t b = memory_[(base + k) & 0x7FFF];
        if (two_colour) {
          for (int i = 7; i >= 0; --i)
            put_rgb(p, colour(((b >> i) & 1) ? (colour_select_ & 0x0F) : 0));
        } else {
          // The top bit pair is the leftmost pixel; the colour number it picks still passes
          // through the DAC.
          for (int i = 3; i >= 0; --i) put_rgb(p, colour(four[(b >> (2 * i)) & 3]));
        }
      }
    }
    return;
  }

  // Text: the 6845's rows of (max scan line + 1) lines, 16 in the BIOS's modes.
  TextGeometry g;
  g.columns = chars;
  g.cell_height = (crtc_.reg(crtc::kMaxScanLine) & crtc::kScanLinesMask) + 1u;
  g.lines = rows * g.cell_height;
  if (!enabled) {
    frame.resize(uint16_t(g.columns * g.cell_width), uint16_t(g.lines));
    return;
  }
  std::vector<uint16_t> cells(size_t(rows) * chars);
  for (unsigned i = 0; i < cells.size(); ++i) {
    // start and i * 2 are even, so the masked address is at most 7FFEh and at + 1 stays inside the
    // window.
    unsigned at = (start + i * 2) & 0x7FFF;
    cells[i] = uint16_t(memory_[at] | (memory_[at + 1] << 8));
  }
  Rgb colours[16];
  // Text colours come from the DAC as well, so reloading its low entries recolours text.
  for (unsigned i = 0; i < 16; ++i) colours[i] = colour(i);
  draw_text(frame, g, cells, colour_attributes(colours, mode_select_ & cga::kBlink));
}

}  // namespace taviq::pc
