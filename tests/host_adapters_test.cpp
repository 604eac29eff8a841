// taviq --machine NAME --adapters, run as a user runs it.
#include <gtest/gtest.h>

#include "tests/support/run_binary.h"

namespace taviq {
namespace {

// The whole output is compared, so the order of the flags and the closing line end matter, not
// just which flags are there.
TEST(TaviqAdapters, PrintsTheFlagsDetectionSetsOnePerLine) {
  struct Case {
    const char* machine;
    const char* out;
  };
  const Case cases[] = {
      {"vga", "colour_adapter\nega_colour\nenhanced_colour\nvga_analog\nps2\ncpu_386\n"},
      {"mcga", "colour_adapter\nvga_analog\nps2\ncpu_8086\n"},
      {"ega-64k", "colour_adapter\nega_colour\nega_64k\nenhanced_colour\n"},
      {"video7",
       "colour_adapter\nega_colour\nenhanced_colour\nvideo7\nsvga_512k\nvga_analog\nps2\ncpu_"
       "386\n"},
      {"cga", "colour_adapter\ncpu_8086\n"},
      {"pcjr", "colour_adapter\npcjr\ncpu_8086\n"},
      {"tandy", "colour_adapter\ncolour_32k\ntandy\ncpu_8086\n"},
      {"toshiba", "colour_adapter\ntoshiba\n"},
  };
  // The machine's name is added to each message, because a failure inside the loop would not show
  // which row it belongs to.
  for (const Case& c : cases) {
    test::BinaryResult r = test::run_taviq({"--machine", c.machine, "--adapters"});
    EXPECT_EQ(r.code, 0) << c.machine << r.err;
    EXPECT_EQ(r.out, c.out) << c.machine;
  }
  // The default machine has to print the video7 row, which is found by its index: a row added
  // above it moves cases[3].
  test::BinaryResult r = test::run_taviq({"--adapters"});  // the default machine
  EXPECT_EQ(r.out, cases[3].out);
}

}  // namespace
}  // namespace taviq
