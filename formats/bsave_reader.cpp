// BSAVE-style screen dumps (raw or in packed blocks; the mode follows from the data
// size) and headerless clip pictures.

#include <algorithm>
#include <cstring>

#include "formats/packed_block.h"
#include "formats/picture_reader.h"
#include "formats/read_work.h"
#include "formats/reader_util.h"
#include "video/display_state.h"

namespace taviq {
namespace {

// One screen layout and the data sizes that stand for it; low and high both belong to the range.
// The rows are spread over `banks` banks, kBankStride bytes apart, with consecutive rows in
// consecutive banks.
struct SizeClass {
  uint16_t low, high;
  char mode;
  uint16_t width, height;
  uint8_t bits, banks;
  bool only_in_mode_b;
};

// The first match wins, so the order counts where ranges overlap. 32700 bytes fit both 'B' and
// 'H': 'B' is taken when it is the current mode, otherwise the search goes on to 'H'.
constexpr SizeClass kSizeClasses[] = {
    {16192, 16512, 'A', 320, 200, 2, 2, false}, {28000, 28160, 'E', 640, 350, 1, 1, false},
    {38400, 40960, 'O', 640, 480, 1, 1, false}, {32576, 32768, 'B', 320, 200, 4, 4, true},
    {32406, 32768, 'H', 720, 348, 1, 4, false}, {64000, 65535, 'L', 320, 200, 8, 1, false},
};
constexpr uint32_t kBankStride = 8192;
constexpr uint16_t kMaxBlockCount = 4096;

const SizeClass* size_class(uint16_t total) {
  for (const SizeClass& c : kSizeClasses) {
    if (total < c.low || total > c.high) continue;
    if (c.only_in_mode_b && (display_state.mode_letter & 0xFF) != 'B') continue;
    return &c;
  }
  return nullptr;
}

// "Pixmora" behind the first bank, up to the first zero byte of the data.
bool has_signature(const uint8_t* data, uint32_t size) {
  static constexpr char kSignature[] = "Pixmora";
  // 8014 bytes also cover offsets 8012 and 8013, which read_bsave takes as palette bytes after a
  // match.
  if (size < 8014) return false;
  for (int i = 0; i < 7; ++i) {
    uint8_t b = data[8000 + i];
    // A zero ends the comparison as a match, so a shortened name passes, and so does a zero at
    // offset 8000.
    if (b == 0) return true;
    if (b != uint8_t(kSignature[i])) return false;
  }
  return data[8007] == 0;
}

}  // namespace

// Brings both forms of the file into one buffer, raw data by a single read and packed data block
// by block, then lets the number of bytes obtained choose the layout. The rows are copied from the
// banks into a new picture, bottom row first. The blocks in use are held in `work`, through which
// every failure returns.
Picture* read_bsave(Stream stream) {
  ReadWork work;
  uint16_t &block = work.far[0], &buffer = work.far[1], &palette = work.palette;
  Picture*& pic = work.picture;

  uint8_t head[7];
  if (stream_read_exact(stream, head, 7) != 0) return work.fail(load_invalid);
  if (head[0] != 0xFD && head[0] != 0xFE) return work.fail(load_invalid);
  const uint16_t length = word_at(head + 5);
  uint16_t buffer_size = length;
  // A zero length marks the packed form, where the next word gives the size of the expanded data.
  if (length == 0) {
    uint8_t w[2];
    if (stream_read_exact(stream, w, 2) != 0) return work.fail(load_invalid);
    buffer_size = word_at(w);
  }
  buffer = far_alloc_for(buffer_size);
  if (!buffer) return work.fail(load_no_buffer);
  uint8_t* data = far_bytes(buffer, 0, buffer_size);

  uint16_t total = 0;
  if (length != 0) {
    if (stream_read_far(stream, buffer, 0, length) != 0) return work.fail(load_invalid);
    total = length;
  } else {
    uint8_t w[2];
    if (stream_read_exact(stream, w, 2) != 0) return work.fail(load_invalid);
    uint16_t count = word_at(w);
    if (count > kMaxBlockCount) {
      // No block count: the word read as the data size began the only block.
      count = 1;
      // Four bytes back undo both word reads, so the loop meets the first of them again as the
      // length of its block. buffer_size keeps that value.
      if (seek_by(stream, -4, 1) == -1) return work.fail(load_invalid);
    }
    // The data size word is nobody's promise: what the blocks expand to beyond the
    // buffer is dropped.
    uint32_t at = 0;
    for (uint16_t i = 0; i < count; ++i) {
      if (stream_read_exact(stream, w, 2) != 0) return work.fail(load_invalid);
      const uint16_t packed = word_at(w);
      if (packed < packed_block_header) return work.fail(load_invalid);
      // The length counts its own word as part of the block, so the file steps back two bytes and
      // the block is read whole, as expand_block receives it.
      if (seek_by(stream, -2, 1) == -1) return work.fail(load_invalid);
      block = far_alloc_for(packed);
      if (!block) return work.fail(load_no_memory);
      if (stream_read_far(stream, block, 0, packed) != 0) return work.fail(load_invalid);
      // Once the buffer is full, start stays at its end and the room passed on is 0. With 16384
      // bytes of buffer and 16000 filled, the next block gets room for 384.
      const uint32_t start = std::min<uint32_t>(at, buffer_size);
      const uint16_t unpacked =
          expand_block(far_bytes(block, 0, packed), packed, data + start, buffer_size - start);
      at += unpacked;
      total = uint16_t(total + unpacked);
      // Released in each round, so one packed block at a time sits beside the buffer.
      far_release(&block);
    }
  }

  const SizeClass* c = size_class(total);
  if (!c) return work.fail(load_invalid);
  load_result.suggested_mode = uint16_t(c->mode);
  if (c->mode == 'A' && has_signature(data, buffer_size)) {
    // Three bytes: the palette kind and the two values that follow the signature.
    palette = near_alloc_or_die(3);
    uint8_t* p = near_ptr(palette, 3);
    p[0] = palette_cga;
    p[1] = data[8012];
    p[2] = data[8013];
  }
  pic = picture_new(c->width, c->height, c->bits, 0);
  if (!pic) return work.fail(load_no_memory);
  pic->palette = palette;
  // The picture owns the palette from here on and picture_free releases it; clearing the variable
  // leaves a single owner.
  palette = 0;

  // Keep far memory in one piece: the buffer moves down before the rows are copied.
  buffer = far_resize_or_die(buffer, paragraphs_for(buffer_size));
  // Taken again because the resize may have moved the buffer, which would leave the old pointer
  // stale.
  data = far_bytes(buffer, 0, buffer_size);
  uint8_t* rows = pixels(*pic);
  // The widths in the table give whole bytes per row, so no rounding is needed.
  const uint32_t row_bytes = uint32_t(c->width) * c->bits / 8;
  for (uint32_t j = 0; j < c->height; ++j) {
    // Row j counts from the bottom and r from the top. In mode 'A', j = 0 gives r = 199: bank 1,
    // row 99 within it, 8192 + 99 * 80 = 16112.
    const uint32_t r = c->height - 1 - j;
    const uint32_t from = (r % c->banks) * kBankStride + (r / c->banks) * row_bytes;
    // The dump may be shorter than the layout; the test and the minimum keep the copy inside the
    // buffer.
    if (from < buffer_size) {
      std::memcpy(rows + j * row_bytes, data + from, std::min(row_bytes, buffer_size - from));
    }
  }
  far_release(&buffer);
  load_result.writer_kind = writer_pic_bsave;
  return work.hand_over();
}

// Takes the 12 bytes the caller has already read and continues behind them. Width, height and
// plane layout come from the header, and the pixels follow either plain or packed.
Picture* read_clip(Stream stream, const uint8_t header[12]) {
  ReadWork work;
  uint16_t& data = work.far[0];
  Picture*& pic = work.picture;
  const uint16_t length = word_at(header), width = word_at(header + 2),
                 height = word_at(header + 4);
  if (length == 0 || width == 0 || height == 0) return work.fail(load_invalid);
  const bool packed = header[10] == 0xFF;
  const uint8_t plane_byte = packed ? header[11] : header[10];
  // A plain header has 11 bytes, so the twelfth is already the first pixel byte and must be read
  // again.
  if (!packed && seek_by(stream, -1, 1) == -1) return work.fail(load_invalid);
  // The high half holds the planes minus one, the low half the bits per pixel: 0x31 means 4 planes
  // of 1 bit, 0x08 one plane of 8 bits.
  const unsigned planes = (plane_byte >> 4) + 1u, bits = plane_byte & 15u;
  if (planes * bits < 1 || planes * bits > 8 || !valid_bits(uint8_t(bits))) {
    return work.fail(load_invalid);
  }
  const uint32_t size = uint32_t((bits * width + 7) / 8) * height;
  // Lengths are compared in full, so no wrapped product can pass for the file's size.
  if (!packed && (length < 11 || length - 11u != planes * size)) return work.fail(load_invalid);
  // Keeps length - 12 below from wrapping.
  if (packed && length < 12) return work.fail(load_invalid);

  pic = picture_new(width, height, uint8_t(bits), uint8_t(planes - 1));
  if (!pic) return work.fail(load_no_memory);
  pic->view_x = int16_t(word_at(header + 6));
  pic->view_y = int16_t(word_at(header + 8));
  const uint32_t stride = plane_stride(*pic);
  if (!packed) {
    for (uint32_t p = 0; p < planes; ++p) {
      // Planes follow one another without gaps in the file but start on paragraph boundaries in
      // memory, so each is read to its own offset.
      if (read_to_pixels(stream, *pic, p * stride, size) != 0) return work.fail(load_invalid);
    }
  } else {
    const uint16_t n = uint16_t(length - 12);
    // A packed part of 0 bytes still gets a block of one byte, so that a zero segment means
    // failure alone; the read is then skipped.
    data = far_alloc_for(n ? n : 1);
    if (!data) return work.fail(load_no_memory);
    if (n && stream_read_far(stream, data, 0, n) != 0) return work.fail(load_invalid);
    expand_clip(far_bytes(data, 0, n ? n : 1), n, pixels(*pic), size, stride, uint16_t(planes));
    far_release(&data);
  }
  return work.hand_over();
}

}  // namespace taviq
