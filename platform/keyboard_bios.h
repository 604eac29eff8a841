#pragma once
// The ROM BIOS keyboard service, interrupt 16h, over the machine's key buffer.

#include "platform/machine.h"

namespace taviq::pc {

// Serves interrupt 16h: 00h (wait for a key, AX = scan << 8 | character), 01h (zero
// flag set when no key waits, else AX = the key, left in the buffer), 02h (shift
// state). Whenever the buffer is empty the machine's on_key_poll hook runs first (with
// the machine's key_read_waiting() set for 00h); if 00h still finds nothing it returns
// AX = 0 rather than wait for ever.
void install_keyboard_bios(Machine& m);

}  // namespace taviq::pc
