#include "host/display.h"

#include <cstdlib>

#include "host/modules.h"

namespace taviq::host {

std::unique_ptr<FrontEnd> open_display(const DisplaySettings& settings, std::string* why) {
  auto refuse = [why](const std::string& reason) {
    if (why) *why = reason;
    return std::unique_ptr<FrontEnd>();
  };
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER"))
    return refuse("no display (DISPLAY is not set)");
  void* entry = module_entry("taviq-window.so", "taviq_open_display", "the window module", why);
  if (!entry) return nullptr;
  // The module stays loaded to the end of the process, as SDL's video does.
  auto open = reinterpret_cast<decltype(&taviq_open_display)>(entry);
  if (!open) return refuse("the window module has no entry point");
  return std::unique_ptr<FrontEnd>(open(settings, why));
}

}  // namespace taviq::host
