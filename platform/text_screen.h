#pragma once
// The one text renderer every adapter's scan-out calls: character and attribute
// cells drawn as the adapter's character generator drew them, with its cell size,
// font and attribute decoding given as parameters.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/scanout.h"

namespace taviq::pc {

// How one attribute byte shows: its foreground and background, and whether the
// underline row is lit.
struct AttributeLook {
  Rgb fg{}, bg{};
  bool underline = false;
};
using AttributeLooks = std::array<AttributeLook, 256>;

// A colour adapter's decoding: bits 0-3 pick the foreground of 16 colours, bits 4-7
// the background, or bits 4-6 when bit 7 blinks the character instead (its shown
// phase is drawn). Attributes with foreground 1 and background 0 are underlined.
AttributeLooks colour_attributes(const Rgb (&colours)[16], bool blink);

struct TextGeometry {
  unsigned columns = 80;
  unsigned cell_width = 8;   // dots: 8, or 9 with the ninth column
  unsigned cell_height = 8;  // scan lines per character row
  unsigned lines = 200;      // scan lines shown; a last row may be cut
  // With 9-dot cells, characters C0h-DFh repeat their eighth dot in the ninth so
  // that line-drawing characters join; the others leave it background.
  bool line_graphics = false;
  unsigned underline_row = 32;  // scan line of the underline within the cell
  unsigned font_height = 0;     // 0: the set that suits the cell height

  unsigned rows() const { return cell_height ? (lines + cell_height - 1) / cell_height : 0; }
};

// Draws the cells (character low, attribute high; rows() x columns of them, row by
// row) into a frame of columns x cell_width by lines pixels.
void draw_text(Frame& frame, const TextGeometry& geometry, const std::vector<uint16_t>& cells,
               const AttributeLooks& looks);

}  // namespace taviq::pc
