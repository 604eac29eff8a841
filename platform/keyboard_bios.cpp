/*
 * Answers interrupt 16h from the machine's key buffer, first giving the host's hook one chance to
 * fill it when it is empty.
 */
#include "platform/keyboard_bios.h"

namespace taviq::pc {

namespace {

void poll(Machine& m, bool waiting) {
  if (!m.key_buffer().empty() || !m.on_key_poll) return;
  m.set_key_read_waiting(waiting);
  try {
    m.on_key_poll();
  } catch (...) {
    // A throwing hook must clear the flag too, or the wait would stay marked after the poll has
    // ended.
    m.set_key_read_waiting(false);
    throw;
  }
  m.set_key_read_waiting(false);
}

}  // namespace

void install_keyboard_bios(Machine& m) {
  m.set_interrupt(0x16, [&m](Regs& r) {
    switch (r.ah()) {
      case 0x00:
      case 0x10:
        poll(m, true);
        if (m.key_buffer().empty()) {
          r.ax = 0;
          r.zero = true;
          return;
        }
        r.ax = m.key_buffer().front();
        m.key_buffer().pop_front();
        r.zero = false;
        return;
      case 0x01:
      case 0x11:
        poll(m, false);
        r.zero = m.key_buffer().empty();
        // AX changes only when a key waits; otherwise it keeps the caller's value.
        if (!r.zero) r.ax = m.key_buffer().front();
        return;
      case 0x02:
        r.set_al(0);  // no shift keys held
        return;
      default:
        return;
    }
  });
}

}  // namespace taviq::pc
