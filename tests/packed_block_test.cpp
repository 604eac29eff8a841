#include "formats/packed_block.h"

#include <gtest/gtest.h>

#include "tests/support/format_files.h"

namespace taviq {
namespace {

using test::Bytes;

Bytes block(uint16_t unpacked, uint8_t marker, const Bytes& tokens) {
  Bytes b;
  test::put16(b, uint16_t(tokens.size() + 5));
  test::put16(b, unpacked);
  b.push_back(marker);
  test::append(b, tokens);
  return b;
}

TEST(PackedBlock, Tokens) {
  struct Case {
    const char* name;
    Bytes tokens;
    Bytes expect;
  };
  const Case cases[] = {
      {"literals", {1, 2, 3}, {1, 2, 3}},
      {"short run", {0x99, 3, 7, 1}, {7, 7, 7, 1}},
      {"marker itself once", {0x99, 1, 0x99}, {0x99}},
      {"long run", {0x99, 0, 0x2C, 0x01, 5}, Bytes(300, 5)},
      {"cut inside a run token", {4, 0x99, 2}, {4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = block(uint16_t(c.expect.size()), 0x99, c.tokens);
    Bytes out(400, 0xEE);
    EXPECT_EQ(expand_block(b.data(), uint32_t(b.size()), out.data(), 400), c.expect.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + long(c.expect.size())), c.expect);
    EXPECT_EQ(out[c.expect.size()], 0xEE);
  }
}

TEST(PackedBlock, NeverWritesPastRoomNorReadsPastWhatIsHeld) {
  Bytes b = block(10, 0x99, {0x99, 0, 0xFF, 0xFF, 1, 2});
  Bytes out(20, 0xEE);
  EXPECT_EQ(expand_block(b.data(), uint32_t(b.size()), out.data(), 6), 10);
  EXPECT_EQ(out, (Bytes{1,    1,    1,    1,    1,    1,    0xEE, 0xEE, 0xEE, 0xEE,
                        0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
  // A packed length beyond the bytes held: the tokens end with what is held.
  Bytes lying = block(3, 0x99, {5, 6, 7});
  lying[0] = 0xFF;
  Bytes out2(8, 0);
  expand_block(lying.data(), 6, out2.data(), 8);
  EXPECT_EQ(out2, (Bytes{5, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ClipExpander, RunsGoOnIntoTheNextPlaneAndStopAfterTheLast) {
  // Two planes of 3 bytes, 16 bytes apart: a run of 4 spans both; what is left of the
  // last run is dropped.
  Bytes data = {0x80, 9, 0x80, 4, 4, 0x80, 10, 6};
  Bytes mem(32, 0);
  expand_clip(data.data(), uint32_t(data.size()), mem.data(), 3, 16, 2);
  EXPECT_EQ(Bytes(mem.begin(), mem.begin() + 4), (Bytes{9, 4, 4, 0}));
  EXPECT_EQ(Bytes(mem.begin() + 16, mem.begin() + 20), (Bytes{4, 4, 6, 0}));
  // Data that ends early leaves the rest as it was.
  Bytes mem2(32, 0xEE);
  expand_clip(data.data(), 2, mem2.data(), 3, 16, 2);
  EXPECT_EQ(Bytes(mem2.begin(), mem2.begin() + 3), (Bytes{9, 0xEE, 0xEE}));
}

TEST(PcxLine, RunsOvershootIntoTheNextLine) {
  // Line length 4: two literals, then a run of 5 (three of it overshoot).
  Bytes in = {1, 2, 0xC5, 7, 3};
  Bytes line(4 + 64, 0);
  PcxLine r = pcx_decode_line(in.data(), uint32_t(in.size()), line.data(), 0, 4);
  EXPECT_EQ(r.used, 4u);
  EXPECT_EQ(r.overshoot, 3u);
  EXPECT_EQ(Bytes(line.begin(), line.begin() + 7), (Bytes{1, 2, 7, 7, 7, 7, 7}));
  // The next line already holds 3 bytes: one more completes it.
  PcxLine next = pcx_decode_line(in.data() + 4, 1, line.data(), 3, 4);
  EXPECT_EQ(next.used, 1u);
  EXPECT_EQ(next.overshoot, 0u);
}

TEST(PcxLine, CountZeroStoresNothingAndShortInputStops) {
  Bytes in = {0xC0, 5, 0xC0, 5, 0xC1};
  Bytes line(2 + 64, 0xEE);
  PcxLine r = pcx_decode_line(in.data(), uint32_t(in.size()), line.data(), 0, 2);
  EXPECT_EQ(r.used, 4u);  // the last byte needs its value byte
  EXPECT_EQ(r.overshoot, 0u);
  EXPECT_EQ(line[0], 0xEE);
  // An overshoot longer than the line is carried on, not decoded over.
  Bytes full(1 + 64, 0);
  PcxLine carried = pcx_decode_line(in.data(), 0, full.data(), 40, 1);
  EXPECT_EQ(carried.used, 0u);
  EXPECT_EQ(carried.overshoot, 39u);
}

}  // namespace
}  // namespace taviq
