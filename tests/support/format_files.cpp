/*
 * Builds small GIF files in memory and gives tests simple access to commands and whole files.
 * make_gif lays out the header, colour tables and image, and takes its LZW stream from the caller
 * or from lzw_encode. lzw_pack turns a chosen list of codes into such a stream. Both packers write
 * through BitWriter and must widen their codes at the moment a decoder would, or the rest of the
 * stream is misread.
 */
#include "tests/support/format_files.h"

#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

namespace taviq::test {

namespace {

struct BitWriter {
  Bytes out;
  uint32_t acc = 0;
  int count = 0;
  // Adds the code above the waiting bits, of which at most 7 remain between calls. A code must fit
  // in size bits, or its upper bits would mix with the next code.
  void put(uint32_t code, int size) {
    acc |= code << count;
    count += size;
    while (count >= 8) {
      out.push_back(uint8_t(acc));
      acc >>= 8;
      count -= 8;
    }
  }
  // Pads the last byte with zero bits. Call it once, at the end, as the waiting bits are not
  // cleared.
  Bytes finish() {
    if (count > 0) out.push_back(uint8_t(acc));
    return out;
  }
};

}  // namespace

// Follows the table size of a decoder to choose each width. With m = 2, clear is 4, end is 5 and
// entries start at 6: after a clear, three codes of 3 bits bring next_free to 8, and the width
// becomes 4.
Bytes lzw_pack(uint8_t m, const std::vector<uint16_t>& codes) {
  const uint32_t clear = 1u << m, end = clear + 1;
  uint32_t size = m + 1, next_free = clear + 2;
  bool first = true;
  BitWriter w;
  for (uint16_t c : codes) {
    w.put(c, int(size));
    if (c == clear) {
      size = m + 1;
      next_free = clear + 2;
      first = true;
    } else if (c == end) {
      break;
    } else if (first) {
      // The first code after a clear has no code before it to extend, so it adds no entry.
      first = false;
    } else if (next_free < 4096) {
      ++next_free;
      if (next_free >= (1u << size) && size < 12) ++size;
    }
  }
  return w.finish();
}

Bytes lzw_encode(uint8_t m, const Bytes& indices) {
  const uint32_t clear = 1u << m, end = clear + 1;
  std::map<std::pair<uint32_t, uint8_t>, uint32_t> dict;
  uint32_t size = m + 1, next_free = clear + 2;
  BitWriter w;
  w.put(clear, int(size));
  if (indices.empty()) {
    w.put(end, int(size));
    return w.finish();
  }
  uint32_t prefix = indices[0];
  for (size_t i = 1; i < indices.size(); ++i) {
    uint8_t k = indices[i];
    auto it = dict.find({prefix, k});
    if (it != dict.end()) {
      // The string is known, so it keeps growing and nothing is written yet.
      prefix = it->second;
      continue;
    }
    w.put(prefix, int(size));
    if (next_free < 4096) {
      dict[{prefix, k}] = next_free++;
      // The encoder is one entry ahead of the decoder, hence > here and >= in lzw_pack. With m = 2
      // both go to 4 bits after the third code.
      if (next_free > (1u << size) && size < 12) ++size;
    } else {
      // The table is full. The clear code still goes out at the old width, before the size is
      // reset.
      w.put(clear, int(size));
      dict.clear();
      size = m + 1;
      next_free = clear + 2;
    }
    prefix = k;
  }
  w.put(prefix, int(size));
  // The decoder adds an entry for this last code too, which may widen the end code.
  if (next_free < 4096 && ++next_free > (1u << size) && size < 12) ++size;
  w.put(end, int(size));
  return w.finish();
}

Bytes sub_blocks(const Bytes& data, uint8_t max_len) {
  Bytes out;
  // max_len must not be 0, or the loop would never advance.
  for (size_t i = 0; i < data.size(); i += max_len) {
    size_t n = std::min<size_t>(max_len, data.size() - i);
    out.push_back(uint8_t(n));
    out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
  }
  // A zero length ends the chain, also for empty data.
  out.push_back(0);
  return out;
}

void put16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

Bytes gif_table(int bits, uint8_t seed) {
  Bytes t;
  for (int i = 0; i < (1 << bits) * 3; ++i) t.push_back(uint8_t(i * 37 + seed * 11));
  return t;
}

Bytes make_gif(const GifFields& s) {
  Bytes f = {'G', 'I', 'F', '8', '9', 'a'};
  put16(f, s.width);
  put16(f, s.height);
  // Bit 7 says that a table follows and the low bits hold its size less one: 8 bits give 0x87.
  f.push_back(s.global_bits ? uint8_t(0x80 | (s.global_bits - 1)) : 0);
  f.push_back(0);
  f.push_back(0);
  if (s.global_bits) append(f, gif_table(s.global_bits, s.colour_seed));
  append(f, s.between);
  f.push_back(0x2C);
  put16(f, 0);
  put16(f, 0);
  put16(f, s.width);
  put16(f, s.height);
  uint8_t flags = s.interlaced ? 0x40 : 0;
  if (s.local_bits) flags |= uint8_t(0x80 | (s.local_bits - 1));
  f.push_back(flags);
  // The other seed makes the local colours differ from the global ones.
  if (s.local_bits) append(f, gif_table(s.local_bits, uint8_t(s.colour_seed + 1)));
  f.push_back(s.min_code_size);
  // Indices are used only if no ready stream is given.
  append(f, sub_blocks(s.data.empty() ? lzw_encode(s.min_code_size, s.indices) : s.data));
  f.push_back(0x3B);
  return f;
}

int run_command(const std::string& command) {
  int rc = std::system(command.c_str());
  return rc == -1 ? -1 : WEXITSTATUS(rc);
}

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened reads as empty.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace taviq::test
