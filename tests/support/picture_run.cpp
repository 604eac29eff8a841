#include "tests/support/picture_run.h"

#include <cstdio>

namespace taviq::test {

BinaryResult run_headless(const TempDir& dir, const std::vector<std::string>& host,
                          const std::string& keys, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {"--headless"};
  words.insert(words.end(), host.begin(), host.end());
  words.insert(words.end(), {"--keys", keys, "--"});
  words.insert(words.end(), arguments.begin(), arguments.end());
  for (size_t at = keys.find("snap:"); at != std::string::npos; at = keys.find("snap:", at + 1))
    std::remove(dir.file(keys.substr(at + 5, keys.find(' ', at) - at - 5)).c_str());
  return run_taviq(words, dir.path());
}

RgbImage read_image(const TempDir& dir, const std::string& name) {
  RgbImage i;
  EXPECT_TRUE(name.ends_with(".png") ? read_png(dir.file(name), i) : read_ppm(dir.file(name), i))
      << name;
  return i;
}

::testing::AssertionResult same_pixels(const RgbImage& screen, const RgbImage& picture) {
  if (screen.width != picture.width || screen.height != picture.height)
    return ::testing::AssertionFailure() << "screen " << screen.width << "x" << screen.height
                                         << ", picture " << picture.width << "x" << picture.height;
  for (int y = 0; y < screen.height; ++y)
    for (int x = 0; x < screen.width; ++x)
      if (!(screen.at(x, y) == picture.at(x, y)))
        return ::testing::AssertionFailure() << "differs at (" << x << ", " << y << ")";
  return ::testing::AssertionSuccess();
}

}  // namespace taviq::test
