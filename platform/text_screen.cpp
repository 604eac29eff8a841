/*
 * Paints a grid of character cells into an RGB frame. A table with one look per attribute byte is
 * built first, so that drawing a cell takes one lookup for its colours and underline and one for
 * its glyph.
 */
#include "platform/text_screen.h"

#include <algorithm>

#include "platform/fonts.h"

namespace taviq::pc {

AttributeLooks colour_attributes(const Rgb (&colours)[16], bool blink) {
  AttributeLooks looks{};
  for (unsigned a = 0; a < 256; ++a) {
    looks[a].fg = colours[a & 0x0F];
    looks[a].bg = colours[blink ? (a >> 4) & 7 : a >> 4];
    // Bits 3 and 7 are masked out, so 01h, 09h, 81h and 89h are all underlined.
    looks[a].underline = (a & 0x77) == 0x01;
  }
  return looks;
}

void draw_text(Frame& frame, const TextGeometry& g, const std::vector<uint16_t>& cells,
               const AttributeLooks& looks) {
  const unsigned width = g.columns * g.cell_width;
  frame.resize(uint16_t(std::min(width, 4096u)), uint16_t(std::min(g.lines, 4096u)));
  if (g.cell_height == 0 || g.cell_width < 8) return;
  const unsigned font = g.font_height ? g.font_height : font_height_for(g.cell_height);
  // The cell vector may hold fewer rows than the geometry asks for; only whole rows that it
  // contains are drawn.
  const unsigned rows =
      std::min<unsigned>(g.rows(), unsigned(cells.size() / std::max(g.columns, 1u)));
  for (unsigned r = 0; r < rows; ++r)
    for (unsigned c = 0; c < g.columns && (c + 1) * g.cell_width <= frame.width; ++c) {
      const uint16_t cell = cells[r * g.columns + c];
      const uint8_t ch = uint8_t(cell), attr = uint8_t(cell >> 8);
      const AttributeLook& look = looks[attr];
      const uint8_t* glyph = cp437_glyph(font, ch);
      const bool join = g.cell_width > 8 && g.line_graphics && ch >= 0xC0 && ch <= 0xDF;
      for (unsigned y = 0; y < g.cell_height; ++y) {
        const unsigned line = r * g.cell_height + y;
        if (line >= frame.height) break;
        // Glyph bit 7 moves to bit 8, which x = 0 tests: 80h becomes 100h. Bit 0 is the ninth dot,
        // clear unless the join below copies the eighth into it.
        unsigned bits = y < font ? unsigned(glyph[y]) << 1 : 0;  // dot 8 below bit 0
        if (join) bits |= (bits >> 1) & 1;
        if (look.underline && y == g.underline_row) bits = 0x1FF;
        uint8_t* p = frame.row(line) + c * g.cell_width * 3;
        for (unsigned x = 0; x < g.cell_width; ++x)
          put_rgb(p, (x < 9 && (bits & (0x100u >> x))) ? look.fg : look.bg);
      }
    }
}

}  // namespace taviq::pc
