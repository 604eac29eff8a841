/*
 * Emulates the registers of an EGA or VGA and the processor's path to its four planes of memory.
 * Port writes and the BIOS-side setters store into the same register arrays, and changes to the
 * sequencer or graphics controller recompute the cached window, addressing and write logic that
 * memory accesses run on. A memory read loads a latch with all four planes, and later writes may
 * merge the processor's byte with it, so the order of accesses matters. Block transfers take
 * shortcuts where the cached state allows and otherwise go byte by byte. An optional chip is
 * offered each port access first and supplies the bank offsets.
 */
#include "platform/vga.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/vga_modes.h"
#include "platform/video_registers.h"

namespace taviq::pc {

// The block transfers copy bytes straight into and out of the cell array, which matches the shifts
// used elsewhere only in this byte order.
static_assert(std::endian::native == std::endian::little,
              "plane p of a memory cell is its byte p in memory order");

namespace {

constexpr uint32_t expand8(uint8_t b) { return uint32_t{b} * 0x01010101u; }

// Plane bit mask (bit p = plane p) to a mask of those planes' bytes in a cell.
constexpr std::array<uint32_t, 16> kPlaneMasks = [] {
  // Bit p widens to byte p: mask 5 (planes 0 and 2) gives 00FF00FFh.
  std::array<uint32_t, 16> t{};
  for (unsigned m = 0; m < 16; ++m)
    for (unsigned p = 0; p < 4; ++p)
      if (m & (1u << p)) t[m] |= 0xFFu << (8 * p);
  return t;
}();

constexpr uint8_t rotate_right(uint8_t v, unsigned n) {
  n &= 7;
  return n ? uint8_t((v >> n) | (v << (8 - n))) : v;
}

}  // namespace

const VgaMode* SvgaChip::extended_mode(uint8_t) const { return nullptr; }

VgaAdapter::VgaAdapter(Machine& machine, const VgaConfig& config, SvgaChip* chip)
    : machine_(machine), config_(config), chip_(chip) {
  // The plane size must be a power of two because plane_mask_ wraps addresses with a simple AND. A
  // request for 100 KB gives 25600 bytes a plane, rounded down to 16384, so the adapter reports 64
  // KB.
  uint32_t plane = std::bit_floor(std::clamp<uint32_t>(config_.memory / 4, 0x4000, 0x40000));
  config_.memory = plane * 4;
  cells_ = zeroed_array<uint32_t>(plane);
  plane_mask_ = plane - 1;
  // The chip is bound first because update_addressing below already asks it for its bank offsets.
  if (chip_) chip_->bind(this);
  // Power-on state: colour addressing, text-style window; the BIOS sets a mode next.
  misc_ = config_.monitor == Monitor::mono ? 0xA6 : 0x67;
  seq_[seq::kMapMask] = gc::kPlanes;
  gc_[gc::kMiscellaneous] = 0x0E;  // B800h window, odd/even, text
  gc_[gc::kBitMask] = 0xFF;
  update_window();
  update_addressing();
  update_write_logic();
}

void VgaAdapter::install() {
  machine_.attach(0x3B4, 0x3B5, this);
  machine_.attach(0x3BA, 0x3BA, this);
  machine_.attach(0x3C0, 0x3CF, this);
  machine_.attach(0x3D4, 0x3D5, this);
  machine_.attach(0x3DA, 0x3DA, this);
  if (chip_)
    for (uint16_t p : chip_->extra_ports()) machine_.attach(p, p, this);
  machine_.memory().map_device(kVideoWindowStart, kVideoWindowEnd, this);
}

// --- registers ---------------------------------------------------------------------

void VgaAdapter::set_seq(uint8_t i, uint8_t v) {
  // Both the map mask and the memory mode feed the cached addressing, so it is rebuilt after any
  // sequencer write.
  seq_[i & 7] = v;
  update_addressing();
}

void VgaAdapter::set_crtc(uint8_t i, uint8_t v) {
  // Nothing is cached from these registers. The protection of registers 0-7 is applied in
  // write_crtc_port, not here, so callers of this setter bypass it.
  if (i < kCrtcCount) crtc_[i] = v;
}

void VgaAdapter::set_gc(uint8_t i, uint8_t v) {
  gc_[i & 15] = v;
  // One graphics register can feed several caches: the mode register alone holds the odd/even read
  // bit as well as the read and write modes. All three are therefore rebuilt.
  update_window();
  update_addressing();
  update_write_logic();
}

void VgaAdapter::set_ac(uint8_t i, uint8_t v) {
  // Palette registers, those below the mode register, keep six bits; the others keep the whole
  // byte.
  if (i < kAcCount) ac_[i] = i < ac::kMode ? uint8_t(v & 0x3F) : v;
}

void VgaAdapter::set_misc(uint8_t v) {
  misc_ = v;
  if (chip_) chip_->misc_written(v);
}

// The bank offsets are cached in read_base_ and write_base_, so a bank change has no effect on
// memory accesses until this runs.
void VgaAdapter::banks_changed() { update_addressing(); }

void VgaAdapter::update_window() {
  static constexpr uint32_t kStart[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
  static constexpr uint32_t kSize[4] = {0x20000, 0x10000, 0x8000, 0x8000};
  // Map 0 opens 128 KB at A0000h, 1 opens 64 KB there, and 2 and 3 open 32 KB at B0000h and
  // B8000h.
  unsigned map = (gc_[gc::kMiscellaneous] >> gc::kMapShift) & 3;
  window_start_ = kStart[map];
  window_size_ = kSize[map];
}

void VgaAdapter::update_addressing() {
  chain4_ = is_vga() && (seq_[seq::kMemoryMode] & seq::kChain4);
  // Writes take odd/even addressing from the sequencer and reads take it from the graphics
  // controller, so the two can differ if a program sets only one of them.
  odd_even_write_ = !(seq_[seq::kMemoryMode] & seq::kSequential);
  odd_even_read_ = gc_[gc::kMode] & gc::kOddEven;
  map_mask_ = seq_[seq::kMapMask] & gc::kPlanes;
  read_map_ = gc_[gc::kReadMap] & 3;
  read_base_ = chip_ ? chip_->read_base() : 0;
  write_base_ = chip_ ? chip_->write_base() : 0;
}

void VgaAdapter::update_write_logic() {
  write_mode_ = gc_[gc::kMode] & gc::kWriteModeMask;
  if (!is_vga() && write_mode_ == 3) write_mode_ = 0;  // the EGA has modes 0 to 2 only
  read_mode_ = (gc_[gc::kMode] & gc::kReadCompare) ? 1 : 0;
  rotate_ = gc_[gc::kDataRotate] & gc::kRotateMask;
  function_ = (gc_[gc::kDataRotate] >> gc::kFunctionShift) & 3;
  bit_mask_ = gc_[gc::kBitMask];
  bit_mask32_ = expand8(bit_mask_);
  set_reset32_ = kPlaneMasks[gc_[gc::kSetReset] & gc::kPlanes];
  enable_set_reset32_ = kPlaneMasks[gc_[gc::kEnableSetReset] & gc::kPlanes];
  // With all of this off, the byte reaches every selected plane unchanged and the latch plays no
  // part, which is what lets write_block skip write_data. Any new operation in write_data must be
  // tested here too.
  plain_write_ = write_mode_ == 0 && rotate_ == 0 && function_ == 0 &&
                 (gc_[gc::kEnableSetReset] & gc::kPlanes) == 0 && bit_mask_ == 0xFF;
}

// --- the planar logic ----------------------------------------------------------------

uint32_t VgaAdapter::write_data(uint8_t host) const {
  // The result carries a byte for each of the four planes; the caller keeps only those of the
  // planes being written.
  auto alu = [this](uint32_t d) {
    switch (function_) {
      case 1:
        return d & latch_;
      case 2:
        return d | latch_;
      case 3:
        return d ^ latch_;
      default:
        return d;
    }
  };
  // Bits that are 0 in the mask keep the latch's value, not the memory's. A program must read an
  // address before writing it if the masked pixels are to survive.
  auto bit_mask = [this](uint32_t d, uint32_t mask) { return (d & mask) | (latch_ & ~mask); };
  switch (write_mode_) {
    case 1:
      // The processor's byte is ignored, so a read followed by a write copies four planes at once.
      return latch_;
    case 2:
      // The low four bits are a colour spread over the planes: 5 sets all bits in planes 0 and 2
      // and clears them in 1 and 3, before the function and bit mask apply.
      return bit_mask(alu(kPlaneMasks[host & 0x0F]), bit_mask32_);
    case 3:
      // Here the rotated byte narrows the bit mask and the colour comes from set/reset. Byte F0h
      // with no rotation and bit mask 3Ch changes only the bits in 30h.
      return bit_mask(alu(set_reset32_), expand8(uint8_t(rotate_right(host, rotate_) & bit_mask_)));
    default: {
      uint32_t d = expand8(rotate_right(host, rotate_));
      // Planes enabled for set/reset take their constant 00h or FFh in place of the processor's
      // byte; the rest keep the rotated byte.
      d = (d & ~enable_set_reset32_) | (set_reset32_ & enable_set_reset32_);
      return bit_mask(alu(d), bit_mask32_);
    }
  }
}

uint8_t VgaAdapter::read_data(int plane) const {
  // The latch must already hold the addressed cell; read_at loads it before calling here.
  if (read_mode_ == 0) return uint8_t(latch_ >> (8 * plane));
  // Colour compare: a 1 where every plane that matters holds the compare colour's bit.
  uint32_t differ = (latch_ ^ kPlaneMasks[gc_[gc::kColourCompare] & gc::kPlanes]) &
                    kPlaneMasks[gc_[gc::kColourDontCare] & gc::kPlanes];
  // Folding the four bytes together marks a pixel that differs in any plane. If the don't-care
  // register selects no plane, nothing can differ and the read gives FFh.
  uint8_t any = uint8_t(differ | differ >> 8 | differ >> 16 | differ >> 24);
  return uint8_t(~any);
}

uint32_t VgaAdapter::chain4_limit() const {
  // A plain VGA's chained memory is the 64 KB of the window; the SuperVGA chips page
  // the whole of it through their banks in their packed modes.
  return chip_ && chip_->wide_packed() ? plane_size() * 4 : 0x10000;
}

void VgaAdapter::write_at(uint32_t offset, uint8_t value) {
  if (linear_plane_) {
    // The one plane's byte, from the logic as plane 0 has it, with the latch the last
    // read left there.
    if (!(map_mask_ & 1)) return;
    // The plane size is a power of two, so the low bits address the cell and the quotient picks
    // the plane. With 20000h-byte planes, byte 25000h is in plane 1 at 5000h.
    const uint32_t ext = (offset + write_base_) & (plane_size() * 4 - 1);
    const uint32_t address = ext & plane_mask_;
    const unsigned lane = 8 * (ext / plane_size());
    dirtied(address + 1);
    uint32_t& cell = cells_[address];
    cell = (cell & ~(0xFFu << lane)) | ((write_data(value) & 0xFF) << lane);
    return;
  }
  uint32_t ext = offset + write_base_;
  uint32_t address;
  uint8_t planes;
  if (chain4_) {
    ext &= chain4_limit() - 1;
    // The two low bits pick the plane and the rest the cell: offset 5 goes to plane 1 of cell 1,
    // provided the map mask enables that plane.
    planes = uint8_t(map_mask_ & (1u << (ext & 3)));
    address = ext >> 2;
  } else if (odd_even_write_) {
    // Even offsets reach planes 0 and 2, odd ones 1 and 3. Offset 3 writes cell 1 in planes 1 and
    // 3, as far as the map mask lets it.
    planes = uint8_t(map_mask_ & ((ext & 1) ? 0x0A : 0x05));
    address = ext >> 1;
  } else {
    planes = map_mask_;
    address = ext;
  }
  if (!planes) return;
  address &= plane_mask_;
  // dirty_end_ is one past the last written cell, hence the added 1. Without this call a later
  // clear could stop short of the cell.
  dirtied(address + 1);
  uint32_t& cell = cells_[address];
  uint32_t mask = kPlaneMasks[planes];
  cell = (cell & ~mask) | (write_data(value) & mask);
}

uint8_t VgaAdapter::read_at(uint32_t offset) {
  if (linear_plane_) {
    const uint32_t ext = (offset + read_base_) & (plane_size() * 4 - 1);
    // The one byte is copied to all four latch bytes, so the plane 0 logic in write_data finds the
    // right latch value whichever plane the byte came from.
    latch_ = expand8(uint8_t(cells_[ext & plane_mask_] >> (8 * (ext / plane_size()))));
    return read_data(0);
  }
  uint32_t ext = offset + read_base_;
  uint32_t address;
  int plane;
  if (chain4_) {
    ext &= chain4_limit() - 1;
    plane = int(ext & 3);
    address = ext >> 2;
  } else if (odd_even_read_) {
    // The offset's low bit replaces the low bit of the read map, which then only chooses between
    // planes 0 and 1 and planes 2 and 3.
    plane = (read_map_ & 2) | int(ext & 1);
    address = ext >> 1;
  } else {
    plane = read_map_;
    address = ext;
  }
  // All four planes are latched although one byte is returned; write mode 1 and the bit mask
  // depend on this.
  latch_ = cells_[address & plane_mask_];
  return read_data(plane);
}

void VgaAdapter::set_plane_byte(int plane, uint32_t address, uint8_t v) {
  // This goes round the map mask, the write logic and the latch. The plane must be 0 to 3, since
  // it is used directly as a shift.
  address &= plane_mask_;
  dirtied(address + 1);
  uint32_t& cell = cells_[address];
  cell = (cell & ~(0xFFu << (8 * plane))) | (uint32_t{v} << (8 * plane));
}

void VgaAdapter::fill_planes(uint8_t planes, uint8_t value, uint32_t count) {
  uint32_t mask = kPlaneMasks[planes & 0x0F];
  uint32_t v = expand8(value) & mask;
  count = std::min(count, plane_size());
  // Zero stays zero past the written part.
  uint32_t end = v ? count : std::min(count, dirty_end_);
  // A zero fill resets the mark only if it covers all four planes up to dirty_end_. Clearing plane
  // 0 alone can leave bytes in the other three.
  if (v) dirtied(count);
  else if (mask == kPlaneMasks[gc::kPlanes] && count >= dirty_end_) dirty_end_ = 0;
  // Eight cells at a time: the compiler makes a few vector operations of each group.
  uint32_t* cell = cells_.get();
  end = (end + 7) & ~7u;  // the planes are a multiple of eight long
  for (size_t i = 0; i < end; i += 8)
    for (size_t k = 0; k < 8; ++k) cell[i + k] = (cell[i + k] & ~mask) | v;
}

// --- the memory window ---------------------------------------------------------------

uint8_t VgaAdapter::read8(uint32_t address) {
  // Below the window this subtraction wraps to a large number, so the start is tested as well.
  uint32_t off = address - window_start_;
  if (address < window_start_ || off >= window_size_) return 0xFF;
  return read_at(off);
}

void VgaAdapter::write8(uint32_t address, uint8_t value) {
  uint32_t off = address - window_start_;
  if (address < window_start_ || off >= window_size_) return;
  write_at(off, value);
}

namespace {

// Splits a block at `address` into the stretches the memory window does not cover (each
// given to `gap` with its position in the block and length) and those it does (given to
// `run` with the window offset as well).
template <class Gap, class Run>
void window_runs(uint32_t window_start, uint32_t window_size, uint32_t address, size_t n, Gap gap,
                 Run run) {
  // With a 32 KB window at B8000h, four bytes from B7FFEh give gap(0, 2) and then run(2, 0, 2).
  // Neither callback is given a length of zero.
  size_t at = 0;
  while (at < n) {
    if (address < window_start || address - window_start >= window_size) {
      // Outside the window: nothing answers up to its start, or at all after it.
      size_t skip =
          address < window_start ? std::min<size_t>(n - at, window_start - address) : n - at;
      gap(at, skip);
      address += uint32_t(skip);
      at += skip;
      continue;
    }
    uint32_t off = address - window_start;
    size_t length = std::min<size_t>(n - at, window_size - off);
    run(at, off, length);
    address += uint32_t(length);
    at += length;
  }
}

// A run of chained memory from `start`, cut where it wraps at `limit`: each piece is
// given with its place in memory, its place in the run and its length.
template <class Piece>
void chained_pieces(uint32_t start, size_t run, uint32_t limit, Piece piece) {
  // The limit must be a power of two. A run of 20h bytes from FFF0h with a limit of 10000h gives
  // 10h bytes at FFF0h, then 10h bytes at 0.
  for (size_t done = 0; done < run;) {
    uint32_t ext = (start + uint32_t(done)) & (limit - 1);
    size_t length = std::min<size_t>(run - done, limit - ext);
    piece(ext, done, length);
    done += length;
  }
}

}  // namespace

void VgaAdapter::write_block(uint32_t address, const uint8_t* block, size_t n) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(cells_.get());
  window_runs(
      window_start_, window_size_, address, n, [](size_t, size_t) {},
      [&](size_t at, uint32_t off, size_t run) {
        const uint8_t* src = block + at;
        // The linear plane is tested first, as in write_at, because it overrides the other
        // addressing flags.
        if (linear_plane_) {
          for (size_t i = 0; i < run; ++i) write_at(off + uint32_t(i), src[i]);
        } else if (chain4_ && plain_write_ && map_mask_ == gc::kPlanes) {
          chained_pieces(off + write_base_, run, chain4_limit(),
                         [&](uint32_t ext, size_t done, size_t piece) {
                           // Chained byte ext is plane ext & 3 of cell ext >> 2, which is byte ext
                           // of the cell array, so a plain copy puts each byte in its plane.
                           std::memcpy(bytes + ext, src + done, piece);
                           // Rounds up to whole cells: one byte at 4 lies in cell 1 and gives an
                           // end of 2.
                           dirtied(uint32_t((ext + piece + 3) / 4));
                         });
        } else if (!chain4_ && !odd_even_write_ && plain_write_) {
          uint32_t base = off + write_base_;
          const uint32_t first = base & plane_mask_;
          // A run that wraps past the end of the planes touches both ends, so the whole plane is
          // marked.
          dirtied(run > plane_size() - first ? plane_size() : first + uint32_t(run));
          if (std::has_single_bit(unsigned(map_mask_))) {
            unsigned plane = unsigned(std::countr_zero(unsigned(map_mask_)));
            for (size_t i = 0; i < run; ++i) bytes[((base + i) & plane_mask_) * 4 + plane] = src[i];
          } else if (map_mask_) {
            uint32_t mask = kPlaneMasks[map_mask_];
            for (size_t i = 0; i < run; ++i) {
              uint32_t& cell = cells_[(base + i) & plane_mask_];
              cell = (cell & ~mask) | (expand8(src[i]) & mask);
            }
          }
        } else {
          for (size_t i = 0; i < run; ++i) write_at(off + uint32_t(i), src[i]);
        }
      });
}

void VgaAdapter::read_block(uint32_t address, uint8_t* block, size_t n) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(cells_.get());
  window_runs(
      window_start_, window_size_, address, n,
      [&](size_t at, size_t skip) { std::memset(block + at, 0xFF, skip); },
      [&](size_t at, uint32_t off, size_t run) {
        uint8_t* dst = block + at;
        if (linear_plane_) {
          for (size_t i = 0; i < run; ++i) dst[i] = read_at(off + uint32_t(i));
        } else if (chain4_ && read_mode_ == 0) {
          const uint32_t limit = chain4_limit();
          chained_pieces(off + read_base_, run, limit,
                         [&](uint32_t ext, size_t done, size_t piece) {
                           std::memcpy(dst + done, bytes + ext, piece);
                         });
          // The latch must end up as byte-by-byte reads would leave it, holding the cell of the
          // last byte, or a following latched write would merge the wrong data. The run is never
          // empty here, so subtracting 1 is fine.
          uint32_t last = (off + uint32_t(run) - 1 + read_base_) & (limit - 1);
          latch_ = cells_[(last >> 2) & plane_mask_];
        } else if (!chain4_ && !odd_even_read_ && read_mode_ == 0) {
          uint32_t base = off + read_base_;
          for (size_t i = 0; i < run; ++i)
            dst[i] = bytes[((base + i) & plane_mask_) * 4 + read_map_];
          latch_ = cells_[(base + run - 1) & plane_mask_];
        } else {
          for (size_t i = 0; i < run; ++i) dst[i] = read_at(off + uint32_t(i));
        }
      });
}

