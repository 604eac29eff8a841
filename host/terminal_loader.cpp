/*
 * Finds the terminal module's entry point by name at run time and owns the front end it returns.
 */
#include "host/modules.h"
#include "host/terminal.h"

namespace taviq::host {

std::unique_ptr<FrontEnd> open_terminal(std::string* why) {
  void* entry =
      module_entry("taviq-terminal.so", "taviq_open_terminal", "the terminal module", why);
  // Without an entry there is nothing to call.
  if (!entry) return nullptr;
  return std::unique_ptr<FrontEnd>(reinterpret_cast<decltype(&taviq_open_terminal)>(entry)(why));
}

}  // namespace taviq::host
