#pragma once
// Reader tests run inside a started program on a fresh emulated PC whose drive C:
// current directory is the test's own temporary directory. Files are written there and
// loaded through the reader dispatch; the resulting picture's pixels are read back.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "formats/picture_reader.h"
#include "tests/support/format_files.h"
#include "tests/support/temp_dir.h"

namespace taviq::test {

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Runs the body as the program's main; the program must end normally.
  void run(const std::function<void()>& body, unsigned memory_kb = 640);

  // Writes the bytes as a file (an 8.3 name) and loads it. A failed load must leave
  // the near heap and the far-block chain exactly as they were; every load checks it.
  Picture* load(const Bytes& file, const std::string& name = "pic.dat");
  // Loads a host file through a copy in the test directory.
  Picture* load_path(const std::string& host_path);
  // Loads a file already in the test directory.
  Picture* load_name(const std::string& name);
  std::string path(const std::string& name) const { return dir_.file(name); }

  // Makes a file with a shell command in the test directory and asks Pillow for the
  // first image's indices and colour table, into indices_ and table_.
  bool make(const std::string& command, const std::string& file);
  Bytes indices_, table_;

  // The pixel at x in image row y (0 = top): plane 0's bits, or with one bit per plane
  // bit k from plane k.
  static uint32_t pixel(const Picture& p, uint32_t x, uint32_t y);
  static uint8_t raw_byte(const Picture& p, uint32_t plane, uint32_t offset);
  static Bytes palette(const Picture& p);  // kind byte then entries, empty if none
  // The near heap's break and free list and the whole memory-control-block chain.
  static std::string memory_state();

  Picture* picture_ = nullptr;  // the last loaded picture, freed at the end of run()

 private:
  TempDir dir_;
};

}  // namespace taviq::test
