#include "platform/scanout.h"

#include <algorithm>
#include <utility>

#include "platform/composite.h"
#include "platform/machine.h"

namespace taviq::pc {

void Frame::resize(uint16_t w, uint16_t h) {
  width = w;
  height = h;
  rgb.assign(size_t(w) * h * 3, 0);
}

uint32_t Frame::pixel(unsigned x, unsigned y) const {
  if (x >= width || y >= height) return 0;
  const uint8_t* p = rgb.data() + (size_t(y) * width + x) * 3;
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

void set_displays(Machine& m, Display* colour, Display* mono) {
  Screens& screens = m.screens();
  screens.colour = colour;
  screens.mono = mono;
  screens.mono_shown = (m.memory().read8(0x410) & 0x30) == 0x30;
}

void display_turned_on(Machine& m, const Display* display) {
  Screens& screens = m.screens();
  if (screens.colour == screens.mono) return;
  if (display == screens.mono) screens.mono_shown = true;
  else if (display == screens.colour) screens.mono_shown = false;
}

unsigned border_width(unsigned picture_width) { return picture_width / 16; }
unsigned border_height(unsigned picture_height) { return picture_height / 12; }

namespace {

// The picture in the middle of a frame of the border colour.
void add_border(Frame& frame, const Rgb& colour) {
  const unsigned bw = border_width(frame.width), bh = border_height(frame.height);
  Frame framed;
  framed.resize(uint16_t(frame.width + 2 * bw), uint16_t(frame.height + 2 * bh));
  for (unsigned y = 0; y < framed.height; ++y) {
    uint8_t* p = framed.row(y);
    for (unsigned x = 0; x < framed.width; ++x) put_rgb(p, colour);
  }
  for (unsigned y = 0; y < frame.height; ++y)
    std::copy_n(frame.row(y), size_t(frame.width) * 3, framed.row(y + bh) + size_t(bw) * 3);
  frame = std::move(framed);
}

}  // namespace

bool scan_out(Machine& m, Frame& frame, View view) {
  const Screens& screens = m.screens();
  const bool mono = screens.mono_shown;
  Display* d = mono ? screens.mono : screens.colour;
  if (!d) d = mono ? screens.colour : screens.mono;
  if (!d) {
    frame.resize(0, 0);
    return false;
  }
  d->scan_out(frame);
  Rgb border = d->border_colour();
  const std::optional<bool> burst = d->composite_burst();
  if (d == screens.colour && screens.monitor == ColourMonitor::composite && burst) {
    composite_decode(frame, *burst);
    border = composite_colour(rgbi_number(border), *burst);
  }
  if (view == View::monitor || screens.border) add_border(frame, border);
  return true;
}

Rgb ega_code_rgb(uint8_t code) {
  auto level = [](bool two_thirds, bool one_third) {
    return dac_level(uint8_t((two_thirds ? 42 : 0) + (one_third ? 21 : 0)));
  };
  return {level(code & 0x04, code & 0x20), level(code & 0x02, code & 0x10),
          level(code & 0x01, code & 0x08)};
}

Rgb phosphor_level(Phosphor phosphor, unsigned level) {
  static constexpr Rgb kBright[3] = {{0x41, 0xFF, 0x00}, {0xFF, 0xB0, 0x00}, {0xFF, 0xFF, 0xFF}};
  if (level == 0) return {0, 0, 0};
  Rgb c = kBright[unsigned(phosphor)];
  if (level >= 2) return c;
  auto normal = [](uint8_t v) { return uint8_t((v * 2 + 1) / 3); };  // two thirds
  return {normal(c.r), normal(c.g), normal(c.b)};
}

Rgb cga_colour_rgb(uint8_t number) {
  uint8_t i = (number & 8) ? 85 : 0;
  Rgb c{uint8_t(((number & 4) ? 170 : 0) + i), uint8_t(((number & 2) ? 170 : 0) + i),
        uint8_t(((number & 1) ? 170 : 0) + i)};
  if ((number & 0x0F) == 6) c.g = 85;  // the monitor turns dark yellow into brown
  return c;
}

}  // namespace taviq::pc
