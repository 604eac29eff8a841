// The terminal front end: its keys, its picture size, and the built taviq run under a
// pseudo-terminal as a person at a terminal (or over ssh) runs it.

#include "host/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "tests/support/image_file.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace taviq::host {
namespace {

TEST(TerminalKeys, BytesFromTheTerminalBecomeBiosWords) {
  struct Case {
    const char* bytes;
    size_t used;
    uint16_t word;
  };
  const Case cases[] = {
      {"\x1b[A", 3, 0x4800},    {"\x1b[B", 3, 0x5000},     {"\x1b[D", 3, 0x4B00},
      {"\x1bOC", 3, 0x4D00},    {"\x1b[H", 3, 0x4700},     {"\x1b[1~", 4, 0x4700},
      {"\x1bOF", 3, 0x4F00},    {"\x1b[4~", 4, 0x4F00},    {"\x1b[5~", 4, 0x4900},
      {"\x1b[6~", 4, 0x5100},   {"\x1b[2~", 4, 0x5200},    {"\x1b[3~", 4, 0x5300},
      {"\x1b[1;5C", 6, 0x4D00},  // with Ctrl: the arrow still
      {"\t", 1, 0x0F09},        {"\x1b[Z", 3, 0x0F00},     {"\x7f", 1, 0x0E08},
      {"\x08", 1, 0x0E08},      {"\r", 1, 0x1C0D},         {"\n", 1, 0x1C0D},
      {" ", 1, 0x3920},         {"w", 1, 0x1177},          {"+x", 1, 0x0D2B},
      {"\x1bq", 2, 0x1000},     {"\x1b\x1b[A", 1, 0x011B}, {"\x1b[99~", 5, 0},
      {"\x01", 1, 0},           {"\xc3\xa9!", 2, 0},  // a letter beyond ASCII is no key
  };
  for (const Case& c : cases) {
    uint16_t word = 0xFFFF;
    EXPECT_EQ(terminal_key(c.bytes, true, &word), c.used) << c.bytes;
    EXPECT_EQ(word, c.word) << c.bytes;
  }
  // A sequence cut short waits for its rest; with nothing more to come it is ESC.
  for (const char* part : {"\x1b", "\x1b[", "\x1b[1;", "\x1bO"}) {
    uint16_t word = 0xFFFF;
    EXPECT_EQ(terminal_key(part, true, &word), 0u) << part + 1;
    EXPECT_EQ(terminal_key(part, false, &word), 1u) << part + 1;
    EXPECT_EQ(word, 0x011B);
  }
}

TEST(TerminalPicture, TheLargestFourByThreeAreaThatFits) {
  struct Case {
    int columns, rows, cell_width, cell_height;
    CellArea area;
  };
  const Case cases[] = {
      {80, 24, 8, 16, {64, 24}},                             // rows decide
      {80, 100, 8, 16, {80, 30}},                            // columns decide
      {120, 40, 10, 20, {106, 40}},                          // 1060 x 800 pixels is 4:3
      {100, 100, 10, 10, {100, 75}}, {1, 1, 8, 16, {1, 1}},  // tiny terminals get a cell at least
      {0, 0, 0, 0, {1, 1}},          {3, 1, 8, 16, {3, 1}},
  };
  for (const Case& c : cases) {
    CellArea a = picture_cells(c.columns, c.rows, c.cell_width, c.cell_height);
    EXPECT_EQ(a.columns, c.area.columns) << c.columns << "x" << c.rows;
    EXPECT_EQ(a.rows, c.area.rows) << c.columns << "x" << c.rows;
  }
}

// taviq --terminal on the slave side of a pseudo-terminal; everything it writes is
// read as it comes, as a terminal would.
class TerminalRun {
 public:
  TerminalRun(const std::string& directory, const std::vector<std::string>& env,
              const std::vector<std::string>& args, unsigned short columns, unsigned short rows) {
    winsize ws{rows, columns, 0, 0};
    if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    ::tcgetattr(slave_, &before_);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      ::dup2(slave_, 0);
      ::dup2(slave_, 1);
      ::dup2(slave_, 2);
      ::close(master_);
      ::close(slave_);
      if (::chdir(directory.c_str()) != 0) ::_exit(126);
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      for (const char* name : {"TERM", "COLORTERM", "KITTY_WINDOW_ID", "TERM_PROGRAM"})
        ::unsetenv(name);
      for (const std::string& e : env) ::putenv(::strdup(e.c_str()));
      std::vector<std::string> words = {TAVIQ_BINARY, "--terminal"};
      words.insert(words.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      ::execv(TAVIQ_BINARY, argv.data());
      ::_exit(127);
    }
    reader_ = std::thread([this] {
      char buf[65536];
      for (;;) {
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) return;  // EIO once every slave is closed
        std::lock_guard<std::mutex> lock(mutex_);
        out_.append(buf, size_t(n));
      }
    });
  }

