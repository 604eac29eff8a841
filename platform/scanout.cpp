#include "platform/scanout.h"

#include <memory>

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

namespace {

// Owned by the machine, so the registration goes when the machine goes.
struct Monitors {
  Machine* owner = nullptr;
  Display* colour = nullptr;
  Display* mono = nullptr;
  bool mono_shown = false;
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
  monitors->mono_shown = (m.memory().read8(0x410) & 0x30) == 0x30;
  g_monitors = monitors.get();
  m.own(monitors);
}

void display_turned_on(Machine& m, const Display* display) {
  if (!g_monitors || g_monitors->owner != &m || g_monitors->colour == g_monitors->mono) return;
  if (display == g_monitors->mono) g_monitors->mono_shown = true;
  else if (display == g_monitors->colour) g_monitors->mono_shown = false;
}

bool scan_out(Machine& m, Frame& frame) {
  if (!g_monitors || g_monitors->owner != &m) {
    frame.resize(0, 0);
    return false;
  }
  const bool mono = g_monitors->mono_shown;
  Display* d = mono ? g_monitors->mono : g_monitors->colour;
  if (!d) d = mono ? g_monitors->colour : g_monitors->mono;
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

namespace {
Phosphor g_phosphor = Phosphor::green;
}

void set_mono_phosphor(Phosphor phosphor) { g_phosphor = phosphor; }
Phosphor mono_phosphor() { return g_phosphor; }

Rgb mono_phosphor_level(unsigned level) {
  static constexpr Rgb kBright[3] = {{0x41, 0xFF, 0x00}, {0xFF, 0xB0, 0x00}, {0xFF, 0xFF, 0xFF}};
  if (level == 0) return {0, 0, 0};
  Rgb c = kBright[unsigned(g_phosphor)];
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
