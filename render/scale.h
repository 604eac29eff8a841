#pragma once
// The whole picture stretched or shrunk onto a screen rectangle by nearest-neighbour
// sampling, with 16.16 fixed-point steps and fraction accumulators.

#include <cstdint>

namespace taviq {

struct Picture;

// Source pixels per destination pixel: an integer part and a 16-bit fraction.
struct ScaleStep {
  uint16_t integer;
  uint16_t fraction;
};

ScaleStep scale_step(uint16_t source, uint16_t destination);

// How far the source moves after one destination pixel: the integer part plus the
// carry out of the fraction accumulator.
uint16_t scale_advance(ScaleStep step, uint16_t* accumulator);

// Source rectangle (x1, y1)-(x2, y2) of the picture onto the screen rectangle between
// the drawing origin and (x, y), in either order. The drawing colour is kept.
void scale_picture(Picture* picture, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t x,
                   uint16_t y);

}  // namespace taviq
