#pragma once
// What every machine's system ROM holds for the display: the machine ID byte at
// F000:FFFEh, the 8x8 character set at F000:FA6Eh (128 characters, bit 7 leftmost),
// and the video parameter table that vector 1Dh points to.

#include <cstdint>

#include "platform/machine.h"

namespace taviq::pc {

// The 8 rows of a character of the ROM's 8x8 set (characters 0-127).
const uint8_t* font_8x8(uint8_t character);

// Writes the system ROM's display parts and the vectors 1Dh, 1Fh and 43h.
void write_system_rom(Machine& machine, uint8_t machine_id);

}  // namespace taviq::pc
