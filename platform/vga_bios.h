#pragma once
// The EGA and VGA cards' side of the video BIOS, and of the SuperVGA cards built on
// them: mode sets from the ROM's register tables, cursor lines with the CGA cursor
// emulation, the palette, DAC and character-set services, the EGA information and
// display combination calls, the functionality table, and the data area as the
// power-on self test leaves it.

#include <cstdint>

#include "platform/machine.h"
#include "platform/vga.h"
#include "platform/vga_modes.h"
#include "platform/video_bios.h"

namespace taviq::pc {

class VgaBios : public VideoBiosPart {
 public:
  VgaBios(Machine& machine, VgaAdapter& vga);

  VgaAdapter& adapter() { return vga_; }

  void install() override;
  std::optional<ModeRecord> set_mode(uint8_t number, bool clear) override;
  bool text_mode() const override { return !(vga_.ac(0x10) & 1); }
  void set_cursor_shape(uint16_t shape) override;
  void set_cursor_address(uint16_t cell) override;
  void set_start_address(uint16_t byte_offset) override;
  void show_colour_select(uint8_t select) override;
  bool call_first(Regs& r) override;
  void call(Regs& r) override;
  std::optional<uint16_t> display_combination() const override;
  bool functionality(FunctionalityState& s) override;

 private:
  const VgaMode* find_mode(uint8_t number) const;
  void program(const VgaMode& m);
  void load_dac(DacLoad load);
  void save_palette();

  void palette_service(Regs& r);
  void font_service(Regs& r);
  void use_character_height(uint8_t height);

  Memory& mem_;
  VgaAdapter& vga_;
};

}  // namespace taviq::pc
