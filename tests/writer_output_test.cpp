// The GIF and PCX writers' files pinned byte for byte: other programs and our own readers
// read them as they are, so a faster encoder must write exactly the same bytes.

#include <gtest/gtest.h>

#include "formats/picture_writer.h"
#include "formats/reader_util.h"
#include "tests/support/writer_fixture.h"

namespace taviq {
namespace {

using test::Bytes;

// Long strings and runs, with a speck of noise now and then: the codes grow to 12
// bits and the tables fill; pure noise (the other kind) makes short strings.
void smooth(Picture& p, uint32_t seed) {
  uint8_t* memory = pixels(p);
  const uint32_t size = plane_stride(p) * (p.planes_minus_1 + 1u);
  uint32_t state = seed;
  for (uint32_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    const uint32_t x = i % 397, y = i / 397;
    const uint32_t pattern = y % 2 ? (x / 9 + y / 5) * 7 : (x / 70) * 13;
    memory[i] = (state >> 24) < 8 ? uint8_t(state >> 16) : uint8_t(pattern);
  }
}

uint64_t fnv1a(const Bytes& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

struct Case {
  const char* format;
  uint16_t width, height;
  uint8_t bits, planes_minus_1;
  bool noise;
  size_t size;
  uint64_t hash;
};

class WriterOutput : public test::WriterTest {};

TEST_F(WriterOutput, FilesAreByteForByteTheSame) {
  const Case cases[] = {
      {"gif", 640, 480, 8, 0, false, 63759, 0x80e86204941d42b2ull},
      {"gif", 320, 200, 8, 0, true, 88710, 0x08f7c35d100a2fa6ull},
      {"gif", 1, 1, 8, 0, true, 799, 0xe75d580bf80022ecull},
      {"gif", 217, 61, 4, 0, false, 2473, 0x5091c18604dbefe7ull},
      {"gif", 93, 40, 2, 0, true, 1157, 0xdf4aceb2f68debbeull},
      {"gif", 333, 100, 1, 0, false, 3078, 0x17829e824ab86158ull},
      {"gif", 640, 350, 1, 3, false, 101739, 0x5a6d074efc845863ull},
      {"gif", 45, 20, 1, 1, true, 326, 0x83c522bc331708f5ull},
      {"gif", 800, 600, 8, 0, false, 98241, 0xde287aabdb98d094ull},
      {"pcx", 640, 480, 8, 0, false, 73764, 0xd846636a24366077ull},
      {"pcx", 320, 200, 8, 0, true, 112538, 0xc1c5ef9eed76f680ull},
      {"pcx", 1, 1, 8, 0, true, 899, 0x916c2c04ed4ac3edull},
      {"pcx", 217, 61, 4, 0, false, 1777, 0xbcfadca373a596cdull},
      {"pcx", 333, 100, 1, 0, false, 1208, 0xa850c2500cae1d56ull},
      {"pcx", 640, 350, 1, 3, false, 28729, 0x7fa14779a2a42e07ull},
      {"pcx", 45, 20, 2, 1, true, 967, 0x660430f399bb4b1full},
  };
  run([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.width) + "x" +
                   std::to_string(c.height) + (c.noise ? " noise" : " smooth"));
      Picture* p = random_picture(c.width, c.height, c.bits, c.planes_minus_1, palette_rgb256,
                                  c.width + c.height);
      ASSERT_NE(p, nullptr);
      if (!c.noise) smooth(*p, c.width);
      const bool gif = c.format[0] == 'g';
      ASSERT_EQ(write(gif ? write_gif : write_pcx, *p, "out.bin"), write_ok);
      const Bytes file = test::read_file(path("out.bin"));
      EXPECT_EQ(file.size(), c.size);
      EXPECT_EQ(fnv1a(file), c.hash);
      picture_free(&p);
    }
  });
}

}  // namespace
}  // namespace taviq
