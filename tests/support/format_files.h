#pragma once
// Building blocks for picture-reader tests: LZW code streams with the decoder's own
// code-size rules, GIF sub-blocks, little-endian words, and files written by other
// programs (Pillow, ImageMagick, netpbm) at test time.

#include <cstdint>
#include <string>
#include <vector>

namespace taviq::test {

using Bytes = std::vector<uint8_t>;

// Packs codes LSB first, each with the size a GIF decoder expects at that point
// (growing after each entry, reset by the clear code). `clear_first` puts a clear code
// before the codes.
Bytes lzw_pack(uint8_t min_code_size, const std::vector<uint16_t>& codes);

// Plain LZW encoding of indices (clear first, end code last), for round trips.
Bytes lzw_encode(uint8_t min_code_size, const Bytes& indices);

// Splits data into sub-blocks of at most `max_len` bytes and a closing zero.
Bytes sub_blocks(const Bytes& data, uint8_t max_len = 255);

void put16(Bytes& b, uint16_t v);
void append(Bytes& b, const Bytes& more);

// A minimal GIF: screen, optional global table, one image, optional local table.
struct GifFields {
  uint16_t width = 4, height = 4;
  int global_bits = 0;  // table size field + 1 (entries 2^bits); 0 = no global table
  int local_bits = 0;
  bool interlaced = false;
  uint8_t min_code_size = 2;
  Bytes between;  // bytes between the tables and the image descriptor
  Bytes data;     // LZW data, before sub-blocking; empty: encode `indices`
  Bytes indices;
  uint8_t colour_seed = 1;
};
Bytes make_gif(const GifFields& fields);
// The colour table make_gif writes for a table of 2^bits entries.
Bytes gif_table(int bits, uint8_t seed);

// Runs a shell command; returns its exit status.
int run_command(const std::string& command);
Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& bytes);

}  // namespace taviq::test
