#include "host/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "host/keys.h"
#include "host/run.h"

namespace taviq::host {

namespace {

// The picture is drawn into a 4:3 area, letterboxed inside whatever the window is.
constexpr int kAspectWidth = 640, kAspectHeight = 480;
// The window grows in whole steps of the smallest 4:3 picture a 320-pixel mode fills.
constexpr int kStepWidth = 320, kStepHeight = 240;
constexpr int kMinWidth = 160, kMinHeight = 120;

// The keypad's keys by their own scan codes, whatever NumLock says.
struct KeypadScancode {
  SDL_Scancode scancode;
  KeypadKey key;
};
constexpr KeypadScancode kKeypad[] = {
    {SDL_SCANCODE_KP_0, KeypadKey::k0},         {SDL_SCANCODE_KP_1, KeypadKey::k1},
    {SDL_SCANCODE_KP_2, KeypadKey::k2},         {SDL_SCANCODE_KP_3, KeypadKey::k3},
    {SDL_SCANCODE_KP_4, KeypadKey::k4},         {SDL_SCANCODE_KP_5, KeypadKey::k5},
    {SDL_SCANCODE_KP_6, KeypadKey::k6},         {SDL_SCANCODE_KP_7, KeypadKey::k7},
    {SDL_SCANCODE_KP_8, KeypadKey::k8},         {SDL_SCANCODE_KP_9, KeypadKey::k9},
    {SDL_SCANCODE_KP_PERIOD, KeypadKey::period}, {SDL_SCANCODE_KP_PLUS, KeypadKey::plus},
    {SDL_SCANCODE_KP_MINUS, KeypadKey::minus},   {SDL_SCANCODE_KP_MULTIPLY, KeypadKey::times},
    {SDL_SCANCODE_KP_DIVIDE, KeypadKey::slash},  {SDL_SCANCODE_KP_ENTER, KeypadKey::enter},
};

const KeypadScancode* keypad_entry(int scancode) {
  for (const KeypadScancode& k : kKeypad)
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
  if (const KeypadScancode* k = keypad_entry(scancode))
    // Shift turns the keypad the other way, as NumLock does.
    return keypad_word(k->key, bool(modifiers & KMOD_NUM) != shift);
  switch (sym) {
    case SDLK_UP:
      return named_key("up");
    case SDLK_DOWN:
      return named_key("down");
    case SDLK_LEFT:
      return named_key("left");
    case SDLK_RIGHT:
      return named_key("right");
    case SDLK_HOME:
      return named_key("home");
    case SDLK_END:
      return named_key("end");
    case SDLK_PAGEUP:
      return named_key("pgup");
    case SDLK_PAGEDOWN:
      return named_key("pgdn");
    case SDLK_INSERT:
      return named_key("ins");
    case SDLK_DELETE:
      return named_key("del");
    case SDLK_TAB:
      return named_key(shift ? "shift-tab" : "tab");
    case SDLK_ESCAPE:
      return named_key("esc");
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return named_key("enter");
    case SDLK_BACKSPACE:
      return named_key("backspace");
    case SDLK_q:
      return alt ? named_key("alt-q") : 0;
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
  w->slide_seconds_ = settings.slide_seconds;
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
  link_front_end(m, *this, feeder, slide_seconds_);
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

void Window::poll_keys(int wait_ms, std::deque<uint16_t>& keys) {
  if (closed_) return;
  SDL_Event e;
  int got = wait_ms > 0 ? SDL_WaitEventTimeout(&e, wait_ms) : SDL_PollEvent(&e);
  while (got) {
    handle(e, keys);
    got = SDL_PollEvent(&e);
  }
}

void Window::handle(const SDL_Event& e, std::deque<uint16_t>& keys) {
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
      if (word) keys.push_back(word);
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
        if (*c == ' ') keys.push_back(named_key("space"));
        else if (key_word(std::string(1, *c), &word)) keys.push_back(word);
      }
      break;
    default:
      break;
  }
  if (closed_ && window_) SDL_HideWindow(window_);
}

void Window::upload(const pc::Frame& frame) {
  if (frame.width == 0 || frame.height == 0) return;
  if (!texture_ || texture_width_ != frame.width || texture_height_ != frame.height) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                 frame.width, frame.height);
    texture_width_ = frame.width;
    texture_height_ = frame.height;
  }
  if (texture_) SDL_UpdateTexture(texture_, nullptr, frame.rgb.data(), frame.width * 3);
}

void Window::draw() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (texture_) SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
}

void Window::present(pc::Machine& m) {
  pc::Frame frame;
  pc::scan_out(m, frame);
  present(frame);
}

void Window::present(const pc::Frame& frame) {
  if (closed_) return;
  upload(frame);
  draw();
  SDL_RenderPresent(renderer_);
  dirty_ = false;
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
