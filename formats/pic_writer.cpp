// PIC: the header with the mode letter and the palette as held, then every plane in
// packed blocks of at most 8 KB, the block count filled in at the end.

#include "formats/pic_writer.h"

#include <algorithm>

#include "formats/packed_block.h"
#include "formats/picture_writer.h"
#include "formats/reader_util.h"
#include "video/display_state.h"

namespace taviq {
namespace {

void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// The least frequent byte value, the lowest among equals.
uint8_t rarest_value(const uint8_t* source, uint16_t n) {
  uint16_t counts[256] = {};
  for (uint16_t i = 0; i < n; ++i) ++counts[source[i]];
  return uint8_t(std::min_element(counts, counts + 256) - counts);
}

}  // namespace

uint16_t pack_block(const uint8_t* source, uint8_t* dst, uint16_t n) {
  const uint8_t marker = rarest_value(source, n);
  put16(dst + 2, n);
  dst[4] = marker;
  uint32_t out = packed_block_header;
  for (uint32_t i = 0; i < n;) {
    const uint8_t v = source[i];
    uint32_t run = 1;
    while (i + run < n && source[i + run] == v) ++run;
    if (run <= 3 && v != marker) {
      for (uint32_t k = 0; k < run; ++k) dst[out++] = v;
    } else {
      dst[out++] = marker;
      if (run < 256) {
        dst[out++] = uint8_t(run);
      } else {
        dst[out++] = 0;
        put16(dst + out, uint16_t(run));
        out += 2;
      }
      dst[out++] = v;
    }
    i += run;
  }
  put16(dst, uint16_t(out));
  return uint16_t(out);
}

namespace {
uint16_t write_pic_with(Stream stream, const Picture& p, uint16_t buffer);
}  // namespace

uint16_t write_pic(Stream stream, const Picture* picture) {
  const Picture& p = *picture;
  const unsigned planes = p.planes_minus_1 + 1u;
  // The plane byte has four bits for each of the two counts.
  if (!valid_bits(p.bits) || planes > 16) return write_failed;
  // One block buffer for every block, taken before the first byte goes out: without
  // memory the writer fails with the file untouched.
  const uint32_t size = plane_size(p);
  const uint32_t room = packed_block_room(uint16_t(std::min<uint32_t>(size, pic_chunk_bytes)));
  uint16_t buffer = far_alloc_bytes(uint16_t(room));
  if (!buffer) return write_no_memory;
  const uint16_t result = write_pic_with(stream, p, buffer);
  far_release(&buffer);
  return result;
}

namespace {

// The file, each block packed in `buffer` in turn.
uint16_t write_pic_with(Stream stream, const Picture& p, uint16_t buffer) {
  const unsigned planes = p.planes_minus_1 + 1u;

  const PaletteBlock* block = picture_palette(p);
  const uint8_t kind = block ? block->kind : 0;
  const uint16_t palette_length = block ? palette_entry_size(kind) : 0;
  uint8_t head[17];
  put16(head, 0x1234);
  put16(head + 2, p.width);
  put16(head + 4, p.height);
  put16(head + 6, uint16_t(p.view_x));
  put16(head + 8, uint16_t(p.view_y));
  head[10] = uint8_t((planes - 1) * 16 + p.bits);
  head[11] = 0xFF;
  head[12] = uint8_t(display_state.mode_letter);
  put16(head + 13, kind);
  put16(head + 15, palette_length);
  if (stream_write_exact(stream, head, sizeof head) != 0) return write_failed;
  if (palette_length != 0 &&
      stream_write_exact(stream, near_ptr(uint16_t(p.palette + 1), palette_length),
                         palette_length) != 0) {
    return write_failed;
  }

  const int64_t count_at = stream_seek(stream, 0, 0, 1);
  uint8_t count[2] = {0, 0};
  if (count_at < 0 || stream_write_exact(stream, count, 2) != 0) return write_failed;

  uint16_t blocks = 0;
  const uint32_t size = plane_size(p);
  const uint32_t stride = plane_stride(p);
  const uint8_t* base = pixels(p);
  for (uint32_t plane = 0; plane < planes; ++plane) {
    for (uint32_t done = 0; done < size;) {
      ++blocks;
      const uint16_t n = uint16_t(std::min<uint32_t>(size - done, pic_chunk_bytes));
      const uint16_t packed =
          pack_block(base + plane * stride + done, far_bytes(buffer, 0, packed_block_room(n)), n);
      if (stream_write_far(stream, buffer, 0, packed) != 0) return write_failed;
      done += n;
    }
  }

  put16(count, blocks);
  if (seek_by(stream, int32_t(count_at), 0) == -1 || stream_write_exact(stream, count, 2) != 0)
    return write_failed;
  return write_ok;
}

}  // namespace

}  // namespace taviq