// --- ports ---------------------------------------------------------------------------

uint8_t VgaAdapter::status() {
  // Reading the status makes the next write to 3C0h an index again; programs do this to put the
  // port in a known state.
  ac_flip_flop_ = false;
  return retrace_.poll(machine_);
}

uint8_t VgaAdapter::read_crtc_port() {
  uint8_t i = crtc_index_;
  if (is_vga()) {
    if (i < kCrtcCount) return crtc_[i];
    // The VGA's own registers end at index 18h; higher ones belong to the chip, and read FFh if it
    // does not answer.
    uint8_t v;
    if (chip_ && chip_->read_crtc(i, v)) return v;
    return 0xFF;
  }
  // The EGA's CRT controller reads back only its start and cursor addresses.
  if (i >= crtc::kStartHigh && i <= crtc::kCursorLow) return crtc_[i];
  if (i == crtc::kLightPenHigh || i == crtc::kLightPenLow) return 0;
  return 0xFF;
}

void VgaAdapter::write_crtc_port(uint8_t v) {
  uint8_t i = crtc_index_;
  // The index port stores any byte, so this check keeps writes inside the array.
  if (i >= kCrtcCount) return;
  // The register holding the protect bit lies outside the protected range, so a program can still
  // clear the bit through the port.
  if (is_vga() && (crtc_[crtc::kVerticalRetraceEnd] & crtc::kProtect) && i <= crtc::kOverflow) {
    // Registers 0-7 are protected; only the line compare bit of the overflow gets through.
    constexpr uint8_t kLine = crtc::kOverflowLineCompare8;
    if (i == crtc::kOverflow) crtc_[i] = uint8_t((crtc_[i] & ~kLine) | (v & kLine));
    return;
  }
  crtc_[i] = v;
}

