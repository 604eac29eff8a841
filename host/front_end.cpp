#include "host/front_end.h"

#include <cstdio>

namespace taviq::host {

int run(int, char**) {
  std::puts("taviq: not yet runnable");
  return 0;
}

}  // namespace taviq::host
