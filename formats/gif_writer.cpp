// GIF87a: a screen descriptor with a global colour table built from the picture's RGB
// palette, one image, and the LZW code of the encoder below.

#include "formats/gif_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/picture_writer.h"
#include "formats/reader_util.h"

namespace taviq {
namespace {

// The work area: the hash slots, then the output buffer. A slot holds a whole string
// in one word: its code in bits 0-11, its prefix's code in bits 12-23 and its last
// pixel in bits 24-31, so a probe is one load and one compare (0 marks an empty slot:
// no string has code 0).
constexpr uint16_t kWorkAreaBytes = gif_work_area_bytes;
constexpr uint16_t kHashSize = 5003;  // a prime above the 4096 codes
constexpr uint16_t kSlots = 0;
constexpr uint16_t kOutputOffset = kSlots + 4 * kHashSize + kHashSize;
constexpr uint16_t kOutputSize = 8192;  // the first sub-block's length byte, then 8191
static_assert(kOutputOffset + kOutputSize <= kWorkAreaBytes);

constexpr uint16_t kLastCode = 4095;
constexpr uint8_t kLargestCodeSize = 12;
constexpr uint16_t kSubBlockFull = 253;  // whole bytes that close a sub-block
constexpr uint16_t kFlushAt = 7931;      // buffered bytes that go out in one request
constexpr uint16_t kNoSlot = 0xFFFF;
constexpr uint32_t kCodeBits = 0xFFF;

uint32_t string_key(uint16_t prefix, uint8_t c) { return (uint32_t(c) << 24) | (prefix << 12); }

// The first slot of a string: ((c x 32) XOR prefix) mod 5003, where the XOR is below
// 8192 and one subtraction does for the mod.
uint16_t first_slot(uint16_t prefix, uint8_t c) {
  const uint16_t h = uint16_t((uint16_t(c) << 5) ^ prefix);
  return h >= kHashSize ? uint16_t(h - kHashSize) : h;
}

struct Encoder {
  Stream stream;
  uint16_t segment;
  uint8_t* area;
  uint8_t* out;
  uint8_t min_code_size;
  uint8_t code_size;
  uint16_t clear_code, end_code, next_code, code_limit;
  uint16_t block_start;   // the current sub-block's length byte in the output buffer
  uint16_t bit_position;  // bits already in the current sub-block
  bool failed;

