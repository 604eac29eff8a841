#include "render/scale.h"

#include <gtest/gtest.h>

#include <vector>

namespace taviq {
namespace {

// The source position of each of the first n destination pixels.
std::vector<int> samples(ScaleStep step, int n) {
  std::vector<int> at;
  uint16_t accumulator = 0;
  int source = 0;
  for (int i = 0; i < n; ++i) {
    at.push_back(source);
    source += scale_advance(step, &accumulator);
  }
  return at;
}

TEST(ScaleStep, StepsAndTheSourcePositionsTheyGive) {
  struct Case {
    uint16_t source, destination;
    uint16_t integer, fraction;
    std::vector<int> first;
  } cases[] = {
      {320, 640, 0, 0x8000, {0, 0, 1, 1, 2, 2, 3, 3}},
      {200, 480, 0, 0x6AAA, {0, 0, 0, 1, 1, 2, 2, 2}},
      {1024, 640, 1, 0x9999, {0, 1, 3, 4, 6, 7, 9, 11}},
      {640, 640, 1, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
      {65535, 1, 65535, 0, {0}},
  };
  for (const Case& c : cases) {
    ScaleStep step = scale_step(c.source, c.destination);
    EXPECT_EQ(step.integer, c.integer) << c.source << " to " << c.destination;
    EXPECT_EQ(step.fraction, c.fraction) << c.source << " to " << c.destination;
    EXPECT_EQ(samples(step, int(c.first.size())), c.first) << c.source << " to " << c.destination;
  }
}

TEST(ScaleStep, TheLastDestinationPixelStaysInsideTheSource) {
  for (uint16_t source : {1, 7, 200, 320, 350, 1024, 4000})
    for (uint16_t destination : {1, 3, 200, 348, 480, 600, 768}) {
      std::vector<int> at = samples(scale_step(source, destination), destination);
      EXPECT_LT(at.back(), source) << source << " to " << destination;
    }
}

}  // namespace
}  // namespace taviq
