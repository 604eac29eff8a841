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

}  // namespace taviq
