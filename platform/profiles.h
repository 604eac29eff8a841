#pragma once
// Machine profiles: what is inside the emulated PC. Each machine is one row of data (its
// name, description, processor, adapters and display, SuperVGA chip and video memory,
// and what its ROM holds for detection to read); each kind of adapter has one install
// function. A machine built of cards that exist already is one more row; a new card is
// its adapter unit and its kind here.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cga.h"
#include "platform/machine.h"
#include "platform/pcjr.h"
#include "platform/vga.h"

namespace taviq::pc {

struct ProfileInfo {
  std::string name;
  std::string description;
};

// The display hardware a machine has, one install function each.
enum class AdapterKind : uint8_t {
  vga,  // with the row's SuperVGA chip, if any
  ega,
  mcga,
  cga,   // the row's CGA board
  pcjr,  // the PCjr's display, as the row's variant has it (the PCjr's, the Tandy 1000's)
  mda,
  hercules,
  incolor,
  cga_and_hercules,  // two cards, two screens
};

enum class SvgaKind : uint8_t { none, video7, paradise, orchid, extension_probe };

// What the ROM holds that detection reads: the machine ID byte (FCh AT class, F8h PS/2
// model 80, FAh PS/2 model 30, FEh XT, FDh PCjr, FFh PC and Tandy 1000), and a text at
// an address, such as a copyright or a model name.
struct RomIdentity {
  uint8_t machine_id = 0xFE;
  uint32_t text_address = 0;  // linear; 0: none
  const char* text = nullptr;
};

struct MachineRow {
  const char* name;
  const char* description;
  Cpu cpu;
  AdapterKind adapter;
  Monitor monitor;        // the display attached
  uint32_t video_memory;  // bytes on the card
  RomIdentity rom;
  SvgaKind chip = SvgaKind::none;
  CgaBoard board = CgaBoard::ibm;
  PcjrVariant pcjr = kPcjrDisplay;
};

// Every machine's row, the default first.
const std::vector<MachineRow>& machine_rows();

// Every profile, the default first.
const std::vector<ProfileInfo>& profiles();
bool is_profile(const std::string& name);
Cpu profile_cpu(const std::string& name);

// Builds the profile's hardware, BIOS data area, ROM and video BIOS into a new machine.
void install_profile(Machine& m, const std::string& name);
// The same for a row, which need not be one of the table's.
void install_row(Machine& m, const MachineRow& row);

}  // namespace taviq::pc
