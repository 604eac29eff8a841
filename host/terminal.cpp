#include "host/terminal.h"

#include <chafa.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/signals.h"

extern char** environ;

namespace taviq::host {

namespace {

constexpr int kFrameMs = 50;     // terminals are slow: at most 20 pictures a second
constexpr int kEscapeMs = 30;    // an ESC with nothing after it for this long is the key
constexpr int kCellWidth = 8;    // a cell's pixels when the terminal does not say
constexpr int kCellHeight = 16;  // (a common text font)

// Alternate screen, cursor hidden; and back.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[2J";
constexpr char kLeave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// What a signal handler needs to put the terminal back: plain data only.
struct termios saved_modes;
volatile sig_atomic_t taken_over = 0;
volatile sig_atomic_t resized = 0;

void write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= size_t(n);
  }
}

// Async-signal-safe, and harmless when called twice.
void give_back() {
  if (!taken_over) return;
  taken_over = 0;
  write_all(STDOUT_FILENO, kLeave, sizeof kLeave - 1);
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_modes);
}

void on_resize(int) { resized = 1; }

int64_t now_ms() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

struct Size {
  int columns, rows, cell_width, cell_height;
};

Size terminal_size() {
  winsize ws{};
  Size s{80, 24, kCellWidth, kCellHeight};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    s.columns = ws.ws_col;
    s.rows = ws.ws_row;
    if (ws.ws_xpixel >= ws.ws_col && ws.ws_ypixel >= ws.ws_row) {
      s.cell_width = ws.ws_xpixel / ws.ws_col;
      s.cell_height = ws.ws_ypixel / ws.ws_row;
    }
  }
  return s;
}

}  // namespace

CellArea picture_cells(int columns, int rows, int cell_width, int cell_height) {
  columns = std::max(columns, 1);
  rows = std::max(rows, 1);
  cell_width = std::max(cell_width, 1);
  cell_height = std::max(cell_height, 1);
  // As wide as fits, then no taller than the rows: 4:3 in pixels.
  int64_t c = columns;
  int64_t r = (c * cell_width * 3) / (int64_t(4) * cell_height);
  if (r > rows) {
    r = rows;
    c = (r * cell_height * 4) / (int64_t(3) * cell_width);
  }
  return {int(std::clamp<int64_t>(c, 1, columns)), int(std::clamp<int64_t>(r, 1, rows))};
}

std::unique_ptr<Terminal> Terminal::open(std::string* why) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    if (why) *why = "--terminal needs a terminal on standard input and output";
    return nullptr;
  }
  if (::tcgetattr(STDIN_FILENO, &saved_modes) != 0) {
    if (why) *why = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return nullptr;
  }
  struct termios raw = saved_modes;
  // Keys one by one and unechoed; Ctrl-C still interrupts, and output keeps its
  // line handling.
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;

  catch_ending_signals();
  add_signal_cleanup(give_back);
  struct sigaction winch {};
  winch.sa_handler = on_resize;
  sigemptyset(&winch.sa_mask);
  ::sigaction(SIGWINCH, &winch, nullptr);
  static bool registered = false;
  if (!registered) std::atexit(give_back);
  registered = true;

  taken_over = 1;
  if (::tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) != 0) {
    taken_over = 0;
    if (why) *why = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    return nullptr;
  }
  write_all(STDOUT_FILENO, kEnter, sizeof kEnter - 1);

  std::unique_ptr<Terminal> t(new Terminal);
  t->info_ = chafa_term_db_detect(chafa_term_db_get_default(), environ);
  t->pixel_mode_ = CHAFA_PIXEL_MODE_SYMBOLS;
  if (chafa_term_info_have_seq(t->info_, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
    t->pixel_mode_ = CHAFA_PIXEL_MODE_KITTY;
  else if (chafa_term_info_have_seq(t->info_, CHAFA_TERM_SEQ_BEGIN_SIXELS))
    t->pixel_mode_ = CHAFA_PIXEL_MODE_SIXELS;
  return t;
}

Terminal::~Terminal() {
  if (info_) chafa_term_info_unref(info_);
  give_back();
  remove_signal_cleanup(give_back);
  ::signal(SIGWINCH, SIG_DFL);
}

void Terminal::finished(pc::Machine&) {
  give_back();
  std::fputs(printed_.c_str(), stdout);
  std::fflush(stdout);
  printed_.clear();
}

void Terminal::poll_keys(int wait_ms, std::deque<uint16_t>& keys) {
  if (closed_) return;
  auto take = [this](int ms) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char buf[256];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) pending_.append(buf, size_t(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN)) closed_ = true;
    return n > 0;
  };
  take(wait_ms);
  for (;;) {
    uint16_t word = 0;
    size_t used = terminal_key(pending_, true, &word);
    // A sequence cut short waits a moment for its rest; alone, it is the ESC key.
    if (used == 0 && !pending_.empty() && !take(kEscapeMs))
      used = terminal_key(pending_, false, &word);
    if (used == 0) break;
    pending_.erase(0, used);
    if (word) keys.push_back(word);
  }
}

int Terminal::frame_interval_ms() const { return int(std::max<int64_t>(kFrameMs, 2 * busy_ms_)); }

bool Terminal::needs_redraw() { return resized; }

void Terminal::present(const pc::Frame& frame) {
  if (!taken_over || frame.width == 0 || frame.height == 0) return;
  const int64_t began = now_ms();
  const bool new_size = resized;
  resized = 0;
  Size size = terminal_size();
  if (!new_size && size.columns == columns_ && size.rows == rows_ &&
      frame.width == shown_.width && frame.height == shown_.height && frame.rgb == shown_.rgb)
    return;
  if (new_size || size.columns != columns_ || size.rows != rows_)
    write_all(STDOUT_FILENO, "\x1b[0m\x1b[2J", 8);
  columns_ = size.columns;
  rows_ = size.rows;
  shown_ = frame;

  CellArea area = picture_cells(columns_, rows_, size.cell_width, size.cell_height);
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, area.columns, area.rows);
  chafa_canvas_config_set_cell_geometry(config, size.cell_width, size.cell_height);
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_pixel_mode(config, ChafaPixelMode(pixel_mode_));
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  // Upper and lower half blocks: two square pixels in a cell.
  chafa_symbol_map_add_by_tags(
      symbols,
      ChafaSymbolTags(CHAFA_SYMBOL_TAG_VHALF | CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID));
  chafa_canvas_config_set_symbol_map(config, symbols);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, frame.rgb.data(), frame.width,
                               frame.height, frame.width * 3);
  GString* text = chafa_canvas_print(canvas, info_);

  // Centred, each row placed by the cursor so nothing depends on line endings.
  const int top = (rows_ - area.rows) / 2 + 1, left = (columns_ - area.columns) / 2 + 1;
  // Kitty keeps every image it was sent until told to let them go.
  std::string out = pixel_mode_ == CHAFA_PIXEL_MODE_KITTY ? "\x1b_Ga=d\x1b\\" : "";
  int row = top;
  size_t start = 0;
  for (;;) {
    size_t end = std::string_view(text->str, text->len).find('\n', start);
    out += "\x1b[" + std::to_string(row++) + ";" + std::to_string(left) + "H";
    out.append(text->str + start, (end == std::string::npos ? text->len : end) - start);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  out += "\x1b[0m";
  write_all(STDOUT_FILENO, out.data(), out.size());
  busy_ms_ = now_ms() - began;

  g_string_free(text, TRUE);
  chafa_canvas_unref(canvas);
  chafa_symbol_map_unref(symbols);
  chafa_canvas_config_unref(config);
}

}  // namespace taviq::host
