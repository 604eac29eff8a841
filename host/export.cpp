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

std::unique_ptr<Export> Export::open(const std::string& dir, std::string* why) {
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
  return std::unique_ptr<Export>(new Export(dir));
}

void Export::picture_shown(pc::Machine& m, const std::string& name) {
  std::string path = dir_ + "/" + name + ".png";
  pc::Frame frame;
  std::string error = "the machine has no display";
  if (!pc::scan_out(m, frame) || !write_png(frame, path, &error)) {
    std::fprintf(stderr, "taviq: cannot write %s: %s\n", path.c_str(), error.c_str());
    failed_ = true;
  }
  // On to the next picture, as SPACE would, before any other key waiting.
  m.key_buffer().push_front(kSpace);
}

}  // namespace taviq::host
