#include "host/export.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/entry.h"
#include "host/snapshot.h"
#include "platform/dos.h"
#include "platform/dos_names.h"

namespace taviq::host {

namespace {

constexpr uint16_t kSpace = 0x3920;

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The last part of a DOS path, for a file the host cannot name.
std::string dos_base_name(const std::string& dos_path) {
  size_t cut = dos_path.find_last_of("\\/:");
  return cut == std::string::npos ? dos_path : dos_path.substr(cut + 1);
}

}  // namespace

std::string host_file_for(const std::string& dos_name) {
  const pc::Dos* dos = pc::current_dos();
  pc::DosPathParts parts;
  if (!dos || pc::split_dos_path(dos_name, dos->current_dir(), parts) != 0) return "";
  std::optional<pc::HostEntry> entry =
      pc::find_entry(parts.host_dir, pc::normalize_component(parts.last));
  if (!entry || entry->directory()) return "";
  return pc::host_join(parts.host_dir, entry->host_name);
}

std::string picture_file_name(const std::string& dos_name) {
  const std::string host = host_file_for(dos_name);
  return host.empty() ? dos_base_name(dos_name) : base_name(host);
}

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

Export::~Export() { viewer_hooks = {}; }

void Export::attach(pc::Machine& m) {
  viewer_hooks.picture_shown = [this, &m](const char* dos_name) { shown(m, dos_name); };
  viewer_hooks.picture_refused = [this](const char* name, const char* reason) {
    return refused(name, reason);
  };
}

void Export::shown(pc::Machine& m, const char* dos_name) {
  std::string path = dir_ + "/" + picture_file_name(dos_name) + ".png";
  pc::Frame frame;
  std::string error = "the machine has no display";
  if (!pc::scan_out(m, frame) || !write_png(frame, path, &error)) {
    std::fprintf(stderr, "taviq: cannot write %s: %s\n", path.c_str(), error.c_str());
    failed_ = true;
  }
  // On to the next picture, as SPACE would, before any other key waiting.
  m.key_buffer().push_front(kSpace);
}

bool Export::refused(const char* name, const char* reason) {
  std::string host = host_file_for(name);
  std::fprintf(stderr, "taviq: %s: %s\n", host.empty() ? name : host.c_str(), reason);
  failed_ = true;
  return true;
}

int Export::result(int program_code) const { return failed_ ? 1 : program_code; }

}  // namespace taviq::host
