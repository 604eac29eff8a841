#include "tests/support/video_machine.h"

namespace taviq::testing {

pc::Machine& use_profile(const std::string& name, unsigned memory_kb) {
  auto m = std::make_unique<pc::Machine>(memory_kb, pc::profile_cpu(name));
  pc::install_profile(*m, name);
  pc::install_machine(std::move(m));
  return pc::machine();
}

pc::Regs video_bios(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  pc::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  pc::int86(0x10, r);
  return r;
}

pc::Frame screen() {
  pc::Frame f;
  pc::scan_out(pc::machine(), f);
  return f;
}

}  // namespace taviq::testing
