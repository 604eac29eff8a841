#pragma once
// The text a text-mode screen shows, as plain text: what a headless run prints so that
// a person sees the usage text, the messages and the picture list without a window.

#include <set>
#include <string>

namespace taviq::host {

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
