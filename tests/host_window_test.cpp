#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/window.h"
#include "platform/keyboard_bios.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"
#include "tests/support/video_machine.h"

namespace taviq::host {
namespace {

TEST(WindowKeys, KeysOfTheWindowBecomeBiosWords) {
  struct Case {
    int sym;
    unsigned mod;
    uint16_t word;
  };
  const Case cases[] = {
      {SDLK_UP, 0, 0x4800},        {SDLK_DOWN, 0, 0x5000},      {SDLK_LEFT, 0, 0x4B00},
      {SDLK_RIGHT, 0, 0x4D00},     {SDLK_HOME, 0, 0x4700},      {SDLK_END, 0, 0x4F00},
      {SDLK_PAGEUP, 0, 0x4900},    {SDLK_PAGEDOWN, 0, 0x5100},  {SDLK_INSERT, 0, 0x5200},
      {SDLK_DELETE, 0, 0x5300},    {SDLK_TAB, 0, 0x0F09},       {SDLK_TAB, KMOD_LSHIFT, 0x0F00},
      {SDLK_q, KMOD_LALT, 0x1000}, {SDLK_ESCAPE, 0, 0x011B},    {SDLK_RETURN, 0, 0x1C0D},
      {SDLK_KP_ENTER, 0, 0x1C0D},  {SDLK_BACKSPACE, 0, 0x0E08}, {SDLK_q, 0, 0},  // text instead
      {SDLK_a, KMOD_LSHIFT, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(bios_key(c.sym, c.mod), c.word) << c.sym;
}

std::string self_path() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

uint16_t read_key() {
  pc::Regs r;
  r.ax = 0x0000;
  pc::int86(0x16, r);
  return r.ax;
}

// Runs itself again under a virtual X display, where the window can open.
TEST(Window, ShowsTheScreenAndTakesKeysUnderXvfb) {
  if (!std::getenv("TAVIQ_WINDOW_TEST")) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
    // The session-bus client SDL starts keeps a buffer to the end; not ours to report.
    test::TempDir dir;
    std::string suppressions = dir.write("lsan.supp", "leak:libdbus-1.so\n");
    std::string cmd = "TAVIQ_WINDOW_TEST=1 LSAN_OPTIONS=suppressions=" + suppressions +
                      " xvfb-run -a -s '-screen 0 1024x768x24' '" + self_path() +
                      "' --gtest_filter=Window.ShowsTheScreenAndTakesKeysUnderXvfb 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int status = ::pclose(p);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    return;
  }

  pc::Machine& m = testing::use_profile("vga");
  pc::install_keyboard_bios(m);
  testing::video_bios(0x0013);
  for (uint16_t y = 0; y < 200; ++y)
    for (uint16_t x = 0; x < 320; ++x) pc::poke8(0xA000, uint16_t(y * 320 + x), x < 160 ? 4 : 1);

  std::string why;
  std::unique_ptr<Window> window = Window::open({"vga", 3}, &why);
  ASSERT_TRUE(window) << why;
  KeyFeeder* feeder = attach_key_feeder(m, {}, false);
  window->attach(m, feeder);
  window->present(m);

  // The 320x200 screen fills the window's 4:3 picture: red on the left, blue on the right.
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  ASSERT_TRUE(window->read_back(rgb, width, height));
  ASSERT_EQ(width * 3, height * 4);
  auto at = [&](int x, int y) {
    const uint8_t* p = rgb.data() + (size_t(y) * width + x) * 3;
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  };
  EXPECT_EQ(at(width / 4, height / 2), 0xAA0000u);
  EXPECT_EQ(at(3 * width / 4, height / 2), 0x0000AAu);
  EXPECT_EQ(at(2, 2), 0xAA0000u);
  EXPECT_EQ(at(width - 3, height - 3), 0x0000AAu);

  // Keys through SDL's own event queue, read by the program through the BIOS.
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.keysym.sym = SDLK_DOWN;
  push(down);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::strcpy(text.text.text, "w");
  push(text);
  EXPECT_EQ(read_key(), 0x5000);
  EXPECT_EQ(read_key(), 0x1177);

  // Closing the window ends the run as ESC would.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  EXPECT_EQ(read_key(), 0x011B);
  EXPECT_TRUE(window->closed());
  EXPECT_EQ(read_key(), 0x011B);
  m.on_key_poll = nullptr;
  m.on_retrace_poll = nullptr;
}

// The built program loads SDL (through its window module) only when it opens a window.
TEST(Window, TheProgramLoadsSdlOnlyForAWindow) {
  test::TempDir dir;
  const std::string supp = dir.write("lsan.supp", "leak:libdbus-1.so\n");
  const std::string sample = std::string(TAVIQ_SOURCE_DIR) + "/samples/sample.gif";
  auto run = [&](const std::string& prefix, const std::string& args, int* code) {
    const std::string cmd = "cd '" + dir.path() + "' && " + prefix +
                            " env LSAN_OPTIONS=suppressions=" + supp + " LD_DEBUG=libs '" +
                            TAVIQ_BINARY + "' " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    const int status = p ? ::pclose(p) : -1;
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
  };
  struct Case {
    const char* prefix;
    const char* options;
    bool window;
  };
  const bool xvfb = std::system("command -v xvfb-run >/dev/null 2>&1") == 0;
  for (const Case& c : {Case{"DISPLAY=:0", "--headless", false},
                        Case{"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "", false},
                        Case{"xvfb-run -a -s '-screen 0 1024x768x24'", "", true}}) {
    if (c.window && !xvfb) continue;
    SCOPED_TRACE(std::string(c.prefix) + " " + c.options);
    std::filesystem::remove(dir.file("shot.png"));
    int code = -1;
    const std::string out = run(
        c.prefix, std::string(c.options) + " --keys 'snap:shot.png esc' '" + sample + "'", &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("libSDL2") != std::string::npos, c.window) << out;
    EXPECT_EQ(out.find("running headless") == std::string::npos, c.window || *c.options) << out;
    EXPECT_TRUE(std::filesystem::exists(dir.file("shot.png")));
  }
}

// An X display number nobody serves: no socket of that name, in the file system or abstract.
std::string unserved_display() {
  std::ifstream in("/proc/net/unix");
  std::stringstream sockets;
  sockets << in.rdbuf();
  for (int n = 97; n > 50; --n) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (!std::filesystem::exists(socket) && sockets.str().find(socket + "\n") == std::string::npos)
      return ":" + std::to_string(n);
  }
  return "";
}

// A display that does not answer (a stale remote session) gives a headless run, not a
// window nobody sees waiting for ever for its keys.
TEST(Window, ADisplayThatDoesNotAnswerRunsHeadless) {
  const std::string display = unserved_display();
  ASSERT_FALSE(display.empty());
  test::TempDir dir;
  const std::string sample = std::string(TAVIQ_SOURCE_DIR) + "/samples/sample.gif";
  const std::string supp = dir.write("lsan.supp", "leak:libdbus-1.so\n");
  test::RunSettings stale;
  stale.directory = dir.path();
  stale.env = {{"DISPLAY", display}, {"LSAN_OPTIONS", "suppressions=" + supp}};
  stale.timeout_seconds = 30;
  // No ESC in the script: a headless run ends when the script does, a window would wait.
  const test::BinaryResult r = test::run_taviq({"--keys", "snap:stale.png", sample}, stale);
  ASSERT_FALSE(r.timed_out) << "DISPLAY=" << display;
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("no display; running headless"), std::string::npos) << r.err;

  // The same picture as a run with no display at all.
  test::RunSettings none;
  none.directory = dir.path();
  none.timeout_seconds = 30;
  ASSERT_EQ(test::run_taviq({"--keys", "snap:none.png", sample}, none).code, 0);
  auto bytes = [&](const std::string& name) {
    std::ifstream f(dir.file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  EXPECT_FALSE(bytes("stale.png").empty());
  EXPECT_EQ(bytes("stale.png"), bytes("none.png"));
}

}  // namespace
}  // namespace taviq::host