  ~TerminalRun() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (slave_ >= 0) ::close(slave_);
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) ::close(master_);
  }

  bool started() const { return pid_ > 0; }
  void signal(int sig) { ::kill(pid_, sig); }
  void type(const std::string& keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
  }
  void resize(unsigned short columns, unsigned short rows) {
    winsize ws{rows, columns, 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &ws);  // the kernel tells the program with SIGWINCH
  }
  std::string output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return out_;
  }
  // Waits until the output, from `from` on, satisfies the test; false after the limit.
  bool wait_for(size_t from, const std::function<bool(const std::string&)>& test,
                int seconds = 60) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
         std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
      std::string all = output();
      if (all.size() >= from && test(all.substr(from))) return true;
    }
    return false;
  }
  // Waits until the output has stopped growing: the screen is drawn. A terminal that took
  // long to take a picture is sent the next one only after twice that time, so the quiet
  // wanted grows with the longest stretch of output seen.
  size_t settle() {
    using Clock = std::chrono::steady_clock;
    size_t size = output().size();
    Clock::time_point burst_began = Clock::now(), last_growth = burst_began;
    Clock::duration longest{};
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const Clock::time_point now = Clock::now();
      const size_t grown = output().size();
      if (grown != size) {
        if (now - last_growth > std::chrono::milliseconds(200)) burst_began = now;
        last_growth = now;
        longest = std::max(longest, now - burst_began);
        size = grown;
        continue;
      }
      if (now - last_growth >
          std::max<Clock::duration>(std::chrono::milliseconds(1200),
                                    2 * longest + std::chrono::milliseconds(600)))
        return size;
    }
  }
  // The exit status (as waitpid gives it) once the program has ended.
  int finish(int seconds = 60) {
    for (int i = 0; i < seconds * 50 && status_ < 0; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
      else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
  }
  // The terminal's modes are those it had before the program.
  ::testing::AssertionResult modes_as_before() {
    termios now{};
    ::tcgetattr(slave_, &now);
    if (now.c_iflag != before_.c_iflag || now.c_oflag != before_.c_oflag ||
        now.c_lflag != before_.c_lflag || now.c_cflag != before_.c_cflag ||
        std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) != 0)
      return ::testing::AssertionFailure() << "the terminal's modes were left changed";
    return ::testing::AssertionSuccess();
  }

 private:
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  termios before_{};
  std::thread reader_;
  std::mutex mutex_;
  std::string out_;
};

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

constexpr char kLeave[] = "\x1b[?25h\x1b[?1049l";

class TerminalFrontEnd : public ::testing::Test {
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
                               "im.save('big.gif')\n"),
              0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static test::TempDir* dir_;
};

test::TempDir* TerminalFrontEnd::dir_ = nullptr;

