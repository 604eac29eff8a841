#include "platform/scanout.h"

#include <memory>

#include "platform/machine.h"
#include "platform/rom.h"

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

namespace {

// Owned by the machine, so the registration goes when the machine goes.
struct Monitors {
  Machine* owner = nullptr;
  Display* colour = nullptr;
  Display* mono = nullptr;
  ~Monitors();
};

Monitors* g_monitors = nullptr;

Monitors::~Monitors() {
  if (g_monitors == this) g_monitors = nullptr;
}

}  // namespace

void set_displays(Machine& m, Display* colour, Display* mono) {
  auto monitors = std::make_shared<Monitors>();
  monitors->owner = &m;
  monitors->colour = colour;
  monitors->mono = mono;
  g_monitors = monitors.get();
  m.own(monitors);
}

bool scan_out(Machine& m, Frame& frame) {
  if (!g_monitors || g_monitors->owner != &m) {
    frame.resize(0, 0);
    return false;
  }
  bool mono_active = (m.memory().read8(0x410) & 0x30) == 0x30;
  Display* d = mono_active ? g_monitors->mono : g_monitors->colour;
  if (!d) d = mono_active ? g_monitors->colour : g_monitors->mono;
  if (!d) {
    frame.resize(0, 0);
    return false;
  }
  d->scan_out(frame);
  return true;
}

Rgb ega_code_rgb(uint8_t code) {
  auto level = [](bool two_thirds, bool one_third) {
    return dac_level(uint8_t((two_thirds ? 42 : 0) + (one_third ? 21 : 0)));
  };
  return {level(code & 0x04, code & 0x20), level(code & 0x02, code & 0x10),
          level(code & 0x01, code & 0x08)};
}

Rgb cga_colour_rgb(uint8_t number) {
  uint8_t i = (number & 8) ? 85 : 0;
  Rgb c{uint8_t(((number & 4) ? 170 : 0) + i), uint8_t(((number & 2) ? 170 : 0) + i),
        uint8_t(((number & 1) ? 170 : 0) + i)};
  if ((number & 0x0F) == 6) c.g = 85;  // the monitor turns dark yellow into brown
  return c;
}

void draw_cell_8x8(Frame& frame, unsigned x, unsigned y, uint8_t character, const Rgb& fg,
                   const Rgb& bg) {
  static const uint8_t kBlank[8] = {};
  const uint8_t* glyph = character < 0x80 ? font_8x8(character) : kBlank;
  for (unsigned r = 0; r < 8 && y + r < frame.height; ++r) {
    uint8_t* p = frame.row(y + r) + x * 3;
    for (unsigned c = 0; c < 8 && x + c < frame.width; ++c)
      put_rgb(p, (glyph[r] & (0x80 >> c)) ? fg : bg);
  }
}

}  // namespace taviq::pc
