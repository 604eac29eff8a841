#pragma once
// The parts of the front end that bring libraries of their own (the SDL window, the
// terminal's image output) are modules loaded only when a run uses them: a headless
// run loads neither those libraries nor the ones behind them.

#include <string>

namespace taviq::host {

// The entry point `symbol` of the module `file` (beside the executable in the build
// tree, under lib/taviq once installed); null, with the reason, when it cannot be had
// (`what` names the module there). A module stays loaded to the end of the process.
void* module_entry(const char* file, const char* symbol, const char* what, std::string* why);

}  // namespace taviq::host
