#pragma once
// The viewer itself, called with the words of the command line.

#include <cstdint>

namespace taviq {

// argv: argc near pointers to the lower-cased words; argv[0] is "".
int main(int argc, uint16_t* argv);

}  // namespace taviq
