// The GIF reader's LZW decoder alone, and the transfer of what it decodes into a picture
// of each pixel format. Four bytes choose the picture (width, height, pixel format,
// interlace, index offset); the rest is image data from the minimum code size byte on,
// read through the emulated DOS into far memory and handed to the decoder in a buffer of
// the host's, where the address sanitizer sees every byte it reads beyond its end.
#include <cstring>
#include <vector>

#include "formats/gif_lzw.h"
#include "formats/reader_util.h"
#include "fuzz/fuzz_machine.h"

namespace taviq {
namespace {

struct Format {
  uint8_t bits, planes;
};
constexpr Format kFormats[] = {{8, 1}, {4, 1}, {2, 1}, {1, 1}, {1, 4}, {1, 2}, {2, 2}, {4, 2}};
constexpr uint16_t kWorkAreaBytes = gif_input_size + gif_input_slack;

struct Source {
  Stream stream;
  uint16_t staging;  // far block of kWorkAreaBytes
};

bool read_stream(void* context, uint8_t* dst, uint16_t n) {
  const Source& s = *static_cast<Source*>(context);
  if (n > kWorkAreaBytes) fuzz::finding("a read larger than the input buffer");
  if (stream_read_far(s.stream, s.staging, 0, n) != 0) return false;
  std::memcpy(dst, far_bytes(s.staging, 0, n), n);
  return true;
}

void decode(Stream stream) {
  uint8_t head[5];
  if (stream_read_exact(stream, head, 5) != 0) return;
  const uint16_t width = uint16_t((head[0] | (head[1] << 8)) & 0x3FF);
  const uint16_t height = head[2];
  const Format format = kFormats[head[3] & 7];
  const bool interlaced = (head[3] & 8) != 0;
  const uint8_t offset = uint8_t(head[3] & 0xF0);
  const uint8_t min_code_size = head[4];

  Picture* pic = picture_new(width, height, format.bits, uint8_t(format.planes - 1));
  uint16_t work = far_alloc_bytes(kWorkAreaBytes);
  if (pic && work) {
    Source source{stream, work};
    std::vector<uint8_t> buffer(kWorkAreaBytes);
    GifInput input{&read_stream, &source, buffer.data()};
    const uint32_t total = uint32_t(width) * height;
    std::vector<uint8_t> indices(total + gif_index_slack);
    const LzwOutcome outcome = lzw_decode(input, min_code_size, indices.data(), total);
    if (outcome.pixels > total) fuzz::finding("more pixels than the picture holds");
    if (outcome.status == lzw_done) {
      const uint32_t stride = plane_stride(*pic);
      PlaneLayout layout{far_bytes(pic->pixel_segment, 0, stride * format.planes),
                         stride,
                         bytes_per_row(*pic),
                         width,
                         height,
                         format.bits,
                         uint8_t(format.bits == 1 ? format.planes : 1)};
      gif_store_rows(indices.data(), layout, interlaced, offset);
    }
  }
  far_release(&work);
  picture_free(&pic);
}

}  // namespace
}  // namespace taviq

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  taviq::fuzz::run_input(data, size, [] {
    taviq::picture_state.picture_alloc_fatal = false;
    taviq::Stream stream = taviq::stream_open(taviq::fuzz::kInputName, "rb");
    if (!stream) taviq::fuzz::finding("cannot open the input file");
    taviq::decode(stream);
    taviq::stream_close(stream);
  });
  return 0;
}
