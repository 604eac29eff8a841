#include "core/main_program.h"

namespace taviq {

int main(int, uint16_t*) { return 0; }

}  // namespace taviq
