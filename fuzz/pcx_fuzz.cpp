// The PCX reader on any bytes, read as a file through the emulated DOS.
#include "formats/picture_reader.h"
#include "fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  taviq::fuzz::load_input(data, size, &taviq::read_pcx);
  return 0;
}
