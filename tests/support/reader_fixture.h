#pragma once
// A fresh emulated PC for each reader test, files written to a temporary directory and
// loaded through the reader dispatch, and access to the resulting picture's pixels.

#include <gtest/gtest.h>

#include <string>

#include "formats/picture_reader.h"
#include "tests/support/format_files.h"

namespace taviq::test {

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the bytes as a file and loads it. A failed load must leave both allocators
  // exactly as they were; that is checked here for every load.
  Picture* load(const Bytes& file, const std::string& name = "pic.dat");
  Picture* load_path(const std::string& path);
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // The pixel at x in image row y (0 = top): plane 0's bits, or with one bit per plane
  // bit k from plane k.
  static uint32_t pixel(const Picture& p, uint32_t x, uint32_t y);
  static uint8_t raw_byte(const Picture& p, uint32_t plane, uint32_t offset);
  static Bytes palette(const Picture& p);  // kind byte then entries, empty if none

  Picture* picture_ = nullptr;  // freed after each test

 private:
  std::string dir_;
};

}  // namespace taviq::test
