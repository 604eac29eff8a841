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

#include "host/front_end.h"
#include "host/keys.h"
#include "platform/machine.h"
#include "platform/scanout.h"

struct ChafaTermInfo;

namespace taviq::host {

// Loads the terminal module and takes over the terminal; null, with the reason, when
// standard input and output are not a terminal or the module cannot be loaded.
std::unique_ptr<FrontEnd> open_terminal(std::string* why);

class Terminal : public FrontEnd {
 public:
  // Takes over the terminal on standard input and output; null, with the reason, when
  // they are not a terminal.
  static std::unique_ptr<Terminal> open(std::string* why);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void present(const pc::Frame& frame) override;
  // Terminals are slow: one that takes long to show a picture (a slow line, a large
  // image) gets fewer of them, so the program is not kept waiting on it.
  int frame_interval_ms() const override;
  bool needs_redraw() override;
  void poll_keys(int wait_ms, std::deque<uint16_t>& keys) override;
  bool closed() const override { return closed_; }
  // What the program prints follows once the terminal is given back.
  void print(std::string_view text) override { printed_ += text; }
  void finished(pc::Machine& m) override;

 private:
  Terminal() = default;

  ChafaTermInfo* info_ = nullptr;  // what the terminal can show, by its environment
  int pixel_mode_ = 0;             // symbols, sixels or kitty
  pc::Frame shown_;
  std::string pending_;  // bytes of a key sequence not yet complete
  std::string printed_;
  bool closed_ = false;  // the terminal's input has ended
  int columns_ = 0, rows_ = 0;
  int64_t busy_ms_ = 0;  // how long the last picture took to go out
};

// The largest area of whole cells with a 4:3 picture in a terminal of the given cells,
// each cell_width x cell_height pixels; at least one cell.
struct CellArea {
  int columns, rows;
};
CellArea picture_cells(int columns, int rows, int cell_width, int cell_height);

}  // namespace taviq::host

// The module's entry point: the terminal taken over, or null with the reason.
extern "C" taviq::host::FrontEnd* taviq_open_terminal(std::string* why);
