#include "host/snapshot.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace taviq::host {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

void on_png_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = message;
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

}  // namespace

bool write_png(const pc::Frame& frame, const std::string& path, std::string* error) {
  std::string reason;
  if (frame.width == 0 || frame.height == 0) {
    if (error) *error = "the screen shows nothing";
    return false;
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    if (error) *error = std::strerror(errno);
    return false;
  }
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
  png_init_io(png, file.get());
  png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (unsigned y = 0; y < frame.height; ++y)
    png_write_row(png, frame.rgb.data() + size_t(y) * frame.width * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // A full disk shows only when the buffered bytes go out.
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  return true;
}

void take_snapshot(pc::Machine& m, const std::string& path) {
  pc::Frame frame;
  std::string error = "the machine has no display";
  if (!pc::scan_out(m, frame) || !write_png(frame, path, &error))
    std::fprintf(stderr, "taviq: cannot write the snapshot %s: %s\n", path.c_str(), error.c_str());
}

}  // namespace taviq::host
