#pragma once
// The text a text-mode screen shows, as plain text: what a headless run prints so that
// a person sees the usage text, the messages and the picture list without a window.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace taviq::host {

// A code page 437 character as UTF-8; below 20h, the pictures the PC's font has there.
const char* cp437_utf8(uint8_t c);

// The cells of the current text screen, as the BIOS says it is set up: character low,
// attribute high, row by row. False when the screen is in a graphics mode.
struct TextCells {
  unsigned columns = 0, rows = 0;
  unsigned cell_height = 0;  // scan lines a character row has, 0 where the BIOS does not say
  std::vector<uint16_t> cells;
};
bool text_cells(TextCells& out);

// The rows of the current text screen (CP437 as UTF-8, trailing blanks and empty rows
// left out), or empty when the screen is in a graphics mode or shows nothing.
std::string screen_text();

// Prints the screen's text on standard output when it shows something not printed
// yet: only the new rows when the screen has grown below what was printed last.
class TextEcho {
 public:
  void show();
  // The screen's text as it is now counts as printed: what DOS wrote to both the host
  // and the screen is not printed a second time.
  void seen();

 private:
  std::string last_;
  // Every screen printed or seen: one that comes back (the start-up screen restored at
  // the end) is not printed again.
  std::set<std::string> known_;
};

}  // namespace taviq::host
