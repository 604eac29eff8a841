/*
 * Checks how a command tail becomes the program's argument vector: wildcards turn into file names,
 * name+n into a numbered run, and the rest passes through. Each test starts a small program with
 * run_program, calls expand_arguments inside it and copies the strings out through the 16-bit
 * pointers in argv. Running out of room does not return an error but ends the program with code 1
 * and a message. The tests therefore look at the exit code and the DOS output as well as at the
 * names.
 */
#include "core/arguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "runtime/data_segment.h"
#include "runtime/near_heap.h"
#include "tests/support/program_fixture.h"
#include "tests/support/temp_dir.h"

namespace taviq {
namespace {

using test::arguments;
using test::dos_output;
using test::run_program;
using Words = std::vector<std::string>;

// Compared character for character, and shared by all three limits: the number of names, the pool
// that holds their text, and the near memory for that pool.
const char kTooMany[] = "\r\nABORT:- TO MANY PARAMETERS!\r\n";

// The expanded vector of a command tail, run in `dir`; argv[0] is left out.
Words expand(const std::string& tail, const std::string& dir = "", int* code = nullptr) {
  // Stays empty when expand_arguments ends the program, since the assignment is then never
  // reached; a run that succeeds has at least argv[0], an empty string.
  Words seen;
  int rc = run_program(
      [&](int argc, uint16_t* argv) {
        expand_arguments(&argc, &argv);
        seen = arguments(argc, argv);
      },
      test::RunOptions().tail(tail).directory(dir));
  if (code) *code = rc;
  if (!seen.empty()) {
    EXPECT_EQ(seen.front(), "");
    seen.erase(seen.begin());
  }
  return seen;
}

// Used where one pattern matches several files, so that the test does not depend on the order in
// which the directory lists them.
Words sorted(Words w) {
  std::sort(w.begin(), w.end());
  return w;
}

// The directory part is kept as typed, with its drive and either kind of slash, while the found
// name is lowered. A pattern without a match disappears from the vector instead of being passed
// on.
TEST(ExpandArguments, WildcardsBecomeLowerCaseNamesWithTheirDirectory) {
  test::TempDir dir;
  for (const char* name : {"A.GIF", "b.gif", "Zed.Gif", "c.pic"}) dir.write(name, "x");
  for (const char* name : {"pics/ONE.GIF", "pics/two.gif", "pics/Three.pcx"}) dir.write(name, "x");

  struct Case {
    std::string tail;
    Words names;
  } cases[] = {
      {" *.gif", {"a.gif", "b.gif", "zed.gif"}},
      {" ?.GIF", {"a.gif", "b.gif"}},
      {" c:pics\\*.gif", {"c:pics\\one.gif", "c:pics\\two.gif"}},
      {" pics/*.*", {"pics/one.gif", "pics/three.pcx", "pics/two.gif"}},
      {" c:*.pic", {"c:c.pic"}},
      {" *.pcx", {}},
      {" nothere\\*.gif", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(sorted(expand(c.tail, dir.path())), c.names) << c.tail;
}

// zz.pic does not exist, yet it stays: only names with wildcards are looked up. The match takes
// the place of its pattern.
TEST(ExpandArguments, OptionsAndPlainNamesPassUnchangedAndInOrder) {
  test::TempDir dir;
  dir.write("b.gif", "x");
  EXPECT_EQ(expand(" /d:20,30 /k zz.pic *.gif last", dir.path()),
            (Words{"/d:20,30", "/k", "zz.pic", "b.gif", "last"}));
}

// The count includes the name itself, so +1 gives just that name. The number keeps its width and
// drops the last carry: pic9 is followed by pic0.
TEST(ExpandArguments, PlusNGivesANumberedSequence) {
  struct Case {
    std::string tail;
    Words names;
  } cases[] = {
      {" frame01.pic+3", {"frame01.pic", "frame02.pic", "frame03.pic"}},
      {" pic9.gif+2", {"pic9.gif", "pic0.gif"}},
      {" a1b9+2", {"a1b9", "a2b0"}},
      {" solo.gif+1", {"solo.gif"}},
      {" x+0x2", {"x+0x2"}},  // not digits to the end
      {" 12", {"12"}},        // digits without a '+'
      {" a+b3", {"a+b3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.tail), c.names) << c.tail;
}

// The carry passes over other characters: in a1b9 the digits read 19, so the next name is a2b0.
// The length never changes, which lets the text be updated in place.
TEST(NextNameNumber, CountsAllDigitsAsOneNumber) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {"frame01.pic", "frame02.pic"}, {"a1b9", "a2b0"}, {"99", "00"}, {"x9y9z", "x0y0z"},
      {"nodigits", "nodigits"},       {"", ""},
  };
  for (const Case& c : cases) {
    char text[16];
    std::strcpy(text, c.before);
    next_name_number(text);
    EXPECT_STREQ(text, c.after) << c.before;
  }
}

TEST(ExpandArguments, TooManyNamesEndTheProgram) {
  // The name has no digits, so it simply repeats; at two bytes a copy with its terminator, the
  // text stays small and the array is the limit that is reached.
  int code = 0;
  // argv[0] and 2047 names fill the array; one more does not fit.
  EXPECT_EQ(expand(" a+2047", "", &code).size(), 2047u);
  EXPECT_EQ(code, 0);

  EXPECT_TRUE(expand(" a+2048", "", &code).empty());
  EXPECT_EQ(code, 1);
  EXPECT_EQ(dos_output(), kTooMany);

  // A count of 0 stands for 65536.
  expand(" f+0", "", &code);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(dos_output(), kTooMany);
}

TEST(ExpandArguments, NamesThatOverflowThePoolEndTheProgram) {
  test::TempDir dir;
  // With terminators these names need 13,290 bytes. There are only 1200 of them, well below the
  // array's 2047, so it is the pool that runs out.
  for (int i = 0; i < 1200; ++i) dir.write("pic" + std::to_string(i) + ".gif", "");
  int code = 0;
  expand(" *.gif", dir.path(), &code);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(dos_output(), kTooMany);
}

TEST(ExpandArguments, TooLittleNearMemoryForThePoolIsRefused) {
  bool returned = false;
  int code = run_program(
      [&](int argc, uint16_t* argv) {
        while (near_free_bytes() >= kPoolReserve) near_alloc(256);
        expand_arguments(&argc, &argv);
        returned = true;
      },
      test::RunOptions().tail(" a.gif"));
  EXPECT_FALSE(returned);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(dos_output(), kTooMany);
}

TEST(ExpandArguments, APoolPlacedLowerKeepsItsNames) {
  // A hole below the pool lets the heap move the shrunk pool into it.
  Words seen;
  uint16_t pool = 0, hole = 0;
  run_program(
      [&](int argc, uint16_t* argv) {
        // The two-byte block above keeps the freed hole from joining the free memory that follows.
        // The strings need 19 bytes and fit the hole, and argv[0] marks the start of the pool; the
        // names read correctly only if every pointer moved along with it.
        hole = near_alloc(200);
        near_alloc(2);
        near_free(hole);
        expand_arguments(&argc, &argv);
        pool = argv[0];
        seen = arguments(argc, argv);
      },
      test::RunOptions().tail(" one.gif two1+2"));
  EXPECT_EQ(pool, hole);
  EXPECT_EQ(seen, (Words{"", "one.gif", "two1", "two2"}));
}

TEST(ExpandArguments, ReleasingTheVectorGivesItsMemoryBack) {
  uint16_t before = 0, after = 0;
  run_program(
      [&](int argc, uint16_t* argv) {
        before = near_heap_state.heap_break;
        expand_arguments(&argc, &argv);
        release_arguments(&argv);
        EXPECT_EQ(argv, nullptr);
        after = near_heap_state.heap_break;
      },
      test::RunOptions().tail(" a b c"));
  EXPECT_EQ(before, after);
}

TEST(ExpandArguments, APatternTooLongForTheBufferMatchesNothing) {
  test::TempDir dir;
  dir.write("a.gif", "x");
  // The whole pattern comes to 81 characters; the argument after it must still get through.
  std::string deep(75, 'd');
  EXPECT_EQ(expand(" " + deep + "\\*.gif x", dir.path()), Words{"x"});
}

}  // namespace
}  // namespace taviq