TEST_F(TerminalFrontEnd, DrawsWithTheTerminalsOwnGraphicsScrollsAndEndsWithEsc) {
  struct Case {
    std::vector<std::string> env;
    std::string drawn_with;  // what only that kind of picture has
  };
  const Case cases[] = {
      {{"TERM=xterm-256color", "COLORTERM=truecolor"}, "\x1b[38;2;"},  // half blocks, 24 bits
      {{"TERM=mlterm"}, "\x1bP0;1;0q"},                                // sixels
      {{"TERM=xterm-kitty", "KITTY_WINDOW_ID=1"}, "\x1b_G"},           // kitty's images
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env[0]);
    TerminalRun run(dir_->path(), c.env, {"--", "big.gif"}, 100, 40);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for(0, [&](const std::string& s) { return has(s, c.drawn_with); }))
        << run.output().substr(0, 200);
    // Nothing is drawn again while the screen stays as it is; an arrow scrolls it.
    size_t drawn = run.settle();
    if (c.env[0] == "TERM=xterm-256color") {
      EXPECT_TRUE(has(run.output(), "\u2580") || has(run.output(), "\u2584"));
    }
    EXPECT_EQ(run.settle(), drawn);
    run.type("\x1b[C");
    EXPECT_TRUE(run.wait_for(drawn, [&](const std::string& s) { return has(s, c.drawn_with); }));
    size_t scrolled = run.settle();
    run.type("\x1b");
    int status = run.finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The last bytes may still be on their way through the pseudo-terminal.
    run.wait_for(
        scrolled, [](const std::string& s) { return has(s, "TAVIQ 1.9"); }, 10);
    std::string after = run.output().substr(scrolled);
    EXPECT_TRUE(has(after, kLeave)) << after.substr(0, 200);
    // What the program printed comes after the terminal is given back.
    EXPECT_TRUE(has(after.substr(after.find(kLeave)), "TAVIQ 1.9")) << after.substr(0, 200);
    EXPECT_TRUE(run.modes_as_before());
  }
}

TEST_F(TerminalFrontEnd, CtrlCAndAResizeAndATinyTerminal) {
  {
    SCOPED_TRACE("Ctrl-C");
    TerminalRun run(dir_->path(), {"TERM=xterm-256color"}, {"--", "big.gif"}, 80, 24);
    ASSERT_TRUE(run.wait_for(0, [](const std::string& s) { return has(s, "\x1b[38;2;"); }));
    size_t drawn = run.settle();
    run.resize(120, 30);
    EXPECT_TRUE(run.wait_for(drawn, [](const std::string& s) {
      return has(s, "\x1b[2J") && has(s, "\x1b[38;2;");  // cleared and drawn at the new size
    }));
    run.settle();
    run.type("\x03");
    int status = run.finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_TRUE(run.wait_for(
        0, [](const std::string& s) { return has(s, kLeave); }, 10));
    EXPECT_TRUE(run.modes_as_before());
  }
  for (unsigned short size : {1, 2}) {
    SCOPED_TRACE(size);
    TerminalRun run(dir_->path(), {"TERM=xterm-256color"},
                    {"--keys", "snap:tiny.png", "--", "big.gif"}, size, size);
    ASSERT_TRUE(run.wait_for(0, [](const std::string& s) { return has(s, "\x1b[38;2;"); }));
    run.settle();
    run.type("\x1b");
    int status = run.finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(run.modes_as_before());
    // The key script's snapshot, as in the other front ends.
    test::RgbImage snap;
    EXPECT_TRUE(test::read_png(dir_->file("tiny.png"), snap));
    EXPECT_EQ(snap.width, 640);
  }
}

// Every signal that ends the program gives the terminal back first, and the program
// then ends as that signal ends it.
TEST_F(TerminalFrontEnd, EveryEndingSignalGivesTheTerminalBack) {
  for (int sig : {SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    TerminalRun run(dir_->path(), {"TERM=xterm-256color"}, {"--", "big.gif"}, 80, 24);
    ASSERT_TRUE(run.wait_for(0, [](const std::string& s) { return has(s, "\x1b[38;2;"); }));
    run.signal(sig);
    int status = run.finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_TRUE(run.wait_for(
        0, [](const std::string& s) { return has(s, kLeave); }, 10));
    EXPECT_TRUE(run.modes_as_before());
  }
}

TEST_F(TerminalFrontEnd, NotATerminalIsSaidAndEndsWithOne) {
  test::BinaryResult r = test::run_taviq({"--terminal", "--", "big.gif"}, dir_->path());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(has(r.err, "--terminal needs a terminal")) << r.err;
}

}  // namespace
}  // namespace taviq::host
