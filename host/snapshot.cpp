#include "host/snapshot.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace taviq::host {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The reason libpng gives up; when a write failed, the system's reason for that.
void on_png_error(png_structp png, png_const_charp message) {
  int err = errno;
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = err ? std::strerror(err) : message;
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// The PNG itself, into an open file.
bool encode_png(const pc::Frame& frame, std::FILE* file, std::string* error) {
  std::string reason;
  errno = 0;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &reason, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    if (error) *error = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (error) *error = reason.empty() ? "cannot write" : reason;
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (unsigned y = 0; y < frame.height; ++y)
    png_write_row(png, frame.rgb.data() + size_t(y) * frame.width * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png(const pc::Frame& frame, const std::string& path, std::string* error) {
  if (frame.width == 0 || frame.height == 0) {
    if (error) *error = "the screen shows nothing";
    return false;
  }
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  // A file is written beside its place and renamed there once whole, so that one that
  // was there before is never left cut short; a device or pipe is written as it is.
  std::string target = path, temp;
  struct stat st;
  const bool plain = ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
  char real[PATH_MAX];
  if (plain && ::realpath(path.c_str(), real)) target = real;
  int fd = -1;
  if (plain) {
    size_t slash = target.find_last_of('/');
    temp = target.substr(0, slash == std::string::npos ? 0 : slash + 1) + ".taviq-XXXXXX";
    fd = ::mkostemp(temp.data(), O_CLOEXEC);
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (fd >= 0) ::fchmod(fd, 0666 & ~mask);
  } else {
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  }
  if (fd < 0) return fail(std::strerror(errno));
  struct Temporary {
    std::string path;
    ~Temporary() {
      if (!path.empty()) ::unlink(path.c_str());
    }
  } remove_on_failure{temp};
  std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "wb"));
  if (!file) {
    ::close(fd);
    return fail(std::strerror(errno));
  }
  if (!encode_png(frame, file.get(), error)) return false;
  // A full disk shows only when the buffered bytes go out.
  if (std::fflush(file.get()) != 0 || std::ferror(file.get()) || (plain && ::fsync(fd) != 0) ||
      std::fclose(file.release()) != 0 || (plain && ::rename(temp.c_str(), target.c_str()) != 0))
    return fail(std::strerror(errno));
  remove_on_failure.path.clear();
  return true;
}

bool take_snapshot(pc::Machine& m, const std::string& path) {
  pc::Frame frame;
  std::string error = "the machine has no display";
  if (pc::scan_out(m, frame) && write_png(frame, path, &error)) return true;
  std::fprintf(stderr, "taviq: cannot write the snapshot %s: %s\n", path.c_str(), error.c_str());
  return false;
}

}  // namespace taviq::host
