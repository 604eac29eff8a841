// The writers' round trip: a picture any reader accepts, written by the writer the W key
// would choose for it, loads again to the same pixels.
#include <cstring>

#include "formats/picture_reader.h"
#include "formats/picture_writer.h"
#include "formats/reader_util.h"
#include "fuzz/fuzz_machine.h"

namespace taviq {
namespace {

constexpr char kCopyName[] = "copy.dat";

bool same_pixels(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height || a.bits != b.bits ||
      a.planes_minus_1 != b.planes_minus_1) {
    return false;
  }
  const uint32_t size = plane_size(a);
  for (uint32_t p = 0; p <= a.planes_minus_1; ++p) {
    const uint8_t* x = far_bytes(a.pixel_segment, p * plane_stride(a), size);
    const uint8_t* y = far_bytes(b.pixel_segment, p * plane_stride(b), size);
    // One memcmp, not a byte loop: each compare of the loop was a coverage callback.
    if (size && std::memcmp(x, y, size) != 0) return false;
  }
  return true;
}

void round_trip(Picture* picture) {
  const uint16_t kind = load_result.writer_kind;
  Stream out = stream_open(kCopyName, "wb");
  if (!out) fuzz::finding("cannot create the copy");
  const uint16_t written = write_picture(out, picture, kind);
  stream_close(out);
  if (written == write_no_memory) return;
  if (written != write_ok) fuzz::finding("the writer refused a picture its reader accepted");

  Stream in = stream_open(kCopyName, "rb");
  if (!in) fuzz::finding("cannot open the copy");
  Picture* back = read_picture(in);
  stream_close(in);
  if (!back) {
    if (load_result.load_error == load_no_memory) return;
    fuzz::finding("the written picture does not load");
  }
  const bool same = same_pixels(*picture, *back);
  picture_free(&back);
  if (!same) fuzz::finding("the written picture loads to other pixels");
}

}  // namespace
}  // namespace taviq

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  taviq::fuzz::load_input(data, size, &taviq::read_picture, &taviq::round_trip);
  return 0;
}
