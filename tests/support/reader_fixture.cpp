#include "tests/support/reader_fixture.h"

#include <filesystem>

#include "platform/machine.h"
#include "video/display_state.h"

namespace taviq::test {

void ReaderTest::SetUp() {
  pc::install_machine(std::make_unique<pc::Machine>());
  rio::reset();
  reset_load_result();
  reset_display_state();
  reset_picture_state();
  picture_alloc_fatal = false;
  dir_ = temp_dir();
}

void ReaderTest::TearDown() {
  picture_free(&picture_);
  rio::reset();
  std::filesystem::remove_all(dir_);
}

Picture* ReaderTest::load(const Bytes& file, const std::string& name) {
  write_file(path(name), file);
  return load_path(path(name));
}

Picture* ReaderTest::load_path(const std::string& p) {
  picture_free(&picture_);
  const std::string before = rio::memory_state();
  Stream s = rio::open_file(p);
  EXPECT_NE(s, 0) << p;
  picture_ = read_picture(s);
  rio::close_file(s);
  if (!picture_) {
    EXPECT_NE(load_error, load_ok);
    EXPECT_EQ(rio::memory_state(), before) << "a failed load kept memory";
  } else {
    EXPECT_EQ(load_error, load_ok);
  }
  return picture_;
}

uint8_t ReaderTest::raw_byte(const Picture& p, uint32_t plane, uint32_t offset) {
  return *rio::far_bytes(p.pixel_segment, plane * p.paragraphs_per_plane * 16u + offset, 1);
}

uint32_t ReaderTest::pixel(const Picture& p, uint32_t x, uint32_t y) {
  const uint32_t row = p.height - 1 - y;
  const uint32_t bit = x * p.bits;
  auto get = [&](uint32_t plane) {
    uint8_t b = raw_byte(p, plane, row * bytes_per_row(p) + bit / 8);
    return (b >> (8 - p.bits - bit % 8)) & ((1u << p.bits) - 1);
  };
  if (p.bits != 1) return get(0);
  uint32_t v = 0;
  for (uint32_t k = 0; k <= p.planes_minus_1; ++k) v |= get(k) << k;
  return v;
}

Bytes ReaderTest::palette(const Picture& p) {
  const PaletteBlock* b = picture_palette(p);
  if (!b) return {};
  Bytes out{b->kind};
  out.insert(out.end(), b->entries, b->entries + palette_entry_size(b->kind));
  return out;
}

}  // namespace taviq::test
