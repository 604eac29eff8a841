// PIC: the header with its mode letter and palette, then the planes raw or in packed
// blocks.

#include <algorithm>

#include "formats/packed_block.h"
#include "formats/picture_reader.h"
#include "formats/read_work.h"
#include "formats/reader_util.h"

namespace taviq {

Picture* read_pic(Stream stream) {
  ReadWork work;
  uint16_t &palette = work.palette, &block = work.far[0];
  Picture*& pic = work.picture;

  uint8_t head[11];
  if (stream_read_exact(stream, head, 11) != 0 || word_at(head) != 0x1234) {
    return work.fail(load_invalid);
  }
  const uint16_t width = word_at(head + 2), height = word_at(head + 4);
  const uint8_t bits = head[10] & 15;
  const uint8_t planes = uint8_t((head[10] >> 4) + 1);
  uint8_t ext[6];
  if (stream_read_exact(stream, ext, 6) != 0 || ext[0] != 0xFF) return work.fail(load_invalid);
  load_result.suggested_mode = ext[1];
  const uint8_t kind = ext[2];
  const uint16_t palette_length = word_at(ext + 4);
  if (!valid_bits(bits)) return work.fail(load_invalid);

  if (palette_length != 0) {
    // A palette shorter than its kind needs would be read past its end by whoever uses
    // it, so such a palette is skipped and the picture has none. Of a longer one only
    // the entries its kind has are kept: the block never needs more than the kind
    // byte and 768 bytes, whatever length the file claims.
    const uint16_t entries = palette_entry_size(kind);
    const bool usable = entries != 0 && palette_length >= entries;
    if (usable) {
      palette = near_alloc(uint16_t(entries + 1));
      if (!palette) return work.fail(load_no_memory);
      uint8_t* p = near_ptr(palette, uint16_t(entries + 1));
      p[0] = kind;
      if (stream_read_exact(stream, p + 1, entries) != 0) return work.fail(load_invalid);
    }
    const uint16_t skipped = usable ? uint16_t(palette_length - entries) : palette_length;
    if (skipped != 0 && seek_by(stream, skipped, 1) == -1) return work.fail(load_invalid);
  }
  uint8_t count_bytes[2];
  if (stream_read_exact(stream, count_bytes, 2) != 0) return work.fail(load_invalid);
  const uint16_t block_count = word_at(count_bytes);

  pic = picture_new(width, height, bits, uint8_t(planes - 1));
  if (!pic) return work.fail(load_no_memory);
  pic->view_x = int16_t(word_at(head + 6));
  pic->view_y = int16_t(word_at(head + 8));
  pic->palette = palette;
  palette = 0;

  const uint32_t size = plane_size(*pic), stride = plane_stride(*pic);
  if (block_count == 0) {
    for (uint32_t p = 0; p < planes; ++p) {
      if (read_to_pixels(stream, *pic, p * stride, size) != 0) return work.fail(load_invalid);
    }
  } else {
    uint8_t* base = pixels(*pic);
    uint32_t blocks_read = 0;
    for (uint32_t p = 0; p < planes; ++p) {
      // Each plane begins on its own boundary; what a block expands to beyond its
      // plane is dropped.
      uint8_t* plane = base + p * stride;
      uint32_t done = 0;
      int32_t left = int32_t(size);
      while (left > 0) {
        uint8_t lengths[4];
        if (stream_read_exact(stream, lengths, 4) != 0) return work.fail(load_invalid);
        const uint16_t packed = word_at(lengths), unpacked = word_at(lengths + 2);
        if (packed < packed_block_header) return work.fail(load_invalid);
        block = far_alloc_for(packed);
        if (!block) return work.fail(load_no_memory);
        uint8_t* b = far_bytes(block, 0, packed);
        std::copy(lengths, lengths + 4, b);
        if (stream_read_far(stream, block, 4, uint16_t(packed - 4)) != 0)
          return work.fail(load_invalid);
        const uint32_t at = std::min(done, size);
        expand_block(b, packed, plane + at, size - at);
        done += unpacked;
        far_release(&block);
        if (++blocks_read > block_count) return work.fail(load_invalid);
        left -= unpacked;
      }
    }
    if (blocks_read != block_count) return work.fail(load_invalid);
  }
  load_result.writer_kind = writer_pic;
  return work.hand_over();
}

}  // namespace taviq