uint8_t VgaAdapter::in8(uint16_t port) {
  uint8_t v;
  // The chip comes first, so it can take over a standard port as well as answer its own.
  if (chip_ && chip_->read_port(port, v)) return v;
  bool vga = is_vga();
  uint16_t crtc_base = crtc_port();
  switch (port) {
    case 0x3B4:
    case 0x3D4:
      // Only the address pair chosen by bit 0 of the miscellaneous output answers: with it set,
      // 3D4h works and 3B4h reads FFh. The data and status ports follow the same choice.
      return port == crtc_base && vga ? crtc_index_ : 0xFF;
    case 0x3B5:
    case 0x3D5:
      return port == crtc_base + 1 ? read_crtc_port() : 0xFF;
    case 0x3BA:
    case 0x3DA:
      return port == crtc_base + 6 ? status() : 0xFF;
    case 0x3C0:
      return vga ? ac_index_ : 0xFF;
    case 0x3C1:
      return vga && (ac_index_ & 0x1F) < kAcCount ? ac_[ac_index_ & 0x1F] : 0xFF;
    case 0x3C2:
      return 0x10;  // input status 0: switch sense
    case 0x3C3:
      return vga ? 0x01 : 0xFF;
    case 0x3C4:
      return vga ? seq_index_ : 0xFF;
    case 0x3C5:
      if (!vga) return 0xFF;
      // Indexes past the memory mode register go to the chip, and v is used only if it reports an
      // answer.
      if (seq_index_ <= seq::kMemoryMode) return seq_[seq_index_];
      if (chip_ && chip_->read_seq(seq_index_, v)) return v;
      return 0xFF;
    case 0x3C6:
    case 0x3C7:
    case 0x3C8:
    case 0x3C9:
      return vga ? dac_.in8(port) : 0xFF;
    case 0x3CA:
      return vga ? feature_ : 0xFF;
    case 0x3CC:
      return vga ? misc_ : 0xFF;
    case 0x3CE:
      return vga ? gc_index_ : 0xFF;
    case 0x3CF:
      if (!vga) return 0xFF;
      if (gc_index_ < gc::kCount) return gc_[gc_index_];
      if (chip_ && chip_->read_gc(gc_index_, v)) return v;
      return 0xFF;
    default:
      return 0xFF;
  }
}

