/*
 * Models the SuperVGA chips that sit beside a VgaAdapter, each adding registers, ports, BIOS calls
 * or modes of its own. The register, port and BIOS hooks return true when the access belongs to
 * the chip, even if it has no effect, and false when it doesn't. Bank registers are stored first
 * and then announced through banks_changed, and mode_set puts them back to their starting values
 * at each mode change.
 */
#include "platform/svga.h"

#include "platform/vga_bios.h"

namespace taviq::pc {

namespace {

const VgaMode* find(const std::vector<VgaMode>& modes, uint8_t number) {
  for (const VgaMode& m : modes)
    if (m.number == number) return &m;
  return nullptr;
}

// The chips' own modes are numbered above the standard ones.
bool is_extended(const VgaMode& m) { return m.number > 0x13; }

constexpr auto planar16 = ExtendedLayout::planar16;
constexpr auto planar2 = ExtendedLayout::planar2;
constexpr auto packed256 = ExtendedLayout::packed256;

}  // namespace

// --- the extension-register chip --------------------------------------------------------

bool ExtensionRegisterChip::read_seq(uint8_t index, uint8_t& v) {
  // Register 06h is the lock: it reads 1 when open and 0 when closed, and while it is closed the
  // registers from 80h up read 0.
  if (index == 0x06) {
    v = enabled_ ? 0x01 : 0x00;
    return true;
  }
  if (index >= 0x80) {
    v = enabled_ ? ext_[index] : 0x00;
    return true;
  }
  return false;
}

bool ExtensionRegisterChip::write_seq(uint8_t index, uint8_t v) {
  if (index == 0x06) {
    // Any value but EAh closes the registers again; their contents are kept.
    enabled_ = v == 0xEA;
    return true;
  }
  if (index >= 0x80) {
    if (enabled_) {
      ext_[index] = v;
      // Of the extension registers, bank() uses just these two. A write while locked is dropped
      // but still claimed.
      if (index == 0xF6 || index == 0xF9) vga_->banks_changed();
    }
    return true;
  }
  return false;
}

bool ExtensionRegisterChip::read_crtc(uint8_t index, uint8_t& v) {
  if (index != 0x1F) return false;
  // The answer follows the start address high byte, so a probe can change 0Ch and see this change
  // too: 00h gives EAh, 10h gives FAh. It needs no unlocking.
  v = uint8_t(vga_->crtc(0x0C) ^ 0xEA);  // the chip's identification
  return true;
}

// Bit 5 of the miscellaneous register is bit 1 of the bank number.
void ExtensionRegisterChip::misc_written(uint8_t) { vga_->banks_changed(); }

// Reads and writes have separate high bits in F6h, while the low two bits are shared. With F6h at
// 04h, the miscellaneous bit set and F9h at 1, writes go to bank 7 and reads to bank 3. In a
// standard mode the bank is 0 whatever the registers hold.
uint32_t ExtensionRegisterChip::bank(bool write) const {
  if (!extended_) return 0;
  uint8_t f6 = ext_[0xF6];
  uint32_t high = write ? (f6 >> 2) & 3u : f6 & 3u;
  return (high << 2) | (((vga_->misc() >> 5) & 1u) << 1) | (ext_[0xF9] & 1u);
}

const VgaMode* ExtensionRegisterChip::extended_mode(uint8_t number) const {
  return find(modes_, number);
}

void ExtensionRegisterChip::mode_set(const VgaMode& mode) {
  extended_ = is_extended(mode);
  ext_[0xF6] = 0;
  ext_[0xF9] = 0;
  vga_->banks_changed();
}

ExtensionProbeChip::ExtensionProbeChip() {
  modes_ = {make_extended_mode(0x64, 800, 600, planar16)};
}

Video7Chip::Video7Chip() {
  modes_ = {
      make_extended_mode(0x62, 800, 600, planar16),  make_extended_mode(0x63, 1024, 768, planar2),
      make_extended_mode(0x65, 1024, 768, planar16), make_extended_mode(0x66, 640, 400, packed256),
      make_extended_mode(0x67, 640, 480, packed256), make_extended_mode(0x68, 720, 540, packed256),
      make_extended_mode(0x69, 800, 600, packed256),
  };
}

bool Video7Chip::bios_call(Regs& r) {
  // The extended modes are reached through 6F05h only.
  if (r.ah() == 0x00 && (r.al() & 0x7F) > 0x13) return true;
  // Past this point each 6Fh call is claimed; a subfunction not listed leaves the registers as
  // they were.
  if (r.ah() != 0x6F) return false;
  switch (r.al()) {
    case 0x00:
      r.bx = 0x5637;  // "V7"
      break;
    case 0x04:
      r.set_al(vga_->machine().memory().read8(0x449));
      break;
    case 0x05:
      // Bit 7 of BL asks to keep the memory: 67h clears the screen and E7h sets the same mode
      // without clearing.
      bios_->set_mode(uint8_t(r.bl() & 0x7F), !(r.bl() & 0x80));
      break;
    // With 512 KB, AH comes back as 82h; with 256 KB, as 81h.
    case 0x07:
      // Bit 7: video RAM; bits 0-6: memory in 256 KB units.
      r.set_ah(uint8_t(0x80 | (memory() / 0x40000)));
      r.set_bh(0x70);
      break;
    default:
      break;
  }
  return true;
}

// --- Paradise ----------------------------------------------------------------------------

ParadiseChip::ParadiseChip() {
  modes_ = {
      make_extended_mode(0x58, 800, 600, planar16), make_extended_mode(0x59, 800, 600, planar2),
      make_extended_mode(0x5E, 640, 400, packed256), make_extended_mode(0x5F, 640, 480, packed256)};
}

bool ParadiseChip::read_gc(uint8_t index, uint8_t& v) {
  if (index >= 0x09 && index <= 0x0E) {
    v = regs_[index - 0x09];
    return true;
  }
  if (index == 0x0F) {
    v = lock_;
    return true;
  }
  return false;
}

bool ParadiseChip::write_gc(uint8_t index, uint8_t v) {
  if (index == 0x0F) {
    lock_ = v;
    return true;
  }
  if (index >= 0x09 && index <= 0x0E) {
    // The low three bits of 0Fh must be 5 for a write to 09h-0Eh to count. Reading them needs no
    // unlocking.
    if ((lock_ & 0x07) == 0x05) {
      regs_[index - 0x09] = v;
      if (index == 0x09) vga_->banks_changed();
    }
    return true;
  }
  return false;
}

bool ParadiseChip::read_port(uint16_t port, uint8_t& v) {
  if (port != 0x3CD) return false;
  // The card answers this port with its memory in 64 KB units.
  v = uint8_t(memory() >> 16);
  return true;
}

// Writes are claimed and dropped, so the port goes on giving the memory size.
bool ParadiseChip::write_port(uint16_t port, uint8_t) { return port == 0x3CD; }

bool ParadiseChip::bios_call(Regs& r) {
  // The whole of AX must match. Of these calls BH = 02h alone gets an answer, with CH as 8 for 512
  // KB.
  if (r.ax != 0x007F) return false;
  if (r.bh() == 0x02) {
    r.bx = 0x7F00;
    r.set_ch(uint8_t(memory() >> 16));
  }
  return true;
}

const VgaMode* ParadiseChip::extended_mode(uint8_t number) const { return find(modes_, number); }

void ParadiseChip::mode_set(const VgaMode& mode) {
  extended_ = is_extended(mode);
  // Set directly, past the lock, which keeps its state. Entry 0 is register 09h and entry 2 is
  // 0Bh.
  regs_[0] = 0;
  regs_[2] = uint8_t(memory() > 0x40000 ? 0x80 : 0x40);  // memory size bits
  vga_->banks_changed();
}

// --- Orchid/Genoa ------------------------------------------------------------------------

OrchidChip::OrchidChip() {
  modes_ = {
      make_extended_mode(0x29, 800, 600, planar16),  make_extended_mode(0x2D, 640, 350, packed256),
      make_extended_mode(0x2E, 640, 480, packed256), make_extended_mode(0x2F, 720, 512, packed256),
      make_extended_mode(0x30, 800, 600, packed256), make_extended_mode(0x37, 1024, 768, planar16)};
}

bool OrchidChip::read_seq(uint8_t index, uint8_t& v) {
  if (index == 0x06 || index == 0x07) {
    v = 0x00;  // state control registers that read back 0
    return true;
  }
  return false;
}

// Claimed but not stored, in keeping with their reading back 0.
bool OrchidChip::write_seq(uint8_t index, uint8_t) { return index == 0x06 || index == 0x07; }

bool OrchidChip::read_port(uint16_t port, uint8_t& v) {
  if (port != 0x3CD) return false;
  v = segment_;
  return true;
}

// There is no lock here: each write to 3CDh takes effect at once and reads back whole.
bool OrchidChip::write_port(uint16_t port, uint8_t v) {
  if (port != 0x3CD) return false;
  segment_ = v;
  vga_->banks_changed();
  return true;
}

const VgaMode* OrchidChip::extended_mode(uint8_t number) const { return find(modes_, number); }

void OrchidChip::mode_set(const VgaMode& mode) {
  extended_ = is_extended(mode);
  segment_ = 0x40;  // 64 KB segments, bank 0
  vga_->banks_changed();
}

}  // namespace taviq::pc
