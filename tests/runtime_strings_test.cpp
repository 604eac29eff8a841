/*
 * Calls the string and number helpers directly, without starting a program, and fixes their
 * results at the edges: values that do not fit 16 bits, missing digits, terminators and bytes
 * above 127.
 */
#include "runtime/strings.h"

#include <gtest/gtest.h>

namespace taviq {
namespace {

TEST(Strings, CaseChangesLeaveKeyCodesAlone) {
  EXPECT_EQ(to_lower('Q'), 'q');
  EXPECT_EQ(to_lower('q'), 'q');
  EXPECT_EQ(to_lower('@'), '@');
  EXPECT_EQ(to_lower('['), '[');
  EXPECT_EQ(to_lower(328), 328);
  // The low byte of this key code is 'A', so looking at that byte alone would change the key.
  EXPECT_EQ(to_lower(256 + 'A'), 256 + 'A');
  EXPECT_EQ(to_upper('q'), 'Q');
  EXPECT_EQ(to_upper('{'), '{');
  EXPECT_EQ(to_upper(0x1E0), 0x1E0);
}

TEST(Strings, ParseNumber) {
  struct Case {
    const char* text;
    int16_t value;
  };
  // Letters after f still count as digits, so 0xg is 16 and 0xz is 35. Values wrap to 16 bits:
  // 40000 - 65536 = -25536.
  for (auto c : {Case{"0x2e", 46}, Case{"800", 800}, Case{"-5", -5}, Case{"", 0}, Case{"12,30", 12},
                 Case{"0x", 0}, Case{"0xg", 16}, Case{"007", 7}, Case{"+9", 9}, Case{"2X1", 33},
                 Case{"0X1f", 31}, Case{"1x5", 1}, Case{"65536", 0}, Case{"40000", -25536},
                 Case{"-0x10", -16}, Case{"0xz", 35}, Case{"abc", 0}})
    EXPECT_EQ(parse_number(c.text), c.value) << c.text;
}

TEST(Strings, MulDivAndHighProduct) {
  // The product 90000 passes 16 bits, so only the quotient has to fit.
  EXPECT_EQ(mul_div(300, 300, 2), 45000);
  EXPECT_EQ(mul_div(256, 256, 1), 0);  // does not fit
  EXPECT_EQ(mul_div(7, 3, 0), 0);
  EXPECT_EQ(mul_div(0, 3, 1), 0);
  EXPECT_EQ(mul_div(65535, 65535, 65535), 65535);
  EXPECT_EQ(mul_div(10, 10, 3), 33);
  // 0x8000 * 4 = 0x20000, whose upper word is 2.
  EXPECT_EQ(high_product(0x8000, 4), 2);
  EXPECT_EQ(high_product(0xFFFF, 0xFFFF), 0xFFFE);
}

TEST(Strings, StringRoutines) {
  char buf[32];
  string_copy(buf, "pic");
  string_append(buf, ".gif");
  EXPECT_STREQ(buf, "pic.gif");
  EXPECT_EQ(string_length(buf), 7);
  EXPECT_EQ(string_find_char(buf, '.'), buf + 3);
  // The terminator can be searched for like any character.
  EXPECT_EQ(string_find_char(buf, 0), buf + 7);
  EXPECT_EQ(string_find_char(buf, 'z'), nullptr);
  const char* path = "a\\b\\c";
  EXPECT_EQ(string_find_last_char(path, '\\'), path + 3);

  EXPECT_EQ(string_compare("abc", "abd", 3), -1);
  EXPECT_EQ(string_compare("abc", "abd", 2), 0);
  EXPECT_EQ(string_compare("ab", "ab", 10), 0);  // stops at the common NUL
  EXPECT_EQ(string_compare("ab", "abc", 10), -1);
  // As a signed byte 0x90 is -112, which is less than 'a'.
  EXPECT_EQ(string_compare("\x90", "a", 1), -1);  // signed bytes
  memory_fill(buf, 5, 'x');
  // The fill adds no terminator, so the end of pic.gif stays.
  EXPECT_EQ(std::string(buf, 7), "xxxxxif");
}

}  // namespace
}  // namespace taviq
