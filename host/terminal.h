#pragma once
// --terminal: the emulated screen drawn in the terminal the program runs in (its own
// graphics where it has them, else half blocks in 24-bit colour) and the keyboard read
// from it in raw mode. The terminal is put back as it was on every way out. The
// terminal and the image library behind it live in a module of their own, loaded only
// for --terminal.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/key_script.h"
#include "platform/machine.h"
#include "platform/scanout.h"

struct ChafaTermInfo;

namespace taviq::host {

// The terminal as the front end sees it.
class TerminalScreen {
 public:
  virtual ~TerminalScreen() = default;
  // Becomes the machine's screen and keyboard, as a window does.
  virtual void attach(pc::Machine& m, KeyFeeder* feeder) = 0;
  // Lets go of the machine before it goes.
  virtual void detach(pc::Machine& m) = 0;
};

// Loads the terminal module and takes over the terminal; null, with the reason, when
// standard input and output are not a terminal or the module cannot be loaded.
std::unique_ptr<TerminalScreen> open_terminal(std::string* why);

class Terminal : public TerminalScreen {
 public:
  // Takes over the terminal on standard input and output; null, with the reason, when
  // they are not a terminal.
  static std::unique_ptr<Terminal> open(std::string* why);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void attach(pc::Machine& m, KeyFeeder* feeder) override;
  void detach(pc::Machine& m) override;

 private:
  Terminal() = default;
  void key_poll(pc::Machine& m, KeyFeeder* feeder, const std::function<void()>& feed);
  void read_keys(int wait_ms);
  void present(pc::Machine& m, bool force);
  void present_if_due(pc::Machine& m);

  ChafaTermInfo* info_ = nullptr;  // what the terminal can show, by its environment
  int pixel_mode_ = 0;             // symbols, sixels or kitty
  pc::Frame frame_, shown_;
  std::deque<uint16_t> keys_;
  std::string pending_;  // bytes of a key sequence not yet complete
  bool closed_ = false;  // the terminal's input has ended
  int columns_ = 0, rows_ = 0;
  int64_t last_present_ms_ = 0;
  int64_t busy_ms_ = 0;  // how long the last picture took to go out
};

// One key from the start of bytes read from a terminal: the number of bytes it takes
// and its BIOS word (0 for bytes that are no key). 0 bytes taken when the sequence may
// still go on and `more_may_come`.
size_t terminal_key(const std::string& bytes, bool more_may_come, uint16_t* word);

// The largest area of whole cells with a 4:3 picture in a terminal of the given cells,
// each cell_width x cell_height pixels; at least one cell.
struct CellArea {
  int columns, rows;
};
CellArea picture_cells(int columns, int rows, int cell_width, int cell_height);

}  // namespace taviq::host

// The module's entry point: the terminal taken over, or null with the reason.
extern "C" taviq::host::TerminalScreen* taviq_open_terminal(std::string* why);
