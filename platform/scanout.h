#pragma once
// What the monitor shows: every display adapter turns its memory and registers into
// one RGB frame at the mode's own resolution. The machine keeps which adapters drive
// the colour and the monochrome monitor, and which of the two the program last turned
// on: on a machine with both, that is the screen a person is looking at.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace taviq::pc {

class Machine;

struct Frame {
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint8_t> rgb;  // width * height pixels, red, green, blue

  void resize(uint16_t w, uint16_t h);
  uint8_t* row(unsigned y) { return rgb.data() + size_t(y) * width * 3; }
  // Red, green, blue of pixel (x, y) packed as 0xRRGGBB; for tests.
  uint32_t pixel(unsigned x, unsigned y) const;
};

struct Rgb {
  uint8_t r, g, b;
};

class Display {
 public:
  virtual ~Display() = default;
  virtual void scan_out(Frame& frame) = 0;
  // The overscan colour, shown around the picture.
  virtual Rgb border_colour() const { return {0, 0, 0}; }
  // Whether the colour burst is on, for an adapter with a composite colour output;
  // none for one without.
  virtual std::optional<bool> composite_burst() const { return std::nullopt; }
};

// The colour monitor on the colour adapter's output.
enum class ColourMonitor : uint8_t { rgb, composite };
// The phosphor of the monochrome display: the green of IBM's, amber or white.
enum class Phosphor : uint8_t { green, amber, white };

// The monitors of a machine and what they show: the adapters wired to them (either may
// be null), which one is shown, the kind of colour monitor, and whether snapshots and
// exports keep the border.
struct Screens {
  Display* colour = nullptr;
  Display* mono = nullptr;
  bool mono_shown = false;
  ColourMonitor monitor = ColourMonitor::rgb;
  Phosphor phosphor = Phosphor::green;
  bool border = false;
};

// The adapters wired to the two monitors of a machine; either may be null. The one the
// BIOS equipment byte selects is shown until a program turns the other on.
void set_displays(Machine& m, Display* colour, Display* mono);
// An adapter's picture has just been switched on (a mode set, or its mode register
// written with video enabled): its monitor becomes the one shown. The equipment byte
// alone changes nothing, as it changes nothing on either screen; a program that
// programs a card without it is followed all the same.
void display_turned_on(Machine& m, const Display* display);
// What a frame is for: a picture (snapshot, export, terminal), which has the border
// when the machine's screens say so, or a monitor's face (the window), which always has.
enum class View : uint8_t { picture, monitor };
// The frame of the monitor shown, as that monitor shows it. False when the machine has
// no display at all (the frame is then left empty).
bool scan_out(Machine& m, Frame& frame, View view = View::picture);
// The border a monitor of the time showed around a picture of this size: a sixteenth
// of its width at each side, a twelfth of its height above and below.
unsigned border_width(unsigned picture_width);
unsigned border_height(unsigned picture_height);

// Colour helpers shared by the adapters.
// A 6-bit DAC level scaled to 8 bits, rounded: v * 255 / 63, so 63 gives 255 and
// 21 and 42 give the EGA's 85 and 170.
constexpr uint8_t dac_level(uint8_t v) { return uint8_t(((v & 63u) * 255u + 31u) / 63u); }
// An EGA colour code rgbRGB as a 350-line monitor shows it.
Rgb ega_code_rgb(uint8_t code);
// A 4-bit colour number IRGB as a 200-line colour monitor shows it (dark yellow is brown).
Rgb cga_colour_rgb(uint8_t number);

// A monochrome dot in a phosphor: 0 dark, 1 normal, 2 bright.
Rgb phosphor_level(Phosphor phosphor, unsigned level);
// Puts one pixel at p and moves p on.
inline void put_rgb(uint8_t*& p, const Rgb& c) {
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p += 3;
}

}  // namespace taviq::pc
