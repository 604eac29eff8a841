#include "tests/support/video_machine.h"

#include "core/entry.h"
#include "runtime/dos_services.h"

namespace taviq::testing {

pc::Machine& use_profile(const std::string& name, unsigned memory_kb) {
  // No program runs on the new machine: the last one's memory map must not judge its boot.
  reset_program_state();
  auto m = std::make_unique<pc::Machine>(memory_kb, pc::profile_cpu(name));
  pc::install_profile(*m, name);
  pc::install_machine(std::move(m));
  return pc::machine();
}

pc::Regs video_bios(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  return bios_video_call(ax, bx, cx, dx);
}

pc::Frame screen() {
  pc::Frame f;
  pc::scan_out(pc::machine(), f);
  return f;
}

uint32_t packed(pc::Rgb c) { return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b; }

uint32_t cga_pixel(uint8_t n) { return packed(pc::cga_colour_rgb(n)); }

}  // namespace taviq::testing
