#pragma once
// The GIF writer's LZW encoder: codes from the picture's planes, packed into data
// sub-blocks and written out in requests of about 8 KB.

#include <cstdint>

#include "core/picture.h"
#include "runtime/streams.h"

namespace taviq {

// The image data behind the minimum code size byte: the sub-blocks and the zero-length
// one that ends them. Pixels go from the top row down, each row left to right. Returns
// write_ok, write_failed or write_no_memory (no work area).
uint16_t gif_lzw_encode(uint8_t min_code_size, Stream stream, const Picture* picture);

}  // namespace taviq
