#pragma once
// The colour ramp of the 256-colour modes: 192 bands of colours 64 to 255 of the
// default palette, on which contrast and brightness can be judged and changed.

namespace taviq {

constexpr int kPatternBands = 192;
constexpr int kPatternFirstColour = 64;

// Shows the bands and serves the palette keys until ESC.
void show_test_pattern();

}  // namespace taviq
