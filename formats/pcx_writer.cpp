// PCX version 5: the 128-byte header with the first 16 colours, then one run-length
// scan line per row from the top, each holding the row of every plane in turn.

#include "formats/pcx_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "formats/picture_writer.h"
#include "formats/reader_util.h"
#include "video/display_state.h"

namespace taviq {
namespace {

constexpr uint8_t kLongestRun = 63;
constexpr uint8_t kPaletteTailMark = 0x0C;
constexpr uint32_t kBatchBytes = 16384;

void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// A run below 64: a value below 40h alone by itself, else a count byte and the value.
// Both bytes are stored whichever it is (the buffer has room for two per byte), so
// there is no branch to mispredict.
uint32_t put_run(uint8_t* out, uint8_t value, uint32_t run) {
  const bool alone = run == 1 && value < 0x40;
  out[0] = alone ? value : uint8_t(0xC0 | run);
  out[1] = value;
  return 2 - alone;
}

uint8_t* put_single(uint8_t* out, uint8_t value) { return out + put_run(out, value, 1); }

uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Where the run of bytes equal to source[i] ends, eight bytes to a compare while there
// are eight left in the line.
uint32_t run_end(const uint8_t* source, uint32_t i, uint32_t n) {
  const uint64_t splat = 0x0101010101010101ull * source[i];
  uint32_t end = i + 1;
  for (; end + 8 <= n; end += 8) {
    uint64_t word;
    std::memcpy(&word, source + end, 8);
    // Little-endian: the first byte that differs holds the lowest set bit.
    if (const uint64_t diff = word ^ splat) return end + uint32_t(std::countr_zero(diff) / 8);
  }
  while (end < n && source[end] == source[i]) ++end;
  return end;
}

// The palette's RGB triples as levels, and how many there are.
const uint8_t* rgb_levels(const Picture& p, unsigned* triples) {
  const PaletteBlock* block = picture_palette(p);
  *triples = !block                          ? 0
             : block->kind == palette_rgb256 ? 256
             : block->kind == palette_rgb16  ? 16
                                             : 0;
  return *triples ? near_ptr(uint16_t(p.palette + 1), 3u * *triples) : nullptr;
}

// The colours of a 256-colour picture behind the image data, as readers of such files
// expect them; without them its colours from 16 on would be lost on rewriting.
uint16_t write_palette_tail(Stream stream, const Picture& p) {
  unsigned triples = 0;
  const uint8_t* levels = rgb_levels(p, &triples);
  if (p.bits != 8 || p.planes_minus_1 != 0 || triples != 256) return write_ok;
  uint8_t tail[1 + 768];
  tail[0] = kPaletteTailMark;
  for (unsigned i = 0; i < 768; ++i) tail[1 + i] = level_to_byte(levels[i]);
  return stream_write_exact(stream, tail, sizeof tail) == 0 ? write_ok : write_failed;
}

}  // namespace

uint32_t pcx_encode_line(const uint8_t* source, uint8_t* out, uint32_t n) {
  uint8_t* w = out;
  for (uint32_t i = 0; i < n;) {
    // Bytes that differ from the next one are runs of one: eight at a time while
    // nine can be read, found by a zero byte in the XOR of the line with itself one
    // byte on (the lowest zero byte is found exactly).
    if (i + 9 <= n) {
      const uint64_t d = load64(source + i) ^ load64(source + i + 1);
      const uint64_t zero = (d - 0x0101010101010101ull) & ~d & 0x8080808080808080ull;
      const uint32_t singles = zero ? uint32_t(std::countr_zero(zero)) / 8 : 8;
      for (uint32_t k = 0; k < singles; ++k) w = put_single(w, source[i + k]);
      i += singles;
      if (singles == 8) continue;
    }
    const uint8_t value = source[i];
    const uint32_t end = run_end(source, i, n);
    uint32_t run = end - i;
    i = end;
    if (run >= kLongestRun) [[unlikely]] {
      // A run of 64 or more goes out in pieces of 63 and what is left.
      for (; run >= kLongestRun; run -= kLongestRun) {
        *w++ = 0xC0 | kLongestRun;
        *w++ = value;
      }
      if (run) w += put_run(w, value, run);
      continue;
    }
    w += put_run(w, value, run);
  }
  return uint32_t(w - out);
}

uint16_t write_pcx(Stream stream, const Picture* picture) {
  const Picture& p = *picture;
  const unsigned planes = p.planes_minus_1 + 1u;
  if (!valid_bits(p.bits) || planes > 255) return write_failed;
  const uint16_t row_bytes = bytes_per_row(p);
  // Both buffers are taken before the first byte goes out: without memory the writer
  // fails with the file untouched. Buffers of more than a segment cannot be had.
  const uint32_t line_len = planes * row_bytes;
  if (2 * line_len > 0xFFF0) return write_no_memory;
  uint16_t line_buffer = far_alloc_for(std::max<uint32_t>(line_len, 1));
  // Room for the worst case of a line at least; room for many when memory allows, so
  // that the lines go out in requests of about 16 KB rather than one by one.
  uint32_t out_size = std::max(2 * line_len, kBatchBytes);
  uint16_t out_buffer = far_alloc_for(out_size);
  if (!out_buffer) out_buffer = far_alloc_for(out_size = std::max<uint32_t>(2 * line_len, 1));
  if (!line_buffer || !out_buffer) {
    far_release(&line_buffer);
    far_release(&out_buffer);
    return write_no_memory;
  }

  uint8_t head[128] = {0x0A, 5, 1, p.bits};
  put16(head + 4, 1);
  put16(head + 6, 1);
  put16(head + 8, p.width);
  put16(head + 10, p.height);
  const ScreenWindow& w = screen_window;
  put16(head + 12, uint16_t(w.full_x_max - w.full_x_min + 1));
  put16(head + 14, uint16_t(w.full_y_max - w.full_y_min + 1));
  unsigned triples = 0;
  const uint8_t* levels = rgb_levels(p, &triples);
  for (unsigned i = 0; i < 3 * std::min(triples, 16u); ++i) head[16 + i] = level_to_byte(levels[i]);
  head[65] = uint8_t(planes);
  put16(head + 66, row_bytes);
  uint16_t result = stream_write_exact(stream, head, sizeof head) == 0 ? write_ok : write_failed;
  if (result == write_ok && line_len != 0) {
    uint8_t* line = far_bytes(line_buffer, 0, line_len);
    uint8_t* out = far_bytes(out_buffer, 0, out_size);
    const uint8_t* base = pixels(p);
    const uint32_t stride = plane_stride(p);
    uint32_t waiting = 0;
    for (uint32_t row = p.height; row-- > 0;) {
      const uint8_t* source = base + row * row_bytes;
      if (planes > 1) {
        for (uint32_t plane = 0; plane < planes; ++plane)
          std::memcpy(line + plane * row_bytes, base + plane * stride + row * row_bytes, row_bytes);
        source = line;
      }
      waiting += pcx_encode_line(source, out + waiting, line_len);
      if (row > 0 && waiting + 2 * line_len <= out_size) continue;
      if (stream_write_far(stream, out_buffer, 0, uint16_t(waiting)) != 0) {
        result = write_failed;
        break;
      }
      waiting = 0;
    }
  }
  far_release(&line_buffer);
  far_release(&out_buffer);
  if (result == write_ok) result = write_palette_tail(stream, p);
  return result;
}

}  // namespace taviq
