#pragma once
// The window on a display: the emulated screen scaled to a 4:3 picture as a monitor
// showed it, and the keyboard typed into the emulated PC's BIOS key buffer.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/display.h"
#include "host/key_script.h"
#include "platform/machine.h"
#include "platform/scanout.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace taviq::host {

class Window {
 public:
  // Opens the window, as large as the desktop has room for; null, with the reason, when
  // there is no display to be had.
  static std::unique_ptr<Window> open(const DisplaySettings& settings, std::string* why);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Becomes the machine's screen and keyboard: presents at key polls and at vertical
  // retraces, and hands its keys over once the key script is used up. After the window
  // is closed, key reads get ESC as a headless run's do.
  void attach(pc::Machine& m, KeyFeeder* feeder);

  // Scans the machine's screen out and shows it; present_if_due does so at most 60
  // times a second.
  void present(pc::Machine& m);
  void present_if_due(pc::Machine& m);

  // A picture is shown: the title names it, and if the program then only looks for a
  // key (a /k run) it stays at least the slide time, unless a key comes first.
  void showing(const std::string& name);
  // The title: "TAVIQ", the picture's name if one is given, and the machine's.
  void set_title(const std::string& picture);

  // Takes the pending events, waiting up to wait_ms for one when there is none: keys
  // go to the window's own queue, closing closes.
  void pump(int wait_ms);
  bool closed() const { return closed_; }
  std::deque<uint16_t>& keys() { return keys_; }

  // What the window shows, read back from the renderer (for tests).
  bool read_back(std::vector<uint8_t>& rgb, int& width, int& height);

 private:
  Window() = default;
  void handle(const SDL_Event& e);
  void draw();
  void key_poll(pc::Machine& m, KeyFeeder* feeder, const std::function<void()>& feed);
  void slide(pc::Machine& m, const std::function<bool()>& hand_over);
  void toggle_full_screen();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_width_ = 0, texture_height_ = 0;
  pc::Frame frame_;
  std::deque<uint16_t> keys_;
  bool closed_ = false;
  bool skip_text_ = false;
  bool dirty_ = false;  // the window needs drawing again
  uint32_t last_present_ = 0;
  std::string machine_;
  uint64_t slide_ms_ = 0;
  uint64_t shown_at_ = 0;       // when the latest picture was shown
  bool slide_pending_ = false;  // it has not been looked past yet
};

// Where the window goes on a desktop whose usable area is `area`: the largest whole
// multiple of a 320x240 picture that fits with the window's borders (or, on a smaller
// area, the largest 4:3 picture that does), centred, and never beyond the area's
// top left corner.
struct Place {
  int x = 0, y = 0, width = 0, height = 0;
};
struct Borders {
  int left = 0, top = 0, right = 0, bottom = 0;
};
Place window_place(const Place& area, const Borders& borders);

// Whether SDL's video driver of that name shows a window a person can see and type into.
bool real_video_driver(const char* sdl_driver);

// The BIOS key word for a key pressed in the window (0 when it has none); printable
// characters come as text instead. The keypad's keys, known by their scan code, give
// what an 84-key keyboard gave: digits with NumLock (or Shift), else the cursor keys.
uint16_t bios_key(int sdl_keycode, unsigned modifiers, int sdl_scancode = 0);

// Whether the key is on the keypad (whose text, if any, is its key word already).
bool keypad_key(int sdl_scancode);

}  // namespace taviq::host
