/*
 * Rereads the equipment byte for each forwarded call, so no choice is cached.
 */
#include "platform/dual_bios.h"

#include "platform/bios_data.h"

namespace taviq::pc {

DualDisplayBios::DualDisplayBios(Machine& machine, VideoBiosPart& colour, VideoBiosPart& mono)
    : mem_(machine.memory()), colour_(colour), mono_(mono) {}

void DualDisplayBios::install() {
  // Colour must install last so that its shared data stands.
  mono_.install();
  colour_.install();
}

VideoBiosPart& DualDisplayBios::active() const {
  // Both bits set means mono; 0x20 gives colour.
  return (bda::get8(mem_, bda::kEquipment) & 0x30) == 0x30 ? mono_ : colour_;
}

}  // namespace taviq::pc
