#include "platform/mcga.h"

#include <algorithm>
#include <cstring>

#include "platform/bios_data.h"
#include "platform/vga.h"
#include "platform/vga_modes.h"

namespace taviq::pc {

McgaAdapter::McgaAdapter(Machine& machine) : machine_(machine), memory_(0x10000, 0) {}

void McgaAdapter::install() {
  machine_.attach(0x3D4, 0x3D5, this);
  machine_.attach(0x3D8, 0x3DA, this);
  machine_.attach(0x3C6, 0x3C9, this);
  machine_.memory().map_device(0xA0000, 0xB0000, this);
  machine_.memory().map_device(0xB8000, 0xC0000, this);
}

uint8_t* McgaAdapter::at(uint32_t address) {
  if (address >= 0xA0000 && address < 0xB0000) return &memory_[address - 0xA0000];
  if (address >= 0xB8000 && address < 0xC0000) return &memory_[address - 0xB8000];
  return nullptr;
}

uint8_t McgaAdapter::read8(uint32_t address) {
  uint8_t* p = at(address);
  return p ? *p : 0xFF;
}

void McgaAdapter::write8(uint32_t address, uint8_t value) {
  if (uint8_t* p = at(address)) *p = value;
}

uint8_t McgaAdapter::in8(uint16_t port) {
  switch (port) {
    case 0x3D4:
      return crtc_index_;
    case 0x3D5:
      return crtc_index_ < crtc_.size() ? crtc_[crtc_index_] : 0xFF;
    case 0x3D8:
      return mode_select_;
    case 0x3D9:
      return colour_select_;
    case 0x3DA: {
      uint32_t phase = polls_++ % VgaAdapter::kPollsPerFrame;
      uint32_t first = VgaAdapter::kPollsPerFrame - VgaAdapter::kRetracePolls;
      if (phase == first && machine_.on_retrace_poll) machine_.on_retrace_poll();
      return phase >= first ? 0x09 : uint8_t(phase & 1);
    }
    case 0x3C6:
    case 0x3C7:
    case 0x3C8:
    case 0x3C9:
      return dac_.in8(port);
    default:
      return 0xFF;
  }
}

void McgaAdapter::out8(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3D4:
      crtc_index_ = value;
      break;
    case 0x3D5:
      if (crtc_index_ < crtc_.size()) crtc_[crtc_index_] = value;
      break;
    case 0x3D8:
      mode_select_ = value;
      break;
    case 0x3D9:
      colour_select_ = value;
      break;
    case 0x3C6:
    case 0x3C7:
    case 0x3C8:
    case 0x3C9:
      dac_.out8(port, value);
      break;
    default:
      break;
  }
}

// --- BIOS ----------------------------------------------------------------------------

namespace {

struct McgaMode {
  uint8_t number;
  uint8_t mode_select, colour_select, mode_control;
  uint8_t columns, rows, char_height;
  uint16_t page_size;
  bool cga_graphics;
};

constexpr McgaMode kModes[] = {
    {0x00, 0x2C, 0x30, 0x00, 40, 25, 16, 0x0800, false},
    {0x01, 0x28, 0x30, 0x00, 40, 25, 16, 0x0800, false},
    {0x02, 0x2D, 0x30, 0x00, 80, 25, 16, 0x1000, false},
    {0x03, 0x29, 0x30, 0x00, 80, 25, 16, 0x1000, false},
    {0x04, 0x2A, 0x30, 0x00, 40, 25, 8, 0x4000, true},
    {0x05, 0x2E, 0x30, 0x00, 40, 25, 8, 0x4000, true},
    {0x06, 0x1E, 0x3F, 0x00, 80, 25, 8, 0x4000, true},
    {0x11, 0x1E, 0x3F, McgaAdapter::kMode640x480, 80, 30, 16, 0x0000, false},
    {0x13, 0x29, 0x30, McgaAdapter::kMode256, 40, 25, 8, 0x0000, false},
};

// The static functionality table: modes 0-6, 11h and 13h, 400 scan lines, and the
// DAC services.
constexpr uint8_t kMcgaFunctionality[16] = {0x7F, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x04,
                                            0x04, 0x01, 0x5E, 0x0C, 0x00, 0x00, 0x00, 0x00};
constexpr uint16_t kFunctionalityOffset = 0xF200;

}  // namespace

McgaBios::McgaBios(Machine& machine, McgaAdapter& mcga)
    : machine_(machine), mem_(machine.memory()), mcga_(mcga) {}

