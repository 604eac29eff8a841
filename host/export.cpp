#include "host/export.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/snapshot.h"
#include "platform/scanout.h"

namespace taviq::host {

namespace {

constexpr uint16_t kSpace = 0x3920;

}  // namespace

std::unique_ptr<Export> Export::open(const std::string& dir, bool aspect, std::string* why) {
  auto refuse = [&](const std::string& reason) {
    if (why) *why = "cannot write into the export directory " + dir + ": " + reason;
    return std::unique_ptr<Export>();
  };
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return refuse(ec.message());
  if (!std::filesystem::is_directory(dir, ec)) return refuse("it is not a directory");
  // Found out now rather than after the first picture: a file made there and taken away.
  std::string probe = dir + "/.taviq-XXXXXX";
  int fd = ::mkstemp(probe.data());
  if (fd < 0) return refuse(std::strerror(errno));
  ::close(fd);
  ::unlink(probe.c_str());
  std::unique_ptr<Export> exporter(new Export(dir, aspect));
  exporter->tty_ = ::isatty(STDERR_FILENO);
  return exporter;
}

void Export::picture_shown(pc::Machine& m, const std::string& name) {
  std::string path = dir_ + "/" + name + ".png";
  pc::Frame frame;
  std::string error = "the machine has no display";
  if (!pc::scan_out(m, frame) || !write_png(aspect_ ? monitor_shape(frame) : frame, path, &error)) {
    clear_progress();
    std::fprintf(stderr, "taviq: cannot write %s: %s\n", path.c_str(), error.c_str());
    failed_ = true;
  }
  ++done_;
  progress(name);
  // On to the next picture, as SPACE would, before any other key waiting.
  m.key_buffer().push_front(kSpace);
}

void Export::picture_refused(const std::string&, const std::string&) {
  ++done_;
  clear_progress();
}

void Export::progress(const std::string& name) {
  if (!tty_) return;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  std::string line = "taviq: exported " + std::to_string(done_);
  if (total_ >= done_) line += " of " + std::to_string(total_);
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.1f", seconds > 0 ? double(done_) / seconds : 0.0);
  line += " (" + std::string(rate) + " a second): " + name;
  std::fprintf(stderr, "\r\x1b[K%s", line.c_str());
  std::fflush(stderr);
  progress_shown_ = true;
}

void Export::clear_progress() {
  if (!progress_shown_) return;
  std::fputs("\r\x1b[K", stderr);
  progress_shown_ = false;
}

void Export::finished(pc::Machine& m) {
  if (progress_shown_) std::fputc('\n', stderr);
  progress_shown_ = false;
  Headless::finished(m);
}

}  // namespace taviq::host
