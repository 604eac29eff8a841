/*
 * Expands run-length coded picture data into memory the caller supplies. Packed blocks and clip
 * data share one token reader, while PCX lines have their own decoder and a separate step that
 * deals a finished line out to the planes. No state is kept between calls.
 */
#include "formats/packed_block.h"

#include <algorithm>
#include <cstring>

namespace taviq {
namespace {

struct Token {
  uint32_t count;
  uint8_t value;
};

// One token of the PIC run-length code at data[i], or false when the data ends inside
// it. A literal is a run of 1.
bool next_token(const uint8_t* data, uint32_t end, uint32_t& i, uint8_t marker, Token& t) {
  if (i >= end) return false;
  uint8_t b = data[i];
  if (b != marker) {
    t = {1, b};
    ++i;
    return true;
  }
  // A cut-off token leaves i where it was.
  if (i + 2 >= end) return false;
  uint32_t count = data[i + 1];
  uint32_t at = i + 2;
  // A zero count byte announces a 16-bit count, low byte first: marker, 0, 0x2C, 0x01, value is a
  // run of 300.
  if (count == 0) {
    if (i + 4 >= end) return false;
    count = uint32_t(data[i + 2] | (data[i + 3] << 8));
    at = i + 4;
  }
  t = {count, data[at]};
  i = at + 1;
  return true;
}

}  // namespace

uint16_t expand_block(const uint8_t* block, uint32_t held, uint8_t* dst, uint32_t room) {
  if (held < 4) return 0;
  const uint16_t unpacked = uint16_t(block[2] | (block[3] << 8));
  // The length field is complete but no token can follow, so dst stays untouched.
  if (held < packed_block_header) return unpacked;
  const uint32_t end = std::min<uint32_t>(held, uint32_t(block[0] | (block[1] << 8)));
  const uint8_t marker = block[4];
  uint32_t i = packed_block_header, out = 0;
  Token t;
  while (out < room && next_token(block, end, i, marker, t)) {
    uint32_t n = std::min(t.count, room - out);
    std::memset(dst + out, t.value, n);
    out += n;
  }
  return unpacked;
}

void expand_clip(const uint8_t* data, uint32_t size, uint8_t* plane0, uint32_t plane_size,
                 uint32_t plane_stride, uint16_t planes) {
  if (size == 0 || plane_size == 0) return;
  const uint8_t marker = data[0];
  uint32_t i = 1, plane = 0, filled = 0;
  Token t;
  while (plane < planes && next_token(data, size, i, marker, t)) {
    // With planes of 100 bytes and 90 filled, a run of 25 puts 10 here and 15 in the next plane.
    while (t.count > 0 && plane < planes) {
      uint32_t n = std::min(t.count, plane_size - filled);
      std::memset(plane0 + size_t(plane) * plane_stride + filled, t.value, n);
      filled += n;
      t.count -= n;
      if (filled == plane_size) {
        ++plane;
        filled = 0;
      }
    }
  }
}

PcxLine pcx_decode_line(const uint8_t* in, uint32_t in_len, uint8_t* line, uint32_t have,
                        uint32_t line_len) {
  uint32_t i = 0;
  while (have < line_len) {
    if (i >= in_len) return {i, 0};
    uint8_t b = in[i];
    // 0xC5 0x20 stores five bytes of 0x20; a literal of 0xC0 or above therefore needs a run of 1.
    if ((b & 0xC0) == 0xC0) {
      if (i + 1 >= in_len) return {i, 0};  // the value byte is not here yet
      uint32_t count = b & 0x3F;
      std::memset(line + have, in[i + 1], count);
      have += count;
      i += 2;
    } else {
      line[have++] = b;
      ++i;
    }
  }
  // If have was already 25 for a line of 10, no input is used and the overshoot is 15.
  return {i, have - line_len};
}

void pcx_store_line(const uint8_t* line, uint32_t plane_line, uint8_t* dst,
                    uint32_t plane_stride, uint32_t planes, uint32_t row_bytes) {
  // Filler between row_bytes and plane_line is left behind.
  for (uint32_t p = 0; p < planes; ++p)
    std::memcpy(dst + p * plane_stride, line + p * plane_line, row_bytes);
}

}  // namespace taviq
