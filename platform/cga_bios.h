#pragma once
// The colour side of the system BIOS of the PC XT and of the machines whose ROM keeps
// its ways: modes 00h-06h, with the CRT controller values taken from the video
// parameter table that vector 1Dh points to (so a program's own table is used), the
// colour select service 0Bh, and nothing of the EGA's or PS/2's calls. The AT&T 6300
// adds its 640x400 mode 40h, the Toshiba 3100 the same screen as mode 74h. The plain
// IBM BIOS knows only 16 KB of screen and clears no more of a bigger board.

#include <cstddef>

#include "platform/cga.h"
#include "platform/crtc6845.h"
#include "platform/video_bios.h"

namespace taviq::pc {

// A row of a CGA-family BIOS mode table: the parameter table group its 6845 values
// come from and what the data area is told.
struct CgaModeRow {
  uint8_t number;
  uint8_t group;  // of the parameter table: 0 40 columns, 1 80, 2 graphics; 3 the mode's own
  uint8_t mode_select, colour_select;
  uint8_t columns;
  uint16_t page_size;

  bool text() const { return group < 2; }
  ModeRecord record() const;
};

// The row of a mode number in a table, or null.
template <typename Row, size_t N>
const Row* find_mode(const Row (&rows)[N], uint8_t number) {
  for (const Row& row : rows)
    if (row.number == number) return &row;
  return nullptr;
}

// The BIOS side the CGA and the PCjr share: an 80-column colour display in the
// equipment byte, and mode sets that load the 6845.
class CgaFamilyBios : public Crtc6845BiosPart {
 public:
  void install() override { set_equipment_display(mem_, 0x20); }

 protected:
  CgaFamilyBios(Machine& machine, Crtc6845& crtc) : mem_(machine.memory()), crtc_(crtc) {}
  void write_crtc(uint8_t index, uint8_t value) override { crtc_.set(index, value); }
  // The row's group of the parameter table, or for group 3 the mode's own values.
  void load_crtc(const CgaModeRow& row, const uint8_t (&own)[16]);

  Memory& mem_;
  Crtc6845& crtc_;
};

class CgaBios : public CgaFamilyBios {
 public:
  CgaBios(Machine& machine, CgaAdapter& cga);

  std::optional<ModeRecord> set_mode(uint8_t number, bool clear) override;
  bool text_mode() const override { return !(cga_.mode_select() & CgaAdapter::kGraphics); }
  void show_colour_select(uint8_t select) override { cga_.set_colour_select(select); }

 private:
  CgaAdapter& cga_;
};

}  // namespace taviq::pc
