// The EGA/VGA display: reads the planes as the CRT controller and the attribute
// controller would and produces one RGB frame at the mode's own resolution. All the
// geometry comes from the registers, so modes set up by direct register writes show
// as well as the BIOS's.

#include <algorithm>
#include <array>

#include "platform/rom.h"
#include "platform/vga.h"

namespace taviq::pc {

namespace {

// The eight pixels of one plane byte, one per byte of the result, leftmost lowest.
constexpr std::array<uint64_t, 256> kSpread = [] {
  std::array<uint64_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned x = 0; x < 8; ++x)
      if (b & (0x80u >> x)) t[b] |= uint64_t{1} << (8 * x);
  return t;
}();

void put(uint8_t*& p, const Rgb& c) {
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p += 3;
}

// How the scan lines of one character row address memory: the row-scan counter's
// bits 0 and 1 stand in for address bits 13 and 14 (the CGA-style interleave) unless
// the mode control register turns that off.
struct RowScans {
  unsigned rows = 0;      // character rows shown
  unsigned distinct = 1;  // different scan lines per row
  bool bit13 = false, bit14 = false;

  unsigned scan(unsigned k) const {
    if (bit13 && bit14) return k;
    return bit14 ? k << 1 : k;
  }
  uint32_t substitute(uint32_t address, unsigned s) const {
    if (bit13) address = (address & ~0x2000u) | ((s & 1u) << 13);
    if (bit14) address = (address & ~0x4000u) | (((s >> 1) & 1u) << 14);
    return address;
  }
};

}  // namespace

