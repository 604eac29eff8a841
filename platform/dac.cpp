#include "platform/dac.h"

namespace taviq::pc {

uint8_t Dac::in8(uint16_t port) {
  switch (port) {
    case 0x3C6:
      return mask_;
    case 0x3C7:
      return reading_ ? 0x03 : 0x00;
    case 0x3C8:
      return write_index_;
    case 0x3C9: {
      uint8_t v = levels_[read_index_][read_step_];
      if (++read_step_ == 3) {
        read_step_ = 0;
        ++read_index_;
      }
      return v;
    }
    default:
      return 0xFF;
  }
}

void Dac::out8(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C6:
      mask_ = value;
      break;
    case 0x3C7:
      read_index_ = value;
      read_step_ = 0;
      reading_ = true;
      break;
    case 0x3C8:
      write_index_ = value;
      write_step_ = 0;
      reading_ = false;
      break;
    case 0x3C9:
      // The entry changes once all three levels have arrived.
      pending_[write_step_] = value & 63;
      if (++write_step_ == 3) {
        write_step_ = 0;
        set(write_index_++, pending_[0], pending_[1], pending_[2]);
      }
      break;
    default:
      break;
  }
}

void Dac::set(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  levels_[index][0] = r & 63;
  levels_[index][1] = g & 63;
  levels_[index][2] = b & 63;
}

void Dac::colours(Rgb out[256]) const {
  for (int i = 0; i < 256; ++i)
    out[i] = {dac_level(levels_[i][0]), dac_level(levels_[i][1]), dac_level(levels_[i][2])};
}

}  // namespace taviq::pc
