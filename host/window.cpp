#include "host/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "platform/keyboard_bios.h"

namespace taviq::host {

namespace {

// The picture is drawn into a 4:3 area, letterboxed inside whatever the window is.
constexpr int kAspectWidth = 640, kAspectHeight = 480;
// The window grows in whole steps of the smallest 4:3 picture a 320-pixel mode fills.
constexpr int kStepWidth = 320, kStepHeight = 240;
constexpr int kMinWidth = 160, kMinHeight = 120;
constexpr uint32_t kFrameMs = 1000 / 60;
constexpr int kWaitMs = 50;
constexpr uint16_t kEsc = 0x011B;
// Longer than anyone watches a picture, short enough for the clock's arithmetic.
constexpr double kLongestSlideSeconds = 1e7;

// What the keypad gives: with NumLock off the cursor key, with it on the digit; the
// operators and Enter whatever NumLock says. The scan codes are the keypad's own.
struct KeypadKey {
  SDL_Scancode scancode;
  uint16_t cursor;  // 0: none (the middle key)
  uint16_t digit;   // 0: the key has no second meaning
};
constexpr KeypadKey kKeypad[] = {
    {SDL_SCANCODE_KP_7, 0x4700, 0x4737},      {SDL_SCANCODE_KP_8, 0x4800, 0x4838},
    {SDL_SCANCODE_KP_9, 0x4900, 0x4939},      {SDL_SCANCODE_KP_4, 0x4B00, 0x4B34},
    {SDL_SCANCODE_KP_5, 0x0000, 0x4C35},      {SDL_SCANCODE_KP_6, 0x4D00, 0x4D36},
    {SDL_SCANCODE_KP_1, 0x4F00, 0x4F31},      {SDL_SCANCODE_KP_2, 0x5000, 0x5032},
    {SDL_SCANCODE_KP_3, 0x5100, 0x5133},      {SDL_SCANCODE_KP_0, 0x5200, 0x5230},
    {SDL_SCANCODE_KP_PERIOD, 0x5300, 0x532E}, {SDL_SCANCODE_KP_PLUS, 0x4E2B, 0},
    {SDL_SCANCODE_KP_MINUS, 0x4A2D, 0},       {SDL_SCANCODE_KP_MULTIPLY, 0x372A, 0},
    {SDL_SCANCODE_KP_ENTER, 0x1C0D, 0},       {SDL_SCANCODE_KP_DIVIDE, 0x352F, 0},
};

const KeypadKey* keypad_entry(int scancode) {
  for (const KeypadKey& k : kKeypad)
    if (k.scancode == scancode) return &k;
  return nullptr;
}

// A title shows UTF-8; a host name that is not is shown with '?' for its odd bytes.
std::string printable(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = length != 0 && i + length <= name.size() && c >= 0x20 && c != 0x7F;
    for (size_t k = 1; ok && k < length; ++k)
      ok = (static_cast<unsigned char>(name[i + k]) >> 6) == 2;
    if (ok) {
      out.append(name, i, length);
      i += length;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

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

Place window_place(const Place& area, const Borders& borders) {
  const int room_width = std::max(0, area.width - borders.left - borders.right);
  const int room_height = std::max(0, area.height - borders.top - borders.bottom);
  Place place;
  if (const int steps = std::min(room_width / kStepWidth, room_height / kStepHeight); steps > 0) {
    place.width = steps * kStepWidth;
    place.height = steps * kStepHeight;
  } else {
    place.width = std::max(kMinWidth, std::min(room_width, room_height * 4 / 3) / 4 * 4);
    place.height = place.width * 3 / 4;
  }
  place.x = area.x + borders.left + std::max(0, (room_width - place.width) / 2);
  place.y = area.y + borders.top + std::max(0, (room_height - place.height) / 2);
  return place;
}

bool keypad_key(int scancode) { return keypad_entry(scancode) != nullptr; }

uint16_t bios_key(int sym, unsigned modifiers, int scancode) {
  const bool shift = modifiers & KMOD_SHIFT;
  const bool alt = modifiers & KMOD_ALT;
  if (const KeypadKey* k = keypad_entry(scancode)) {
    // Shift turns the keypad the other way, as NumLock does.
    const bool digits = bool(modifiers & KMOD_NUM) != shift;
    return digits && k->digit ? k->digit : k->cursor;
  }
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

std::unique_ptr<Window> Window::open(const DisplaySettings& settings, std::string* why) {
  auto refuse = [why](const std::string& reason) {
    if (why) *why = reason;
    return std::unique_ptr<Window>();
  };
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER"))
    return refuse("no display (DISPLAY is not set)");
  // When the display named does not answer, SDL settles for a driver that shows nothing and
  // the run would wait for keys that can never come: a window only on a real display.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return refuse(std::string("no display (") + SDL_GetError() + ")");
  if (!real_video_driver(SDL_GetCurrentVideoDriver())) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return refuse("no display");
  }
  std::unique_ptr<Window> w(new Window);
  w->machine_ = settings.machine;
  w->slide_ms_ = uint64_t(std::clamp(settings.slide_seconds, 0.0, kLongestSlideSeconds) * 1000);
  SDL_Rect usable{0, 0, kStepWidth * 2, kStepHeight * 2};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const Place area{usable.x, usable.y, usable.w, usable.h};
  Place place = window_place(area, {});
  // Hidden until it is placed: the size of its frame is known only once it is shown.
  w->window_ = SDL_CreateWindow("TAVIQ", place.x, place.y, place.width, place.height,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (!w->window_) return refuse(SDL_GetError());
  // The renderer comes first: it may make the window anew for its own drawing, which
  // had better happen before anyone sees it.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  w->renderer_ = SDL_CreateRenderer(w->window_, -1, 0);
  if (!w->renderer_) w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
  if (!w->renderer_) return refuse(SDL_GetError());
  SDL_RenderSetLogicalSize(w->renderer_, kAspectWidth, kAspectHeight);
  w->set_title("");
  SDL_SetWindowMinimumSize(w->window_, kMinWidth, kMinHeight);
  SDL_ShowWindow(w->window_);
  Borders borders;
  if (SDL_GetWindowBordersSize(w->window_, &borders.top, &borders.left, &borders.bottom,
                               &borders.right) == 0) {
    const Place framed = window_place(area, borders);
    if (framed.width != place.width) SDL_SetWindowSize(w->window_, framed.width, framed.height);
    if (framed.x != place.x || framed.y != place.y)
      SDL_SetWindowPosition(w->window_, framed.x, framed.y);
  }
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

void Window::showing(const std::string& name) {
  set_title(name);
  shown_at_ = SDL_GetTicks64();
  slide_pending_ = true;
}

void Window::set_title(const std::string& picture) {
  std::string title = "TAVIQ";
  if (!picture.empty()) title += " - " + printable(picture);
  if (!machine_.empty()) title += " - " + machine_;
  SDL_SetWindowTitle(window_, title.c_str());
}

void Window::toggle_full_screen() {
  const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  dirty_ = true;
}

void Window::key_poll(pc::Machine& m, KeyFeeder* feeder, const std::function<void()>& feed) {
  const bool waiting = pc::key_read_waiting();
  // A look for a key right after a picture is shown is a /k run going on to the next.
  const bool slide_show = slide_pending_ && !waiting;
  slide_pending_ = false;
  auto hand_over = [&] { return hand_over_key(m, feeder, keys_); };
  if (!closed_) {
    pump(0);
    if (waiting || slide_show) present(m);
    else present_if_due(m);
  }
  if (feed) feed();
  if (hand_over()) return;
  if (slide_show) slide(m, hand_over);
  while (waiting && !closed_) {
    pump(kWaitMs);
    if (hand_over()) return;
    if (dirty_) present(m);
  }
  if (closed_) keyboard_gone(m, feeder, feed);
}

// The picture stays until its time is up or a key comes (which the program then reads:
// ESC stops, any other goes on). Closing the window stops the show as ESC does.
void Window::slide(pc::Machine& m, const std::function<bool()>& hand_over) {
  const uint64_t until = shown_at_ + slide_ms_;
  while (!closed_ && !hand_over()) {
    const uint64_t now = SDL_GetTicks64();
    if (now >= until) return;
    pump(int(std::min<uint64_t>(until - now, kWaitMs)));
    if (dirty_) present(m);
  }
  if (closed_ && m.key_buffer().empty()) m.key_buffer().push_back(kEsc);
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
      const SDL_Keysym& key = e.key.keysym;
      const bool alt = key.mod & KMOD_ALT;
      // Any text the key brings is its key word already, or no key at all.
      skip_text_ = false;
      if (alt && (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER)) {
        if (!e.key.repeat) toggle_full_screen();
        skip_text_ = true;
        break;
      }
      uint16_t word = bios_key(key.sym, key.mod, key.scancode);
      if (word) keys_.push_back(word);
      // A key with Alt may still bring its letter as text; that is not a second key.
      skip_text_ = (word && alt) || keypad_key(key.scancode);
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
  pc::scan_out(m, frame_, pc::View::monitor);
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
