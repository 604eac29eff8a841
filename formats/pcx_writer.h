#pragma once
// The PCX writer's scan-line code.

#include <cstdint>

namespace taviq {

// Run-length codes n bytes into out (room for 2n bytes): runs of up to 63 as 0xC0 | count
// and the value, a lone byte below 0x40 as itself. Returns the bytes written.
uint32_t pcx_encode_line(const uint8_t* source, uint8_t* out, uint32_t n);

}  // namespace taviq