void McgaBios::install() {
  mem_.rom_write(linear(0xF000, kFunctionalityOffset), kMcgaFunctionality,
                 sizeof kMcgaFunctionality);
  machine_.set_interrupt(0x10, [this](Regs& r) { interrupt(r); });
  uint8_t equipment = bda::get8(mem_, bda::kEquipment);
  bda::put8(mem_, bda::kEquipment, uint8_t((equipment & ~0x30) | 0x20));
  bda::put8(mem_, bda::kVgaFlags, 0x11);
  bda::put16(mem_, bda::kSavePointer, 0);
  bda::put16(mem_, bda::kSavePointer + 2, 0);
}

bool McgaBios::set_mode(uint8_t number, bool clear) {
  const McgaMode* m = nullptr;
  for (const McgaMode& c : kModes)
    if (c.number == number) m = &c;
  if (!m) return false;
  // The 6845 values: 25 rows of 16 lines in text, 100 rows of 2 interleaved lines in
  // the CGA graphics modes; the mode control register selects the other two.
  const uint8_t text40[16] = {0x38, 0x28, 0x2D, 0x0A, 0x1F, 0x06, 0x19, 0x1C,
                              0x02, 0x0F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00};
  const uint8_t text80[16] = {0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06, 0x19, 0x1C,
                              0x02, 0x0F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00};
  const uint8_t graphics[16] = {0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06, 0x64, 0x70,
                                0x02, 0x01, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00};
  const uint8_t* crtc = m->cga_graphics || m->mode_control ? graphics
                        : m->columns == 40                 ? text40
                                                           : text80;
  for (uint8_t i = 0; i < 16; ++i) mcga_.set_crtc(i, crtc[i]);
  mcga_.set_crtc(0x10, m->mode_control);
  mcga_.set_mode_select(m->mode_select);
  mcga_.set_colour_select(m->colour_select);

  uint8_t levels[256][3] = {};
  if (m->mode_control & McgaAdapter::kMode256) {
    default_dac(DacLoad::full256, levels);
  } else {
    for (int i = 0; i < 16; ++i) {
      Rgb c = cga_colour_rgb(uint8_t(i));
      levels[i][0] = uint8_t((c.r * 63 + 127) / 255);
      levels[i][1] = uint8_t((c.g * 63 + 127) / 255);
      levels[i][2] = uint8_t((c.b * 63 + 127) / 255);
    }
  }
  int count = (m->mode_control & McgaAdapter::kMode256) ? 256 : 16;
  for (int i = 0; i < count; ++i)
    mcga_.dac().set(uint8_t(i), levels[i][0], levels[i][1], levels[i][2]);
  mcga_.dac().set_pixel_mask(0xFF);

  if (clear) {
    uint8_t* memory = mcga_.memory();
    if (m->cga_graphics || m->mode_control) {
      std::memset(memory, 0, 0x10000);
    } else {
      for (uint32_t i = 0; i < 0x8000; i += 2) {
        memory[i] = 0x20;
        memory[i + 1] = 0x07;
      }
    }
  }
  bda::put8(mem_, bda::kMode, number);
  bda::put16(mem_, bda::kColumns, m->columns);
  bda::put16(mem_, bda::kPageSize, m->page_size);
  bda::put16(mem_, bda::kPageStart, 0);
  for (int i = 0; i < 8; ++i) bda::put16(mem_, uint8_t(bda::kCursorPositions + 2 * i), 0);
  bda::put16(mem_, bda::kCursorShape, 0x0607);
  bda::put8(mem_, bda::kActivePage, 0);
  bda::put16(mem_, bda::kCrtcPort, 0x3D4);
  bda::put8(mem_, bda::kModeSelect, m->mode_select);
  bda::put8(mem_, bda::kPalette, m->colour_select);
  bda::put8(mem_, bda::kRowsMinus1, uint8_t(m->rows - 1));
  bda::put16(mem_, bda::kCharHeight, m->char_height);
  return true;
}

