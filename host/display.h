#pragma once
// The window as the front end sees it. The window and SDL live in a module of their own,
// loaded only when a display is wanted: a headless run never loads SDL and the display
// libraries behind it.

#include <memory>
#include <string>

#include "host/key_script.h"
#include "platform/machine.h"

namespace taviq::host {

// What the window is told of the run when it opens.
struct DisplaySettings {
  std::string machine;       // the profile's name, for the title
  double slide_seconds = 3;  // how long a /k run shows each picture at least
};

class Display {
 public:
  virtual ~Display() = default;
  // Becomes the machine's screen and keyboard (see Window::attach).
  virtual void attach(pc::Machine& m, KeyFeeder* feeder) = 0;
  // A picture is on the screen, drawn; `name` is its file's name (see Window::showing).
  virtual void showing(const std::string& name) = 0;
  // The file list is back: the title no longer names a picture.
  virtual void listing() = 0;
};

// Loads the window module and opens its window; null, with the reason, when there is no
// display to be had or the module cannot be loaded.
std::unique_ptr<Display> open_display(const DisplaySettings& settings, std::string* why);

}  // namespace taviq::host

// The module's entry point: a new window, or null with the reason.
extern "C" taviq::host::Display* taviq_open_display(const taviq::host::DisplaySettings& settings,
                                                    std::string* why);
