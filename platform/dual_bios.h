#pragma once
// The video BIOS of a PC with a colour and a monochrome card side by side: every call
// goes to the card that bits 4-5 of the equipment byte (40:10h) select, as the system
// BIOS does, so mode 7 is set on the monochrome card once a program has made it the
// BIOS's display, and the colour modes on the colour card otherwise. The data area is
// the one both share, describing whichever card had the last mode set.

#include "platform/video_bios.h"

namespace taviq::pc {

class DualDisplayBios : public VideoBiosPart {
 public:
  DualDisplayBios(Machine& machine, VideoBiosPart& colour, VideoBiosPart& mono);

  // Both cards' ROM and data-area parts; the equipment byte ends on the colour card.
  void install() override;
  std::optional<ModeRecord> set_mode(uint8_t number, bool clear) override {
    return active().set_mode(number, clear);
  }
  bool text_mode() const override { return active().text_mode(); }
  void set_cursor_shape(uint16_t shape) override { active().set_cursor_shape(shape); }
  void set_cursor_address(uint16_t cell) override { active().set_cursor_address(cell); }
  void set_start_address(uint16_t byte_offset) override { active().set_start_address(byte_offset); }
  void show_colour_select(uint8_t select) override { active().show_colour_select(select); }
  bool call_first(Regs& r) override { return active().call_first(r); }
  void call(Regs& r) override { active().call(r); }
  std::optional<uint16_t> display_combination() const override {
    return active().display_combination();
  }
  bool functionality(FunctionalityState& s) override { return active().functionality(s); }

 private:
  VideoBiosPart& active() const;

  Memory& mem_;
  VideoBiosPart& colour_;
  VideoBiosPart& mono_;
};

}  // namespace taviq::pc
