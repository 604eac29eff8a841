/*
 * Emulates a display adapter with one 64 KB memory behind two address windows, and the BIOS part
 * that programs it. Program accesses reach McgaAdapter through the memory map and ports claimed in
 * install(), and scan_out() later makes the picture from the state they leave.
 * McgaBios::set_mode() looks a mode up in kModes and sets the same registers, DAC and memory
 * directly through the adapter, so the table values and the scan-out's tests must agree.
 */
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

// Both windows start at offset 0, so A0000h and B8000h name the same byte and the second window
// reaches only the lower 32 KB. The ranges match those mapped in install().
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
      return crtc_.index();
    case 0x3D5:
      return crtc_.readable() ? crtc_.read() : 0xFF;
    case 0x3D8:
      return mode_select_;
    case 0x3D9:
      return colour_select_;
    case 0x3DA:
      return retrace_.poll(machine_);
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
      crtc_.select(value);
      break;
    case 0x3D5:
      crtc_.write(value);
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

// Only 11h and 13h have a nonzero mode_control, and both leave cga_graphics false, so a mode is
// text when neither field is set. Rows times char_height gives the picture height: 30 x 16 = 480
// for 11h.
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
// install() writes the table at this offset in segment F000h and functionality() hands out the
// same address, so the two must share it.
constexpr uint16_t kFunctionalityOffset = 0xF200;

}  // namespace

McgaBios::McgaBios(Machine& machine, McgaAdapter& mcga) : mem_(machine.memory()), mcga_(mcga) {}

void McgaBios::install() {
  mem_.rom_write(linear(0xF000, kFunctionalityOffset), kMcgaFunctionality,
                 sizeof kMcgaFunctionality);
  set_equipment_display(mem_, 0x20);
  bda::put8(mem_, bda::kVgaFlags, 0x11);
  bda::put16(mem_, bda::kSavePointer, 0);
  bda::put16(mem_, bda::kSavePointer + 2, 0);
}

std::optional<ModeRecord> McgaBios::set_mode(uint8_t number, bool clear) {
  const McgaMode* m = nullptr;
  for (const McgaMode& c : kModes)
    if (c.number == number) m = &c;
  // An unknown number leaves before any register, colour or memory is touched.
  if (!m) return std::nullopt;
  // The 6845 values: 25 rows of 16 lines in text, 100 rows of 2 interleaved lines in
  // the CGA graphics modes; the mode control register selects the other two.
  const uint8_t text40[16] = {0x38, 0x28, 0x2D, 0x0A, 0x1F, 0x06, 0x19, 0x1C,
                              0x02, 0x0F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00};
  const uint8_t text80[16] = {0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06, 0x19, 0x1C,
                              0x02, 0x0F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00};
  const uint8_t graphics[16] = {0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06, 0x64, 0x70,
                                0x02, 0x01, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00};
  // 11h and 13h take the graphics values too, although scan_out() draws them at fixed sizes
  // without reading these registers.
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
      // Scales 0-255 to the DAC's 0-63, rounding to nearest: 170 gives (10710 + 127) / 255 = 42,
      // and 255 gives 63.
      levels[i][0] = uint8_t((c.r * 63 + 127) / 255);
      levels[i][1] = uint8_t((c.g * 63 + 127) / 255);
      levels[i][2] = uint8_t((c.b * 63 + 127) / 255);
    }
  }
  // Outside 13h just the first 16 entries are loaded; the rest are left alone.
  int count = (m->mode_control & McgaAdapter::kMode256) ? 256 : 16;
  for (int i = 0; i < count; ++i)
    mcga_.dac().set(uint8_t(i), levels[i][0], levels[i][1], levels[i][2]);
  // scan_out() ANDs colour numbers with this mask, so a narrower one left by a program would merge
  // colours in the new mode.
  mcga_.dac().set_pixel_mask(0xFF);

  if (clear) {
    uint8_t* memory = mcga_.memory();
    if (m->cga_graphics || m->mode_control) {
      std::memset(memory, 0, 0x10000);
    } else {
      // Text needs character and attribute pairs, here a space in attribute 07h, over the 32 KB
      // that text can reach.
      for (uint32_t i = 0; i < 0x8000; i += 2) {
        memory[i] = 0x20;
        memory[i + 1] = 0x07;
      }
    }
  }
  ModeRecord r;
  r.number = number;
  r.columns = m->columns;
  r.rows = m->rows;
  r.char_height = m->char_height;
  r.page_size = m->page_size;
  r.mode_select = m->mode_select;
  r.colour_select = m->colour_select;
  return r;
}

bool McgaBios::text_mode() const {
  // Mode 13h has the same mode select value as mode 03h, 29h, so the graphics bit alone would take
  // it for text; register 10h tells them apart.
  return !(mcga_.mode_select() & 0x02) && !(mcga_.crtc(0x10) & 0x03);
}

void McgaBios::call(Regs& r) {
  if (r.ah() == 0x10) dac_service(mcga_.dac(), mem_, r);
}

std::optional<uint16_t> McgaBios::display_combination() const {
  return 0x000C;  // MCGA with an analog colour display
}

bool McgaBios::functionality(FunctionalityState& s) {
  // A far pointer, offset then segment, low bytes first: 00 F2 00 F0 stands for F000:F200.
  s.static_table[0] = uint8_t(kFunctionalityOffset);
  s.static_table[1] = uint8_t(kFunctionalityOffset >> 8);
  s.static_table[2] = 0x00;
  s.static_table[3] = 0xF0;
  s.active_display = 0x0C;
  return true;
}

}  // namespace taviq::pc
