#include "platform/profiles.h"

namespace taviq::pc {

// Placeholder until the display adapters land: one profile, no video hardware.
const std::vector<ProfileInfo>& profiles() {
  static const std::vector<ProfileInfo> list = {
      {"video7", "VGA with a Video 7 SuperVGA chip, 512 KB, 80386"}};
  return list;
}

bool is_profile(const std::string& name) {
  for (const auto& p : profiles())
    if (p.name == name) return true;
  return false;
}

Cpu profile_cpu(const std::string&) { return Cpu::i80386; }

void install_profile(Machine&, const std::string&) {}

}  // namespace taviq::pc
