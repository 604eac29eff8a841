#pragma once
// Test helpers for the display hardware: a machine of a profile made current, BIOS
// calls in one line, and the frame the monitor shows.

#include <memory>
#include <string>

#include "platform/machine.h"
#include "platform/profiles.h"
#include "platform/scanout.h"

namespace taviq::testing {

// Builds a machine of the named profile and makes it the current one.
pc::Machine& use_profile(const std::string& name, unsigned memory_kb = 640);

// Interrupt 10h with the given registers; returns the registers after the call.
pc::Regs video_bios(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0);

// The current machine's frame.
pc::Frame screen();

// A colour as the frame's pixel value, 0xRRGGBB.
uint32_t packed(pc::Rgb c);
// The frame's pixel value of CGA colour n.
uint32_t cga_pixel(uint8_t n);

}  // namespace taviq::testing
