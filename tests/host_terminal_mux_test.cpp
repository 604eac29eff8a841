// The built taviq --terminal as a person runs it from a shell: under tmux with the
// TERM values of common terminals (the file list read as text, the colours there, the
// terminal given back after ESC, Ctrl-C and Ctrl-Z), and in xterm drawing sixels.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "tests/support/image_file.h"
#include "tests/support/temp_dir.h"

namespace taviq::host {
namespace {

std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    ::pclose(pipe);
  }
  return out;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A tmux server of the test's own, 100 x 40, with a plain shell in the directory. The
// shell ends by itself after two minutes, and the server with it, whatever happens.
class Tmux {
 public:
  explicit Tmux(const std::string& directory) {
    static int serial = 0;
    socket_ = "taviq-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    tmux("new-session -d -x 100 -y 40 -c '" + directory + "' \"env -i PATH=/usr/bin:/bin HOME='" +
         directory + "' PS1='ready> ' timeout 120 bash --norc --noprofile -i\"");
  }
  ~Tmux() { tmux("kill-server"); }

  std::string tmux(const std::string& words) {
    return output_of("tmux -L " + socket_ + " -f /dev/null " + words + " 2>/dev/null");
  }
  // A line typed at the shell (no single quotes in it).
  void enter(const std::string& line) {
    tmux("send-keys -l '" + line + "'");
    tmux("send-keys Enter");
  }
  void press(const std::string& key) { tmux("send-keys " + key); }
  std::string text() { return tmux("capture-pane -p"); }
  std::string coloured() { return tmux("capture-pane -p -e"); }
  bool flag(const std::string& name) { return tmux("display -p '#{" + name + "}'") == "1\n"; }

  bool wait(const std::function<bool()>& test, int seconds = 30) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
         std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(100)))
      if (test()) return true;
    return false;
  }

 private:
  std::string socket_;
};

// The colours the screen uses, as tmux gives them back.
std::set<std::string> colours(const std::string& screen) {
  static const std::regex kSgr("\x1b\\[([0-9;:]*)m");
  static const std::regex kColour("^(3[0-7]|4[0-7]|9[0-7]|10[0-7]|[34]8[;:].*)$");
  std::set<std::string> found;
  for (std::sregex_iterator i(screen.begin(), screen.end(), kSgr), end; i != end; ++i)
    if (std::regex_match((*i)[1].str(), kColour)) found.insert((*i)[1].str());
  return found;
}

size_t half_blocks(const std::string& screen) {
  size_t n = 0;
  for (const char* block : {"\u2580", "\u2584"})
    for (size_t at = screen.find(block); at != std::string::npos; at = screen.find(block, at + 1))
      ++n;
  return n;
}

class TerminalMux : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    ASSERT_EQ(test::run_python(dir_->path(),
                               "from PIL import Image\n"
                               "im = Image.new('P', (800, 600))\n"
                               "im.putdata([((x // 16) * 7 + (y // 12) * 11) % 256\n"
                               "            for y in range(600) for x in range(800)])\n"
                               "im.putpalette([(i * 37 + c * 91) % 256\n"
                               "               for i in range(256) for c in range(3)])\n"
                               "im.save('big.gif')\n"
                               "Image.new('RGB', (320, 200), (200, 0, 0)).save('red.gif')\n"),
              0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static test::TempDir* dir_;

  // The shell is ready, its terminal's modes noted.
  static void start(Tmux& t) {
    ASSERT_TRUE(t.wait([&] { return has(t.text(), "ready>"); })) << t.text();
    t.enter("stty -g > before");
  }
  // taviq has ended, and the terminal is as it was.
  static void given_back(Tmux& t) {
    EXPECT_TRUE(t.wait([&] { return !t.flag("alternate_on") && t.flag("cursor_flag"); }));
    t.enter("stty -g > after; cmp before after && echo same-modes");
    EXPECT_TRUE(t.wait([&] { return has(t.text(), "\nsame-modes"); })) << t.text();
  }
  // The picture of big.gif in half blocks and many colours.
  static bool picture_shown(Tmux& t) {
    const std::string screen = t.coloured();
    return half_blocks(screen) > 1000 && colours(screen).size() >= 4;
  }
};

