#pragma once
// The emulated IBM PC as the viewer sees it: memory, I/O ports, software interrupts,
// the interrupt flag and the processor probes. One machine is current at a time;
// the viewer reaches it only through the free functions at the end of this file.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory.h"

namespace taviq::pc {

// Register set passed to and from a software interrupt.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  bool carry = false;
  bool zero = false;

  uint8_t al() const { return uint8_t(ax); }
  uint8_t ah() const { return uint8_t(ax >> 8); }
  uint8_t bl() const { return uint8_t(bx); }
  uint8_t bh() const { return uint8_t(bx >> 8); }
  uint8_t cl() const { return uint8_t(cx); }
  uint8_t ch() const { return uint8_t(cx >> 8); }
  uint8_t dl() const { return uint8_t(dx); }
  uint8_t dh() const { return uint8_t(dx >> 8); }
  void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
  void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }
  void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = uint16_t((cx & 0x00FF) | (v << 8)); }
  void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | (v << 8)); }
};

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

// Program end: DOS function 4Ch unwinds to the host with the return code.
struct ProgramExit {
  int code;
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

  // Devices and services owned by the machine live as long as it does.
  void own(std::shared_ptr<void> part) { parts_.push_back(std::move(part)); }

  // Host hooks: called when the program waits for or polls a key, and when it polls
  // for vertical retrace; the host presents the screen and pumps its window there.
  std::function<void()> on_key_poll;
  std::function<void()> on_retrace_poll;

 private:
  Memory memory_;
  Cpu cpu_;
  std::vector<PortDevice*> ports_;
  InterruptHandler vectors_[256];
  bool interrupts_enabled_ = true;
  bool tracing_ = false;
  std::vector<TraceEvent> trace_;
  std::vector<std::shared_ptr<void>> parts_;
  std::deque<uint16_t> key_buffer_;
};

// The current machine. Building a new one replaces it (tests build one per case).
Machine& machine();
bool have_machine();
void install_machine(std::unique_ptr<Machine> m);

// The viewer's view of the PC.
inline uint8_t peek8(uint16_t seg, uint16_t off) {
  return machine().memory().read8(linear(seg, off));
}
inline uint16_t peek16(uint16_t seg, uint16_t off) {
  return uint16_t(peek8(seg, off) | (peek8(seg, uint16_t(off + 1)) << 8));
}
inline void poke8(uint16_t seg, uint16_t off, uint8_t v) {
  machine().memory().write8(linear(seg, off), v);
}
inline void poke16(uint16_t seg, uint16_t off, uint16_t v) {
  poke8(seg, off, uint8_t(v));
  poke8(seg, uint16_t(off + 1), uint8_t(v >> 8));
}
// Host pointer to n bytes of conventional memory at a linear address (never screen
// memory). The program may write all n bytes through it, so checked memory holds them
// to the rules of a write; n = 0 gives a pointer to no bytes.
inline uint8_t* host_linear(uint32_t address, size_t n) {
  check_write(address, n);
  return machine().memory().host(address, n ? n : 1);
}
inline uint8_t* host(uint16_t seg, uint16_t off, size_t n = 1) {
  return host_linear(linear(seg, off), n);
}
inline void read_block(uint16_t seg, uint16_t off, uint8_t* dst, size_t n) {
  machine().memory().read_block(linear(seg, off), dst, n);
}
inline void write_block(uint16_t seg, uint16_t off, const uint8_t* src, size_t n) {
  machine().memory().write_block(linear(seg, off), src, n);
}
inline uint8_t in8(uint16_t port) { return machine().in8(port); }
inline void out8(uint16_t port, uint8_t v) { machine().out8(port, v); }
inline uint16_t in16(uint16_t port) { return machine().in16(port); }
inline void out16(uint16_t port, uint16_t v) { machine().out16(port, v); }
// A register behind an index port: the index, then the value at the data port after it.
inline void out_indexed(uint16_t index_port, uint8_t index, uint8_t value) {
  out8(index_port, index);
  out8(uint16_t(index_port + 1), value);
}
inline void int86(uint8_t vector, Regs& r) { machine().interrupt(vector, r); }
inline void cli() { machine().interrupts_off(); }
inline void sti() { machine().interrupts_on(); }

}  // namespace taviq::pc
