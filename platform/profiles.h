#pragma once
// Machine profiles: what is inside the emulated PC (adapters, video BIOS, SuperVGA chip
// and its memory, ROM contents, processor).

#include <string>
#include <vector>

#include "platform/machine.h"

namespace taviq::pc {

struct ProfileInfo {
  std::string name;
  std::string description;
};

// Every profile, the default first.
const std::vector<ProfileInfo>& profiles();
bool is_profile(const std::string& name);
Cpu profile_cpu(const std::string& name);

// Builds the profile's hardware, BIOS data area, ROM and video BIOS into a new machine.
void install_profile(Machine& m, const std::string& name);

}  // namespace taviq::pc
