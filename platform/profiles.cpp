#include "platform/profiles.h"

#include <memory>
#include <utility>

#include "platform/bios_data.h"
#include "platform/cga.h"
#include "platform/cga_bios.h"
#include "platform/dual_bios.h"
#include "platform/hercules.h"
#include "platform/mcga.h"
#include "platform/mda.h"
#include "platform/pcjr.h"
#include "platform/rom.h"
#include "platform/scanout.h"
#include "platform/svga.h"
#include "platform/vga.h"
#include "platform/vga_bios.h"
#include "platform/video_bios.h"

namespace taviq::pc {

namespace {

enum class Card { vga, ega, mcga, cga, pcjr, tandy, mda, hercules, incolor, cga_hercules };
enum class Chip { none, video7, paradise, orchid, extension_probe };

struct Profile {
  ProfileInfo info;
  Cpu cpu;
  Card card;
  Monitor monitor;
  uint32_t video_memory;
  Chip chip;
  uint8_t machine_id;  // FCh AT class, F8h PS/2 model 80, FAh PS/2 model 30, FEh XT,
                       // FDh PCjr, FFh PC (and the Tandy 1000)
  CgaBoard board = CgaBoard::ibm;
};

// A PC XT-class machine: an 8088 or 8086, machine ID FEh, no SuperVGA chip.
Profile xt(ProfileInfo info, Card card, Monitor monitor, uint32_t video_memory,
           CgaBoard board = CgaBoard::ibm) {
  return {std::move(info), Cpu::i8086, card, monitor, video_memory, Chip::none, 0xFE, board};
}

// An AT-class 80386 with a VGA of a SuperVGA chip on its analog display.
Profile svga(ProfileInfo info, uint32_t video_memory, Chip chip) {
  return {std::move(info), Cpu::i80386, Card::vga, Monitor::analog, video_memory, chip, 0xFC};
}

const std::vector<Profile>& table() {
  constexpr uint32_t K = 1024;
  static const std::vector<Profile> t = {
      svga({"video7", "VGA with a Video 7 SuperVGA chip, 512 KB, 80386"}, 512 * K, Chip::video7),
      svga({"video7-256k", "VGA with a Video 7 SuperVGA chip, 256 KB, 80386"}, 256 * K,
           Chip::video7),
      svga({"paradise", "VGA with an AST/Paradise SuperVGA chip, 512 KB, 80386"}, 512 * K,
           Chip::paradise),
      svga({"paradise-256k", "VGA with an AST/Paradise SuperVGA chip, 256 KB, 80386"}, 256 * K,
           Chip::paradise),
      svga({"orchid", "VGA with an Orchid/Genoa SuperVGA chip, 512 KB, 80386"}, 512 * K,
           Chip::orchid),
      svga({"svga-ext",
            "VGA whose SuperVGA chip answers the extensions-register probe, 256 KB, 80386"},
           256 * K, Chip::extension_probe),
      {{"vga", "IBM VGA, 256 KB, 80386"},
       Cpu::i80386,
       Card::vga,
       Monitor::analog,
       256 * K,
       Chip::none,
       0xF8},
      {{"mcga", "IBM PS/2 model 30 with MCGA, 8086"},
       Cpu::i8086,
       Card::mcga,
       Monitor::analog,
       64 * K,
       Chip::none,
       0xFA},
      {{"ega", "EGA, 256 KB, Enhanced Color Display, 80286"},
       Cpu::i80286,
       Card::ega,
       Monitor::enhanced,
       256 * K,
       Chip::none,
       0xFC},
      {{"ega-64k", "EGA, 64 KB, Enhanced Color Display, 80286"},
       Cpu::i80286,
       Card::ega,
       Monitor::enhanced,
       64 * K,
       Chip::none,
       0xFC},
      xt({"ega-cd", "EGA, 256 KB, Color Display (200-line modes only), 8088"}, Card::ega,
         Monitor::colour, 256 * K),
      xt({"mda", "IBM PC XT with the IBM Monochrome Display Adapter only, 8088"}, Card::mda,
         Monitor::mono, 4 * K),
      xt({"hercules", "IBM PC XT with a Hercules Graphics Card only, 8088"}, Card::hercules,
         Monitor::mono, 64 * K),
      xt({"cga-hercules",
          "IBM PC XT with a Color Graphics Adapter and a Hercules Graphics Card, two screens, "
          "8088"},
         Card::cga_hercules, Monitor::colour, 16 * K),
      {{"incolor", "IBM PC AT with a Hercules InColor Card, 80286"},
       Cpu::i80286,
       Card::incolor,
       Monitor::enhanced,
       256 * K,
       Chip::none,
       0xFC},
      {{"ega-mono", "EGA, 256 KB, monochrome display, 80286"},
       Cpu::i80286,
       Card::ega,
       Monitor::mono,
       256 * K,
       Chip::none,
       0xFC},
      xt({"cga", "IBM PC XT with a Color Graphics Adapter, 8088"}, Card::cga, Monitor::colour,
         16 * K),
      {{"pcjr", "IBM PCjr, 8088, its display in the first 128 KB of memory"},
       Cpu::i8086,
       Card::pcjr,
       Monitor::colour,
       32 * K,
       Chip::none,
       0xFD},
      {{"tandy", "Tandy 1000, 8088, PCjr-style display in the first 128 KB of memory"},
       Cpu::i8086,
       Card::tandy,
       Monitor::colour,
       32 * K,
       Chip::none,
       0xFF},
      xt({"plantronics", "IBM PC XT with a Plantronics ColorPlus, 8088"}, Card::cga,
         Monitor::colour, 32 * K, CgaBoard::plantronics),
      xt({"stb", "IBM PC XT with an STB Graphix Plus II, 8088"}, Card::cga, Monitor::colour, 32 * K,
         CgaBoard::stb),
      xt({"att6300", "AT&T 6300, 8086, 640x400 two-colour mode 40h"}, Card::cga, Monitor::colour,
         32 * K, CgaBoard::att6300),
      {{"toshiba", "Toshiba 3100, 80286, orange plasma display, 640x400 mode 74h"},
       Cpu::i80286,
       Card::cga,
       Monitor::colour,
       32 * K,
       Chip::none,
       0xFC,
       CgaBoard::toshiba},
  };
  return t;
}

const Profile* find(const std::string& name) {
  for (const Profile& p : table())
    if (p.info.name == name) return &p;
  return nullptr;
}

std::shared_ptr<SvgaChip> make_chip(Chip chip) {
  switch (chip) {
    case Chip::video7:
      return std::make_shared<Video7Chip>();
    case Chip::paradise:
      return std::make_shared<ParadiseChip>();
    case Chip::orchid:
      return std::make_shared<OrchidChip>();
    case Chip::extension_probe:
      return std::make_shared<ExtensionProbeChip>();
    case Chip::none:
      break;
  }
  return nullptr;
}

// An adapter, its side of the video BIOS and the BIOS core, owned by the machine: the
// BIOS starts in `mode`, on the monitors the adapter drives. A SuperVGA chip is bound to
// the core before anything runs, for the calls it takes itself.
void install_adapter(Machine& m, std::shared_ptr<Adapter> adapter,
                     std::shared_ptr<VideoBiosPart> part, uint8_t mode, bool on_colour,
                     bool on_mono, std::shared_ptr<SvgaChip> chip = nullptr) {
  auto bios = std::make_shared<VideoBios>(m, *part);
  if (chip) chip->bind_bios(bios.get());
  adapter->install();
  bios->install();
  bios->set_mode(mode);
  set_displays(m, on_colour ? adapter.get() : nullptr, on_mono ? adapter.get() : nullptr);
  if (chip) m.own(chip);
  m.own(adapter);
  m.own(part);
  m.own(bios);
}

// An adapter on the colour monitor, starting in 80-column text.
void install_colour_adapter(Machine& m, std::shared_ptr<Adapter> adapter,
                            std::shared_ptr<VideoBiosPart> part) {
  install_adapter(m, std::move(adapter), std::move(part), 0x03, true, false);
}

// A CGA and a Hercules card in one PC. The CGA goes in first, so that the Hercules
// card's second page, when its switch maps it, hides the CGA's memory and gives it back.
// The self test sets up the monochrome screen, then leaves the colour one as the
// BIOS's display and the one shown.
void install_two_screens(Machine& m) {
  auto cga = std::make_shared<CgaAdapter>(m, CgaBoard::ibm);
  auto hercules = std::make_shared<HerculesAdapter>(m);
  auto colour_part = std::make_shared<CgaBios>(m, *cga);
  auto mono_part = std::make_shared<MonoBios>(m, *hercules);
  auto part = std::make_shared<DualDisplayBios>(m, *colour_part, *mono_part);
  auto bios = std::make_shared<VideoBios>(m, *part);
  cga->install();
  hercules->install();
  set_displays(m, cga.get(), hercules.get());
  bios->install();
  Memory& mem = m.memory();
  const uint8_t equipment = bda::get8(mem, bda::kEquipment);
  bda::put8(mem, bda::kEquipment, uint8_t(equipment | 0x30));
  bios->set_mode(0x07);
  bda::put8(mem, bda::kEquipment, equipment);
  bios->set_mode(0x03);
  m.own(cga);
  m.own(hercules);
  m.own(colour_part);
  m.own(mono_part);
  m.own(part);
  m.own(bios);
}

}  // namespace

const std::vector<ProfileInfo>& profiles() {
  static const std::vector<ProfileInfo> list = [] {
    std::vector<ProfileInfo> l;
    for (const Profile& p : table()) l.push_back(p.info);
    return l;
  }();
  return list;
}

bool is_profile(const std::string& name) { return find(name) != nullptr; }

Cpu profile_cpu(const std::string& name) {
  const Profile* p = find(name);
  return p ? p->cpu : Cpu::i80386;
}

void install_profile(Machine& m, const std::string& name) {
  const Profile* p = find(name);
  if (!p) return;
  m.set_cpu(p->cpu);
  write_system_rom(m, p->machine_id);
  Memory& mem = m.memory();
  bda::put8(mem, bda::kEquipment, 0x01);  // a diskette drive; the video BIOS adds its bits
  bda::put16(mem, bda::kMemorySize, uint16_t(mem.conventional_kb()));

  if (p->card == Card::mda || p->card == Card::hercules || p->card == Card::incolor) {
    std::shared_ptr<MdaAdapter> mono;
    if (p->card == Card::mda) mono = std::make_shared<MdaAdapter>(m);
    else if (p->card == Card::hercules) mono = std::make_shared<HerculesAdapter>(m);
    else mono = std::make_shared<InColorAdapter>(m);
    install_adapter(m, mono, std::make_shared<MonoBios>(m, *mono), 0x07, false, true);
    return;
  }

  if (p->card == Card::cga_hercules) {
    install_two_screens(m);
    return;
  }

  if (p->card == Card::cga) {
    if (p->board == CgaBoard::toshiba) {
      static const uint8_t kModel[] = {'T', '3', '1', '0', '0'};
      m.memory().rom_write(linear(0xFE00, 0), kModel, sizeof kModel);
    }
    auto cga = std::make_shared<CgaAdapter>(m, p->board);
    install_colour_adapter(m, cga, std::make_shared<CgaBios>(m, *cga));
    return;
  }

  if (p->card == Card::pcjr || p->card == Card::tandy) {
    const bool tandy = p->card == Card::tandy;
    if (tandy) {
      static const char kCopyright[] = "(C) 1984 Tandy Corporation";
      m.memory().rom_write(linear(0xF000, 0xC000), reinterpret_cast<const uint8_t*>(kCopyright),
                           sizeof kCopyright - 1);
    }
    // The display's pages lie in the first 128 KB; DOS starts above them.
    m.set_system_memory_top(0x2000);
    auto jr = std::make_shared<PcjrAdapter>(m, tandy);
    install_colour_adapter(m, jr, std::make_shared<PcjrBios>(m, *jr));
    return;
  }

  if (p->card == Card::mcga) {
    auto mcga = std::make_shared<McgaAdapter>(m);
    install_colour_adapter(m, mcga, std::make_shared<McgaBios>(m, *mcga));
    return;
  }

  auto chip = make_chip(p->chip);
  VgaConfig config;
  config.family = p->card == Card::vga ? VgaFamily::vga : VgaFamily::ega;
  config.monitor = p->monitor;
  config.memory = p->video_memory;
  auto vga = std::make_shared<VgaAdapter>(m, config, chip.get());
  auto part = std::make_shared<VgaBios>(m, *vga);
  // A VGA shows its monochrome mode on the same analog monitor.
  const bool mono = p->monitor == Monitor::mono;
  install_adapter(m, vga, part, mono ? 0x07 : 0x03, !mono, mono || config.family == VgaFamily::vga,
                  chip);
}

}  // namespace taviq::pc
