#include "platform/pcjr.h"

#include "platform/bios_data.h"

namespace taviq::pc {

PcjrAdapter::PcjrAdapter(Machine& machine, bool tandy) : machine_(machine), tandy_(tandy) {
  for (uint8_t i = 0; i < 16; ++i) gate_[0x10 + i] = i;
  gate_[1] = 0x0F;
}

void PcjrAdapter::install() {
  machine_.attach(0x3D0, 0x3DF, this);
  machine_.memory().map_device(0xB8000, 0xC0000, this);
}

uint8_t PcjrAdapter::video(uint32_t offset) const {
  return machine_.memory().read8(crt_base() + (offset & (page_bytes() - 1)));
}

// The processor's page: a 16 KB page is seen twice in the 32 KB window.
uint8_t PcjrAdapter::read8(uint32_t address) {
  return machine_.memory().read8(cpu_base() + ((address - 0xB8000) & (page_bytes() - 1)));
}

void PcjrAdapter::write8(uint32_t address, uint8_t value) {
  machine_.memory().write8(cpu_base() + ((address - 0xB8000) & (page_bytes() - 1)), value);
}

uint8_t PcjrAdapter::in8(uint16_t port) {
  if (port < 0x3D8) return (port & 1) ? crtc_.read() : 0xFF;
  if (port == 0x3DA) {
    gate_data_next_ = false;
    return retrace_.poll(machine_);
  }
  return 0xFF;
}

void PcjrAdapter::out8(uint16_t port, uint8_t value) {
  if (port < 0x3D8) {
    if (port & 1) crtc_.write(value);
    else crtc_.select(value);
    return;
  }
  switch (port) {
    case 0x3DA:
      if (gate_data_next_) gate_[gate_index_] = value;
      else gate_index_ = value & 0x1F;
      gate_data_next_ = !gate_data_next_;
      break;
    case 0x3DF:
      page_ = value;
      break;
    case 0x3D8:
      if (tandy_) cga_mode_select(value);
      break;
    case 0x3D9:
      if (tandy_) apply_colour_select(value);
      break;
    default:
      break;
  }
}

void PcjrAdapter::cga_mode_select(uint8_t value) {
  // The CGA's bits land where the gate array keeps them; 16 colours stay as they were.
  gate_[0] = uint8_t((gate_[0] & k16Colours) | (value & 0x0F));
  uint8_t mode2 = gate_[3] & ~(kBlink | kTwoColour);
  if (value & 0x20) mode2 |= kBlink;
  if (value & 0x10) mode2 |= kTwoColour;
  gate_[3] = mode2;
}

void PcjrAdapter::apply_colour_select(uint8_t select) {
  const uint8_t colour = select & 0x0F;
  gate_[2] = colour;
  if (!(gate_[0] & kGraphics) || (gate_[0] & k16Colours)) return;
  if (gate_[3] & kTwoColour) {
    gate_[0x11] = colour;
    return;
  }
  static constexpr uint8_t kPalettes[3][3] = {{2, 4, 6}, {3, 5, 7}, {3, 4, 7}};
  const uint8_t* palette = kPalettes[(gate_[0] & 0x04) ? 2 : (select & 0x20) ? 1 : 0];
  gate_[0x10] = colour;
  for (int i = 0; i < 3; ++i) gate_[0x11 + i] = uint8_t(palette[i] | ((select & 0x10) ? 8 : 0));
}

void PcjrAdapter::scan_out(Frame& frame) {
  Rgb colours[16];
  for (uint8_t v = 0; v < 16; ++v) colours[v] = cga_colour_rgb(gate_[0x10 + (v & gate_[1] & 0x0F)]);
  const bool enabled = gate_[0] & kEnable;

  if (!(gate_[0] & kGraphics)) {
    const unsigned clocks = crtc_.clocks(), scans = crtc_.scans_per_row();
    frame.resize(uint16_t(clocks * 8), uint16_t(crtc_.lines()));
    if (!enabled) return;
    const bool blink = gate_[3] & kBlink;
    for (unsigned r = 0; r * scans < frame.height; ++r)
      for (unsigned c = 0; c < clocks; ++c) {
        uint32_t at = (crtc_.start() + r * crtc_.reg(1) + c) * 2u;
        uint8_t ch = video(at), attr = video(at + 1);
        draw_cell_8x8(frame, c * 8, r * scans, ch, colours[attr & 0x0F],
                      colours[blink ? (attr >> 4) & 7 : attr >> 4]);
      }
    return;
  }

  const unsigned bytes = crtc_.clocks() * 2;
  const unsigned bits = (gate_[0] & k16Colours) ? 4 : (gate_[3] & kTwoColour) ? 1 : 2;
  frame.resize(uint16_t(bytes * (8 / bits)), uint16_t(crtc_.lines()));
  if (!enabled) return;
  const bool four_banks = page_bytes() == 0x8000;
  const unsigned mask = (1u << bits) - 1;
  for (unsigned y = 0; y < frame.height; ++y) {
    const uint32_t line = crtc_.graphics_line(y, four_banks);
    uint8_t* p = frame.row(y);
    for (unsigned k = 0; k < bytes; ++k) {
      uint8_t b = video(line + k);
      for (int shift = 8 - int(bits); shift >= 0; shift -= int(bits))
        put_rgb(p, colours[(b >> shift) & mask]);
    }
  }
}

// --- BIOS ----------------------------------------------------------------------------

namespace {

struct JrMode {
  uint8_t number;
  uint8_t group;  // parameter table group 0-2, or 3 for the 32 KB modes' own values
  uint8_t mode1, palette_mask, mode2, page;
  uint8_t mode_select, colour_select;
  uint8_t columns;
  uint16_t page_size;
};

// Text in the top 16 KB of the first 128 KB, 16 KB graphics there too, 32 KB graphics
// in the two pages below it.
constexpr JrMode kModes[] = {
    {0x00, 0, 0x0C, 0x0F, 0x02, 0x3F, 0x2C, 0x30, 40, 0x0800},
    {0x01, 0, 0x08, 0x0F, 0x02, 0x3F, 0x28, 0x30, 40, 0x0800},
    {0x02, 1, 0x0D, 0x0F, 0x02, 0x3F, 0x2D, 0x30, 80, 0x1000},
    {0x03, 1, 0x09, 0x0F, 0x02, 0x3F, 0x29, 0x30, 80, 0x1000},
    {0x04, 2, 0x0A, 0x03, 0x00, 0x7F, 0x2A, 0x30, 40, 0x4000},
    {0x05, 2, 0x0E, 0x03, 0x00, 0x7F, 0x2E, 0x30, 40, 0x4000},
    {0x06, 2, 0x0E, 0x01, 0x08, 0x7F, 0x1E, 0x3F, 80, 0x4000},
    {0x08, 2, 0x1A, 0x0F, 0x00, 0x7F, 0x1A, 0x30, 20, 0x4000},
    {0x09, 3, 0x1B, 0x0F, 0x00, 0xF6, 0x1B, 0x30, 40, 0x8000},
    {0x0A, 3, 0x0B, 0x03, 0x00, 0xF6, 0x0B, 0x30, 80, 0x8000},
};
constexpr uint8_t k32KCrtc[16] = {0x71, 0x50, 0x5A, 0x0E, 0x3F, 0x06, 0x32, 0x38,
                                  0x02, 0x03, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00};

}  // namespace

PcjrBios::PcjrBios(Machine& machine, PcjrAdapter& jr) : mem_(machine.memory()), jr_(jr) {}

void PcjrBios::install() {
  uint8_t equipment = bda::get8(mem_, bda::kEquipment);
  bda::put8(mem_, bda::kEquipment, uint8_t((equipment & ~0x30) | 0x20));
}

std::optional<ModeRecord> PcjrBios::set_mode(uint8_t number, bool clear) {
  const JrMode* m = nullptr;
  for (const JrMode& c : kModes)
    if (c.number == number) m = &c;
  if (!m) return std::nullopt;

  jr_.set_gate(0, uint8_t(m->mode1 & ~PcjrAdapter::kEnable));
  if (m->group < 3) {
    jr_.crtc().load_parameter_group(mem_, m->group);
  } else {
    jr_.crtc().load(k32KCrtc);
  }
  jr_.set_page(m->page);
  bda::put8(mem_, 0x8A, m->page);
  jr_.set_gate(1, m->palette_mask);
  jr_.set_gate(2, 0);
  jr_.set_gate(3, m->mode2);
  for (uint8_t i = 0; i < 16; ++i) jr_.set_gate(uint8_t(0x10 + i), i);
  jr_.set_gate(0, m->mode1);
  jr_.apply_colour_select(m->colour_select);
  if (clear) {
    const bool text = m->group < 2;
    for (uint32_t i = 0; i < jr_.page_bytes(); i += 2)
      mem_.write16(jr_.crt_base() + i, text ? 0x0720 : 0x0000);
  }

  ModeRecord r;
  r.number = number;
  r.columns = m->columns;
  r.page_size = m->page_size;
  r.mode_select = m->mode_select;
  r.colour_select = m->colour_select;
  return r;
}

void PcjrBios::call(Regs& r) {
  if (r.ah() != 0x10) return;
  switch (r.al()) {
    case 0x00:
      if (r.bl() < 16) jr_.set_gate(uint8_t(0x10 + r.bl()), r.bh() & 0x0F);
      break;
    case 0x01:
      jr_.set_gate(2, r.bh() & 0x0F);
      break;
    case 0x02:
      for (uint8_t i = 0; i < 16; ++i)
        jr_.set_gate(uint8_t(0x10 + i), mem_.read8(linear(r.es, uint16_t(r.dx + i))) & 0x0F);
      jr_.set_gate(2, mem_.read8(linear(r.es, uint16_t(r.dx + 16))) & 0x0F);
      break;
    case 0x03: {
      uint8_t mode2 = jr_.gate(3) & ~PcjrAdapter::kBlink;
      jr_.set_gate(3, uint8_t(mode2 | ((r.bl() & 1) ? PcjrAdapter::kBlink : 0)));
      break;
    }
    default:
      break;
  }
}

}  // namespace taviq::pc
