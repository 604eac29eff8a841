#include "host/display.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace taviq::host {

namespace {

constexpr const char* kModule = "taviq-window.so";

std::string executable_dir() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, size_t(n));
  return path.substr(0, path.find_last_of('/'));
}

}  // namespace

std::unique_ptr<Display> open_display(const DisplaySettings& settings, std::string* why) {
  auto refuse = [why](const std::string& reason) {
    if (why) *why = reason;
    return std::unique_ptr<Display>();
  };
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER"))
    return refuse("no display (DISPLAY is not set)");
  // Beside the executable in the build tree, under lib/taviq once installed.
  const std::string dir = executable_dir();
  std::string errors;
  void* module = nullptr;
  for (const std::string& path : {dir + "/" + kModule, dir + "/../lib/taviq/" + kModule}) {
    module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module) break;
    if (const char* e = ::dlerror()) errors += std::string(errors.empty() ? "" : "; ") + e;
  }
  if (!module) return refuse("cannot load the window module: " + errors);
  // The module stays loaded to the end of the process, as SDL's video does.
  auto open =
      reinterpret_cast<decltype(&taviq_open_display)>(::dlsym(module, "taviq_open_display"));
  if (!open) return refuse("the window module has no entry point");
  return std::unique_ptr<Display>(open(settings, why));
}

}  // namespace taviq::host
