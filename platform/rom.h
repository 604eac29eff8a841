#pragma once
// What every machine's system ROM holds for the display: the machine ID byte at
// F000:FFFEh, the first 128 characters of the 8-line set at F000:FA6Eh,
// and the video parameter table that vector 1Dh points to.

#include <cstdint>

#include "platform/machine.h"

namespace taviq::pc {

// Writes the system ROM's display parts and the vectors 1Dh, 1Fh and 43h.
void write_system_rom(Machine& machine, uint8_t machine_id);

}  // namespace taviq::pc
