#include "platform/composite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace taviq::pc {

namespace {

// The signal is modelled at two samples a dot, eight a subcarrier cycle, so that the
// card's colour waves can start at any of its eight 45-degree steps.
constexpr unsigned kSamplesPerDot = 2;
constexpr unsigned kSamplesPerCycle = 8;
constexpr unsigned kDotsPerLine = 640;

// The card builds colours 1 to 6 from a square wave at the subcarrier, each delayed by
// its own number of steps, so their hues go round the colour circle; grey and white
// are the wave held on, and the intensity bit adds a level of its own. Black is 0,
// white 1.
constexpr std::array<int8_t, 8> kWaveStep = {-1, 5, 2, 3, 7, 6, 0, -1};
constexpr float kChromaLevel = 0.68f;
constexpr float kIntensityLevel = 1.0f - kChromaLevel;

// The monitor's knobs: the hue (the angle between the burst and the dot clock's
// cycle) and the colour (saturation), set once so that the dot patterns of the
// 640x200 mode come out as such a monitor showed them.
constexpr float kHue = 258.0f * std::numbers::pi_v<float> / 180.0f;
constexpr float kSaturation = 0.87f;

float level(uint8_t number, unsigned sample) {
  const uint8_t rgb = number & 7;
  float v = (number & 8) ? kIntensityLevel : 0.0f;
  if (rgb == 7) return v + kChromaLevel;
  if (rgb == 0) return v;
  const unsigned step = unsigned(kWaveStep[rgb]);
  if ((sample + step) % kSamplesPerCycle < kSamplesPerCycle / 2) v += kChromaLevel;
  return v;
}

uint8_t to8(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

struct Carrier {
  std::array<float, kSamplesPerCycle> cos{}, sin{};
  Carrier() {
    for (unsigned t = 0; t < kSamplesPerCycle; ++t) {
      const float a = 2 * std::numbers::pi_v<float> * (float(t) + 0.5f) / kSamplesPerCycle + kHue;
      cos[t] = std::cos(a);
      sin[t] = std::sin(a);
    }
  }
};

// One line of samples decoded: luma and both colour-difference signals taken over one
// subcarrier cycle centred on each sample (a window of nine samples, the end ones at
// half weight), then YIQ to RGB. The pixel is the average of its samples.
void decode_line(const std::vector<float>& signal, bool burst, unsigned samples_per_pixel,
                 uint8_t* out, unsigned pixels) {
  static const Carrier carrier;
  const int n = int(signal.size());
  auto at = [&](int t) { return signal[size_t(std::clamp(t, 0, n - 1))]; };
  for (unsigned x = 0; x < pixels; ++x) {
    float r = 0, g = 0, b = 0;
    for (unsigned k = 0; k < samples_per_pixel; ++k) {
      const int t = int(x * samples_per_pixel + k);
      float y = 0, i = 0, q = 0;
      for (int j = -4; j <= 4; ++j) {
        const float w = (j == -4 || j == 4) ? 0.5f : 1.0f;
        const float s = at(t + j) * w;
        const unsigned phase = unsigned(t + j + 8 * kSamplesPerCycle) % kSamplesPerCycle;
        y += s;
        i += s * carrier.cos[phase];
        q += s * carrier.sin[phase];
      }
      y /= kSamplesPerCycle;
      const float c = burst ? 2.0f * kSaturation / kSamplesPerCycle : 0.0f;
      i *= c;
      q *= c;
      r += y + 0.956f * i + 0.621f * q;
      g += y - 0.272f * i - 0.647f * q;
      b += y - 1.106f * i + 1.703f * q;
    }
    const float scale = 1.0f / float(samples_per_pixel);
    put_rgb(out, {to8(r * scale), to8(g * scale), to8(b * scale)});
  }
}

}  // namespace

uint8_t rgbi_number(const Rgb& colour) {
  uint8_t best = 0;
  int best_distance = 1 << 30;
  for (uint8_t n = 0; n < 16; ++n) {
    const Rgb c = cga_colour_rgb(n);
    const int dr = c.r - colour.r, dg = c.g - colour.g, db = c.b - colour.b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < best_distance) {
      best_distance = d;
      best = n;
    }
  }
  return best;
}

void composite_decode(Frame& frame, bool colour_burst) {
  if (frame.width == 0) return;
  const unsigned dots = std::max(1u, kDotsPerLine / frame.width);
  const unsigned samples_per_pixel = dots * kSamplesPerDot;
  std::vector<float> signal(size_t(frame.width) * samples_per_pixel);
  for (unsigned y = 0; y < frame.height; ++y) {
    uint8_t* row = frame.row(y);
    for (unsigned x = 0; x < frame.width; ++x) {
      const uint8_t number = rgbi_number({row[x * 3], row[x * 3 + 1], row[x * 3 + 2]});
      for (unsigned k = 0; k < samples_per_pixel; ++k) {
        const unsigned t = x * samples_per_pixel + k;
        signal[t] = level(number, t);
      }
    }
    decode_line(signal, colour_burst, samples_per_pixel, row, frame.width);
  }
}

Rgb composite_colour(uint8_t number, bool colour_burst) {
  std::vector<float> signal(4 * kSamplesPerCycle);
  for (unsigned t = 0; t < signal.size(); ++t) signal[t] = level(number, t);
  uint8_t line[3 * 4];
  decode_line(signal, colour_burst, kSamplesPerCycle, line, 4);
  return {line[3], line[4], line[5]};  // a cycle in from the line's end
}

}  // namespace taviq::pc
