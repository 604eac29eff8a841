#include "render/scale.h"

namespace taviq {

ScaleStep scale_step(uint16_t source, uint16_t destination) {
  if (destination == 0) return {0, 0};
  return {uint16_t(source / destination), uint16_t((uint32_t(source % destination) << 16) / destination)};
}

uint16_t scale_advance(ScaleStep step, uint16_t* accumulator) {
  uint32_t sum = uint32_t(*accumulator) + step.fraction;
  *accumulator = uint16_t(sum);
  return uint16_t(step.integer + (sum >> 16));
}

}  // namespace taviq
