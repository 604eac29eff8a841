// The terminal module's entry point.
#include "host/terminal.h"

extern "C" [[gnu::visibility("default")]] taviq::host::FrontEnd* taviq_open_terminal(
    std::string* why) {
  return taviq::host::Terminal::open(why).release();
}
