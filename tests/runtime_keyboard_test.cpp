/*
 * Feeds BIOS key words to small program bodies and compares what the keyboard routines hand back.
 * Each body runs inside run_program, which takes the waiting keys through RunOptions. Where a test
 * expects the program to end, it checks the returned exit code, and locals captured by reference
 * carry values out of the run.
 */
#include "runtime/keyboard.h"

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "runtime/near_heap.h"
#include "runtime/streams.h"
#include "tests/support/program_fixture.h"

namespace taviq {
namespace {

using test::dos_output;
using test::run_program;
using test::RunOptions;

// The scan code is in the high byte and the character in the low byte. A zero low byte means there
// is no character, so kUp arrives as 256 + 0x48 = 328, while kEsc arrives as 0x1B.
constexpr uint16_t kShiftTab = 0x0F00, kAltQ = 0x1000, kUp = 0x4800, kIns = 0x5200, kEsc = 0x011B;

TEST(Keyboard, KeyCodesAreTheCharacterOr256PlusTheScanCode) {
  std::vector<uint16_t> codes;
  run_program(
      [&] {
        for (int i = 0; i < 5; ++i) codes.push_back(get_key());
      },
      RunOptions().keys({0x1E61, kUp, kIns, kEsc, 0x0E08}));
  EXPECT_EQ(codes, (std::vector<uint16_t>{'a', kKeyUp, kKeyIns, kKeyEsc, kKeyBackspace}));
}

TEST(Keyboard, ShiftTabThenAltQEndsWithTheMemoryReport) {
  uint16_t first = 0, free_bytes = 0;
  EXPECT_EQ(run_program(
                [&] {
                  // Taken before any key is read, because the second get_key ends the program and
                  // its report must show this same number.
                  free_bytes = near_free_bytes();
                  first = get_key();
                  get_key();
                  ADD_FAILURE() << "not reached";
                },
                RunOptions().keys({kShiftTab, kAltQ})),
            1);
  EXPECT_EQ(first, kKeyShiftTab);  // the first key of the sequence still reaches the caller
  EXPECT_EQ(dos_output(),
            "\r\n\t" + std::to_string(free_bytes) + " bytes of local memory free\r\n\r\n");
}

TEST(Keyboard, TheExitSequenceMustBeUnbroken) {
  std::vector<uint16_t> codes;
  EXPECT_EQ(run_program(
                [&] {
                  for (int i = 0; i < 4; ++i) codes.push_back(get_key());
                },
                RunOptions().keys({kShiftTab, kUp, kAltQ, kAltQ})),
            0);
  EXPECT_EQ(codes, (std::vector<uint16_t>{kKeyShiftTab, kKeyUp, kKeyAltQ, kKeyAltQ}));
  // A pushed-back key does not count toward it either.
  EXPECT_EQ(run_program(
                [&] {
                  get_key();
                  // The pushed-back Alt-Q neither completes the sequence nor breaks it: Shift-Tab
                  // still counts when the next key comes.
                  push_back_key(kKeyAltQ);
                  EXPECT_EQ(get_key(), kKeyAltQ);
                  get_key();  // Alt-Q from the BIOS completes the sequence
                },
                RunOptions().keys({kShiftTab, kAltQ})),
            1);
}

TEST(Keyboard, LookAheadAndPushBack) {
  run_program(
      [] {
        EXPECT_EQ(key_available(), 1);
        EXPECT_EQ(key_available(), 1);                     // still there
        // Two keys were queued, so one left means the second look took nothing more.
        EXPECT_EQ(pc::machine().key_buffer().size(), 1u);  // moved into the look-ahead
        push_back_key(0);                                  // none
        EXPECT_EQ(get_key(), 'a');
        EXPECT_EQ(get_key(), 'b');
        EXPECT_EQ(key_available(), 0);
        push_back_key('z');
        EXPECT_EQ(key_available(), 1);
        EXPECT_EQ(get_key(), 'z');
      },
      RunOptions().keys({0x1E61, 0x3062}));
}

TEST(Keyboard, FlushDropsEverythingWaiting) {
  run_program(
      [] {
        // Spreads the keys over all three places a flush must empty: look-ahead, push-back and
        // BIOS buffer.
        key_available();
        push_back_key('q');
        flush_keys();
        EXPECT_EQ(key_available(), 0);
        EXPECT_TRUE(pc::machine().key_buffer().empty());
      },
      RunOptions().keys({0x1E61, 0x3062, 0x2E63}));
}

TEST(Keyboard, PollsTheHostWhenNothingWaits) {
  run_program([] {
    int polls = 0;
    // The first poll finds no key, so key_available gives 0; the poll made by get_key is the
    // second and supplies Esc.
    pc::machine().on_key_poll = [&] {
      if (++polls == 2) pc::machine().key_buffer().push_back(kEsc);
    };
    EXPECT_EQ(key_available(), 0);
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(get_key(), kKeyEsc);
    EXPECT_EQ(polls, 2);
    // The hook refers to the local polls, so it must go before this body returns.
    pc::machine().on_key_poll = nullptr;
  });
}

TEST(Keyboard, InterruptsAreEnabledAfterTheLook) {
  run_program([] {
    pc::cli();
    key_available();
    EXPECT_TRUE(pc::machine().interrupts_enabled());
  });
}

}  // namespace
}  // namespace taviq
