#pragma once
// The PIC writer's block packer: one chunk of a plane as a packed block.

#include <cstdint>

namespace taviq {

constexpr uint16_t pic_chunk_bytes = 8192;  // unpacked bytes of a full block

// Room a packed block of n bytes may need: the rarest value is the run marker, so it
// occurs at most n / 256 times and costs 3 bytes each time.
constexpr uint32_t packed_block_room(uint32_t n) { return n + n / 64 + 16; }

// Packs n source bytes (1 to 8192) into dst as one packed block, the header included;
// returns the block's packed length.
uint16_t pack_block(const uint8_t* source, uint8_t* dst, uint16_t n);

}  // namespace taviq
