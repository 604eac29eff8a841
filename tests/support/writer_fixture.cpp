/*
 * Builds seeded random pictures, hands them to a writer, and flattens pictures into byte vectors
 * that compare with ==. Because the seed fixes the content, a failing case can be rebuilt exactly.
 * Pixel data can be compared as raw plane bytes or as decoded indices, and palette levels
 * separately.
 */
#include "tests/support/writer_fixture.h"

#include <random>

#include "formats/reader_util.h"

namespace taviq::test {

Picture* WriterTest::random_picture(uint16_t width, uint16_t height, uint8_t bits,
                                    uint8_t planes_minus_1, uint8_t palette_kind, uint32_t seed) {
  Picture* p = picture_new(width, height, bits, planes_minus_1);
  if (!p) return nullptr;
  std::mt19937 random(seed);
  // Counts the stride, not plane_size, per plane, so gaps between planes get random bytes too;
  // plane_rows leaves them out.
  const uint32_t size = plane_stride(*p) * (planes_minus_1 + 1u);
  uint8_t* memory = pixels(*p);
  for (uint32_t i = 0; i < size; ++i) memory[i] = uint8_t(random());
  const uint16_t entries = palette_entry_size(palette_kind);
  if (palette_kind == palette_rgb256 || palette_kind == palette_rgb16) {
    // One byte more than the levels, because the kind comes first; levels() strips it again.
    p->palette = near_alloc_or_die(uint16_t(entries + 1));
    uint8_t* block = near_ptr(p->palette, entries + 1u);
    block[0] = palette_kind;
    for (uint16_t i = 0; i < entries; ++i) block[1 + i] = uint8_t(random() % 64);
  }
  return p;
}

uint16_t WriterTest::write(Writer writer, const Picture& picture, const std::string& name) {
  Stream s = stream_open(name.c_str(), "wb");
  EXPECT_NE(s, 0) << name;
  // EXPECT_NE does not leave the function, so this return keeps the writer from running on a null
  // stream.
  if (!s) return 99;
  uint16_t result = writer(s, &picture);
  stream_close(s);
  return result;
}

Bytes WriterTest::plane_rows(const Picture& p) {
  Bytes out;
  for (uint32_t plane = 0; plane <= p.planes_minus_1; ++plane)
    for (uint32_t i = 0; i < plane_size(p); ++i) out.push_back(raw_byte(p, plane, i));
  return out;
}

Bytes WriterTest::indices(const Picture& p) {
  Bytes out;
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) out.push_back(uint8_t(pixel(p, x, y)));
  return out;
}

Bytes WriterTest::levels(const Picture& p) {
  Bytes block = palette(p);
  if (block.empty() || (block[0] != palette_rgb256 && block[0] != palette_rgb16)) return {};
  return Bytes(block.begin() + 1, block.end());
}

int WriterTest::python(const std::string& program, const std::string& arguments) {
  return run_command("/usr/bin/python3 -c \"" + program + "\" " + arguments);
}

}  // namespace taviq::test
