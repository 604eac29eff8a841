#pragma once
// The emulated IBM PC: memory, I/O ports, software interrupts, the interrupt flag, the
// processor probes, and what the host hooks into. One machine is current at a time; the
// program running on it reaches it through platform/pc.h.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "platform/pc.h"
#include "platform/scanout.h"

namespace taviq::pc {

// An I/O device: answers the ports it was attached to.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t in8(uint16_t port) = 0;
  virtual void out8(uint16_t port, uint8_t value) = 0;
};

// What the trace records, when it is on: the hardware-visible steps whose values and
// order the viewer must get right.
struct TraceEvent {
  enum class Kind { Out8, Out16, In8, Interrupt, InterruptsOff, InterruptsOn };
  Kind kind;
  uint16_t port = 0;   // Out8/Out16/In8
  uint16_t value = 0;  // value written or read
  uint8_t vector = 0;  // Interrupt
  Regs regs{};         // Interrupt: registers on entry
};

enum class Cpu { i8086, i80186, i80286, i80386 };

class Adapter;
class Dos;
class SvgaChip;
class VideoBios;
class VideoBiosPart;

// The display hardware of a machine, kept by type: its adapters, their sides of the
// video BIOS, the BIOS core, and a SuperVGA chip when it has one.
struct VideoHardware {
  VideoHardware();
  ~VideoHardware();
  std::vector<std::unique_ptr<Adapter>> adapters;
  std::vector<std::unique_ptr<VideoBiosPart>> bios_parts;
  std::unique_ptr<VideoBios> bios;
  std::unique_ptr<SvgaChip> chip;
};

using InterruptHandler = std::function<void(Regs&)>;

class Machine {
 public:
  explicit Machine(unsigned conventional_kb = 640, Cpu cpu = Cpu::i80386);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Memory& memory() { return memory_; }
  Cpu cpu() const { return cpu_; }
  void set_cpu(Cpu cpu) { cpu_ = cpu; }

  // Ports: unattached ports read FFh and ignore writes. A 16-bit write is the low
  // byte to port, then the high byte to port + 1, as the bus splits it.
  void attach(uint16_t first_port, uint16_t last_port, PortDevice* device);
  uint8_t in8(uint16_t port);
  void out8(uint16_t port, uint8_t value);
  uint16_t in16(uint16_t port);
  void out16(uint16_t port, uint16_t value);

  // Software interrupts: a handler per vector; an unserved vector returns unchanged.
  void set_interrupt(uint8_t vector, InterruptHandler handler);
  void interrupt(uint8_t vector, Regs& regs);

  // The interrupt flag (CLI/STI).
  void interrupts_off();
  void interrupts_on();
  bool interrupts_enabled() const { return interrupts_enabled_; }

  // Processor probes: FLAGS written then read back, and SHL of a word by a count,
  // each as this machine's processor does it.
  uint16_t flags_round_trip(uint16_t value) const;
  uint16_t shift_left(uint16_t value, uint8_t count) const;

  // Trace of port writes and reads, interrupts and interrupt-flag changes.
  void set_tracing(bool on) { tracing_ = on; }
  bool tracing() const { return tracing_; }
  std::vector<TraceEvent>& trace() { return trace_; }
  void clear_trace() { trace_.clear(); }

  // The BIOS keyboard buffer: one word per key, scan code high, character low.
  // The window and the key script fill it; interrupt 16h empties it.
  std::deque<uint16_t>& key_buffer() { return key_buffer_; }
  // True while on_key_poll runs for a read that has to have a key (interrupt 16h
  // function 00h), false for a look: the host may answer a wait differently.
  bool key_read_waiting() const { return key_read_waiting_; }
  void set_key_read_waiting(bool waiting) { key_read_waiting_ = waiting; }

  // Conventional memory below this segment belongs to the system: a machine whose
  // display lives in its first 128 KB (the PCjr) keeps DOS and programs above it.
  uint16_t system_memory_top() const { return system_top_; }
  void set_system_memory_top(uint16_t segment) { system_top_ = segment; }

  // The display hardware, and the monitors the adapters drive.
  VideoHardware& video() { return video_; }
  Screens& screens() { return screens_; }

  // The machine's DOS, once one is installed (platform/dos.h); null before.
  Dos* dos() { return dos_.get(); }
  void set_dos(std::unique_ptr<Dos> dos);

  // Host hooks: called when the program waits for or polls a key, and when it polls
  // for vertical retrace; the host presents the screen and pumps its window there.
  std::function<void()> on_key_poll;
  std::function<void()> on_retrace_poll;
  // Called when DOS has put console output on the screen, after the host had it.
  std::function<void()> on_console_shown;

 private:
  Memory memory_;
  Cpu cpu_;
  // One entry per port, zero pages until a device is attached there.
  ZeroedArray<PortDevice*> ports_;
  InterruptHandler vectors_[256];
  bool interrupts_enabled_ = true;
  bool tracing_ = false;
  uint16_t system_top_ = 0;
  std::vector<TraceEvent> trace_;
  VideoHardware video_;
  Screens screens_;
  std::unique_ptr<Dos> dos_;
  std::deque<uint16_t> key_buffer_;
  bool key_read_waiting_ = false;
};

// The current machine. Building a new one replaces it (tests build one per case).
Machine& machine();
bool have_machine();
void install_machine(std::unique_ptr<Machine> m);

}  // namespace taviq::pc
