// The window module's entry point.
#include "host/display.h"
#include "host/window.h"

extern "C" [[gnu::visibility("default")]] taviq::host::FrontEnd* taviq_open_display(
    const taviq::host::DisplaySettings& settings, std::string* why) {
  return taviq::host::Window::open(settings, why).release();
}
