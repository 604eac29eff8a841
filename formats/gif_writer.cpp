// GIF87a: a screen descriptor with a global colour table built from the picture's RGB
// palette, one image, and the LZW code of the encoder below.

#include "formats/gif_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/picture_writer.h"
#include "formats/reader_util.h"

namespace taviq {
namespace {

// The work area: the string table, then the output buffer. The table is 2048 buckets
// of three slots; a slot holds a whole string in one word: its last pixel in bits
// 24-31, its prefix's code in bits 12-23 and its own code in bits 0-11, both codes
// XOR the clear code (0 marks an empty slot: no string or pixel has the clear code, so
// no kept string is 0). A string lives in the bucket its hash names, or when that is
// full in the next with room; the table never fills (6144 slots for at most 4096
// codes), so every new string is kept. Where a string lies decides nothing about the
// codes that go out: those follow from which strings the table knows.
//
// Beside it, in the host's memory (the emulated PC's work area has no room for them,
// and they are only short cuts to what the table holds): a memo of each string's
// last extension, the codes of each pixel value repeated, and a row's codes before
// they are packed.
constexpr uint16_t kWorkAreaBytes = gif_work_area_bytes;
constexpr uint32_t kBuckets = 2048;
constexpr uint32_t kBucketSlots = 3;
constexpr uint16_t kTableBytes = 4 * kBucketSlots * kBuckets;
constexpr uint16_t kOutputOffset = 25015;
constexpr uint16_t kOutputSize = 8192;  // the first sub-block's length byte, then 8191
// A word behind the table takes the stores that keep nothing.
constexpr uint32_t kSpareSlot = kTableBytes / 4;
static_assert(kTableBytes + 4 <= kOutputOffset);
static_assert(kOutputOffset + kOutputSize <= kWorkAreaBytes);

constexpr uint32_t kLastCode = 4095;
constexpr uint32_t kLargestCodeSize = 12;
constexpr uint32_t kSubBlockFull = 253;  // whole bytes that close a sub-block
constexpr uint32_t kFlushAt = 7931;      // buffered bytes that go out in one request
constexpr uint32_t kCodeBits = 0xFFF;
constexpr uint32_t kMemoEntries = 4096;
// Rows are checked against the memo first while the row before gave a code for no
// more than every eighth pixel: strings long enough that the check mostly finds them.
constexpr uint32_t kMemoRatio = 8;
// A string of one pixel value repeated can grow to every code of a table.
constexpr uint32_t kRunCodes = kLastCode + 2;
// Runs this long or longer go through the table of runs.
constexpr uint32_t kShortestRun = 4;

uint32_t load_word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The encoder's state. The output goes least significant bit first through a bit
// accumulator: whole bytes are stored as they fill, the partly filled one stays in it.
struct Encoder {
  Stream stream;
  uint16_t segment;
  uint8_t* slots;
  uint8_t* out;
  uint8_t* block;       // the current sub-block's length byte
  uint8_t* p;           // the next whole byte of the sub-block
  uint8_t* block_full;  // where p stands when the sub-block has no room for another code
  uint64_t bits;
  uint32_t bit_count;  // bits waiting in `bits`, below 8 between codes
  uint32_t min_code_size, code_size, clear_code, end_code, next_code, code_limit;
  uint32_t* memo;     // per string key: the string one pixel longer last seen
  uint16_t* codes;    // a row's codes before they are packed
  bool memo_written;  // since the table was last emptied
  // The codes of each pixel value repeated n times (n = 1, 2, ...), those of one n side
  // by side: starting the table over sets the codes for n = 1 in one short run.
  uint16_t* run_codes;
  uint16_t* runs_known;  // per pixel value: how many of those the table has for sure
  uint32_t codes_given;  // codes put out by the rows, a measure of how detailed they are
  bool failed;
};

void start_table(Encoder& e) {
  std::memset(e.slots, 0, kTableBytes);
  // The memo is written only by rows that check it, which mark it written again
  // after each call that may empty the table.
  if (e.memo_written) std::memset(e.memo, 0, kMemoEntries * sizeof *e.memo);
  e.memo_written = false;
  for (uint32_t v = 0; v < e.clear_code; ++v) {
    e.run_codes[e.clear_code + v] = uint16_t(v);
    e.runs_known[v] = 1;
  }
  e.next_code = e.end_code + 1;
  e.code_size = e.min_code_size + 1;
  e.code_limit = 1u << e.code_size;
}

void write_out(Encoder& e, uint16_t n) {
  if (!e.failed && stream_write_far(e.stream, e.segment, kOutputOffset, n) != 0) e.failed = true;
}

// The sub-block's length goes in front of it; the bits of its partly filled last byte
// open the next.
[[gnu::noinline]] void close_sub_block(Encoder& e) {
  *e.block = uint8_t(e.p - e.block - 1);
  e.block = e.p++;
  if (size_t(e.block - e.out) >= kFlushAt) {
    write_out(e, uint16_t(e.block - e.out));
    e.block = e.out;
    e.p = e.out + 1;
  }
  e.block_full = e.block + 1 + kSubBlockFull;
}

// A code into the accumulator, its whole bytes stored as one word (the buffer has room
// behind the last byte a sub-block can reach).
inline void put_code(uint8_t*& p, uint64_t& bits, uint32_t& bit_count, uint32_t code,
                     uint32_t size) {
  bits |= uint64_t(code) << bit_count;
  bit_count += size;
  std::memcpy(p, &bits, 8);
  p += bit_count / 8;
  bits >>= bit_count & ~7u;
  bit_count %= 8;
}

void emit(Encoder& e, uint32_t code) {
  ++e.codes_given;
  if (uint32_t(e.p - e.block - 1) >= kSubBlockFull) close_sub_block(e);
  put_code(e.p, e.bits, e.bit_count, code, e.code_size);
}

// The code just given out was the code limit: the codes grow, or a full table starts
// over behind a clear code.
[[gnu::noinline]] void codes_grow(Encoder& e) {
  if (e.code_size < kLargestCodeSize) {
    ++e.code_size;
    e.code_limit *= 2;
  } else {
    emit(e, e.clear_code);
    start_table(e);
  }
}

// The bucket of a string: its prefix's key XOR a spread of its pixel, one operation on
// the path from one pixel to the next (the spread is worked out while the prefix is
// still being found).
constexpr auto kSpread = [] {
  std::array<uint16_t, 256> t{};
  for (uint32_t v = 0; v < 256; ++v) t[v] = uint16_t((v * 0x9E3779B1u) >> 21);
  return t;
}();

inline uint32_t bucket_of(uint32_t q, uint32_t pixel) { return (q ^ kSpread[pixel]) % kBuckets; }

inline uint32_t load_slot(const uint8_t* slots, size_t i) { return load_word(slots + 4 * i); }

// A bucket full of other strings: the string is in a bucket further on, or will go
// into the first with room. Its kept code in the high half, or 0 and the free slot.
[[gnu::noinline]] uint64_t find_further(const uint8_t* slots, uint32_t key, uint32_t b) {
  for (;;) {
    b = (b + 1) % kBuckets;
    for (uint32_t i = kBucketSlots * b; i < kBucketSlots * (b + 1); ++i) {
      const uint32_t v = load_slot(slots, i);
      if (v == 0) return i;
      if ((v ^ key) <= kCodeBits) return uint64_t(v & kCodeBits) << 32;
    }
  }
}

// The kept code of the string of `pixel` behind the string of key q, or 0 with *at at
// the free slot it would take.
uint32_t find_string(const uint8_t* slots, uint32_t q, uint32_t pixel, size_t* at) {
  const uint32_t key = (pixel << 24) | (q << 12);
  const uint32_t b = bucket_of(q, pixel);
  for (size_t i = kBucketSlots * b; i < kBucketSlots * (b + 1); ++i) {
    const uint32_t v = load_slot(slots, i);
    if (v == 0) {
      *at = i;
      return 0;
    }
    if ((v ^ key) <= kCodeBits) return v & kCodeBits;
  }
  const uint64_t found = find_further(slots, key, b);
  *at = uint32_t(found);
  return uint32_t(found >> 32);
}

// `more` pixels of the value that the current string, of that pixel alone, holds: the
// strings of the value repeated are looked up by their length rather than pixel by
// pixel, so a run costs a step for each code it puts out. The key of the string at
// the run's end comes back.
[[gnu::noinline]] uint32_t encode_run(Encoder& e, uint32_t pixel, uint32_t more) {
  auto codes = [&e, pixel](uint32_t n) -> uint16_t& {
    return e.run_codes[size_t(n) * e.clear_code + pixel];
  };
  uint32_t length = 1;
  for (;;) {
    const uint32_t known = e.runs_known[pixel];
    if (length + more <= known) return codes(length + more) ^ e.clear_code;
    // The string grows to the longest repetition known for sure, and one more pixel
    // follows: the table may know the longer string (put there pixel by pixel).
    more -= known - length + 1;
    const uint32_t q = codes(known) ^ e.clear_code;
    size_t at = 0;
    if (const uint32_t kept = find_string(e.slots, q, pixel, &at)) {
      codes(known + 1) = uint16_t(kept ^ e.clear_code);
      e.runs_known[pixel] = uint16_t(known + 1);
      length = known + 1;
      continue;
    }
    emit(e, codes(known));
    if (e.next_code <= kLastCode) {
      const uint32_t kept = (pixel << 24) | (q << 12) | (e.next_code ^ e.clear_code);
      std::memcpy(e.slots + 4 * at, &kept, 4);
      codes(known + 1) = uint16_t(e.next_code);
      e.runs_known[pixel] = uint16_t(known + 1);
    }
    if (e.next_code++ == e.code_limit) codes_grow(e);
    length = 1;
  }
}

// How many pixels from `from` on, up to `end`, equal `pixel`: eight to a compare while
// eight are left.
uint32_t run_length(const uint8_t* from, const uint8_t* end, uint32_t pixel) {
  const uint64_t splat = 0x0101010101010101ull * pixel;
  const uint8_t* x = from;
  for (; end - x >= 8; x += 8) {
    uint64_t word;
    std::memcpy(&word, x, 8);
    // Little-endian: the first byte that differs holds the lowest set bit.
    if (const uint64_t diff = word ^ splat)
      return uint32_t(x - from) + uint32_t(std::countr_zero(diff) / 8);
  }
  while (x != end && *x == pixel) ++x;
  return uint32_t(x - from);
}

// Runs the pixels of one row through the string table; the current string's key
// comes back (and goes in). A pixel that extends the string and one that ends it take
// the same path, with no branch on which it was: whether a string goes on is as good
// as random in a detailed picture. Ending one puts its code out (none when it goes
// on), and keeps the longer string in the bucket's first free slot (one written to
// when it goes on is the spare word). The hot state lives in locals, and goes back to
// the encoder around the rare calls.
// The codes a row's pixels gave, all of the present code size, into the sub-blocks.
[[gnu::noinline]] void put_codes(Encoder& e, const uint16_t* codes, uint32_t count) {
  uint8_t* p = e.p;
  uint64_t bits = e.bits;
  uint32_t bit_count = e.bit_count;
  const uint32_t size = e.code_size;
  for (uint32_t k = 0; k < count; ++k) {
    if (p >= e.block_full) [[unlikely]] {
      e.p = p;
      close_sub_block(e);
      p = e.p;
    }
    put_code(p, bits, bit_count, codes[k], size);
  }
  e.p = p;
  e.bits = bits;
  e.bit_count = bit_count;
  e.codes_given += count;
}

template <bool kMemo>
[[gnu::noinline]] uint32_t encode_row(Encoder& e, uint32_t q, const uint8_t* pixels,
                                      const uint8_t* end) {
  uint8_t* const slots = e.slots;
  uint32_t* const memo = e.memo;
  // The codes wait here, a store for each pixel, and are packed together when the
  // code size is to change and at the row's end.
  uint16_t* const codes = e.codes;
  uint32_t count = 0, next_code = e.next_code;
  e.memo_written |= kMemo;
  // What changes only now and then is read from the encoder where it is used, and
  // leaves the registers to what changes from pixel to pixel.
  for (; pixels != end; ++pixels) {
    const uint32_t pixel = *pixels;
    const uint32_t tag = (pixel + 1) << 12;
    if constexpr (kMemo) {
      if (const uint32_t d = memo[q] ^ tag; d <= kCodeBits) [[likely]] {
        q = d;
        continue;
      }
    }
    const uint32_t alone = pixel ^ e.clear_code;
    const uint32_t key = (pixel << 24) | (q << 12);
    const uint32_t b = bucket_of(q, pixel);
    const size_t i = kBucketSlots * b;
    const uint32_t w0 = load_slot(slots, i), w1 = load_slot(slots, i + 1),
                   w2 = load_slot(slots, i + 2);
    // The slot that holds the string keeps its code in the low bits, which alone
    // differ from the key; the string ends when none does.
    uint32_t next = alone;
    if (const uint32_t d = w0 ^ key; d <= kCodeBits) next = d;
    if (const uint32_t d = w1 ^ key; d <= kCodeBits) next = d;
    if (const uint32_t d = w2 ^ key; d <= kCodeBits) next = d;
    // A bucket fills from its first slot on and is only ever emptied whole.
    size_t at = i + uint32_t(w0 != 0) + uint32_t(w1 != 0);
    if (((next ^ alone) | uint32_t(w2 == 0)) == 0) [[unlikely]] {
      const uint64_t found = find_further(slots, key, b);
      if (found >> 32) next = uint32_t(found >> 32);
      at = uint32_t(found);
    }
    // Masks rather than choices, which the compiler would make branches.
    const uint32_t ends = next == alone;
    codes[count] = uint16_t(q ^ e.clear_code);
    count += ends;
    // Once all 4096 codes are given, the clear code follows at once (below), and the
    // table with it: what this stores is never looked up.
    const size_t to = kSpareSlot ^ ((kSpareSlot ^ at) & (size_t(0) - ends));
    const uint32_t kept = key | (next_code ^ e.clear_code);
    std::memcpy(slots + 4 * to, &kept, 4);
    if constexpr (kMemo) memo[q] = tag | (next ^ ((next ^ kept) & kCodeBits & (0u - ends)));
    next_code += ends;
    q = next;
    if (next_code > e.code_limit) [[unlikely]] {
      put_codes(e, codes, count);
      count = 0;
      e.next_code = next_code;
      codes_grow(e);
      e.memo_written |= kMemo;
      next_code = e.next_code;
    }
    if (kMemo && ends && pixels + 1 != end && pixels[1] == pixel) {
      const uint32_t run = run_length(pixels + 1, end, pixel);
      if (run >= kShortestRun) {
        put_codes(e, codes, count);
        count = 0;
        e.next_code = next_code;
        q = encode_run(e, pixel, run);
        e.memo_written = true;
        pixels += run;
        next_code = e.next_code;
      }
    }
  }
  put_codes(e, codes, count);
  e.next_code = next_code;
  return q;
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
        indices_(p.width + 8) {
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
  // Fields of the first plane, the leftmost pixel in the most significant bits: the
  // indices of a whole byte at once from a table (the buffer has room for the last
  // byte's fields beyond the row).
  template <unsigned Bits>
  static void unpack_fields(const RowReader& r, const uint8_t* src, uint8_t* out) {
    constexpr unsigned per_byte = 8 / Bits;
    static constexpr auto kFields = [] {
      std::array<std::array<uint8_t, per_byte>, 256> t{};
      for (unsigned b = 0; b < 256; ++b)
        for (unsigned k = 0; k < per_byte; ++k)
          t[b][k] = uint8_t((b >> (8 - Bits - k * Bits)) & ((1u << Bits) - 1));
      return t;
    }();
    const uint32_t bytes = (r.width_ + per_byte - 1) / per_byte;
    for (uint32_t i = 0; i < bytes; ++i)
      std::memcpy(out + i * per_byte, kFields[src[i]].data(), per_byte);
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
  e.slots = area;
  e.out = area + kOutputOffset;
  e.block = e.out;
  e.p = e.out + 1;
  e.block_full = e.block + 1 + kSubBlockFull;
  e.min_code_size = min_code_size;
  e.clear_code = 1u << min_code_size;
  e.end_code = e.clear_code + 1;
  std::vector<uint32_t> memo(kMemoEntries);
  e.memo = memo.data();
  // Untouched, as most of it stays: what is read is written first.
  std::unique_ptr<uint16_t[]> run_codes(new uint16_t[e.clear_code * kRunCodes]);
  std::vector<uint16_t> runs_known(e.clear_code);
  e.run_codes = run_codes.get();
  std::vector<uint16_t> codes(picture->width);
  e.codes = codes.data();
  e.runs_known = runs_known.data();
  start_table(e);
  emit(e, e.clear_code);

  RowReader rows(*picture);
  bool started = false;
  uint32_t prefix = 0, last_given = 0;
  // A picture without columns has no pixels, whatever its height.
  for (uint32_t r = picture->width ? picture->height : 0; r-- > 0 && !e.failed;) {
    const uint8_t* indices = rows.row(r);
    uint32_t x = 0;
    if (!started && picture->width > 0) {
      prefix = indices[x++] ^ e.clear_code;
      started = true;
    }
    if (x < picture->width) {
      const uint32_t given = e.codes_given;
      const uint8_t* end = indices + picture->width;
      prefix = (given - last_given) * kMemoRatio < picture->width
                   ? encode_row<true>(e, prefix, indices + x, end)
                   : encode_row<false>(e, prefix, indices + x, end);
      last_given = given;
    }
  }
  prefix ^= e.clear_code;
  if (started) emit(e, prefix);
  emit(e, e.end_code);
  if (e.bit_count) *e.p++ = uint8_t(e.bits);
  *e.block = uint8_t(e.p - e.block - 1);
  *e.p++ = 0;  // the zero-length sub-block
  write_out(e, uint16_t(e.p - e.out));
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