  uint32_t slot(uint16_t h) const {
    uint32_t v;
    std::memcpy(&v, area + kSlots + 4u * h, 4);
    return v;
  }
  void set_slot(uint16_t h, uint32_t v) { std::memcpy(area + kSlots + 4u * h, &v, 4); }
};

void start_table(Encoder& e) {
  std::memset(e.area + kSlots, 0, 4 * kHashSize);
  e.next_code = uint16_t(e.end_code + 1);
  e.code_size = uint8_t(e.min_code_size + 1);
  e.code_limit = uint16_t(1u << e.code_size);
}

void write_out(Encoder& e, uint16_t n) {
  if (!e.failed && stream_write_far(e.stream, e.segment, kOutputOffset, n) != 0) e.failed = true;
}

// The sub-block's length goes in front of it; its partly filled last byte opens the next.
[[gnu::noinline]] void close_sub_block(Encoder& e) {
  const uint16_t whole = uint16_t(e.bit_position / 8);
  e.out[e.block_start] = uint8_t(whole);
  const uint16_t next = uint16_t(e.block_start + 1 + whole);
  e.out[next + 1] = e.out[next];
  e.out[next] = 0;
  e.block_start = next;
  e.bit_position %= 8;
  if (e.block_start < kFlushAt) return;
  write_out(e, e.block_start);
  const uint8_t carried = e.out[e.block_start + 1];
  std::memset(e.out, 0, e.block_start + 2u);
  e.out[1] = carried;
  e.block_start = 0;
}

// Codes go least significant bit first into the zeroed buffer; the three bytes a code
// can touch are ORed as one little-endian word (the buffer has room behind the last).
inline void emit(Encoder& e, uint16_t code) {
  if (e.bit_position >= kSubBlockFull * 8) close_sub_block(e);
  uint8_t* p = e.out + e.block_start + 1 + e.bit_position / 8;
  uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
  v |= uint32_t(code) << (e.bit_position % 8);
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  e.bit_position = uint16_t(e.bit_position + e.code_size);
}

// The string `prefix` followed by c is not in the table, and h is the empty slot that
// ends its probes (kNoSlot when none was found): the prefix's code goes out and the
// longer string gets the next code.
inline void add_string(Encoder& e, uint16_t prefix, uint8_t c, uint16_t h) {
  emit(e, prefix);
  const uint16_t k = e.next_code;
  if (k <= kLastCode) {
    if (h != kNoSlot) e.set_slot(h, string_key(prefix, c) | k);
    ++e.next_code;
  }
  if (k == e.code_limit) {
    if (e.code_size < kLargestCodeSize) {
      ++e.code_size;
      e.code_limit = uint16_t(e.code_limit * 2);
    } else {
      emit(e, e.clear_code);
      start_table(e);
    }
  }
}

// The probes after a first slot that held another string: the string's code when the
// table knows it, else 0 with *h the empty slot (or kNoSlot). Quadratic probes reach
// only half the slots; once they have all been tried the string is simply not kept,
// so a full neighbourhood can never stall the encoder.
[[gnu::noinline]] uint16_t probe_on(const Encoder& e, uint32_t key, uint16_t* h) {
  uint32_t at = *h, d = 1;
  for (uint16_t probes = 1; probes < kHashSize; ++probes) {
    at = (at + d) % kHashSize;
    d += 2;
    const uint32_t v = e.slot(uint16_t(at));
    if (v == 0) {
      *h = uint16_t(at);
      return 0;
    }
    if ((v & ~kCodeBits) == key) return uint16_t(v & kCodeBits);
  }
  *h = kNoSlot;
  return 0;
}

// Runs the pixels of one row through the string table; the current string's code
// comes back.
uint16_t encode_row(Encoder& e, uint16_t prefix, const uint8_t* pixels, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x) {
    const uint8_t c = pixels[x];
    const uint32_t key = string_key(prefix, c);
    uint16_t h = first_slot(prefix, c);
    const uint32_t v = e.slot(h);
    if ((v & ~kCodeBits) == key && v != 0) {
      prefix = uint16_t(v & kCodeBits);
      continue;
    }
    if (v != 0) {
      if (const uint16_t code = probe_on(e, key, &h)) {
        prefix = code;
        continue;
      }
    }
    add_string(e, prefix, c, h);
    if (e.failed) return c;
    prefix = c;
  }
  return prefix;
}

// One image row as one index per pixel, by a routine chosen once for the pixel format.
class RowReader {
 public:
  explicit RowReader(const Picture& p)
      : base_(pixels(p)),
        stride_(plane_stride(p)),
        row_bytes_(bytes_per_row(p)),
        width_(p.width),
        planes_(uint8_t(p.planes_minus_1 + 1)),
        indices_(p.width) {
    switch (p.bits) {
      case 8:
        unpack_ = &unpack8;
        break;
      case 4:
        unpack_ = &unpack_fields<4>;
        break;
      case 2:
        unpack_ = &unpack_fields<2>;
        break;
      default:
        unpack_ = planes_ > 1 ? &unpack_planes : &unpack_fields<1>;
        break;
    }
  }

  // Row 0 is the bottom row.
  const uint8_t* row(uint32_t r) {
    unpack_(*this, base_ + r * row_bytes_, indices_.data());
    return indices_.data();
  }

 private:
  static void unpack8(const RowReader& r, const uint8_t* src, uint8_t* out) {
    std::memcpy(out, src, r.width_);
  }
  // Fields of the first plane, the leftmost pixel in the most significant bits.
  template <unsigned Bits>
  static void unpack_fields(const RowReader& r, const uint8_t* src, uint8_t* out) {
    constexpr unsigned mask = (1u << Bits) - 1;
    for (uint32_t x = 0; x < r.width_; ++x) {
      const uint32_t bit = x * Bits;
      out[x] = uint8_t((src[bit / 8] >> (8 - Bits - bit % 8)) & mask);
    }
  }
  // One bit per plane: the bit of plane k is bit k of the index.
  static void unpack_planes(const RowReader& r, const uint8_t* src, uint8_t* out) {
    for (uint32_t x = 0; x < r.width_; ++x) {
      const unsigned shift = 7 - x % 8;
      uint8_t v = 0;
      for (unsigned k = 0; k < r.planes_; ++k)
        v |= uint8_t(((src[k * r.stride_ + x / 8] >> shift) & 1) << k);
      out[x] = v;
    }
  }

