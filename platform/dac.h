#pragma once
// The VGA and MCGA colour look-up table: 256 entries of three 6-bit levels behind
// ports 3C6h (pixel mask), 3C7h (read index / state), 3C8h (write index), 3C9h (data).

#include <cstdint>

#include "platform/scanout.h"

namespace taviq::pc {

class Dac {
 public:
  uint8_t in8(uint16_t port);
  void out8(uint16_t port, uint8_t value);

  void set(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
  const uint8_t* entry(uint8_t index) const { return levels_[index]; }
  uint8_t pixel_mask() const { return mask_; }
  void set_pixel_mask(uint8_t m) { mask_ = m; }
  // The 256 entries as 8-bit colours, for the scan-out.
  void colours(Rgb out[256]) const;

 private:
  uint8_t levels_[256][3] = {};
  uint8_t mask_ = 0xFF;
  uint8_t write_index_ = 0;
  uint8_t read_index_ = 0;
  uint8_t pending_[3] = {};
  uint8_t write_step_ = 0;
  uint8_t read_step_ = 0;
  bool reading_ = false;
};

}  // namespace taviq::pc
