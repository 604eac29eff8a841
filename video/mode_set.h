#pragma once
// Putting the adapter into the screen mode of a mode letter: one routine per letter,
// BIOS mode calls and the register set-ups the BIOS does not offer.

#include <cstdint>

namespace taviq {

void set_video_mode(int letter);
void set_blink(uint8_t on);

// Register set-ups of the modes the BIOS cannot set.
void stb_setup();
void hercules_setup();
void ega_480_setup();
void vga_360x480_setup();

}  // namespace taviq
