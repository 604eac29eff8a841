#pragma once
// The video BIOS (interrupt 10h) of the EGA and VGA cards and of the SuperVGA cards
// built on them: mode sets from the ROM's register tables, cursor, palette, DAC and
// character-set services, the EGA information and display combination calls, the
// functionality table, and the data area as the power-on self test leaves it.

#include <cstdint>

#include "platform/machine.h"
#include "platform/vga.h"
#include "platform/vga_modes.h"

namespace taviq::pc {

class VgaBios {
 public:
  VgaBios(Machine& machine, VgaAdapter& vga);

  // ROM contents, the interrupt 10h handler and the data area after the self test.
  void install();
  void interrupt(Regs& r);

  // Sets a standard mode, or one of the chip's extended modes. False when the card
  // has no such mode, or not the memory for it: then nothing changes.
  bool set_mode(uint8_t number, bool clear = true);

  VgaAdapter& adapter() { return vga_; }

 private:
  const VgaMode* find_mode(uint8_t number) const;
  void program(const VgaMode& m);
  void load_dac(DacLoad load);
  void update_data_area(const VgaMode& m, bool clear);
  void save_palette();
  bool text_mode() const { return !(vga_.ac(0x10) & 1); }

  void set_cursor_shape(uint16_t shape);
  void set_cursor_position(uint8_t page, uint16_t position);
  void select_page(uint8_t page);
  void cga_palette(Regs& r);
  void palette_service(Regs& r);
  void font_service(Regs& r);
  void use_character_height(uint8_t height);
  void functionality(Regs& r);

  Machine& machine_;
  Memory& mem_;
  VgaAdapter& vga_;
};

}  // namespace taviq::pc
