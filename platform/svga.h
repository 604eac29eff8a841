#pragma once
// The SuperVGA chips the viewer knows, each with its own probes, bank registers,
// BIOS calls and extended modes:
// - ExtensionRegisterChip: a chip whose extensions are unlocked by writing the ID that
//   CRTC 1Fh shows to sequencer register 06h; banks in sequencer F6h and F9h and bit 5
//   of the miscellaneous output register while one of its extended modes is set.
// - Video7Chip: that chip with the Video 7 BIOS (6F00h, 6F05h, 6F07h).
// - ParadiseChip: AST/Paradise; graphics controller 0Fh unlocks, 09h is the bank in
//   4 KB units; BIOS 007Fh with BH = 02h answers BX = 7F00h.
// - OrchidChip: Orchid/Genoa; port 3CDh holds the read bank (bits 3-5) and the write
//   bank (bits 0-2), 64 KB each.

#include <vector>

#include "platform/vga.h"
#include "platform/vga_modes.h"

namespace taviq::pc {

class ExtensionRegisterChip : public SvgaChip {
 public:
  bool read_seq(uint8_t index, uint8_t& v) override;
  bool write_seq(uint8_t index, uint8_t v) override;
  bool read_crtc(uint8_t index, uint8_t& v) override;
  void misc_written(uint8_t) override;
  uint32_t read_base() const override { return bank(false) * 0x10000u; }
  uint32_t write_base() const override { return bank(true) * 0x10000u; }
  bool wide_packed() const override { return extended_; }
  const VgaMode* extended_mode(uint8_t number) const override;
  void mode_set(const VgaMode& mode) override;

  bool extensions_enabled() const { return enabled_; }

 protected:
  uint32_t bank(bool write) const;
  std::vector<VgaMode> modes_;
  bool enabled_ = false;
  bool extended_ = false;  // memory is paged only in the chip's own modes
  uint8_t ext_[256] = {};
};

class ExtensionProbeChip : public ExtensionRegisterChip {
 public:
  ExtensionProbeChip();
};

class Video7Chip : public ExtensionRegisterChip {
 public:
  Video7Chip();
  bool bios_call(Regs& r) override;
};

class ParadiseChip : public SvgaChip {
 public:
  ParadiseChip();
  bool read_gc(uint8_t index, uint8_t& v) override;
  bool write_gc(uint8_t index, uint8_t v) override;
  bool read_port(uint16_t port, uint8_t& v) override;
  bool write_port(uint16_t port, uint8_t v) override;
  std::vector<uint16_t> extra_ports() const override { return {0x3CD}; }
  uint32_t read_base() const override { return uint32_t(regs_[0] & 0x7F) * 0x1000u; }
  uint32_t write_base() const override { return read_base(); }
  bool wide_packed() const override { return extended_; }
  bool bios_call(Regs& r) override;
  const VgaMode* extended_mode(uint8_t number) const override;
  void mode_set(const VgaMode& mode) override;

 private:
  std::vector<VgaMode> modes_;
  uint8_t regs_[6] = {};  // graphics controller 09h-0Eh
  uint8_t lock_ = 0x05;   // graphics controller 0Fh; 05h unlocks
  bool extended_ = false;
};

class OrchidChip : public SvgaChip {
 public:
  OrchidChip();
  bool read_seq(uint8_t index, uint8_t& v) override;
  bool write_seq(uint8_t index, uint8_t v) override;
  bool read_port(uint16_t port, uint8_t& v) override;
  bool write_port(uint16_t port, uint8_t v) override;
  std::vector<uint16_t> extra_ports() const override { return {0x3CD}; }
  uint32_t read_base() const override { return ((segment_ >> 3) & 7u) * 0x10000u; }
  uint32_t write_base() const override { return (segment_ & 7u) * 0x10000u; }
  bool wide_packed() const override { return extended_; }
  const VgaMode* extended_mode(uint8_t number) const override;
  void mode_set(const VgaMode& mode) override;

 private:
  std::vector<VgaMode> modes_;
  uint8_t segment_ = 0x00;
  bool extended_ = false;
};

}  // namespace taviq::pc