  const uint8_t* base_;
  uint32_t stride_;
  uint32_t row_bytes_;
  uint32_t width_;
  uint8_t planes_;
  std::vector<uint8_t> indices_;
  void (*unpack_)(const RowReader&, const uint8_t*, uint8_t*);
};

void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// The 2^b colours in a new near block: the palette's triples as 8-bit components,
// black behind them. 0 when there is no room.
uint16_t colour_table(const Picture& p, unsigned b) {
  const uint16_t size = uint16_t(3u << b);
  uint16_t table = near_alloc(size);
  if (!table) return 0;
  uint8_t* t = near_ptr(table, size);
  std::memset(t, 0, size);
  if (const PaletteBlock* block = picture_palette(p)) {
    const uint16_t triples = block->kind == palette_rgb256  ? 256
                             : block->kind == palette_rgb16 ? 16
                                                            : 0;
    const uint8_t* levels = near_ptr(uint16_t(p.palette + 1), 3u * triples + 1);
    for (unsigned i = 0; i < 3u * std::min<unsigned>(triples, 1u << b); ++i)
      t[i] = level_to_byte(levels[i]);
  }
  return table;
}

}  // namespace

uint16_t gif_lzw_encode(uint8_t min_code_size, Stream stream, const Picture* picture,
                        uint16_t work_area) {
  uint16_t work = work_area ? work_area : far_alloc_bytes(kWorkAreaBytes);
  if (!work) return write_no_memory;
  uint8_t* area = far_bytes(work, 0, kWorkAreaBytes);
  Encoder e{};
  e.stream = stream;
  e.segment = work;
  e.area = area;
  e.out = area + kOutputOffset;
  e.min_code_size = min_code_size;
  e.clear_code = uint16_t(1u << min_code_size);
  e.end_code = uint16_t(e.clear_code + 1);
  std::memset(e.out, 0, kOutputSize);
  start_table(e);
  emit(e, e.clear_code);

  RowReader rows(*picture);
  bool started = false;
  uint16_t prefix = 0;
  // A picture without columns has no pixels, whatever its height.
  for (uint32_t r = picture->width ? picture->height : 0; r-- > 0 && !e.failed;) {
    const uint8_t* indices = rows.row(r);
    uint32_t x = 0;
    if (!started && picture->width > 0) {
      prefix = indices[x++];
      started = true;
    }
    if (x < picture->width) prefix = encode_row(e, prefix, indices + x, picture->width - x);
  }
  if (started) emit(e, prefix);
  emit(e, e.end_code);
  const uint16_t last = uint16_t((e.bit_position + 7) / 8);
  e.out[e.block_start] = uint8_t(last);
  write_out(e, uint16_t(e.block_start + 1 + last + 1));  // and the zero-length sub-block
  far_release(&work);
  return e.failed ? write_failed : write_ok;
}

uint16_t write_gif(Stream stream, const Picture* picture) {
  const unsigned b = unsigned(picture->bits) * (picture->planes_minus_1 + 1u);
  if (b < 1 || b > 8) return write_failed;
  // Everything is taken before the first byte goes out: without memory the writer
  // fails with the file untouched.
  uint16_t work = far_alloc_bytes(kWorkAreaBytes);
  uint16_t table = colour_table(*picture, b);
  if (!work || !table) {
    far_release(&work);
    near_release(&table);
    return write_no_memory;
  }

  uint8_t head[13] = {'G', 'I', 'F', '8', '7', 'a'};
  put16(head + 6, picture->width);
  put16(head + 8, picture->height);
  head[10] = uint8_t(0x80 | 0x50 | (b - 1));
  const uint16_t table_size = uint16_t(3u << b);
  uint8_t image[11] = {','};
  put16(image + 5, picture->width);
  put16(image + 7, picture->height);
  image[9] = uint8_t(b - 1);
  image[10] = uint8_t(b == 1 ? 2 : b);
  const bool written = stream_write_exact(stream, head, sizeof head) == 0 &&
                       stream_write_exact(stream, near_ptr(table, table_size), table_size) == 0 &&
                       stream_write_exact(stream, image, sizeof image) == 0;
  near_release(&table);
  if (!written) {
    far_release(&work);
    return write_failed;
  }

  const uint16_t result = gif_lzw_encode(image[10], stream, picture, work);
  if (result != write_ok) return result;
  const uint8_t trailer = ';';
  return stream_write_exact(stream, &trailer, 1) == 0 ? write_ok : write_failed;
}

}  // namespace taviq
