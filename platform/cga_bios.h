#pragma once
// The colour side of the system BIOS of the PC XT and of the machines whose ROM keeps
// its ways: modes 00h-06h, with the CRT controller values taken from the video
// parameter table that vector 1Dh points to (so a program's own table is used), the
// colour select service 0Bh, and nothing of the EGA's or PS/2's calls. The AT&T 6300
// adds its 640x400 mode 40h, the Toshiba 3100 the same screen as mode 74h. The plain
// IBM BIOS knows only 16 KB of screen and clears no more of a bigger board.

#include "platform/cga.h"
#include "platform/video_bios.h"

namespace taviq::pc {

class CgaBios : public VideoBiosPart {
 public:
  CgaBios(Machine& machine, CgaAdapter& cga);

  void install() override;
  std::optional<ModeRecord> set_mode(uint8_t number, bool clear) override;
  bool text_mode() const override { return !(cga_.mode_select() & CgaAdapter::kGraphics); }
  void set_cursor_shape(uint16_t shape) override { cga_.crtc().set_cursor_shape(shape); }
  void set_cursor_address(uint16_t cell) override { cga_.crtc().set_cursor_address(cell); }
  void set_start_address(uint16_t byte_offset) override {
    cga_.crtc().set_start_bytes(byte_offset);
  }
  void show_colour_select(uint8_t select) override { cga_.set_colour_select(select); }

 private:
  Memory& mem_;
  CgaAdapter& cga_;
};

}  // namespace taviq::pc
