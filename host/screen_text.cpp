/*
 * Reads the emulated PC's text screen out of video memory and turns it into UTF-8 for standard
 * output. The BIOS data area gives the geometry, the cells become trimmed rows, and the echo
 * compares that text with what it has already recorded, so repeated calls print only news. A
 * graphics mode comes through as empty text, which the echo passes over.
 */
#include "host/screen_text.h"

#include <cstdio>

#include "platform/pc.h"

namespace taviq::host {

namespace {

std::string character(uint8_t c) {
  if (c < 0x20 || c == 0x7F) return " ";  // the glyphs there are pictures, not text
  return cp437_utf8(c);
}

}  // namespace

const char* cp437_utf8(uint8_t c) {
  static constexpr const char* kTable[256] = {
      " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
      "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
      " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
      "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
      "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
      "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
      "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
      "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
      "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
      "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
      "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
      "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
      "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
      "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
      "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
      "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " ",
  };
  return kTable[c];
}

bool text_cells(TextCells& out) {
  // Bit 7 only records that the mode was set without clearing memory, so 83h counts as mode 3.
  const uint8_t mode = pc::peek8(0x40, 0x49) & 0x7F;
  if (mode > 3 && mode != 7) return false;
  const uint16_t segment = mode == 7 ? 0xB000 : 0xB800;
  out.columns = pc::peek16(0x40, 0x4A);
  // The BIOS keeps the number of the last row, so 24 means 25 rows; zero is taken as 25.
  out.rows = pc::peek8(0x40, 0x84) ? pc::peek8(0x40, 0x84) + 1u : 25u;
  out.cell_height = pc::peek8(0x40, 0x85);
  if (out.columns == 0 || out.columns > 132 || out.rows > 60) return false;
  const uint16_t start = pc::peek16(0x40, 0x4E);
  out.cells.resize(size_t(out.columns) * out.rows);
  // The offset wraps at 64K, as it does within a segment.
  for (size_t i = 0; i < out.cells.size(); ++i)
    out.cells[i] = pc::peek16(segment, uint16_t(start + i * 2));
  return true;
}

std::string screen_text() {
  TextCells screen;
  if (!text_cells(screen)) return {};
  std::string text, blank_rows;
  for (unsigned row = 0; row < screen.rows; ++row) {
    std::string line;
    size_t used = 0;
    for (unsigned column = 0; column < screen.columns; ++column) {
      const uint8_t c = uint8_t(screen.cells[row * screen.columns + column]);
      line += character(c);
      // Counted in bytes, since one character may take up to three in UTF-8.
      if (c != ' ' && c != 0 && c != 0xFF) used = line.size();
    }
    line.resize(used);
    if (line.empty()) {
      // Held back until a later row has text, so gaps inside the screen survive and trailing ones
      // vanish.
      blank_rows += "\n";
      continue;
    }
    text += blank_rows + line + "\n";
    blank_rows.clear();
  }
  return text;
}

void TextEcho::seen() {
  last_ = screen_text();
  known_.insert(last_);
}

void TextEcho::show() {
  std::string text = screen_text();
  // An empty screen leaves last_ alone, so the same text returning after a picture is not news.
  if (text.empty() || text == last_) return;
  if (!known_.insert(text).second) {
    last_ = text;
    return;
  }
  std::string news = text;
  // With "A\n" printed last, "A\nB\n" gives just "B\n"; a scrolled screen no longer starts the
  // same and is printed whole.
  if (!last_.empty() && text.compare(0, last_.size(), last_) == 0) news = text.substr(last_.size());
  last_ = text;
  std::fputs(news.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace taviq::host
