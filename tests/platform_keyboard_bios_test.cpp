/*
 * Checks interrupt 16h against the machine's key buffer: function 00h takes the oldest key, 01h
 * looks without taking and answers through the zero flag, and the host's poll callback can supply
 * keys.
 */
#include "platform/keyboard_bios.h"

#include <gtest/gtest.h>

namespace taviq::pc {
namespace {

Regs key_call(Machine& m, uint8_t function) {
  Regs r;
  r.ax = uint16_t(function << 8);
  m.interrupt(0x16, r);
  return r;
}

TEST(KeyboardBios, LookAndRead) {
  Machine m(640);
  install_keyboard_bios(m);
  EXPECT_TRUE(key_call(m, 0x01).zero);
  m.key_buffer().push_back(0x4800);
  m.key_buffer().push_back(0x1E61);
  Regs look = key_call(m, 0x01);
  EXPECT_FALSE(look.zero);
  EXPECT_EQ(look.ax, 0x4800);
  EXPECT_EQ(m.key_buffer().size(), 2u);  // still waiting
  EXPECT_EQ(key_call(m, 0x00).ax, 0x4800);
  EXPECT_EQ(key_call(m, 0x00).ax, 0x1E61);
  EXPECT_EQ(key_call(m, 0x00).ax, 0);  // nobody to ask: no key rather than a hang
  EXPECT_EQ(key_call(m, 0x02).al(), 0);
}

TEST(KeyboardBios, TheHostIsAskedOnlyWhenTheBufferIsEmpty) {
  Machine m(640);
  install_keyboard_bios(m);
  std::vector<bool> waits;
  m.on_key_poll = [&] {
    waits.push_back(m.key_read_waiting());
    m.key_buffer().push_back(0x011B);
  };
  // This look polls the host, but not as a waiting read; the second look finds the key already
  // there. The first read takes it, so the second must poll again, now as a waiting read.
  key_call(m, 0x01);  // fills the buffer
  key_call(m, 0x01);
  EXPECT_EQ(key_call(m, 0x00).ax, 0x011B);
  EXPECT_EQ(key_call(m, 0x00).ax, 0x011B);
  EXPECT_EQ(waits, (std::vector<bool>{false, true}));
  EXPECT_FALSE(m.key_read_waiting());
}

}  // namespace
}  // namespace taviq::pc