void McgaBios::interrupt(Regs& r) {
  switch (r.ah()) {
    case 0x00:
      set_mode(uint8_t(r.al() & 0x7F), !(r.al() & 0x80));
      break;
    case 0x01:
      bda::put16(mem_, bda::kCursorShape, r.cx);
      mcga_.set_crtc(0x0A, r.ch());
      mcga_.set_crtc(0x0B, r.cl());
      break;
    case 0x02:
      set_cursor_position(r.bh(), r.dx);
      break;
    case 0x03:
      r.dx = bda::get16(mem_, uint8_t(bda::kCursorPositions + 2 * (r.bh() & 7)));
      r.cx = bda::get16(mem_, bda::kCursorShape);
      break;
    case 0x05: {
      uint8_t page = r.al() & 7;
      uint16_t start = uint16_t(page * bda::get16(mem_, bda::kPageSize));
      bda::put8(mem_, bda::kActivePage, page);
      bda::put16(mem_, bda::kPageStart, start);
      mcga_.set_crtc(0x0C, uint8_t(start >> 9));
      mcga_.set_crtc(0x0D, uint8_t(start >> 1));
      break;
    }
    case 0x0B:
      colour_select(r);
      break;
    case 0x0F:
      r.set_al(bda::get8(mem_, bda::kMode));
      r.set_ah(uint8_t(bda::get16(mem_, bda::kColumns)));
      r.set_bh(bda::get8(mem_, bda::kActivePage));
      break;
    case 0x10: {
      auto es_dx = [&r](int i) { return linear(r.es, uint16_t(r.dx + i)); };
      if (r.al() == 0x10) {
        mcga_.dac().set(uint8_t(r.bx), r.dh(), r.ch(), r.cl());
      } else if (r.al() == 0x12) {
        for (int i = 0; i < r.cx && r.bx + i < 256; ++i)
          mcga_.dac().set(uint8_t(r.bx + i), mem_.read8(es_dx(3 * i)), mem_.read8(es_dx(3 * i + 1)),
                          mem_.read8(es_dx(3 * i + 2)));
      } else if (r.al() == 0x15) {
        const uint8_t* e = mcga_.dac().entry(uint8_t(r.bx));
        r.set_dh(e[0]);
        r.set_ch(e[1]);
        r.set_cl(e[2]);
      } else if (r.al() == 0x17) {
        for (int i = 0; i < r.cx && r.bx + i < 256; ++i)
          for (int k = 0; k < 3; ++k)
            mem_.write8(es_dx(3 * i + k), mcga_.dac().entry(uint8_t(r.bx + i))[k]);
      }
      break;
    }
    case 0x1A:
      if (r.al() <= 1) {
        if (r.al() == 0) r.bx = 0x000C;  // MCGA with an analog colour display
        r.set_al(0x1A);
      }
      break;
    case 0x1B:
      if (r.bx == 0) {
        uint8_t b[64] = {};
        b[0] = uint8_t(kFunctionalityOffset);
        b[1] = uint8_t(kFunctionalityOffset >> 8);
        b[2] = 0x00;
        b[3] = 0xF0;
        b[4] = bda::get8(mem_, bda::kMode);
        b[5] = uint8_t(bda::get16(mem_, bda::kColumns));
        b[29] = bda::get8(mem_, bda::kActivePage);
        b[30] = 0xD4;
        b[31] = 0x03;
        b[34] = uint8_t(bda::get8(mem_, bda::kRowsMinus1) + 1);
        b[37] = 0x0C;
        for (int i = 0; i < 64; ++i) mem_.write8(linear(r.es, uint16_t(r.di + i)), b[i]);
        r.set_al(0x1B);
      }
      break;
    default:
      break;
  }
}

void McgaBios::set_cursor_position(uint8_t page, uint16_t position) {
  page &= 7;
  bda::put16(mem_, uint8_t(bda::kCursorPositions + 2 * page), position);
  if (page != bda::get8(mem_, bda::kActivePage)) return;
  uint16_t cell = uint16_t(bda::get16(mem_, bda::kPageStart) / 2 +
                           (position >> 8) * bda::get16(mem_, bda::kColumns) + (position & 0xFF));
  mcga_.set_crtc(0x0E, uint8_t(cell >> 8));
  mcga_.set_crtc(0x0F, uint8_t(cell));
}

void McgaBios::colour_select(Regs& r) {
  uint8_t select = mcga_.colour_select();
  if (r.bh() == 0) select = uint8_t((select & 0xE0) | (r.bl() & 0x1F));
  else if (r.bh() == 1) select = uint8_t((select & ~0x20) | ((r.bl() & 1) << 5));
  mcga_.set_colour_select(select);
  bda::put8(mem_, bda::kPalette, select);
}

}  // namespace taviq::pc
