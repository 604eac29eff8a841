// Every test runs with the emulated memory checked: in this process, and in every
// taviq it starts.
#include <cstdlib>

#include "platform/memory.h"

namespace taviq::test {
namespace {

[[maybe_unused]] const bool checked_memory = [] {
  pc::set_memory_checking(true);
  ::setenv("TAVIQ_CHECK_MEMORY", "1", 1);
  return true;
}();

}  // namespace
}  // namespace taviq::test
