#include "host/window.h"

#include <SDL.h>

#include <cstdlib>
#include <functional>

#include "platform/keyboard_bios.h"

namespace taviq::host {

namespace {

// The picture is drawn into a 4:3 area, letterboxed inside whatever the window is.
constexpr int kAspectWidth = 640, kAspectHeight = 480;
constexpr int kStartWidth = 960, kStartHeight = 720;
constexpr uint32_t kFrameMs = 1000 / 60;
constexpr int kWaitMs = 50;

uint16_t named(const char* name) {
  uint16_t word = 0;
  return key_word(name, &word) ? word : 0;
}

}  // namespace

bool real_video_driver(const char* name) {
  if (!name) return false;
  const std::string driver = name;
  return driver == "x11" || driver == "wayland";
}

uint16_t bios_key(int sym, unsigned modifiers) {
  const bool shift = modifiers & KMOD_SHIFT;
  const bool alt = modifiers & KMOD_ALT;
  switch (sym) {
    case SDLK_UP:
      return named("up");
    case SDLK_DOWN:
      return named("down");
    case SDLK_LEFT:
      return named("left");
    case SDLK_RIGHT:
      return named("right");
    case SDLK_HOME:
      return named("home");
    case SDLK_END:
      return named("end");
    case SDLK_PAGEUP:
      return named("pgup");
    case SDLK_PAGEDOWN:
      return named("pgdn");
    case SDLK_INSERT:
      return named("ins");
    case SDLK_DELETE:
      return named("del");
    case SDLK_TAB:
      return named(shift ? "shift-tab" : "tab");
    case SDLK_ESCAPE:
      return named("esc");
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return named("enter");
    case SDLK_BACKSPACE:
      return named("backspace");
    case SDLK_q:
      return alt ? named("alt-q") : 0;
    default:
      return 0;
  }
}

std::unique_ptr<Window> Window::open(std::string* why) {
  auto refuse = [why](const std::string& reason) {
    if (why) *why = reason;
    return std::unique_ptr<Window>();
  };
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER"))
    return refuse("no display (DISPLAY is not set)");
  // When the display named does not answer, SDL settles for a driver that shows nothing and
  // the run would wait for keys that can never come: a window only on a real display.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return refuse("no display");
  if (!real_video_driver(SDL_GetCurrentVideoDriver())) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return refuse("no display");
  }
  std::unique_ptr<Window> w(new Window);
  w->window_ = SDL_CreateWindow("TAVIQ", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                kStartWidth, kStartHeight, SDL_WINDOW_RESIZABLE);
  if (!w->window_) return refuse(SDL_GetError());
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  w->renderer_ = SDL_CreateRenderer(w->window_, -1, 0);
  if (!w->renderer_) w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
  if (!w->renderer_) return refuse(SDL_GetError());
  SDL_RenderSetLogicalSize(w->renderer_, kAspectWidth, kAspectHeight);
  SDL_StartTextInput();
  return w;
}

Window::~Window() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  // SDL's video stays up until the process ends: quitting it would unload the display
  // libraries under whatever they still hold, and a window may be opened again.
}

void Window::attach(pc::Machine& m, KeyFeeder* feeder) {
  std::function<void()> feed = m.on_key_poll;
  m.on_key_poll = [this, &m, feeder, feed] { key_poll(m, feeder, feed); };
  m.on_retrace_poll = [this, &m] {
    if (closed_) return;
    pump(0);
    present_if_due(m);
  };
}

void Window::key_poll(pc::Machine& m, KeyFeeder* feeder, const std::function<void()>& feed) {
  const bool waiting = pc::key_read_waiting();
  auto hand_over = [&] { return hand_over_key(m, feeder, keys_); };
  if (!closed_) {
    pump(0);
    if (waiting) present(m);
    else present_if_due(m);
  }
  if (feed) feed();
  if (hand_over()) return;
  while (waiting && !closed_) {
    pump(kWaitMs);
    if (hand_over()) return;
    if (dirty_) present(m);
  }
  if (closed_) keyboard_gone(m, feeder, feed);
}

void Window::pump(int wait_ms) {
  if (closed_) return;
  SDL_Event e;
  int got = wait_ms > 0 ? SDL_WaitEventTimeout(&e, wait_ms) : SDL_PollEvent(&e);
  while (got) {
    handle(e);
    got = SDL_PollEvent(&e);
  }
}

void Window::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      closed_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
      else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
               e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        dirty_ = true;
      break;
    case SDL_KEYDOWN: {
      skip_text_ = false;
      uint16_t word = bios_key(e.key.keysym.sym, e.key.keysym.mod);
      if (word) {
        keys_.push_back(word);
        // A key with Alt may still bring its letter as text; that is not a second key.
        skip_text_ = e.key.keysym.mod & KMOD_ALT;
      }
      break;
    }
    case SDL_TEXTINPUT:
      if (skip_text_) {
        skip_text_ = false;
        break;
      }
      for (const char* c = e.text.text; *c; ++c) {
        uint16_t word = 0;
        if (*c == ' ') keys_.push_back(named("space"));
        else if (key_word(std::string(1, *c), &word)) keys_.push_back(word);
      }
      break;
    default:
      break;
  }
  if (closed_ && window_) SDL_HideWindow(window_);
}

void Window::draw() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (frame_.width == 0 || frame_.height == 0) return;
  if (!texture_ || texture_width_ != frame_.width || texture_height_ != frame_.height) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                 frame_.width, frame_.height);
    texture_width_ = frame_.width;
    texture_height_ = frame_.height;
  }
  if (!texture_) return;
  SDL_UpdateTexture(texture_, nullptr, frame_.rgb.data(), frame_.width * 3);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
}

void Window::present(pc::Machine& m) {
  if (closed_) return;
  pc::scan_out(m, frame_);
  draw();
  SDL_RenderPresent(renderer_);
  last_present_ = SDL_GetTicks();
  dirty_ = false;
}

void Window::present_if_due(pc::Machine& m) {
  if (SDL_GetTicks() - last_present_ >= kFrameMs) present(m);
}

bool Window::read_back(std::vector<uint8_t>& rgb, int& width, int& height) {
  draw();
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return false;
  rgb.assign(size_t(width) * height * 3, 0);
  SDL_RenderSetLogicalSize(renderer_, 0, 0);  // read the whole output, not the 4:3 area
  int ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), width * 3);
  SDL_RenderSetLogicalSize(renderer_, kAspectWidth, kAspectHeight);
  return ok == 0;
}

}  // namespace taviq::host
