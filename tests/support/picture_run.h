#pragma once
// End-to-end suites that run the built taviq headless on pictures a Python program
// writes once for the whole suite, and compare its snapshots with them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/image_file.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace taviq::test {

// Runs taviq --headless [host options] --keys KEYS -- ARGUMENTS in `dir`, after removing
// the snapshots the key script names, so that a snapshot not taken is never an old one.
BinaryResult run_headless(const TempDir& dir, const std::vector<std::string>& host,
                          const std::string& keys, const std::vector<std::string>& arguments);

// A PNG or (any other name) a PPM of the directory; empty, and a failure, when unreadable.
RgbImage read_image(const TempDir& dir, const std::string& name);

// The two images have the same size and the same pixels; else where they first differ.
::testing::AssertionResult same_pixels(const RgbImage& screen, const RgbImage& picture);

// The suite's fixture: kScript (Python with Pillow) writes the pictures into a fresh
// directory before the first test.
template <const char* kScript>
class PictureSuite : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    ASSERT_EQ(run_python(dir_->path(), kScript), 0) << "could not make the pictures";
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static BinaryResult run(const std::vector<std::string>& host, const std::string& keys,
                          const std::vector<std::string>& arguments) {
    return run_headless(*dir_, host, keys, arguments);
  }
  static RgbImage image(const std::string& name) { return read_image(*dir_, name); }

  inline static TempDir* dir_ = nullptr;
};

}  // namespace taviq::test