void VgaAdapter::out8(uint16_t port, uint8_t value) {
  if (chip_ && chip_->write_port(port, value)) return;
  uint16_t crtc_base = crtc_port();
  switch (port) {
    case 0x3B4:
    case 0x3D4:
      if (port == crtc_base) crtc_index_ = value;
      break;
    case 0x3B5:
    case 0x3D5:
      if (port == crtc_base + 1) write_crtc_port(value);
      break;
    case 0x3BA:
    case 0x3DA:
      // The address that reads as status takes the feature control on a write; on a VGA that value
      // reads back at 3CAh.
      if (port == crtc_base + 6) feature_ = value;
      break;
    case 0x3C0:
      // One port takes index and data in turn. The index keeps bit 5, which shows the palette,
      // while the data write uses only bits 0-4 to pick the register.
      if (!ac_flip_flop_) {
        ac_index_ = value & 0x3F;
      } else {
        set_ac(ac_index_ & 0x1F, value);
      }
      ac_flip_flop_ = !ac_flip_flop_;
      break;
    case 0x3C2:
      set_misc(value);
      break;
    case 0x3C4:
      seq_index_ = value;
      break;
    case 0x3C5:
      // The standard registers go through the setter so that the cached state follows; the chip is
      // offered only the indexes above them.
      if (seq_index_ <= seq::kMemoryMode) set_seq(seq_index_, value);
      else if (chip_) chip_->write_seq(seq_index_, value);
      break;
    case 0x3C6:
    case 0x3C7:
    case 0x3C8:
    case 0x3C9:
      if (is_vga()) dac_.out8(port, value);
      break;
    case 0x3CE:
      gc_index_ = value;
      break;
    case 0x3CF:
      if (gc_index_ < gc::kCount) set_gc(gc_index_, value);
      else if (chip_) chip_->write_gc(gc_index_, value);
      break;
    default:
      break;
  }
}

}  // namespace taviq::pc
