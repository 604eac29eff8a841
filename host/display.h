#pragma once
// The window as the front end sees it. The window and SDL live in a module of their own,
// loaded only when a display is wanted: a headless run never loads SDL and the display
// libraries behind it.

#include <memory>
#include <string>

#include "host/key_script.h"
#include "platform/machine.h"

namespace taviq::host {

class Display {
 public:
  virtual ~Display() = default;
  // Becomes the machine's screen and keyboard (see Window::attach).
  virtual void attach(pc::Machine& m, KeyFeeder* feeder) = 0;
};

// Loads the window module and opens its window; null, with the reason, when there is no
// display to be had or the module cannot be loaded.
std::unique_ptr<Display> open_display(std::string* why);

}  // namespace taviq::host

// The module's entry point: a new window, or null with the reason.
extern "C" taviq::host::Display* taviq_open_display(std::string* why);
