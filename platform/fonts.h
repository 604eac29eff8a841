#pragma once
// The character sets of the PC's character generators: all 256 characters of code
// page 437 in 8, 14 and 16 lines, 8 dots wide, bit 7 the leftmost dot.

#include <cstdint>

namespace taviq::pc {

// The set a character cell of this many scan lines is drawn from: 16 lines from 16
// up, 14 from 14, the 8-line set below that.
unsigned font_height_for(unsigned cell_height);

// The rows of a character in the set of that height (8, 14 or 16), top row first.
const uint8_t* cp437_glyph(unsigned font_height, uint8_t character);

}  // namespace taviq::pc
