#include "runtime/keyboard.h"

#include "core/restore_video_state.h"
#include "core/startup.h"
#include "platform/pc.h"

namespace taviq {

namespace {

bool g_lookahead_full = false;
uint16_t g_lookahead = 0;
uint16_t g_pushed_back = 0;
uint16_t g_exit_count = 0;  // keys of Shift-Tab, Alt-Q seen in a row

uint16_t key_code(uint16_t bios_word) {
  uint8_t ch = uint8_t(bios_word);
  return ch != 0 ? ch : uint16_t(256 + (bios_word >> 8));
}

uint16_t bios_read_word() {
  pc::Regs r;
  r.ax = 0x0000;
  pc::int86(0x16, r);
  return r.ax;
}

// Whether a BIOS key waits; if one does it moves into the look-ahead at once.
int bios_look() {
  if (g_lookahead_full) return 1;
  pc::Regs r;
  r.ax = 0x0100;
  pc::int86(0x16, r);
  pc::sti();
  if (r.zero) return 0;
  g_lookahead = key_code(bios_read_word());
  g_lookahead_full = true;
  return 1;
}

uint16_t bios_key() {
  if (g_lookahead_full) {
    g_lookahead_full = false;
    return g_lookahead;
  }
  return key_code(bios_read_word());
}

}  // namespace

void reset_keyboard() {
  g_lookahead_full = false;
  g_lookahead = 0;
  g_pushed_back = 0;
  g_exit_count = 0;
}

int key_available() { return g_pushed_back != 0 ? 1 : bios_look(); }

uint16_t get_key() {
  if (g_pushed_back != 0) {
    uint16_t code = g_pushed_back;
    g_pushed_back = 0;
    return code;
  }
  uint16_t code = bios_key();
  if (code == kKeyShiftTab + g_exit_count) {
    if (++g_exit_count == 2) {
      restore_video_state();
      program_exit(-1);
    }
  } else {
    g_exit_count = 0;
  }
  return code;
}

void push_back_key(uint16_t code) { g_pushed_back = code; }

void flush_keys() {
  g_pushed_back = 0;
  while (bios_look()) g_lookahead_full = false;
}

}  // namespace taviq
