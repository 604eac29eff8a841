#pragma once
// The video BIOS (interrupt 10h) of every machine: one core that keeps the BIOS data
// area and serves the calls every PC video BIOS shares, and a part per adapter for
// what its ROM does differently.
//
// The core serves:
//   00h set mode      the part programs the adapter and says what the mode is; the
//                     core writes the data area (mode, columns, page, cursors, CRTC
//                     port, register copies, rows, character height)
//   01h cursor shape  kept at 40:60h, then the part programs its cursor lines
//   02h, 03h          cursor position per page, kept at 40:50h; the part's CRTC
//                     cursor address follows on the active page in text modes
//   05h select page   start address from the page size; the part programs it
//   0Eh teletype      a character at the active page's cursor in text modes, the
//                     cursor moved on, CR, LF, BS and BEL obeyed, the page scrolled
//                     up at its foot
//   0Bh CGA palette   the colour select copy at 40:66h updated (BH 0: background,
//                     border or foreground colour; BH 1: palette bit), then the part
//                     shows it
//   0Fh current mode
//   1Ah, 1Bh          only when the part's ROM has them: the display combination
//                     code, and the state table laid out as FunctionalityState
// and hands every other call (the palette service 10h, character sets 11h, the
// alternate functions 12h, a chip's own calls) to the part, which may also take any
// call first (SuperVGA BIOS extensions).

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/machine.h"

namespace taviq::pc {

class Dac;

// What a mode set leaves in the BIOS data area.
struct ModeRecord {
  uint8_t number = 0;
  uint16_t columns = 80;
  uint8_t rows = 25;
  uint16_t char_height = 8;
  uint16_t page_size = 0;
  uint16_t crtc_port = 0x3D4;
  uint8_t mode_select = 0;    // copy of the CGA mode select register, 40:65h
  uint8_t colour_select = 0;  // copy of the CGA colour select register, 40:66h
  uint16_t cursor_shape = 0x0607;
};

// The 64-byte state record of call 1Bh, as the PS/2 BIOS lays it out. Words are kept
// as little-endian byte pairs so that the record has no padding.
struct FunctionalityState {
  uint8_t static_table[4];  // far pointer (offset, segment) to the ROM's mode table
  uint8_t mode;
  uint8_t columns[2];
  uint8_t page_size[2];
  uint8_t page_start[2];
  uint8_t cursor_positions[16];
  uint8_t cursor_shape[2];
  uint8_t active_page;
  uint8_t crtc_port[2];
  uint8_t mode_select;
  uint8_t colour_select;
  uint8_t rows;
  uint8_t char_height[2];
  uint8_t active_display;  // display combination codes
  uint8_t inactive_display;
  uint8_t colours[2];  // colours the mode shows; 0 on a monochrome display
  uint8_t pages;
  uint8_t scan_lines;  // 0: 200, 1: 350, 2: 400, 3: 480
  uint8_t primary_font;
  uint8_t secondary_font;
  uint8_t misc_flags;  // bit 4: palette loading on, bit 5: blink on
  uint8_t reserved[3];
  uint8_t video_memory;  // 0: 64 KB ... 3: 256 KB
  uint8_t save_flags;
  uint8_t reserved_end[13];

  static void put16(uint8_t (&field)[2], uint16_t v) {
    field[0] = uint8_t(v);
    field[1] = uint8_t(v >> 8);
  }
};
static_assert(sizeof(FunctionalityState) == 64);
static_assert(offsetof(FunctionalityState, mode_select) == 0x20);
static_assert(offsetof(FunctionalityState, active_display) == 0x25);
static_assert(offsetof(FunctionalityState, video_memory) == 0x31);

// An adapter's side of the video BIOS.
class VideoBiosPart {
 public:
  virtual ~VideoBiosPart() = default;

  // ROM contents and the data area's adapter bytes, as the self test leaves them.
  virtual void install() {}

  // Programs a mode (number without bit 7), clearing its memory when asked. None when
  // the adapter has no such mode, or not the memory for it: then nothing changes.
  virtual std::optional<ModeRecord> set_mode(uint8_t number, bool clear) = 0;

  // The CRT controller as the core drives it.
  virtual bool text_mode() const = 0;
  virtual void set_cursor_shape(uint16_t shape) = 0;
  virtual void set_cursor_address(uint16_t cell) = 0;
  // The shown page's first byte; the part turns it into its CRT controller's units.
  virtual void set_start_address(uint16_t byte_offset) = 0;

  // Call 0Bh: shows the colour select value the core just worked out.
  virtual void show_colour_select(uint8_t select) = 0;

  // Any call, before the core: true when the part served it.
  virtual bool call_first(Regs&) { return false; }
  // Every call the core leaves to the adapter (10h, 11h, 12h, ...).
  virtual void call(Regs&) {}

  // Call 1Ah: the display combination code (active display low, inactive high), or
  // none when the ROM lacks the call.
  virtual std::optional<uint16_t> display_combination() const { return std::nullopt; }
  // Call 1Bh: fills what the adapter knows (static table pointer, colours, pages, scan
  // lines, flags, memory) into a record whose data-area fields the core has filled.
  // False when the ROM lacks the call.
  virtual bool functionality(FunctionalityState&) { return false; }
};

class VideoBios {
 public:
  VideoBios(Machine& machine, VideoBiosPart& part);

  // The part's ROM and data area, and the interrupt 10h handler.
  void install();
  void interrupt(Regs& r);

  // Call 00h: false when the adapter has no such mode.
  bool set_mode(uint8_t number, bool clear = true);

 private:
  void set_cursor_position(uint8_t page, uint16_t position);
  void select_page(uint8_t page);
  void teletype(uint8_t character);
  void colour_select(Regs& r);
  void functionality(Regs& r);

  Machine& machine_;
  Memory& mem_;
  VideoBiosPart& part_;
};

// The DAC calls of the palette service (AL = 10h, 12h, 15h, 17h), shared by the VGA
// and the MCGA: false for any other subfunction.
bool dac_service(Dac& dac, Memory& memory, Regs& r);

}  // namespace taviq::pc
