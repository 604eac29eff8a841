/*
 * Chooses among three glyph tables by height and returns a pointer straight into the chosen one,
 * so no rows are copied.
 */
#include "platform/fonts.h"

namespace taviq::pc {

// Built from Debian's console fonts at build time (tools/cp437_fonts.py).
extern const uint8_t kCp437Font8[256 * 8];
extern const uint8_t kCp437Font14[256 * 14];
extern const uint8_t kCp437Font16[256 * 16];

unsigned font_height_for(unsigned cell_height) {
  return cell_height >= 16 ? 16 : cell_height >= 14 ? 14 : 8;
}

const uint8_t* cp437_glyph(unsigned font_height, uint8_t character) {
  switch (font_height) {
    case 16:
      return kCp437Font16 + character * 16u;
    case 14:
      return kCp437Font14 + character * 14u;
    // Heights other than 16 and 14 all read the 8-line set.
    default:
      return kCp437Font8 + character * 8u;
  }
}

}  // namespace taviq::pc
