#pragma once
// The register tables the EGA and VGA BIOSes set their modes from. A record has the
// 64-byte layout those ROMs keep (and ours keeps at C000:0200h): columns, rows - 1,
// character height, page size, sequencer 1-4, miscellaneous output, CRT controller
// 0-18h, attribute controller 0-13h, graphics controller 0-8.

#include <cstdint>

#include "platform/vga.h"

namespace taviq::pc {

struct VgaParams {
  uint8_t columns;
  uint8_t rows_minus_1;
  uint8_t char_height;
  uint8_t page_size[2];  // little-endian bytes
  uint8_t seq[4];
  uint8_t misc;
  uint8_t crtc[25];
  uint8_t ac[20];
  uint8_t gc[9];

  uint16_t page_bytes() const { return uint16_t(page_size[0] | (page_size[1] << 8)); }
  bool text() const { return !(ac[0x10] & 1); }
};
static_assert(sizeof(VgaParams) == 64);

// What the BIOS loads into the DAC at a mode set.
enum class DacLoad : uint8_t {
  none,
  ega64,    // entry i shows EGA colour code i
  rgbi64,   // entry i shows bits 0-2 and 4 of i as a 200-line monitor would
  mono64,   // entry i shows the video and intensity bits (3 and 4) of i in grey
  full256,  // the 256-colour default
};

struct VgaMode {
  uint8_t number;
  VgaParams params;
  DacLoad dac;
  uint8_t mode_select;  // the CGA register copies the BIOS keeps at 40:65h and 40:66h
  uint8_t palette;
  uint32_t memory;  // bytes of video memory the mode needs, four per plane address
  // A SuperVGA two-colour mode: its one plane runs through the four (memory counts it).
  bool linear_plane = false;
};

// The standard modes of a VGA, or of an EGA with this monitor and memory; null for a
// mode the card cannot show.
const VgaMode* vga_standard_mode(uint8_t number);
const VgaMode* ega_standard_mode(uint8_t number, Monitor monitor, uint32_t memory);

// A SuperVGA mode at the given size: four planes, one plane, or 256 colours chained.
enum class ExtendedLayout : uint8_t { planar16, planar2, packed256 };
VgaMode make_extended_mode(uint8_t number, uint16_t width, uint16_t height, ExtendedLayout layout);

// The DAC contents of a DacLoad, as 6-bit levels.
void default_dac(DacLoad load, uint8_t levels[256][3]);

}  // namespace taviq::pc