void VgaAdapter::scan_out(Frame& frame) {
  const bool vga = is_vga();
  const unsigned clocks = crtc_[0x01] + 1u;
  unsigned display_end = crtc_[0x12] | ((crtc_[0x07] & 0x02u) << 7);
  if (vga) display_end |= (crtc_[0x07] & 0x40u) << 3;
  unsigned lines = display_end + 1;
  if (vga && (crtc_[0x09] & 0x80)) lines /= 2;
  const unsigned repeat = (crtc_[0x09] & 0x1Fu) + 1;
  const uint32_t start = (uint32_t{crtc_[0x0C]} << 8) | crtc_[0x0D];
  const uint32_t stride = crtc_[0x13] * 2u;
  const bool blank = (seq_[1] & 0x20) || !palette_shown();

  // Colours of the 16 attribute values, and the DAC for the 256-colour modes.
  Rgb dac[256];
  if (vga) dac_.colours(dac);
  Rgb colours[16];
  for (unsigned v = 0; v < 16; ++v) {
    uint8_t p = ac_[v & ac_[0x12] & 0x0F];
    if (vga) {
      uint8_t index = (ac_[0x10] & 0x80) ? uint8_t((p & 0x0F) | ((ac_[0x14] & 3) << 4)) : p;
      index = uint8_t((index | ((ac_[0x14] & 0x0C) << 4)) & dac_.pixel_mask());
      colours[v] = dac[index];
    } else if (config_.monitor == Monitor::mono) {
      uint8_t level = (p & 0x08) ? ((p & 0x10) ? 255 : 170) : 0;
      colours[v] = {level, level, level};
    } else if (config_.monitor == Monitor::colour || !(misc_ & 0x80)) {
      colours[v] = cga_colour_rgb(uint8_t((p & 7) | ((p & 0x10) >> 1)));  // 200-line sync
    } else {
      colours[v] = ega_code_rgb(p);
    }
  }

  if (!(ac_[0x10] & 1)) {
    // Text: one 8x8 cell of the ROM's character set per character.
    const unsigned rows = std::max(1u, lines / repeat);
    frame.resize(uint16_t(clocks * 8), uint16_t(std::min(rows, 128u) * 8));
    if (blank) return;
    const bool blink = ac_[0x10] & 0x08;
    const bool underline = ac_[0x10] & 0x02;
    for (unsigned r = 0; r < frame.height / 8u; ++r)
      for (unsigned c = 0; c < clocks; ++c) {
        uint32_t cell = (start + r * stride + c) & plane_mask_;
        uint8_t ch = plane_byte(0, cell), attr = plane_byte(1, cell);
        const Rgb& fg = colours[attr & 0x0F];
        const Rgb& bg = colours[blink ? (attr >> 4) & 7 : attr >> 4];
        static const uint8_t kBlank[8] = {};
        const uint8_t* glyph = ch < 0x80 ? font_8x8(ch) : kBlank;
        for (unsigned y = 0; y < 8; ++y) {
          uint8_t bits = glyph[y];
          if (underline && y == 7 && (attr & 0x07) == 0x01) bits = 0xFF;
          uint8_t* p = frame.row(r * 8 + y) + c * 24;
          for (unsigned x = 0; x < 8; ++x) put(p, (bits & (0x80 >> x)) ? fg : bg);
        }
      }
    return;
  }

  // Graphics.
  enum class Layout { planar, cga4, pairs, chained256, unchained256 } layout = Layout::planar;
  const bool mode8 = vga && (ac_[0x10] & 0x40);
  if (mode8) layout = (seq_[4] & 0x08) ? Layout::chained256 : Layout::unchained256;
  else if (gc_[5] & 0x20) layout = Layout::cga4;
  else if (!(seq_[4] & 0x04)) layout = Layout::pairs;
  // Memory addresses per CRT address: word mode fetches two bytes, double-word four.
  const uint32_t unit = layout == Layout::chained256                          ? 4
                        : (layout == Layout::cga4 || layout == Layout::pairs) ? 2
                                                                              : 1;
  const bool wide = chip_ && chip_->wide_packed();
  const uint32_t address_mask = wide ? 0xFFFFFFFFu : 0xFFFFu;

  RowScans scans;
  scans.bit13 = !(crtc_[0x17] & 0x01) && repeat >= 2;
  scans.bit14 = !(crtc_[0x17] & 0x02) && repeat >= 4;
  scans.distinct = (scans.bit13 ? 2u : 1u) * (scans.bit14 ? 2u : 1u);
  scans.rows = lines / repeat;
  const unsigned width = mode8 ? clocks * 4 : clocks * 8;
  const unsigned height = std::min(scans.rows * scans.distinct, 2048u);
  frame.resize(uint16_t(width), uint16_t(height));
  if (blank || height == 0) return;

  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(cells_.data());
  const uint32_t chain_mask = chain4_limit() - 1;
  for (unsigned y = 0; y < height; ++y) {
    unsigned row = y / scans.distinct;
    uint32_t base = ((start + row * stride) & address_mask) * unit;
    base = scans.substitute(base, scans.scan(y % scans.distinct));
    uint8_t* p = frame.row(y);
    switch (layout) {
      case Layout::planar:
        for (unsigned k = 0; k < clocks; ++k) {
          uint32_t cell = cells_[(base + k) & plane_mask_];
          uint64_t v = kSpread[cell & 0xFF] | kSpread[(cell >> 8) & 0xFF] << 1 |
                       kSpread[(cell >> 16) & 0xFF] << 2 | kSpread[cell >> 24] << 3;
          for (unsigned x = 0; x < 8; ++x) put(p, colours[(v >> (8 * x)) & 0x0F]);
        }
        break;
      case Layout::cga4:
        for (unsigned k = 0; k < clocks * 2; ++k) {
          uint32_t at = base + k;
          int plane = int(at & 1);
          uint8_t lo = plane_byte(plane, at >> 1), hi = plane_byte(plane + 2, at >> 1);
          for (int i = 3; i >= 0; --i)
            put(p, colours[((lo >> (2 * i)) & 3) | (((hi >> (2 * i)) & 3) << 2)]);
        }
        break;
      case Layout::pairs:
        // Each odd/even pair of planes is one colour bit: 0/1 bit 0, 2/3 bit 2.
        for (unsigned k = 0; k < clocks; ++k) {
          uint32_t at = base + k;
          int plane = int(at & 1);
          uint8_t b0 = plane_byte(plane, at >> 1), b2 = plane_byte(plane + 2, at >> 1);
          for (int i = 7; i >= 0; --i) put(p, colours[((b0 >> i) & 1) | (((b2 >> i) & 1) << 2)]);
        }
        break;
      case Layout::chained256:
        for (unsigned x = 0; x < width; ++x)
          put(p, dac[bytes[(base + x) & chain_mask] & dac_.pixel_mask()]);
        break;
      case Layout::unchained256:
        for (unsigned x = 0; x < width; ++x) {
          uint8_t v = plane_byte(int(x & 3), base + (x >> 2));
          put(p, dac[v & dac_.pixel_mask()]);
        }
        break;
    }
  }
}

}  // namespace taviq::pc
