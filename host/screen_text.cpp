#include "host/screen_text.h"

#include <cstdio>

#include "platform/pc.h"

namespace taviq::host {

namespace {

// Code page 437 above 7Fh.
constexpr const char* kUpperHalf[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å", "É", "æ", "Æ",
    "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ",
    "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»", "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕",
    "╣", "║", "╗", "╝", "╜", "╛", "┐", "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦",
    "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐",
    "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩", "≡", "±",
    "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " ",
};

std::string character(uint8_t c) {
  if (c >= 0x80) return kUpperHalf[c - 0x80];
  if (c < 0x20 || c == 0x7F) return " ";  // the glyphs there are pictures, not text
  return std::string(1, char(c));
}

}  // namespace

std::string screen_text() {
  const uint8_t mode = pc::peek8(0x40, 0x49) & 0x7F;
  if (mode > 3 && mode != 7) return {};
  const uint16_t segment = mode == 7 ? 0xB000 : 0xB800;
  const unsigned columns = pc::peek16(0x40, 0x4A);
  const unsigned rows = pc::peek8(0x40, 0x84) ? pc::peek8(0x40, 0x84) + 1u : 25u;
  const uint16_t start = pc::peek16(0x40, 0x4E);
  if (columns == 0 || columns > 132 || rows > 60) return {};
  std::string text, blank_rows;
  for (unsigned row = 0; row < rows; ++row) {
    std::string line;
    size_t used = 0;
    for (unsigned column = 0; column < columns; ++column) {
      uint8_t c = pc::peek8(segment, uint16_t(start + (row * columns + column) * 2));
      line += character(c);
      if (c != ' ' && c != 0 && c != 0xFF) used = line.size();
    }
    line.resize(used);
    if (line.empty()) {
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
  if (text.empty() || text == last_) return;
  if (!known_.insert(text).second) {
    last_ = text;
    return;
  }
  std::string news = text;
  if (!last_.empty() && text.compare(0, last_.size(), last_) == 0) news = text.substr(last_.size());
  last_ = text;
  std::fputs(news.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace taviq::host
