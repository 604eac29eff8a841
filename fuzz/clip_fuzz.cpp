// The clip reader on any bytes, read as a file through the emulated DOS: it continues
// behind the 12 bytes the reader dispatch has read.
#include "formats/picture_reader.h"
#include "fuzz/fuzz_machine.h"

namespace {

taviq::Picture* read_clip_file(taviq::Stream stream) {
  uint8_t header[12];
  if (taviq::stream_read_exact(stream, header, 12) != 0) {
    taviq::load_result.load_error = taviq::load_invalid;
    return nullptr;
  }
  return taviq::read_clip(stream, header);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  taviq::fuzz::load_input(data, size, &read_clip_file);
  return 0;
}
