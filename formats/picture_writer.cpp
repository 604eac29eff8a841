#include "formats/picture_writer.h"

#include "formats/picture_reader.h"

namespace taviq {

uint16_t write_picture(Stream stream, const Picture* picture, uint16_t kind) {
  switch (kind) {
    case writer_pcx:
      return write_pcx(stream, picture);
    case writer_gif:
      return write_gif(stream, picture);
    default:
      return write_pic(stream, picture);
  }
}

uint16_t save_picture(const char* name, const Picture* picture, uint16_t kind) {
  Stream stream = stream_open(name, "wb");
  if (!stream) return write_failed;
  uint16_t result = write_picture(stream, picture, kind);
  if (result != write_ok) remove_file(name);
  if (stream_close(stream) != 0 && result == write_ok) result = write_failed;
  return result;
}

}  // namespace taviq
