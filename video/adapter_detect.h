#pragma once
// Which display adapters, SuperVGA card and processor the machine has, found once by
// probing the ROM, the BIOS, video memory and the adapter ports; and which adapter is
// the active display and how to wait for its vertical retrace.

#include <cstdint>
#include <string>
#include <vector>

namespace taviq {

struct AdapterFlags {
  uint16_t mono_active;
  uint16_t status_port;
  uint8_t retrace_mask;
  uint16_t colour_adapter;
  uint16_t mono_adapter;
  uint16_t ega_colour;
  uint16_t ega_64k;
  uint16_t pcjr;
  uint16_t ega_mono;
  uint16_t enhanced_colour;
  uint16_t colour_32k;
  uint16_t hercules;
  uint16_t incolor;
  uint16_t tandy;
  uint16_t toshiba;
  uint16_t seq_ext_chip;
  uint16_t video7;
  uint16_t paradise;
  uint16_t orchid_genoa;
  uint16_t svga_512k;
  uint16_t vga_analog;
  uint16_t ps2;
  uint16_t cpu_8086;
  uint16_t cpu_386;
};

extern AdapterFlags adapter_flags;

// Back to the state of a fresh run: no flags, the probes still to run.
void reset_adapter_flags();

// Probes on the first call only; every call refreshes the active display from the
// BIOS equipment byte.
void detect_adapters();
void use_colour_adapter();
void use_mono_adapter();
// Returns at the start of a vertical retrace of the active display (at once when it
// has no retrace to test).
void wait_retrace();

// The names of the flags that are set, in the record's order.
std::vector<std::string> adapter_flag_names();

}  // namespace taviq
