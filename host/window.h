#pragma once
// The window on a display: the emulated screen scaled to a 4:3 picture as a monitor
// showed it, and the keyboard typed into the emulated PC's BIOS key buffer.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
  // Opens the window; null, with the reason, when there is no display to be had.
  static std::unique_ptr<Window> open(std::string* why);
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
};

// Whether SDL's video driver of that name shows a window a person can see and type into.
bool real_video_driver(const char* sdl_driver);

// The BIOS key word for a key pressed in the window (0 when it has none); printable
// characters come as text instead.
uint16_t bios_key(int sdl_keycode, unsigned modifiers);

}  // namespace taviq::host
