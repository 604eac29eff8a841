#pragma once
// Writer tests: pictures of random pixels and palettes made inside a started program,
// written with a writer to the test directory and read back by our readers or by other
// programs.

#include <cstdint>
#include <string>

#include "formats/picture_writer.h"
#include "tests/support/reader_fixture.h"

namespace taviq::test {

inline uint16_t word(const Bytes& b, size_t at) { return uint16_t(b.at(at) | (b.at(at + 1) << 8)); }

class WriterTest : public ReaderTest {
 protected:
  // Random bytes in all of the picture's memory (the bits behind a row's last pixel
  // too) and, for kinds 4 and 5, random 6-bit levels in a new palette block.
  static Picture* random_picture(uint16_t width, uint16_t height, uint8_t bits,
                                 uint8_t planes_minus_1, uint8_t palette_kind, uint32_t seed);
  // Writes the picture as the DOS file `name`; the writer's result.
  static uint16_t write(Writer writer, const Picture& picture, const std::string& name);
  // The rows of every plane one after another, without the gaps between planes.
  static Bytes plane_rows(const Picture& p);
  // Every pixel's index, top row first, as the writers read them.
  static Bytes indices(const Picture& p);
  // The palette's RGB levels; empty without an RGB palette.
  static Bytes levels(const Picture& p);
  // Runs /usr/bin/python3 -c program with arguments; its exit status.
  static int python(const std::string& program, const std::string& arguments);
};

}  // namespace taviq::test