test::TempDir* TerminalMux::dir_ = nullptr;

TEST_F(TerminalMux, EachTermShowsTheFileListAsTextAndThePictureInColour) {
  for (const char* term : {"xterm", "xterm-256color", "tmux-256color", "screen", "linux"}) {
    SCOPED_TRACE(term);
    Tmux t(dir_->path());
    start(t);
    t.enter(std::string("TERM=") + term + " " + TAVIQ_BINARY + " --terminal");
    // The file list, its names readable, in colours (the highlighted name).
    ASSERT_TRUE(t.wait([&] {
      const std::string text = t.text();
      return t.flag("alternate_on") && has(text, "big.gif") && has(text, "red.gif");
    })) << t.text();
    std::string list = t.coloured();
    EXPECT_GE(colours(list).size(), 2u) << list;
    EXPECT_EQ(half_blocks(list), 0u);
    t.press("Enter");
    EXPECT_TRUE(t.wait([&] { return picture_shown(t); })) << t.coloured().substr(0, 400);
    t.press("Escape");
    EXPECT_TRUE(t.wait([&] { return has(t.text(), "big.gif"); }));
    t.press("Escape");
    given_back(t);
  }
}

TEST_F(TerminalMux, CtrlCGivesTheTerminalBack) {
  Tmux t(dir_->path());
  start(t);
  t.enter(std::string("TERM=xterm-256color ") + TAVIQ_BINARY + " --terminal -- big.gif");
  ASSERT_TRUE(t.wait([&] { return picture_shown(t); }));
  t.press("C-c");
  given_back(t);
}

TEST_F(TerminalMux, CtrlZSuspendsWithTheTerminalGivenBackAndFgRedraws) {
  Tmux t(dir_->path());
  start(t);
  t.enter(std::string("TERM=screen ") + TAVIQ_BINARY + " --terminal -- big.gif");
  ASSERT_TRUE(t.wait([&] { return picture_shown(t); }));
  t.press("C-z");
  ASSERT_TRUE(t.wait([&] { return has(t.text(), "Stopped"); })) << t.text();
  EXPECT_FALSE(t.flag("alternate_on"));
  EXPECT_TRUE(t.flag("cursor_flag"));
  t.enter("fg");
  EXPECT_TRUE(t.wait([&] { return t.flag("alternate_on") && picture_shown(t); }));
  EXPECT_FALSE(t.flag("cursor_flag"));
  // The first key after is the program's, not echoed on the screen.
  t.press("Right");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(t.wait([&] { return picture_shown(t); }));
  EXPECT_FALSE(has(t.text(), "[C")) << t.text();
  t.press("Escape");
  given_back(t);
}

// xterm as a VT340 draws sixels; TERM=xterm does not say so, its answer does.
TEST_F(TerminalMux, XtermAsAVt340IsSentSixels) {
  // What taviq writes is kept by script(1) between xterm and taviq.
  dir_->write("xterm.sh",
              "Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>display 2>/dev/null &\n"
              "x=$!\n"
              "for i in $(seq 100); do [ -s display ] && break; sleep 0.1; done\n"
              "DISPLAY=:$(cat display) timeout 60 xterm -ti vt340 -geometry 100x40 -e script -q "
              "-c \"TERM=xterm $1 --terminal --keys esc -- big.gif; echo \\$? > code\" "
              "typescript >/dev/null 2>&1\n"
              "kill $x\n"
              "wait $x\n");
  ASSERT_EQ(std::system(("cd '" + dir_->path() + "' && timeout 90 sh xterm.sh " + TAVIQ_BINARY +
                         " >/dev/null 2>&1")
                            .c_str()),
            0);
  EXPECT_EQ(dir_->read("code"), "0\n");
  const std::string sent = dir_->read("typescript");
  EXPECT_TRUE(has(sent, "\x1b[c"));       // asked
  EXPECT_TRUE(has(sent, "\x1bP0;1;0q"));  // sixels drawn
  EXPECT_FALSE(has(sent, "\u2580"));
}

}  // namespace
}  // namespace taviq::host
