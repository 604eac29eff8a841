#include "core/usage.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/program_fixture.h"

namespace taviq {
namespace {

using test::dos_output;
using test::run_program;

TEST(UsageLines, FivePagesOfTheRightLengths) {
  std::vector<int> pages{0};
  for (const char* line : usage_lines) {
    if (line) ++pages.back();
    else pages.push_back(0);
  }
  EXPECT_EQ(pages, (std::vector<int>{19, 22, 17, 19, 15}));
  EXPECT_STREQ(usage_lines[1], "TAVIQ  - Picture view utility");
  EXPECT_STREQ(usage_lines[95], "ESC         - abort program");
  for (const char* line : usage_lines) {
    if (line) {
      EXPECT_LT(std::strlen(line), 80u) << line;
    }
  }
}

TEST(PrintCentred, BlanksAroundTheTextsWithTheOddOneLeft) {
  struct Case {
    uint16_t width;
    std::vector<const char*> texts;
    std::string out;
  } cases[] = {
      {80, {"Press RETURN to continue, ESC to exit"},
       std::string(22, ' ') + "Press RETURN to continue, ESC to exit" + std::string(21, ' ')},
      {10, {"ab", "cde"}, "   abcde  "},
      {6, {"abcd"}, " abcd "},
      {4, {"toolong", "!"}, "toolong!"},
      {3, {}, "   "},
  };
  for (const Case& c : cases) {
    run_program([&] {
      switch (c.texts.size()) {
        case 0: print_centred(c.width, {}); break;
        case 1: print_centred(c.width, {c.texts[0]}); break;
        default: print_centred(c.width, {c.texts[0], c.texts[1]}); break;
      }
    });
    EXPECT_EQ(dos_output(), c.out) << c.width;
  }
}

}  // namespace
}  // namespace taviq
