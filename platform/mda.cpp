/*
 * Models a text card as the processor and the monitor see it: accesses to B0000h-B7FFFh land in
 * the card's own memory, and port accesses reach the 6845 or the mode control byte. For a picture,
 * scan_out turns the registers into a cell layout, gathers character and attribute pairs from that
 * memory and hands them to draw_text. The BIOS half sets mode 7 through the adapter's setters, not
 * its ports, and returns a record of what it set. Virtual hooks for extra registers, graphics and
 * the page base let a derived card reuse these paths.
 */
#include "platform/mda.h"

#include <algorithm>

#include "platform/video_registers.h"

namespace taviq::pc {

MdaAdapter::MdaAdapter(Machine& machine, uint32_t memory_bytes)
    : machine_(machine), memory_(memory_bytes, 0) {}

void MdaAdapter::install() {
  machine_.attach(0x3B0, 0x3BF, this);
  machine_.memory().map_device(0xB0000, 0xB8000, this);
}

uint8_t* MdaAdapter::at(uint32_t address) {
  if (address < 0xB0000 || address >= 0xB8000) return nullptr;
  // B1234h is offset 1234h, which the mask cuts to 234h. The index stays in range as long as
  // memory_ holds at least 1000h bytes.
  return &memory_[(address - 0xB0000) & 0x0FFF];  // the 4 KB repeat through B7FFFh
}

uint8_t MdaAdapter::read8(uint32_t address) {
  uint8_t* p = at(address);
  return p ? *p : 0xFF;
}

void MdaAdapter::write8(uint32_t address, uint8_t value) {
  if (uint8_t* p = at(address)) *p = value;
}

uint8_t MdaAdapter::video_bits(uint8_t retrace) const {
  // Bit 3 is the dot stream: on now and then while the beam draws, never in a retrace
  // or with the video off.
  const bool drawing = (mode_control_ & kVideoOn) && !(retrace & status::kDisplayOff);
  return uint8_t((retrace & status::kDisplayOff) | (drawing ? kDots : 0));
}

uint8_t MdaAdapter::status() {
  // Bits 4-7 read as ones and never change.
  return uint8_t(0xF0 | video_bits(retrace_.poll(machine_)));
}

uint8_t MdaAdapter::in8(uint16_t port) {
  // The 6845 repeats at every even/odd pair from 3B0h to 3B7h.
  if (port >= 0x3B0 && port <= 0x3B7 && (port & 1)) {
    uint8_t v;
    // The 6845 answers first; read_extra is asked only for an index it cannot read back, and v
    // counts only when that returns true.
    if (crtc_.readable()) return crtc_.read();
    if (read_extra(crtc_.index(), v)) return v;
    return 0xFF;
  }
  if (port == 0x3BA) return status();
  return 0xFF;
}

void MdaAdapter::out8(uint16_t port, uint8_t value) {
  if (port >= 0x3B0 && port <= 0x3B7) {
    // Even ports latch the index and odd ones carry data. A value the 6845 does not take is
    // offered to write_extra under the same index.
    if (!(port & 1)) crtc_.select(value);
    else if (!crtc_.write(value)) write_extra(crtc_.index(), value);
  } else if (port == 0x3B8) {
    set_mode_control(value);
  }
}

void MdaAdapter::set_mode_control(uint8_t v) {
  mode_control_ = v;
  // The new mode is stored first, so a callee that asks this adapter for its mode sees the new
  // one.
  if (v & kVideoOn) display_turned_on(machine_, this);
}

void MdaAdapter::clear_text() {
  // The 4 KB of the text page, as the BIOS clears it; a Hercules card's rest is kept.
  for (size_t i = 0; i + 1 < std::min<size_t>(memory_.size(), 0x1000); i += 2) {
    memory_[i] = 0x20;
    memory_[i + 1] = 0x07;
  }
}

AttributeLooks mono_attributes(Phosphor phosphor, bool blink) {
  AttributeLooks looks{};
  const Rgb dark = phosphor_level(phosphor, 0), normal = phosphor_level(phosphor, 1),
            bright = phosphor_level(phosphor, 2);
  for (unsigned a = 0; a < 256; ++a) {
    AttributeLook& l = looks[a];
    const bool intense = a & 0x08;
    // The mask leaves out bits 3 and 7, so 88h is as dark as 00h, and F8h counts as reverse video
    // like 70h.
    if ((a & 0x77) == 0x00) {
      l.fg = l.bg = dark;
    } else if ((a & 0x77) == 0x70) {
      l.fg = dark;
      // Bit 7 brightens the background only while it does not mean blinking: F0h is bright with
      // blink off and normal with it on.
      l.bg = (!blink && (a & 0x80)) ? bright : normal;
    } else {
      l.fg = intense ? bright : normal;
      l.bg = dark;
      // Only the foreground bits are tested, so 01h, 09h and 71h all underline.
      l.underline = (a & 0x07) == 0x01;
    }
  }
  return looks;
}

AttributeLooks MdaAdapter::text_looks() const {
  return mono_attributes(machine_.screens().phosphor, mode_control_ & kBlink);
}

void MdaAdapter::scan_out(Frame& frame) {
  if (graphics()) {
    scan_graphics(frame);
    return;
  }
  TextGeometry g;
  g.columns = std::max(1u, unsigned(crtc_.reg(crtc::kHorizontalDisplayed)));
  g.cell_width = 9;
  g.cell_height = (crtc_.reg(crtc::kMaxScanLine) & crtc::kScanLinesMask) + 1u;
  // In mode 7, 25 rows of 14 lines give 350.
  g.lines = std::min(128u, unsigned(crtc_.reg(crtc::kVerticalDisplayed))) * g.cell_height;
  g.line_graphics = true;  // the card always joins C0h-DFh
  g.underline_row = g.cell_height - 1;
  if (!(mode_control_ & kVideoOn)) {
    frame.resize(uint16_t(g.columns * g.cell_width), uint16_t(g.lines));
    return;
  }
  // The start address counts cells of two bytes, hence the doubling: 0100h begins at byte 200h.
  const uint32_t start =
      ((uint32_t{crtc_.reg(crtc::kStartHigh)} << 8) | crtc_.reg(crtc::kStartLow)) * 2;
  // Works as a wrap only for a power-of-two size: 4 KB gives 0FFFh, so a cell past the end comes
  // from the start again.
  const uint32_t mask = uint32_t(std::min<size_t>(memory_.size(), 0x8000) - 1);
  std::vector<uint16_t> cells(size_t(g.rows()) * g.columns);
  for (uint32_t i = 0; i < cells.size(); ++i) {
    uint32_t at = page_base() + ((start + i * 2) & mask);
    cells[i] = uint16_t(memory_[at] | (memory_[at + 1] << 8));
  }
  draw_text(frame, g, cells, text_looks());
}

// --- BIOS ----------------------------------------------------------------------------

MonoBios::MonoBios(Machine& machine, MdaAdapter& mda) : machine_(machine), mda_(mda) {}

void MonoBios::install() { set_equipment_display(machine_.memory(), 0x30); }

std::optional<ModeRecord> MonoBios::set_mode(uint8_t number, bool clear) {
  if (number != 0x07) return std::nullopt;
  // The monochrome group of the parameter table: 80x25 rows of 14 lines.
  static constexpr uint8_t kCrtc[16] = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19,
                                        0x02, 0x0D, 0x0B, 0x0C, 0x00, 0x00, 0x00, 0x00};
  constexpr uint8_t kModeControl =
      MdaAdapter::kHighResolution | MdaAdapter::kVideoOn | MdaAdapter::kBlink;
  // Video stays off until the registers are loaded and the page is cleared, so display_turned_on
  // runs only once the mode is complete.
  mda_.set_mode_control(uint8_t(kModeControl & ~MdaAdapter::kVideoOn));
  for (uint8_t i = 0; i < 16; ++i) mda_.set_crtc(i, kCrtc[i]);
  if (clear) mda_.clear_text();
  mda_.set_mode_control(kModeControl);
  ModeRecord m;
  m.number = 0x07;
  m.columns = 80;
  m.rows = 25;
  m.char_height = 14;
  m.page_size = 0x1000;
  m.crtc_port = 0x3B4;
  m.mode_select = kModeControl;
  m.colour_select = 0x30;
  m.cursor_shape = 0x0B0C;
  return m;
}

}  // namespace taviq::pc
